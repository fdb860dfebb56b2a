#include "core/XB_Models.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <typeinfo>

namespace
{
// log(exp(u) + exp(v)) without overflow or underflow of the exponentials.
double log_add_exp(double u, double v)
{
  if (u == -std::numeric_limits<double>::infinity())
    return v;
  if (v == -std::numeric_limits<double>::infinity())
    return u;
  double const m = std::max(u, v);
  return m + std::log1p(std::exp(std::min(u, v) - m));
}

// Writes the points of a table, one "x y" line each, in the stream's default
// number format; a file that cannot be created ends the run.
void write_table(std::string const& file, Table const& table)
{
  std::ofstream out;
  create_or_fatal(out, file);
  for (auto const& p : table)
    out << p.first << ' ' << p.second << '\n';
  close_or_die(out, file);
}

std::string without_line_end(std::string line)
{
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  return line;
}

double const kIntegrationStep = 0.0001; // nm, step of the integral curves
} // namespace

// ---------------------------------------------------------------------------
// Table lookup

double GetValue(Table const& table, double x)
{
  std::size_t const n = table.size();
  if (n < 2)
    fatal("Table lookup at x = " + text_of(x) + " in a table of " + std::to_string(n) +
          " points: at least two are needed");

  // The first point at or beyond x: a point of the table takes the segment
  // that ends at it.
  std::size_t const hi = segment_end(
    table, std::lower_bound(table.begin() + 1, table.end(), x,
                            [](std::pair<double, double> const& p, double v) { return p.first < v; }));
  std::size_t const lo = hi - 1;
  return table[lo].second + (table[hi].second - table[lo].second) * (x - table[lo].first) /
                                (table[hi].first - table[lo].first);
}

// ---------------------------------------------------------------------------
// MyDiscreteFunction

MyDiscreteFunction::MyDiscreteFunction(double kT) : kT(kT) {}

MyDiscreteFunction::MyDiscreteFunction(Table const& table, double kT) : table(table), kT(kT) {}

MyDiscreteFunction::MyDiscreteFunction(std::string file, double kT) : kT(kT)
{
  std::ifstream in;
  open_input(in, file);
  double x, y;
  while (in >> x >> y)
    table.emplace_back(x, y);
}

void MyDiscreteFunction::SetFunction(Table const& t)
{
  table = t;
}

double MyDiscreteFunction::GetY(double x) const
{
  return GetValue(table, x);
}

void MyDiscreteFunction::VectorTurn(Table& v)
{
  std::reverse(v.begin(), v.end());
}

void MyDiscreteFunction::MinusX(Table& v)
{
  for (auto& p : v)
    p.first = -p.first;
}

void MyDiscreteFunction::MinusY(Table& v)
{
  for (auto& p : v)
    p.second = -p.second;
}

void MyDiscreteFunction::DevideFunction(Table& left, Table& right) const
{
  left.clear();
  right.clear();
  for (auto const& p : table)
  {
    if (p.first < 0.0)
      left.push_back(p);
    else
      right.push_back(p);
  }
}

// out(x) = exp(-E(x)/kT) * sum over the steps s <= x of exp(E(s)/kT) * h, a
// right-end rectangle rule from 0 with h = 0.0001 nm, up to one step past the
// last point of the energy curve.
//
// The plain product overflows once E/kT passes about 709 (or underflows once
// it falls below about -709) although the result is moderate. Then the sum is
// carried on as its logarithm L and out = exp(L - E/kT), which is the same
// quantity and stays finite wherever the true value does. Up to that point the
// plain form is used, so ordinary energy curves give the same values bit for
// bit.
void MyDiscreteFunction::MakeIntegralFunction(Table const& in, Table& out) const
{
  if (in.size() < 2)
    fatal("Integral curve of an energy table of " + std::to_string(in.size()) +
          " points: at least two are needed");
  double const k = kT;
  double const x_max = in.back().first;
  double const log_step = std::log(kIntegrationStep);

  out.clear();
  if (x_max > 0.0)
    out.reserve(static_cast<std::size_t>(x_max / kIntegrationStep) + 3);
  out.emplace_back(0.0, 0.0);

  double x = 0.0;
  double I = 0.0;                                        // plain sum
  double L = -std::numeric_limits<double>::infinity();   // its logarithm, once in use
  bool logarithmic = false;
  while (x_max >= x)
  {
    x = x + 0.0001;
    double const E = GetValue(in, x);
    double y = 0.0;
    if (!logarithmic)
    {
      double const I_next = I + std::exp(E / k) * 0.0001;
      y = std::exp(-E / k) * I_next;
      if (std::isfinite(I_next) && std::isfinite(y))
        I = I_next;
      else
      {
        logarithmic = true;
        L = I > 0.0 ? std::log(I) : -std::numeric_limits<double>::infinity();
      }
    }
    if (logarithmic)
    {
      double const a = E / k;
      L = log_add_exp(L, a + log_step);
      y = std::exp(L - a);
    }
    out.emplace_back(x, y);
  }
}

// T(x) = exp(-E(x)/kT) * integral from 0 to x of exp(E(s)/kT) ds on both
// sides of 0 (negative for x < 0): each branch is integrated outwards from 0,
// the negative one mirrored to positive abscissae and mirrored back.
void MyDiscreteFunction::MakeIntegralTable(Table& out) const
{
  Table left, right;
  DevideFunction(left, right);
  if (left.empty() || right.size() < 3)
    fatal("Integral table: the energy curve needs at least one point below x = 0 and three at "
          "or above it, it has " +
          std::to_string(left.size()) + " and " + std::to_string(right.size()));
  VectorTurn(left);
  MinusX(left);

  if (right.front().first < left.front().first)
  {
    // The point at (or just above) 0 starts the negative branch.
    left.insert(left.begin(), right.front());
    right.erase(right.begin());
  }
  else
  {
    // No point at 0, and the first point above 0 lies no closer to 0 than the
    // last one below: put in front of the negative branch it would break its
    // order (an equal abscissa divides by zero in the lookup). Both branches
    // start at the energy interpolated at 0 instead.
    std::pair<double, double> const origin(0.0, GetValue(table, 0.0));
    left.insert(left.begin(), origin);
    right.insert(right.begin(), origin);
  }

  Table A, B;
  MakeIntegralFunction(left, A);
  MakeIntegralFunction(right, B);
  VectorTurn(A);
  MinusX(A);
  MinusY(A);

  out.clear();
  out.reserve(A.size() + B.size());
  out.insert(out.end(), A.begin(), A.end());
  out.insert(out.end(), B.begin(), B.end());
}

void MyDiscreteFunction::PrintFunctionAtFile(std::string file) const
{
  write_table(file, table);
}

// ---------------------------------------------------------------------------
// XB_Model

MyDiscreteFunction const& XB_Model::get_integral_table() const
{
  if (!integral_table_built)
  {
    Table table;
    BuildIntegralTable(table);
    integral_table.SetFunction(table);
    integral_table_built = true;
  }
  return integral_table;
}

// ---------------------------------------------------------------------------
// Owner of the force laws

namespace
{
template <class Law>
std::unique_ptr<XB_Model> create_law(std::string const& file)
{
  return std::make_unique<Law>(file);
}

template <class Law>
bool is_law(XB_Model const& law)
{
  return typeid(law) == typeid(Law);
}

// The row of a law of class Law.
template <class Law>
ForceLawRow law_row(char const* name, bool see_and_titin, bool integral_table)
{
  return ForceLawRow{name, &create_law<Law>, &is_law<Law>, see_and_titin, integral_table};
}

bool admits(ForceLawRow const& row, ForceLawUse use)
{
  switch (use)
  {
  case ForceLawUse::see_and_titin:
    return row.see_and_titin;
  case ForceLawUse::integral_table:
    return row.integral_table;
  case ForceLawUse::crossbridge:
    break;
  }
  return true;
}
} // namespace

std::vector<ForceLawRow> const& force_laws()
{
  // Built on the first call, whenever that is: no other static object is
  // read to build it.
  static std::vector<ForceLawRow> const laws = {
    law_row<XB_ConstantStiffness>("ConstantStiffness", true, true),
    law_row<XB_StiffnessFunction>("StiffnessFunction", true, true),
    law_row<XB_SigmoidalStiffness>("SigmoidalStiffness", false, false),
    law_row<XB_ThreeLinearForce>("ThreeLinearForce", false, false),
    law_row<XB_TwoPartSigmoidalStiffness>("TwoPartSigmoidalStiffness", false, false),
  };
  return laws;
}

std::string force_law_names(ForceLawUse use, std::string const& separator,
                            std::string const& last_separator)
{
  std::vector<std::string> names;
  for (ForceLawRow const& row : force_laws())
    if (admits(row, use))
      names.push_back(row.name);
  return joined_words(names, separator, last_separator);
}

std::unique_ptr<XB_Model> create_force_law(std::string const& name, std::string const& file,
                                           ForceLawUse use)
{
  for (ForceLawRow const& row : force_laws())
    if (name == row.name && admits(row, use))
      return row.create(file);
  return nullptr;
}

std::string force_law_name(XB_Model const& law)
{
  for (ForceLawRow const& row : force_laws())
    if (row.is_of(law))
      return row.name;
  return std::string();
}

XB_Model* keep_until_exit(std::unique_ptr<XB_Model> law)
{
  static std::vector<std::unique_ptr<XB_Model>> laws;
  laws.push_back(std::move(law));
  return laws.back().get();
}

std::string law_text(XB_Model const& law)
{
  if (XB_ConstantStiffness const* spring = dynamic_cast<XB_ConstantStiffness const*>(&law))
    return "k = " + text_of(spring->k) + " in " + law.file_name;
  if (XB_StiffnessFunction const* table = dynamic_cast<XB_StiffnessFunction const*>(&law))
    return "the table " + file_name_shown(table->xbStiffnessFileName) + " of " + law.file_name;
  return "the law of " + law.file_name;
}

// ---------------------------------------------------------------------------
// XB_ConstantStiffness

XB_ConstantStiffness::XB_ConstantStiffness(std::string const& file)
{
  file_name = file;
  kind = 0;
  {
    ParameterFile prm;
    prm.enter_subsection("ConstantStiffness");
    prm.declare_entry("k", "1.25", dealii::Patterns::Double(),
                      "Stiffness (pN/nm) of the element that the file's prefix names: one crossbridge "
                      "spring (xb_), the series elastic element (see_), titin (titin_) or the "
                      "protein-C link (proteinC_)");
    prm.leave_subsection();
    prm.read_input(file);
    prm.enter_subsection("ConstantStiffness");
    k = prm.get_double("k");
    prm.leave_subsection();
  }
  // A spring of negative stiffness pushes the further it is stretched: the
  // filaments it joins have no stable equilibrium, and a binding law
  // exp(-k x^2 / 2 kBT) grows without bound with the strain.
  if (k < 0.0)
    reject_value(file, "k", text_of(k), "must be 0 or more (a spring of negative stiffness has "
                                        "no stable equilibrium)");
}

void XB_ConstantStiffness::BuildIntegralTable(Table& out) const
{
  // Energy curve on [-30, 30] nm, the grid accumulated step by step.
  Table energy;
  energy.reserve(60002);
  double x = -30.0;
  while (x <= 30.0)
  {
    energy.emplace_back(x, x * k * x * 0.5);
    x = x + 0.001;
  }
  MyDiscreteFunction curve(4.0);
  curve.SetFunction(energy);
  curve.MakeIntegralTable(out);
}

double XB_ConstantStiffness::GetStiffness(double) const
{
  return k;
}

void XB_ConstantStiffness::check_series_element() const
{
  if (!(k > 0.0) || !std::isfinite(k))
    fatal(file_name + ": k = " + text_of(k) +
          " must be a positive stiffness (the series elastic element carries the load)");
}

double XB_ConstantStiffness::GetForce(double x) const
{
  return k * x;
}

double XB_ConstantStiffness::GetEnergy(double x) const
{
  return 0.5 * k * x * x;
}

// ---------------------------------------------------------------------------
// XB_SigmoidalStiffness

namespace
{
// The laws that define no energy end the run when one is asked for: the
// system's text names one law for both; the line after it names the law,
// the key that chose it, the extension asked for and what asked (a
// crossbridge model's rates, at start-up or in a step, or a snapshot).
// Only crossbridge laws can be of these kinds: the series elastic element
// and titin take the two laws that have an energy.
[[noreturn]] void no_energy(XB_Model const& law, char const* name, double x)
{
  std::string const& file = law.file_name;
  std::string const chosen =
    file.compare(0, 3, "xb_") == 0
      ? "simulation.prm: xb_model = " + std::string(name) +
          " chooses a force law without an energy (the law of " + file + ")"
      : std::string(name) + " (the law of " + file + ") is a force law without an energy";
  std::string const asker = snapshotTable != nullptr
                              ? std::string("the snapshot ") + snapshotTable
                              : std::string("the crossbridge model");
  std::string const when = protocolPoint.file != nullptr ? step_text() : "at start-up";
  fatal("XB_ThreeLinearForce xb model nije uradjen do kraja!\n" + chosen + "; " + asker +
        " asked for its energy at the extension " + text_of(x) + " nm " + when);
}
} // namespace

XB_SigmoidalStiffness::XB_SigmoidalStiffness(std::string const& file)
{
  file_name = file;
  kind = 1;
  {
    ParameterFile prm;
    prm.enter_subsection("SigmoidalStiffness");
    prm.declare_entry("x0", "0.01", dealii::Patterns::Double(),
                      "Extension at the middle of the stiffness step (nm); stiffness k0 + a / (1 + "
                      "exp(-(x - x0) / b))");
    prm.declare_entry("k0", "0.08", dealii::Patterns::Double(),
                      "Stiffness far below the step (pN/nm)");
    prm.declare_entry("a", "2.45", dealii::Patterns::Double(),
                      "Rise of the stiffness across the step (pN/nm)");
    prm.declare_entry("b", "0.5", dealii::Patterns::Double(),
                      "Width of the stiffness step (nm)");
    prm.leave_subsection();
    prm.read_input(file);
    prm.enter_subsection("SigmoidalStiffness");
    x0 = prm.get_double("x0");
    k0 = prm.get_double("k0");
    a = prm.get_double("a");
    b = prm.get_double("b");
    prm.leave_subsection();
  }
  if (b == 0.0)
    fatal(file + ": SigmoidalStiffness width b = 0: the stiffness and the force divide by it");

  std::printf("x0 = %lf\n", x0);
  std::printf("k0 = %lf\n", k0);
  std::printf("a = %lf\n", a);
  std::printf("b = %lf\n", b);
}

double XB_SigmoidalStiffness::GetStiffness(double x) const
{
  return k0 + a / (1 + std::exp(-(x - x0) / b));
}

double XB_SigmoidalStiffness::GetForce(double x) const
{
  double const sum = std::exp(x / b) + std::exp(x0 / b);
  // Far out on the sigmoid the exponentials overflow (or both underflow);
  // the logarithm of their sum is then taken without forming it.
  double const log_sum = (std::isinf(sum) || sum == 0.0) ? log_add_exp(x / b, x0 / b) : std::log(sum);
  return k0 * x + a * b * log_sum;
}

double XB_SigmoidalStiffness::GetEnergy(double x) const
{
  no_energy(*this, "SigmoidalStiffness", x);
}

// ---------------------------------------------------------------------------
// XB_StiffnessFunction

XB_StiffnessFunction::XB_StiffnessFunction(std::string const& file)
  : stiffness_function(4.0), force_function(4.0), energy_function(4.0)
{
  file_name = file;
  kind = 2;
  {
    ParameterFile prm;
    prm.enter_subsection("StiffnessFunction");
    prm.declare_entry("xbStiffnessFileName", "xbStiffnessFileName.dat", dealii::Patterns::Anything(),
                      "Table of the stiffness: one point per line, extension (nm) and stiffness "
                      "(pN/nm), in increasing extension and with a point at 0; force and energy are "
                      "integrated from it (a table without one is kept with a warning: the force is "
                      "0 between the two points around 0); a missing file ends the run");
    prm.leave_subsection();
    prm.read_input(file);
    prm.enter_subsection("StiffnessFunction");
    xbStiffnessFileName = prm.get("xbStiffnessFileName");
    prm.leave_subsection();
  }

  ReadStiffness(file);
  stiffness_function.SetFunction(stiffness_table);
  std::cout << stiffness_table.size() << std::endl;
  WriteStiffness();

  CalculateForce();
  force_function.SetFunction(force_table);
  std::cout << force_table.size() << std::endl;
  WriteForce();

  CalculateEnergy();
  energy_function.SetFunction(energy_table);
  std::cout << energy_table.size() << std::endl;
  WriteEnergy();
}

void XB_StiffnessFunction::BuildIntegralTable(Table& out) const
{
  // One point per integration step on either side of 0 (and one step past
  // each end), held about three times over while the table is built: the two
  // branches, the joined table and the law's copy.
  double const from = energy_table.front().first;
  double const to = energy_table.back().first;
  double const points = (to - from) / kIntegrationStep + 4.0;
  double const bytes_per_point = 3.0 * sizeof(std::pair<double, double>);
  double const memory = memory_limit();
  std::string const refusal = "Stiffness table " + file_name_shown(xbStiffnessFileName) +
                              ": its strain range from " +
                              text_of(from) + " to " + text_of(to) + " nm needs " + text_of(points) +
                              " points of the integral table (one per " + text_of(kIntegrationStep) +
                              " nm), more than the memory can hold";
  if (!(points * bytes_per_point <= memory))
    fatal(refusal);
  try
  {
    energy_function.MakeIntegralTable(out);
  }
  catch (std::bad_alloc const&)
  {
    fatal(refusal);
  }
}

// Lines "x K" (anything after the two numbers is ignored), blank lines
// skipped. The integrations start from 0 on either side, so the points must
// strictly increase in x and reach both sides of 0 (or 0 itself); the
// integral table of the energy needs a point below 0 and three at or above.
void XB_StiffnessFunction::ReadStiffness(std::string const& parameter_file)
{
  std::string const& name = xbStiffnessFileName;
  errno = 0;
  std::ifstream in;
  open_input(in, name);
  if (!in)
  {
    int const reason = errno;
    fatal("No fajl XB(SEE) stiffness! " + file_name_shown(name) + "\n" + parameter_file +
          ": xbStiffnessFileName = " + quoted_file_name(name) + " names a file that cannot be opened" +
          (reason != 0 ? std::string(" (") + std::strerror(reason) + ")" : std::string()));
  }

  // The lines are shown as messages show values, cut when long; the name whole.
  std::string const shown = file_name_shown(name);
  std::string line;
  unsigned line_no = 0;
  while (std::getline(in, line))
  {
    ++line_no;
    if (line.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
      continue;
    std::string const where =
      "Stiffness table " + shown + ", line " + std::to_string(line_no) + ": ";
    std::istringstream fields(line);
    double x, K;
    if (!(fields >> x >> K))
      fatal(where + "expected two numbers, x and K, found " + quoted(without_line_end(line), '"'));
    if (!stiffness_table.empty() && !(x > stiffness_table.back().first))
      fatal(where + "x = " + text_of(x) + " does not exceed the previous x = " +
            text_of(stiffness_table.back().first));
    stiffness_table.emplace_back(x, K);
  }

  std::size_t const n = stiffness_table.size();
  if (n < 2)
    fatal("Stiffness table " + shown + " holds " + std::to_string(n) +
          " points: at least two are needed");
  if (!(stiffness_table.front().first <= 0.0 && stiffness_table.back().first >= 0.0))
    fatal("Stiffness table " + shown + " runs from x = " + text_of(stiffness_table.front().first) +
          " to x = " + text_of(stiffness_table.back().first) +
          ": it must reach both sides of x = 0 or hold x = 0");
  std::size_t below = 0;
  for (auto const& p : stiffness_table)
    if (p.first < 0.0)
      ++below;
  if (below < 1 || n - below < 3)
    fatal("Stiffness table " + shown + " holds " + std::to_string(below) +
          " points below x = 0 and " +
          std::to_string(n - below) +
          " at or above it: the integral table of its energy needs at least one and three");
  // Without a point at 0 the integrations start at the points on either side
  // of it: between them the force is 0, a dead band. Stored input sets may
  // hold such a table, so the law stays as built and the run is told.
  std::pair<double, double> const& left = stiffness_table[below - 1];
  std::pair<double, double> const& right = stiffness_table[below];
  if (right.first != 0.0)
    std::cout << "Stiffness table " << shown << " holds no point at x = 0: force and energy are "
              << "integrated from the points around it, x = " << text_of(left.first)
              << " and x = " << text_of(right.first)
              << ", and the force is 0 between them" << std::endl;
}

void XB_StiffnessFunction::WriteStiffness() const
{
  write_table("XB_stiffness.dat", stiffness_table);
}

void XB_StiffnessFunction::WriteForce() const
{
  write_table("XB_force.dat", force_table);
}

void XB_StiffnessFunction::WriteEnergy() const
{
  write_table("XB_energy.dat", energy_table);
}

namespace
{
// Trapezoidal integral of a tabulated curve from the table point nearest 0 on
// the side of each point (0 itself when the table holds it) out to that point;
// a segment that crosses 0 is never counted. The trapezoids are summed from
// the point inwards.
void integrate_from_zero(Table const& in, Table& out)
{
  std::size_t const n = in.size();
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
  {
    double const x = in[i].first;
    double F = 0.0;
    if (x > 0.0)
    {
      for (std::size_t j = i; j >= 1 && in[j - 1].first >= 0.0; --j)
        F += (in[j].first - in[j - 1].first) * (in[j].second + in[j - 1].second) * 0.5;
    }
    else if (x < 0.0)
    {
      for (std::size_t j = i; j + 1 < n && in[j + 1].first <= 0.0; ++j)
        F += (in[j + 1].first - in[j].first) * (in[j].second + in[j + 1].second) * 0.5;
      F = -F;
    }
    out.emplace_back(x, F);
  }
}
} // namespace

void XB_StiffnessFunction::CalculateForce()
{
  integrate_from_zero(stiffness_table, force_table);
}

void XB_StiffnessFunction::CalculateEnergy()
{
  integrate_from_zero(force_table, energy_table);
}

double XB_StiffnessFunction::GetStiffness(double x) const
{
  return GetValue(stiffness_table, x);
}

void XB_StiffnessFunction::check_series_element() const
{
  // The load is carried by the force, the table's trapezoidal integral of K,
  // which beyond the table follows its own end segments: where no point has
  // a positive K, the force rises nowhere; where one has, its neighbours'
  // negative K may still outweigh it on both sides. The load is a tension,
  // so the force must rise on some segment that reaches beyond x = 0 (the
  // last one also beyond the table): a force that rises only under
  // compression leaves a stretched element nothing to hold it.
  bool stiff_point = false;
  for (auto const& point : stiffness_table)
    if (point.second > 0.0)
      stiff_point = true;
  bool force_rises = false;
  bool rises_stretched = false;
  for (std::size_t i = 1; i < force_table.size(); ++i)
    if (force_table[i].second > force_table[i - 1].second)
    {
      force_rises = true;
      if (force_table[i].first > 0.0)
        rises_stretched = true;
    }
  if (stiff_point && rises_stretched)
    return;
  std::string const table =
    file_name + ": xbStiffnessFileName = " + quoted_file_name(xbStiffnessFileName) +
    " names a stiffness table";
  if (!stiff_point)
    fatal(table + " that holds no positive stiffness K: the series elastic element must have one "
                  "(it carries the load)");
  if (!force_rises)
    fatal(table + " whose force, the integral of its K, rises nowhere: the series elastic element "
                  "must have a stiffness (it carries the load)");
  fatal(table + " whose force, the integral of its K, rises only under compression (on no "
                "segment that reaches beyond x = 0): the series elastic element must have a "
                "stiffness where it is stretched (the load it carries is a tension)");
}

std::vector<double> XB_StiffnessFunction::force_turns() const
{
  std::vector<double> turns;
  turns.reserve(force_table.size());
  for (auto const& point : force_table)
    turns.push_back(point.first);
  return turns;
}

double XB_StiffnessFunction::GetForce(double x) const
{
  return GetValue(force_table, x);
}

double XB_StiffnessFunction::GetEnergy(double x) const
{
  return GetValue(energy_table, x);
}

bool XB_StiffnessFunction::table_range(double& first, double& last) const
{
  // The force and energy tables hold the stiffness table's points.
  first = stiffness_table.front().first;
  last = stiffness_table.back().first;
  return true;
}

// ---------------------------------------------------------------------------
// XB_ThreeLinearForce

XB_ThreeLinearForce::XB_ThreeLinearForce(std::string const& file)
{
  file_name = file;
  kind = 3;
  {
    ParameterFile prm;
    prm.enter_subsection("ThreeLinearForce");
    prm.declare_entry("y1", "-9.1864", dealii::Patterns::Double(),
                      "Force at extension t1 (pN); the force is linear between (t1, y1), (T1, y2), "
                      "(T2, y3) and (t3, y4) and continues straight beyond the ends");
    prm.declare_entry("y2", "-4.0105", dealii::Patterns::Double(),
                      "Force at extension T1 (pN)");
    prm.declare_entry("y3", "-0.9818", dealii::Patterns::Double(),
                      "Force at extension T2 (pN)");
    prm.declare_entry("y4", "19.9400", dealii::Patterns::Double(),
                      "Force at extension t3 (pN)");
    prm.declare_entry("T1", "-76.5709", dealii::Patterns::Double(),
                      "Extension of the first inner corner (nm)");
    prm.declare_entry("T2", "-0.4704", dealii::Patterns::Double(),
                      "Extension of the second inner corner (nm)");
    prm.declare_entry("t1", "-83.0", dealii::Patterns::Double(),
                      "Extension of the first point (nm)");
    prm.declare_entry("t3", "8.0", dealii::Patterns::Double(),
                      "Extension of the last point (nm)");
    prm.leave_subsection();
    prm.read_input(file);
    prm.enter_subsection("ThreeLinearForce");
    y1 = prm.get_double("y1");
    y2 = prm.get_double("y2");
    y3 = prm.get_double("y3");
    y4 = prm.get_double("y4");
    T1 = prm.get_double("T1");
    T2 = prm.get_double("T2");
    t1 = prm.get_double("t1");
    t3 = prm.get_double("t3");
    prm.leave_subsection();
  }
  // Each segment divides by the length of its abscissa interval.
  if (t1 == T1 || T1 == T2 || T2 == t3)
    fatal(file + ": ThreeLinearForce segment of zero length: t1 = " + text_of(t1) + ", T1 = " +
          text_of(T1) + ", T2 = " + text_of(T2) + ", t3 = " + text_of(t3));

  std::cout << "ThreeLinearForce XB Model" << std::endl;
  std::cout << y1 << std::endl;
  std::cout << y2 << std::endl;
  std::cout << y3 << std::endl;
  std::cout << y4 << std::endl;
  std::cout << T1 << std::endl;
  std::cout << T2 << std::endl;
  std::cout << t1 << std::endl;
  std::cout << t3 << std::endl;
}

double XB_ThreeLinearForce::GetStiffness(double x) const
{
  if (x <= T1)
    return (y2 - y1) / (T1 - t1);
  if (x <= T2)
    return (y3 - y2) / (T2 - T1);
  return (y4 - y3) / (t3 - T2);
}

double XB_ThreeLinearForce::GetForce(double x) const
{
  if (x <= T1)
    return ((T1 - x) * y1 + (x - t1) * y2) / (T1 - t1);
  if (x <= T2)
    return ((T2 - x) * y2 + (x - T1) * y3) / (T2 - T1);
  return ((t3 - x) * y3 + (x - T2) * y4) / (t3 - T2);
}

double XB_ThreeLinearForce::GetEnergy(double x) const
{
  no_energy(*this, "ThreeLinearForce", x);
}

// ---------------------------------------------------------------------------
// XB_TwoPartSigmoidalStiffness

XB_TwoPartSigmoidalStiffness::XB_TwoPartSigmoidalStiffness(std::string const& file)
{
  file_name = file;
  kind = 4;
  {
    ParameterFile prm;
    prm.enter_subsection("TwoPartSigmoidalStiffness");
    prm.declare_entry("a_right", "1.8445", dealii::Patterns::Double(),
                      "Right branch (extension from -0.8042 nm on), k0_right + a_right / (1 + exp(-(x "
                      "- x0_right) / b_right)): rise of the stiffness (pN/nm)");
    prm.declare_entry("b_right", "0.1555", dealii::Patterns::Double(),
                      "Right branch: width of the stiffness step (nm)");
    prm.declare_entry("x0_right", "-0.7659", dealii::Patterns::Double(),
                      "Right branch: extension at the middle of the step (nm)");
    prm.declare_entry("k0_right", "1.2443", dealii::Patterns::Double(),
                      "Right branch: stiffness far below the step (pN/nm)");
    prm.declare_entry("a_left", "0.5767", dealii::Patterns::Double(),
                      "Left branch (extension below -0.8042 nm), a_left exp(b_left x) + k0_left + "
                      "c_left exp(d_left x): first amplitude (pN/nm)");
    prm.declare_entry("b_left", "0.3748", dealii::Patterns::Double(),
                      "Left branch: rate of the first exponential (1/nm)");
    prm.declare_entry("c_left", "8.683", dealii::Patterns::Double(),
                      "Left branch: second amplitude (pN/nm)");
    prm.declare_entry("d_left", "2.1057", dealii::Patterns::Double(),
                      "Left branch: rate of the second exponential (1/nm)");
    prm.declare_entry("k0_left", "0.037", dealii::Patterns::Double(),
                      "Left branch: constant stiffness (pN/nm)");
    prm.declare_entry("x_start", "-25.0", dealii::Patterns::Double(),
                      "Lowest extension of the force and energy tables (nm)");
    prm.declare_entry("x_end", "15.0", dealii::Patterns::Double(),
                      "Highest extension of the force and energy tables (nm)");
    prm.leave_subsection();
    prm.read_input(file);
    prm.enter_subsection("TwoPartSigmoidalStiffness");
    a_right = prm.get_double("a_right");
    b_right = prm.get_double("b_right");
    x0_right = prm.get_double("x0_right");
    k0_right = prm.get_double("k0_right");
    a_left = prm.get_double("a_left");
    b_left = prm.get_double("b_left");
    c_left = prm.get_double("c_left");
    d_left = prm.get_double("d_left");
    k0_left = prm.get_double("k0_left");
    x_start = prm.get_double("x_start");
    x_end = prm.get_double("x_end");
    prm.leave_subsection();
  }
  x_switch = -0.8042;

  // The energy is integrated outwards from 0, so the tables must reach both
  // sides of it.
  if (!(x_start < 0.0) || !(x_end > 0.0))
    fatal(file + ": TwoPartSigmoidalStiffness range x_start = " + text_of(x_start) + ", x_end = " +
          text_of(x_end) + ": x_start must lie below 0 and x_end above 0");
  if (b_right == 0.0)
    fatal(file + ": TwoPartSigmoidalStiffness width b_right = 0: the stiffness divides by it");

  CalculateStiffnessFunction(x_start, x_end);
  MakeForceFunction(x_start, x_end);
  MakeEnergyFunction();

  std::cout << "a_right = " << a_right << std::endl;
  std::cout << "b_right = " << b_right << std::endl;
  std::cout << "x0_right = " << x0_right << std::endl;
  std::cout << "k0_right = " << k0_right << std::endl;
  std::cout << std::endl;
  std::cout << "a_left = " << a_left << std::endl;
  std::cout << "b_left = " << b_left << std::endl;
  std::cout << "c_left = " << c_left << std::endl;
  std::cout << "d_left = " << d_left << std::endl;
  std::cout << "k0_left = " << k0_left << std::endl;
  std::cout << std::endl;
  std::cout << "x_start = " << x_start << std::endl;
  std::cout << "x_end = " << x_end << std::endl;
  std::cout << std::endl;
}

double XB_TwoPartSigmoidalStiffness::GetStiffness(double x) const
{
  if (x < x_switch)
    return a_left * std::exp(b_left * x) + k0_left + c_left * std::exp(d_left * x);
  return k0_right + a_right / (1 + std::exp(-(x - x0_right) / b_right));
}

double XB_TwoPartSigmoidalStiffness::GetForce(double x) const
{
  return GetValue(force_table, x);
}

double XB_TwoPartSigmoidalStiffness::GetEnergy(double x) const
{
  return GetValue(energy_table, x);
}

// 100 rows from `from` on, step (to - from)/100; `to` itself gets no row.
void XB_TwoPartSigmoidalStiffness::CalculateStiffnessFunction(double from, double to) const
{
  std::FILE* f = create_or_fatal("Stiffness.csv", "w");
  double const h = (to - from) / 100;
  std::fprintf(f, "X[nm],K(X)[pN/nm]\n");
  double x = from;
  for (int i = 0; i < 100; ++i)
  {
    std::fprintf(f, "%lf,%lf\n", x, GetStiffness(x));
    x = x + h;
  }
  close_or_die(f, "Stiffness.csv");
}

// 101 points from `from` to about `to`; the force is the integral of the
// stiffness from 0, written to "Force.csv" as it is built.
void XB_TwoPartSigmoidalStiffness::MakeForceFunction(double from, double to)
{
  std::FILE* f = create_or_fatal("Force.csv", "w");
  std::fprintf(f, "X[nm],F(X)[pN]\n");
  double const h = (to - from) / 100;
  force_table.clear();
  force_table.reserve(101);
  double x = from;
  for (int i = 0; i < 101; ++i)
  {
    double const F = x >= 0 ? IntegrateStiffness(0, x) : -IntegrateStiffness(x, 0);
    force_table.emplace_back(x, F);
    std::fprintf(f, "%lf,%lf\n", x, F);
    x = x + h;
  }
  close_or_die(f, "Force.csv");
}

// Trapezoidal rule with 100 steps.
double XB_TwoPartSigmoidalStiffness::IntegrateStiffness(double lower, double upper) const
{
  double const s = (upper - lower) / 100;
  double sum = 0.0;
  double x = lower;
  for (int i = 0; i < 100; ++i)
  {
    sum += (GetStiffness(x) + GetStiffness(x + s)) * 0.5 * s;
    x = x + s;
  }
  return sum;
}

// The energy integrated from the origin outwards on both sides, the first
// segment on each side a triangle from the origin.
void XB_TwoPartSigmoidalStiffness::MakeEnergyFunction()
{
  Table const& F = force_table;
  long const n = static_cast<long>(F.size());
  long m = n - 1;
  while (m >= 0 && F[m].first > 0.0)
    --m;

  std::vector<double> E(F.size(), 0.0);
  if (m >= 0)
  {
    E[m] = F[m].second * 0.5 * F[m].first;
    for (long j = m - 1; j >= 0; --j)
      E[j] = E[j + 1] + (F[j].first - F[j + 1].first) * (F[j].second + F[j + 1].second) * 0.5;
  }
  if (m + 1 < n)
  {
    E[m + 1] = F[m + 1].second * 0.5 * F[m + 1].first;
    for (long j = m + 2; j < n; ++j)
      E[j] = E[j - 1] + (F[j].second + F[j - 1].second) * 0.5 * (F[j].first - F[j - 1].first);
  }

  energy_table.clear();
  energy_table.reserve(F.size());
  for (long j = 0; j < n; ++j)
    energy_table.emplace_back(F[j].first, E[j]);

  std::FILE* f = create_or_fatal("Energy.csv", "w");
  std::fprintf(f, "X[nm],E(X)[pNnm]\n");
  for (auto const& p : energy_table)
    std::fprintf(f, "%lf,%lf\n", p.first, p.second);
  close_or_die(f, "Energy.csv");
}
