#include "core/XB_Models.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testutil::first_line;
using testutil::long_name;
using testutil::read_file;
using testutil::read_lines;
using testutil::run_captured;
using testutil::write_file;

namespace
{
// Every law writes its tables into the working directory: each test gets a
// fresh one.
class ForceLaw : public ::testing::Test
{
protected:
  testutil::TempDir dir_;
};

std::string section(std::string const& name, std::string const& entries)
{
  return "subsection " + name + "\n" + entries + "end\n";
}

// Stiffness law reading the table text given.
// The table is written to table.dat; the law's file names it by name (another
// name of the same file, as long_name gives).
void write_stiffness_law(std::string const& table_text, std::string const& name = "table.dat")
{
  write_file("xb_StiffnessFunction.prm",
             section("StiffnessFunction", "  set xbStiffnessFileName = " + name + "\n"));
  write_file("table.dat", table_text);
}

Table parse_dat(std::string const& file)
{
  Table t;
  for (auto const& line : read_lines(file))
  {
    double x, y;
    if (std::sscanf(line.c_str(), "%lf %lf", &x, &y) == 2)
      t.emplace_back(x, y);
  }
  return t;
}

// The table of force laws builds each law by its name, and names each law by
// its row: the Selections, the laws a run builds and the messages read it.
TEST_F(ForceLaw, TheTableBuildsAndNamesEveryLaw)
{
  // The table that the default of a "StiffnessFunction" law names.
  std::string table;
  for (int x = -12; x <= 12; ++x)
    table += std::to_string(x) + " 1.25\n";
  write_file("xbStiffnessFileName.dat", table);

  // Today's laws keep their places: the refusals list them in this order.
  std::vector<std::string> const first = {"ConstantStiffness", "StiffnessFunction",
                                          "SigmoidalStiffness", "ThreeLinearForce",
                                          "TwoPartSigmoidalStiffness"};
  std::vector<ForceLawRow> const& rows = force_laws();
  ASSERT_GE(rows.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(rows[i].name, first[i]);
  EXPECT_EQ(force_law_names(ForceLawUse::see_and_titin, "|").substr(0, 35),
            "ConstantStiffness|StiffnessFunction");

  for (ForceLawRow const& row : rows)
  {
    SCOPED_TRACE(row.name);
    std::string const file = std::string("xb_") + row.name + ".prm";
    std::unique_ptr<XB_Model> law = create_force_law(row.name, file);
    ASSERT_NE(law, nullptr);
    EXPECT_EQ(law->file_name, file);
    EXPECT_EQ(force_law_name(*law), row.name);
    for (ForceLawRow const& other : rows)
      EXPECT_EQ(other.is_of(*law), &other == &row) << other.name;
    EXPECT_EQ(create_force_law(row.name, file, ForceLawUse::see_and_titin) != nullptr,
              row.see_and_titin);
    // The row's word on the integral table is the law's own: variant C6 of
    // "Varsk9" names the laws by it.
    EXPECT_EQ(law->get_integral_table().GetTable().size() >= 2, row.integral_table);
    EXPECT_EQ(create_force_law(row.name, file, ForceLawUse::integral_table) != nullptr,
              row.integral_table);
  }
  // Names are compared byte by byte; a law outside the table has no name.
  EXPECT_EQ(create_force_law("constantStiffness", "xb_ConstantStiffness.prm"), nullptr);
  struct OwnLaw : XB_Model
  {
    double GetStiffness(double) const override { return 1.0; }
    double GetForce(double x) const override { return x; }
    double GetEnergy(double x) const override { return 0.5 * x * x; }
    bool IsNonLinear() const override { return false; }
  } const own;
  EXPECT_EQ(force_law_name(own), "");
}

TEST_F(ForceLaw, ConstantStiffnessClosedForms)
{
  write_file("xb_ConstantStiffness.prm", "");
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  EXPECT_EQ(law.kind, 0u);
  EXPECT_FALSE(law.IsNonLinear());
  for (double x : {-7.0, 0.0, 2.0})
    EXPECT_EQ(law.GetStiffness(x), 1.25);
  EXPECT_DOUBLE_EQ(law.GetForce(2.0), 2.5);
  EXPECT_DOUBLE_EQ(law.GetEnergy(2.0), 2.5);
  EXPECT_DOUBLE_EQ(law.GetForce(-2.0), -2.5);
}

// T(x) = exp(-E(x)/kT) * integral from 0 to x of exp(E(s)/kT) ds with
// E = k s^2 / 2, against Simpson's rule.
double integral_reference(double k, double x)
{
  int const n = 20000;
  double const h = x / n;
  double sum = 0.0;
  for (int i = 0; i <= n; ++i)
  {
    double const s = i * h;
    double const w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
    sum += w * std::exp((0.5 * k * s * s - 0.5 * k * x * x) / 4.0);
  }
  return sum * h / 3.0;
}

TEST_F(ForceLaw, ConstantStiffnessIntegralTable)
{
  write_file("xb_ConstantStiffness.prm", "");
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  Table const& t = law.get_integral_table().GetTable();
  // About 3e5 points on each side of 0, covering [-30, 30].
  EXPECT_GT(t.size(), 590000u);
  EXPECT_LT(t.size(), 610000u);
  EXPECT_LE(t.front().first, -29.99);
  EXPECT_GE(t.back().first, 29.99);
  EXPECT_EQ(law.get_integral_table().GetY(0.0), 0.0);
  for (double x : {0.5, 1.0, 3.0, 10.0})
  {
    double const ref = integral_reference(1.25, x);
    EXPECT_NEAR(law.get_integral_table().GetY(x), ref, 1e-3 * ref + 1e-4) << x;
    EXPECT_NEAR(law.get_integral_table().GetY(-x), -ref, 1e-3 * ref + 1e-4) << x;
  }
}

// k = 10 puts the energy at 30 nm at 1125 kT: the plain exponential would
// overflow, the table must stay finite and near its asymptote kT / (k x).
TEST_F(ForceLaw, ConstantStiffnessIntegralTableWithHighEnergies)
{
  write_file("xb_ConstantStiffness.prm", section("ConstantStiffness", "  set k = 10\n"));
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  for (auto const& p : law.get_integral_table().GetTable())
    ASSERT_TRUE(std::isfinite(p.second)) << p.first;
  // The rectangle rule's step is 0.7 % of the decay length kT / (k x) there.
  EXPECT_NEAR(law.get_integral_table().GetY(29.0), 4.0 / (10.0 * 29.0), 1e-2 * 4.0 / (10.0 * 29.0));
  EXPECT_NEAR(law.get_integral_table().GetY(-29.0), -4.0 / (10.0 * 29.0), 1e-2 * 4.0 / (10.0 * 29.0));
}

TEST_F(ForceLaw, SigmoidalStiffnessValuesAndListing)
{
  write_file("xb_SigmoidalStiffness.prm", "");
  auto const o = run_captured([]() { XB_SigmoidalStiffness law("xb_SigmoidalStiffness.prm"); });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.output, "x0 = 0.010000\nk0 = 0.080000\na = 2.450000\nb = 0.500000\n");

  XB_SigmoidalStiffness law("xb_SigmoidalStiffness.prm");
  EXPECT_EQ(law.kind, 1u);
  double const x0 = 0.01, k0 = 0.08, a = 2.45, b = 0.5;
  // The force keeps its integration constant: not 0 at 0.
  EXPECT_NEAR(law.GetForce(0.0), a * b * std::log(1 + std::exp(x0 / b)), 1e-12);
  EXPECT_NEAR(law.GetStiffness(x0), k0 + a / 2, 1e-12);
  EXPECT_NEAR(law.GetForce(3.0), k0 * 3 + a * b * std::log(std::exp(3 / b) + std::exp(x0 / b)), 1e-12);
  // Far out the exponential overflows; the force goes on growing with slope k0 + a.
  EXPECT_TRUE(std::isfinite(law.GetForce(400.0)));
  EXPECT_NEAR(law.GetForce(400.0), (k0 + a) * 400.0, 1e-9);
  EXPECT_NEAR(law.GetForce(-400.0), -k0 * 400.0 + a * x0, 1e-9);
}

TEST_F(ForceLaw, ThreeLinearForceSegmentsAndListing)
{
  write_file("xb_ThreeLinearForce.prm", "");
  auto const o = run_captured([]() { XB_ThreeLinearForce law("xb_ThreeLinearForce.prm"); });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.output,
            "ThreeLinearForce XB Model\n-9.1864\n-4.0105\n-0.9818\n19.94\n-76.5709\n-0.4704\n-83\n8\n");

  XB_ThreeLinearForce law("xb_ThreeLinearForce.prm");
  EXPECT_EQ(law.kind, 3u);
  double const y1 = -9.1864, y2 = -4.0105, y3 = -0.9818, y4 = 19.94;
  double const T1 = -76.5709, T2 = -0.4704, t1 = -83.0, t3 = 8.0;
  // The segments meet in the four points; both sides of T1 give y2.
  EXPECT_NEAR(law.GetForce(t1), y1, 1e-12);
  EXPECT_NEAR(law.GetForce(T1), y2, 1e-12);
  EXPECT_NEAR(law.GetForce(std::nextafter(T1, 0.0)), y2, 1e-12);
  EXPECT_NEAR(law.GetForce(T2), y3, 1e-12);
  EXPECT_NEAR(law.GetForce(t3), y4, 1e-12);
  // x = 0 lies beyond T2, on the third segment.
  EXPECT_NEAR(law.GetForce(0.0), (t3 * y3 - T2 * y4) / (t3 - T2), 1e-12);
  EXPECT_NEAR(law.GetStiffness(0.0), (y4 - y3) / (t3 - T2), 1e-12);
  EXPECT_NEAR(law.GetStiffness(-50.0), (y3 - y2) / (T2 - T1), 1e-12);
  // The outer segments continue in straight lines.
  EXPECT_NEAR(law.GetForce(t1 - 10), y1 - 10 * (y2 - y1) / (T1 - t1), 1e-12);
  EXPECT_NEAR(law.GetForce(t3 + 10), y4 + 10 * (y4 - y3) / (t3 - T2), 1e-12);
}

TEST_F(ForceLaw, LawsWithoutEnergyStopTheRun)
{
  // A law built outside the run (no key chose it), asked at start-up.
  write_file("a.prm", "");
  struct Ask
  {
    std::function<void()> ask;
    std::string cause;
  };
  std::vector<Ask> const asks = {
      {[]() { XB_SigmoidalStiffness("a.prm").GetEnergy(1.0); }, "SigmoidalStiffness"},
      {[]() { XB_ThreeLinearForce("a.prm").GetEnergy(1.0); }, "ThreeLinearForce"},
  };
  for (Ask const& a : asks)
  {
    auto const o = run_captured(a.ask);
    EXPECT_EQ(o.exit_code, 1);
    std::string const tail = "XB_ThreeLinearForce xb model nije uradjen do kraja!\n" + a.cause +
                             " (the law of a.prm) is a force law without an energy; the "
                             "crossbridge model asked for its energy at the extension 1 nm at "
                             "start-up\n";
    ASSERT_GE(o.output.size(), tail.size()) << o.output;
    EXPECT_EQ(o.output.substr(o.output.size() - tail.size()), tail);
  }
}

// Stiffness is the derivative of force: central differences of GetForce
// against GetStiffness, away from kinks and switches.
TEST_F(ForceLaw, StiffnessIsTheDerivativeOfForce)
{
  write_file("none.prm", "");
  write_file("k.prm", section("ConstantStiffness", "  set k = 3.5\n"));
  std::string table;
  for (int i = -30; i <= 30; ++i)
  {
    double const x = i * 0.1;
    table += std::to_string(x) + " " + std::to_string(1 + x * x) + "\n";
  }
  write_stiffness_law(table);

  struct Case
  {
    char const* name;
    std::unique_ptr<XB_Model> law;
    std::vector<double> xs;
    double h;
    double rel_tol;
  };
  Case cases[] = {
      {"constant", std::make_unique<XB_ConstantStiffness>("k.prm"), {-5, 0, 2.2}, 1e-3, 1e-8},
      {"sigmoidal", std::make_unique<XB_SigmoidalStiffness>("none.prm"), {-3, 0.01, 0.7, 4}, 1e-4, 1e-6},
      {"three-linear", std::make_unique<XB_ThreeLinearForce>("none.prm"), {-90, -80, -40, 0, 20}, 1e-3, 1e-8},
      // Piecewise-linear force: the slope of a segment is the mean of the
      // stiffness at its ends, which is the stiffness at its middle.
      {"stiffness function", std::make_unique<XB_StiffnessFunction>("xb_StiffnessFunction.prm"),
       {-2.45, -0.05, 0.05, 1.15, 2.95}, 1e-3, 1e-6},
      // Force tabulated every 0.4 nm from the integral of the stiffness.
      {"two-part", std::make_unique<XB_TwoPartSigmoidalStiffness>("none.prm"), {-10.2, -5.0, 3.0, 10.2},
       1e-3, 1e-2},
  };
  for (auto const& c : cases)
    for (double x : c.xs)
    {
      double const fd = (c.law->GetForce(x + c.h) - c.law->GetForce(x - c.h)) / (2 * c.h);
      double const k = c.law->GetStiffness(x);
      EXPECT_NEAR(fd, k, c.rel_tol * std::fabs(k) + 1e-9) << c.name << " at x = " << x;
    }
}

struct TableCase
{
  char const* name;
  std::string text;
  Table force;
  Table energy;
  std::string warning = "";  // the line printed before the three counts
  std::string table = "table.dat";  // the name that the law's file gives
};

TEST_F(ForceLaw, StiffnessFunctionIntegratesFromZero)
{
  TableCase const cases[] = {
      {"point at 0", "-1 2\n0 2\n1 2\n2 2\n",
       {{-1, -2}, {0, 0}, {1, 2}, {2, 4}}, {{-1, 1}, {0, 0}, {1, 1}, {2, 4}}},
      // No point at 0: the segment from -1 to 1 is never counted, a dead band
      // that the law keeps and a warning names.
      {"no point at 0", "-2 2\n-1 2\n1 2\n2 2\n3 2\n",
       {{-2, -2}, {-1, 0}, {1, 0}, {2, 2}, {3, 4}}, {{-2, 1}, {-1, 0}, {1, 0}, {2, 1}, {3, 4}},
       "Stiffness table table.dat holds no point at x = 0: force and energy are integrated from "
       "the points around it, x = -1 and x = 1, and the force is 0 between them\n"},
      // A name of more than 80 characters is shown whole.
      {"no point at 0, a long name", "-2 2\n-1 2\n1 2\n2 2\n3 2\n",
       {{-2, -2}, {-1, 0}, {1, 0}, {2, 2}, {3, 4}}, {{-2, 1}, {-1, 0}, {1, 0}, {2, 1}, {3, 4}},
       "Stiffness table " + long_name("table.dat") + " holds no point at x = 0: force and "
       "energy are integrated from the points around it, x = -1 and x = 1, and the force is 0 "
       "between them\n",
       long_name("table.dat")},
      // Blank lines are skipped; text after the two numbers is ignored.
      {"blank lines and trailing text", "\n-1 2\n   \n0 2 comment\n1 2\r\n2 2\n\n",
       {{-1, -2}, {0, 0}, {1, 2}, {2, 4}}, {{-1, 1}, {0, 0}, {1, 1}, {2, 4}}},
  };
  for (auto const& c : cases)
  {
    write_stiffness_law(c.text, c.table);
    auto const o = run_captured([]() { XB_StiffnessFunction law("xb_StiffnessFunction.prm"); });
    EXPECT_EQ(o.exit_code, 0) << c.name << o.output;
    std::string const n = std::to_string(c.force.size());
    EXPECT_EQ(o.output, c.warning + n + "\n" + n + "\n" + n + "\n") << c.name;

    XB_StiffnessFunction law("xb_StiffnessFunction.prm");
    EXPECT_EQ(law.kind, 2u);
    ASSERT_EQ(law.force_table.size(), c.force.size()) << c.name;
    for (std::size_t i = 0; i < c.force.size(); ++i)
    {
      EXPECT_EQ(law.force_table[i].first, c.force[i].first) << c.name;
      EXPECT_DOUBLE_EQ(law.force_table[i].second, c.force[i].second) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(law.energy_table[i].second, c.energy[i].second) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(law.GetForce(c.force[i].first), c.force[i].second) << c.name;
      EXPECT_DOUBLE_EQ(law.GetEnergy(c.energy[i].first), c.energy[i].second) << c.name;
    }
    EXPECT_EQ(parse_dat("XB_stiffness.dat"), law.stiffness_table) << c.name;
    EXPECT_EQ(parse_dat("XB_force.dat").size(), c.force.size()) << c.name;
    EXPECT_EQ(parse_dat("XB_energy.dat").size(), c.force.size()) << c.name;
    for (auto const& p : law.get_integral_table().GetTable())
      ASSERT_TRUE(std::isfinite(p.second)) << c.name << " at " << p.first;
    EXPECT_NEAR(law.get_integral_table().GetY(0.0), 0.0, 1e-15) << c.name;
  }
  write_stiffness_law("-1 2\n0 2\n1 2\n2 2\n");
  XB_StiffnessFunction law("xb_StiffnessFunction.prm");
  EXPECT_EQ(read_file("XB_stiffness.dat"), "-1 2\n0 2\n1 2\n2 2\n");
  EXPECT_EQ(read_file("XB_force.dat"), "-1 -2\n0 0\n1 2\n2 4\n");
  EXPECT_EQ(read_file("XB_energy.dat"), "-1 1\n0 0\n1 1\n2 4\n");
}

struct BadTable
{
  char const* name;
  char const* text;     // nullptr: no table file
  std::string message;  // first line of the output
  std::string table = "table.dat";  // the name that the law's file gives
};

TEST_F(ForceLaw, StiffnessFunctionRejectsTablesItCannotIntegrate)
{
  std::string const long_line = "-1 2\n" + std::string(100000, 'x') + "\n1 2\n";
  BadTable const cases[] = {
      {"missing file", nullptr, "No fajl XB(SEE) stiffness! table.dat"},
      {"not two numbers", "-1 2\n0 x\n1 2\n",
       "Stiffness table table.dat, line 2: expected two numbers, x and K, found \"0 x\""},
      {"one number", "-1 2\n0\n1 2\n2 2\n",
       "Stiffness table table.dat, line 2: expected two numbers, x and K, found \"0\""},
      {"empty", "\n\n", "Stiffness table table.dat holds 0 points: at least two are needed"},
      {"one point", "0 2\n", "Stiffness table table.dat holds 1 points: at least two are needed"},
      {"decreasing x", "-1 2\n1 2\n0 2\n",
       "Stiffness table table.dat, line 3: x = 0 does not exceed the previous x = 1"},
      {"repeated x", "-1 2\n0 2\n0 3\n1 2\n",
       "Stiffness table table.dat, line 3: x = 0 does not exceed the previous x = 0"},
      {"all above 0", "0.5 2\n1 2\n2 2\n3 2\n",
       "Stiffness table table.dat runs from x = 0.5 to x = 3: it must reach both sides of x = 0 or hold x = 0"},
      {"all below 0", "-3 2\n-2 2\n-1 2\n",
       "Stiffness table table.dat runs from x = -3 to x = -1: it must reach both sides of x = 0 or hold x = 0"},
      {"nothing below 0", "0 2\n1 2\n2 2\n",
       "Stiffness table table.dat holds 0 points below x = 0 and 3 at or above it: the integral table of "
       "its energy needs at least one and three"},
      // A line of more than 80 characters is cut there, a name shown whole.
      {"a long line", long_line.c_str(),
       "Stiffness table table.dat, line 2: expected two numbers, x and K, found \"" +
         std::string(80, 'x') + "...\" (cut, 100000 characters)"},
      {"not two numbers, a long name", "-1 2\n0 x\n1 2\n",
       "Stiffness table " + long_name("table.dat") +
         ", line 2: expected two numbers, x and K, found \"0 x\"",
       long_name("table.dat")},
      {"empty, a long name", "\n\n",
       "Stiffness table " + long_name("table.dat") +
         " holds 0 points: at least two are needed",
       long_name("table.dat")},
  };
  for (auto const& c : cases)
  {
    write_file("xb_StiffnessFunction.prm",
               section("StiffnessFunction", "  set xbStiffnessFileName = " + c.table + "\n"));
    std::remove("table.dat");
    if (c.text != nullptr)
      write_file("table.dat", c.text);
    auto const o = run_captured([]() { XB_StiffnessFunction law("xb_StiffnessFunction.prm"); });
    EXPECT_EQ(o.exit_code, 1) << c.name;
    EXPECT_EQ(first_line(o.output), c.message) << c.name;
  }
}

TEST_F(ForceLaw, TwoPartSigmoidalTablesAndListing)
{
  write_file("xb_TwoPartSigmoidalStiffness.prm", "");
  auto const o = run_captured([]() { XB_TwoPartSigmoidalStiffness law("xb_TwoPartSigmoidalStiffness.prm"); });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.output,
            "a_right = 1.8445\nb_right = 0.1555\nx0_right = -0.7659\nk0_right = 1.2443\n\n"
            "a_left = 0.5767\nb_left = 0.3748\nc_left = 8.683\nd_left = 2.1057\nk0_left = 0.037\n\n"
            "x_start = -25\nx_end = 15\n\n");

  XB_TwoPartSigmoidalStiffness law("xb_TwoPartSigmoidalStiffness.prm");
  EXPECT_EQ(law.kind, 4u);
  auto const stiffness = read_lines("Stiffness.csv");
  ASSERT_EQ(stiffness.size(), 101u);
  EXPECT_EQ(stiffness[0], "X[nm],K(X)[pN/nm]");
  char row[64];
  std::snprintf(row, sizeof row, "%lf,%lf", -25.0, law.GetStiffness(-25.0));
  EXPECT_EQ(stiffness[1], row);
  EXPECT_EQ(stiffness[100].substr(0, 10), "14.600000,");

  auto const force = read_lines("Force.csv");
  ASSERT_EQ(force.size(), 102u);
  EXPECT_EQ(force[0], "X[nm],F(X)[pN]");
  EXPECT_EQ(force[101].substr(0, 10), "15.000000,");
  auto const energy = read_lines("Energy.csv");
  ASSERT_EQ(energy.size(), 102u);
  EXPECT_EQ(energy[0], "X[nm],E(X)[pNnm]");

  ASSERT_EQ(law.force_table.size(), 101u);
  ASSERT_EQ(law.energy_table.size(), 101u);
  // Grid step 0.4: index 62 lies at about -0.2, index 63 at about 0.2.
  EXPECT_LT(law.force_table[62].first, 0.0);
  EXPECT_GT(law.force_table[63].first, 0.0);
  EXPECT_LT(law.force_table[62].second, 0.0);
  EXPECT_GT(law.force_table[63].second, 0.0);
  // First segment on each side a triangle from the origin; energy rises outwards.
  EXPECT_DOUBLE_EQ(law.energy_table[62].second, law.force_table[62].second * 0.5 * law.force_table[62].first);
  EXPECT_GT(law.energy_table[0].second, law.energy_table[62].second);
  EXPECT_GT(law.energy_table[100].second, law.energy_table[63].second);
  EXPECT_DOUBLE_EQ(law.GetEnergy(law.energy_table[10].first), law.energy_table[10].second);

  // The stiffness jumps at the fixed switch from the left to the right branch.
  double const xs = -0.8042;
  double const left = 0.5767 * std::exp(0.3748 * xs) + 0.037 + 8.683 * std::exp(2.1057 * xs);
  double const right = 1.2443 + 1.8445 / (1 + std::exp(-(xs + 0.7659) / 0.1555));
  EXPECT_NEAR(law.GetStiffness(std::nextafter(xs, -1.0)), left, 1e-12);
  EXPECT_NEAR(law.GetStiffness(xs), right, 1e-12);
}

struct BadParameters
{
  char const* name;
  std::function<void()> build;
  char const* message;
};

TEST_F(ForceLaw, ParametersThatBreakALawAreFatal)
{
  write_file("range_positive.prm", section("TwoPartSigmoidalStiffness", "  set x_start = 0\n"));
  write_file("range_negative.prm", section("TwoPartSigmoidalStiffness", "  set x_end = -1\n"));
  write_file("flat.prm", section("TwoPartSigmoidalStiffness", "  set b_right = 0\n"));
  write_file("sigmoid.prm", section("SigmoidalStiffness", "  set b = 0\n"));
  write_file("linear.prm", section("ThreeLinearForce", "  set T2 = -76.5709\n"));
  BadParameters const cases[] = {
      {"x_start at 0", []() { XB_TwoPartSigmoidalStiffness law("range_positive.prm"); },
       "range_positive.prm: TwoPartSigmoidalStiffness range x_start = 0, x_end = 15: x_start must lie "
       "below 0 and x_end above 0"},
      {"x_end below 0", []() { XB_TwoPartSigmoidalStiffness law("range_negative.prm"); },
       "range_negative.prm: TwoPartSigmoidalStiffness range x_start = -25, x_end = -1: x_start must lie "
       "below 0 and x_end above 0"},
      {"two-part width 0", []() { XB_TwoPartSigmoidalStiffness law("flat.prm"); },
       "flat.prm: TwoPartSigmoidalStiffness width b_right = 0: the stiffness divides by it"},
      {"sigmoid width 0", []() { XB_SigmoidalStiffness law("sigmoid.prm"); },
       "sigmoid.prm: SigmoidalStiffness width b = 0: the stiffness and the force divide by it"},
      {"segment of length 0", []() { XB_ThreeLinearForce law("linear.prm"); },
       "linear.prm: ThreeLinearForce segment of zero length: t1 = -83, T1 = -76.5709, T2 = -76.5709, "
       "t3 = 8"},
  };
  for (auto const& c : cases)
  {
    auto const o = run_captured(c.build);
    EXPECT_EQ(o.exit_code, 1) << c.name;
    EXPECT_EQ(first_line(o.output), c.message) << c.name;
    EXPECT_FALSE(testutil::file_exists("Stiffness.csv")) << c.name;
  }
}
} // namespace

// The integral table is built when a model first asks for it: a legitimate
// stiffness table whose range reaches 1e7 nm builds its law at once, and only
// the request for the table, which would need some 1e11 points, is refused,
// naming the file. Laws without a table give an empty one.
TEST_F(ForceLaw, IntegralTableIsBuiltOnFirstRequestAndAWideRangeIsRefused)
{
  write_stiffness_law("-1 2\n0 2\n1 2\n2 2\n1e7 2\n");
  auto const built = run_captured([]() {
    XB_StiffnessFunction law("xb_StiffnessFunction.prm");
    std::printf("built %g\n", law.GetForce(1e7));
  });
  EXPECT_EQ(built.exit_code, 0) << built.output;
  EXPECT_NE(built.output.find("built 2e+07"), std::string::npos) << built.output;

  auto const asked = run_captured([]() {
    XB_StiffnessFunction law("xb_StiffnessFunction.prm");
    std::printf("asking\n");
    law.get_integral_table();
  });
  EXPECT_EQ(asked.exit_code, 1);
  std::string const after = asked.output.substr(asked.output.find("asking\n") + 7);
  EXPECT_EQ(first_line(after),
            "Stiffness table table.dat: its strain range from -1 to 1e+07 nm needs 1e+11 points of "
            "the integral table (one per 0.0001 nm), more than the memory can hold");

  write_file("xb_SigmoidalStiffness.prm", "");
  XB_SigmoidalStiffness sigmoidal("xb_SigmoidalStiffness.prm");
  EXPECT_TRUE(sigmoidal.get_integral_table().GetTable().empty());
}
