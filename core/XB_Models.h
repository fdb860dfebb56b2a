#ifndef TOLVEK_CORE_XB_MODELS_H
#define TOLVEK_CORE_XB_MODELS_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<double, double>> Table;

// Value of a table of points (x, y), sorted by increasing x, at x: linear
// interpolation inside, the end segments extended in straight lines outside.
// The table holds at least two points with strictly increasing x.
double GetValue(Table const& table, double x);

// The segment (hi - 1, hi) of a table of at least two points that a lookup
// interpolates on, from `at`, the first point from the second on that the
// value sought does not lie beyond (as std::lower_bound or std::upper_bound
// find it): hi is that point, or the last one when the value lies beyond
// them all; so a value outside the table takes the end segment on its side.
inline std::size_t segment_end(Table const& table, Table::const_iterator at)
{
  std::size_t const hi = static_cast<std::size_t>(at - table.begin());
  return hi < table.size() - 1 ? hi : table.size() - 1;
}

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
  // The law's integral table T(x) = exp(-E(x)/kT) * integral from 0 to x of
  // exp(E(s)/kT) ds, kT = 4.0, at a step of 0.0001 nm over the law's range
  // (empty for laws that build none). Built on the first call: few models
  // read it, and over a wide strain range it is large. Crossbridge models
  // read it only through this accessor.
  MyDiscreteFunction const& get_integral_table() const;
  // Called by the sarcomere on the law of the series elastic element, built
  // from see_<law>.prm: the load reaches the half-sarcomere through it, so a
  // law whose parameters give it no stiffness to carry one ends the run here,
  // naming its file, key and value. Only the law can tell: a law may be slack
  // at no extension and stiff beyond (a table of stiffness 0 up to some
  // extension), which the load stretches into its stiff part. The base
  // checks nothing.
  virtual void check_series_element() const {}
  // The extensions, in increasing order, at which the slope of the force may
  // change its sign: between two of them, and beyond the first and the last,
  // the force only rises or only falls. The series elastic element balances
  // titin at the first extension, walking out from 0 on the side of the titin
  // force's sign, at which its force (taken with that sign) comes up to
  // titin's. The search steps out 10 nm at a time and halves the first step
  // whose end comes up to titin's force; then, where one of these points
  // nearer 0 already comes up to it and the force falls short again after
  // it, it halves back from the first such point to the last point or step
  // end before it that fell short. A law whose force rises and falls between
  // the steps must list its turns, else a crossing that it reaches and leaves
  // between two steps is passed over for a later one (or none). Empty for a
  // law whose force only rises or only falls (the base).
  virtual std::vector<double> force_turns() const { return {}; }
  // For a law given by a table of points: true, with the extensions of its
  // first and last point. Beyond them the stiffness and the force each
  // continue the end segment of their own table, so that the stiffness,
  // which the Newton iteration takes as the force's slope, may differ from
  // it there; the messages of a solve that fails tell an element stretched
  // past them. False for a law given by formulas (the base), which holds at
  // every extension.
  virtual bool table_range(double& /*first*/, double& /*last*/) const { return false; }

  // The law's number: 0 "ConstantStiffness", 1 "SigmoidalStiffness", 2
  // "StiffnessFunction", 3 "ThreeLinearForce", 4 "TwoPartSigmoidalStiffness".
  // The crossbridge distributions (core/distribution.h) warn for any law but
  // 0; messages name a law from the table of force laws, not by its number.
  unsigned kind;
  // The parameter file the law was read from, for messages.
  std::string file_name;

protected:
  // Fills out with the integral table; the laws that have one override it.
  virtual void BuildIntegralTable(Table& /*out*/) const {}

private:
  mutable bool integral_table_built = false;
  mutable MyDiscreteFunction integral_table;
};

// Keeps a force law made at start-up until the process ends and returns it:
// the crossbridge models, the filaments and the sarcomere refer to their laws
// without owning them.
XB_Model* keep_until_exit(std::unique_ptr<XB_Model> law);

// One row of the table of force laws (force_laws()).
struct ForceLawRow
{
  // The word that xb_model, see_stiffness or titin_stiffness gives the law;
  // its parameter files are xb_<name>.prm, see_<name>.prm and titin_<name>.prm.
  char const* name;
  // Builds the law from its parameter file.
  std::unique_ptr<XB_Model> (*create)(std::string const& file);
  // True for a law of the row's class.
  bool (*is_of)(XB_Model const& law);
  // The series elastic element and titin may take the law (see_stiffness and
  // titin_stiffness admit it); every law serves the crossbridge spring.
  bool see_and_titin;
  // The law builds an integral table (its class overrides
  // BuildIntegralTable), which variant C6 of Varsk9 needs.
  bool integral_table;
};

// The force laws of the program, one row each, in the order in which the
// refusals of xb_model, see_stiffness and titin_stiffness list them. The
// Selections of these keys, the laws that the run builds and the names that
// the messages give a law are read from it: a new law is its class and one
// row.
std::vector<ForceLawRow> const& force_laws();

// The laws that a key admits: every law (xb_model) or those that serve the
// series elastic element and titin (see_stiffness, titin_stiffness); or the
// laws that build an integral table (variant C6 of Varsk9 needs one).
enum class ForceLawUse
{
  crossbridge,
  see_and_titin,
  integral_table
};

// The names of the laws that use admits, in the table's order, joined as
// joined_words joins them (core/generic_factory.h): "|" gives the Selection.
std::string force_law_names(ForceLawUse use, std::string const& separator,
                            std::string const& last_separator = std::string());

// The force law of the name that xb_model, see_stiffness or titin_stiffness
// gives it, read from file, when use admits it; null for any other name,
// which the caller refuses with its own message.
std::unique_ptr<XB_Model> create_force_law(std::string const& name, std::string const& file,
                                           ForceLawUse use = ForceLawUse::crossbridge);

// The name of the law in the table of force laws; empty for a class that the
// table does not hold (a test's own law).
std::string force_law_name(XB_Model const& law);

// The entries of a law for a message: "k = 2 in see_ConstantStiffness.prm",
// "the table xb_stiffness_table.dat of xb_StiffnessFunction.prm", or "the
// law of <file>" for the laws given by several entries.
std::string law_text(XB_Model const& law);

// Linear spring: K = k, F = k x, E = k x^2 / 2. Its integral table is that of
// its energy on [-30, 30] nm. Section "ConstantStiffness".
class XB_ConstantStiffness : public XB_Model
{
public:
  explicit XB_ConstantStiffness(std::string const& file);
  double GetStiffness(double x) const override;
  double GetForce(double x) const override;
  double GetEnergy(double x) const override;
  bool IsNonLinear() const override { return false; }
  // k must be positive and finite.
  void check_series_element() const override;

  double k;

protected:
  void BuildIntegralTable(Table& out) const override;
};

// Stiffness rising in a sigmoid from k0 to k0 + a around x0 with width b; the
// force is its integral up to a constant (F(0) is not 0). No energy: asking
// for one ends the run. Section "SigmoidalStiffness".
class XB_SigmoidalStiffness : public XB_Model
{
public:
  explicit XB_SigmoidalStiffness(std::string const& file);
  double GetStiffness(double x) const override;
  double GetForce(double x) const override;
  double GetEnergy(double x) const override;
  bool IsNonLinear() const override { return true; }

  double x0, k0, a, b;
};

// Stiffness tabulated in the file named by xbStiffnessFileName (lines "x K",
// strictly increasing x, points on both sides of 0 or at 0); force and energy
// are its trapezoidal integrals from the point nearest 0 (a table without a
// point at 0 is kept, with a warning naming the two points around it). Writes
// "XB_stiffness.dat", "XB_force.dat" and "XB_energy.dat"; its integral table
// is that of the energy over the table's range. Section "StiffnessFunction".
class XB_StiffnessFunction : public XB_Model
{
public:
  explicit XB_StiffnessFunction(std::string const& file);
  double GetStiffness(double x) const override;
  double GetForce(double x) const override;
  double GetEnergy(double x) const override;
  bool IsNonLinear() const override { return true; }
  // Some point of the table must have a positive stiffness, and the force
  // must rise between two of its points, on a segment that reaches beyond
  // x = 0 (the load is a tension).
  void check_series_element() const override;
  // The table's points: the force is linear between them.
  std::vector<double> force_turns() const override;
  // The extensions of the stiffness table's first and last point.
  bool table_range(double& first, double& last) const override;

  std::string xbStiffnessFileName;
  Table stiffness_table;
  Table force_table;
  Table energy_table;
  MyDiscreteFunction stiffness_function;
  MyDiscreteFunction force_function;
  MyDiscreteFunction energy_function;

protected:
  // Fatal, naming the stiffness file, when the table's strain range needs
  // more points than the memory can hold.
  void BuildIntegralTable(Table& out) const override;

private:
  // parameter_file: the file whose xbStiffnessFileName named the table, for
  // the message when the table cannot be opened.
  void ReadStiffness(std::string const& parameter_file);
  void WriteStiffness() const;
  void CalculateForce();
  void WriteForce() const;
  void CalculateEnergy();
  void WriteEnergy() const;
};

// Piecewise-linear force through (t1, y1), (T1, y2), (T2, y3), (t3, y4), the
// outer segments extended. No energy: asking for one ends the run.
// Section "ThreeLinearForce".
class XB_ThreeLinearForce : public XB_Model
{
public:
  explicit XB_ThreeLinearForce(std::string const& file);
  double GetStiffness(double x) const override;
  double GetForce(double x) const override;
  double GetEnergy(double x) const override;
  bool IsNonLinear() const override { return true; }

  double y1, y2, y3, y4, T1, T2, t1, t3;
};

// Stiffness of two branches switching at x = -0.8042 nm: exponential on the
// left, sigmoid on the right. Force and energy are tabulated on [x_start,
// x_end] (written to "Stiffness.csv", "Force.csv", "Energy.csv").
// Section "TwoPartSigmoidalStiffness".
class XB_TwoPartSigmoidalStiffness : public XB_Model
{
public:
  explicit XB_TwoPartSigmoidalStiffness(std::string const& file);
  double GetStiffness(double x) const override;
  double GetForce(double x) const override;
  double GetEnergy(double x) const override;
  bool IsNonLinear() const override { return true; }

  double a_right, b_right, x0_right, k0_right;
  double a_left, b_left, c_left, d_left, k0_left;
  double x_switch;
  double x_start, x_end;
  Table force_table;
  Table energy_table;

private:
  void CalculateStiffnessFunction(double from, double to) const;
  void MakeForceFunction(double from, double to);
  double IntegrateStiffness(double lower, double upper) const;
  void MakeEnergyFunction();
};

#endif
