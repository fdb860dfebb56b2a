#ifndef TOLVEK_CORE_XB_MODELS_H
#define TOLVEK_CORE_XB_MODELS_H

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<double, double>> Table;

// Value of a table of points (x, y), sorted by increasing x, at x: linear
// interpolation inside, the end segments extended in straight lines outside.
// The table holds at least two points with strictly increasing x.
double GetValue(Table const& table, double x);

// A tabulated function y(x) with a thermal energy kT (pN nm).
class MyDiscreteFunction
{
public:
  explicit MyDiscreteFunction(double kT);
  MyDiscreteFunction(Table const& table, double kT);
  MyDiscreteFunction(std::string file, double kT);

  void SetFunction(Table const& table);
  double GetY(double x) const;
  Table const& GetTable() const { return table; }

  static void VectorTurn(Table& v);
  static void MinusX(Table& v);
  static void MinusY(Table& v);
  void DevideFunction(Table& left, Table& right) const;
  void MakeIntegralFunction(Table const& in, Table& out) const;
  void MakeIntegralTable(Table& out) const;
  void PrintFunctionAtFile(std::string file) const;

private:
  Table table;
  double kT;
};

// Elastic force law of an element: extension x (nm) to stiffness (pN/nm),
// force (pN) and stored energy (pN nm).
class XB_Model
{
public:
  XB_Model() : kind(0), integral_table(4.0) {}
  XB_Model(XB_Model const&) = delete;
  XB_Model& operator=(XB_Model const&) = delete;
  virtual ~XB_Model() {}
  virtual double GetStiffness(double x) const = 0;
  virtual double GetForce(double x) const = 0;
  virtual double GetEnergy(double x) const = 0;
  virtual bool IsNonLinear() const = 0;

  unsigned kind;
  MyDiscreteFunction integral_table;
};

#endif
