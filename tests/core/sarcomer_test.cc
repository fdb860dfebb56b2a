#include "sarcomer_rig.h"

#include "core/logger.h"
#include "core/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using sarcomer_rig::Rig;

namespace
{
double const kt = 0.5;   // titin, titin_ConstantStiffness.prm
double const ks = 2.0;   // SEE, see_ConstantStiffness.prm
double const Km = 1.25;  // thick filament: EA 1000 over 800 nm
double const gap = 100.0;

void enable_titin(Rig& rig)
{
  rig.lattice.titin_enabled = 1;
  rig.lattice.titin_gap = gap;
  rig.lattice.myosin_axial_stiffness = Km;
}

// What a child printed after the marker line "@@" (the force laws echo
// their parameters first).
std::string after_marker(std::string const& output)
{
  std::size_t const p = output.find("@@\n");
  return p == std::string::npos ? std::string() : output.substr(p + 3);
}

// Lines of the output that begin with prefix.
std::string line_with(std::string const& output, std::string const& prefix)
{
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0)
      return line;
  return "";
}

// A fatal message: its first line exactly, then a cause line that begins
// and ends as given (its time step is the test process's).
void expect_message(std::string const& output, std::string const& first, std::string const& begin,
                    std::string const& end)
{
  std::size_t const n = output.find('\n');
  ASSERT_NE(n, std::string::npos) << output;
  EXPECT_EQ(output.substr(0, n), first) << output;
  std::string const cause = output.substr(n + 1);
  EXPECT_EQ(cause.rfind(begin, 0), 0u) << output;
  ASSERT_GE(cause.size(), end.size()) << output;
  EXPECT_EQ(cause.substr(cause.size() - end.size()), end) << output;
}

std::vector<double> split_numbers(std::string const& line)
{
  std::vector<double> v;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ','))
    if (!field.empty())
      v.push_back(std::stod(field));
  return v;
}
} // namespace

// ---------------------------------------------------------------------------
// Set-up

TEST(SarcomerSetup, WithoutTitinOpensTheResultFilesAndPrintsNothing)
{
  Rig rig;
  rig.lattice.titin_enabled = 2;  // only 1 switches titin on
  testutil::Outcome o = testutil::run_captured([&rig]() {
    Sarcomer& s = rig.build(1);
    std::printf("@@\n%u %g %d\n", s.boundary_mode, s.initial_prescribed_displacement,
                s.titin_law == nullptr ? 1 : 0);
    std::printf("[%s]\n", testutil::read_file("ActinSegmentStates_Statistics.csv").c_str());
    std::printf("%d%d\n", testutil::file_exists("actinSites.csv") ? 1 : 0,
                testutil::file_exists("actinForces.csv") ? 1 : 0);
  });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(after_marker(o.output), "10 0 1\n"
                      "[Time,state 1,state 2,state 3,state 4,state 5,state 6,state 7,state 8,state 9\n]\n"
                      "11\n");
  rig.build(1);
  rig.sarcomer.reset();
  EXPECT_EQ(testutil::read_file("result.csv"),
            "Time,Force,Displacement_last_myosin_node,Displacement_last_actin_node,CB_per_filament,"
            "CB_ProteinC_per_filement\n");
  EXPECT_EQ(testutil::read_file("stiffness.csv"), "Time,Stiffness\n");
  EXPECT_EQ(testutil::read_file("actinSites.csv"), "");
}

// Whether text is a list "A, B, ... nor Z" whose first items are known: "A
// nor B" for two, so that the text of the two laws of the series element
// and titin is held byte for byte while a law added to them may follow.
::testing::AssertionResult neither_list_starts_with(std::string const& text,
                                                    std::vector<std::string> const& known)
{
  std::string::size_type const nor = text.rfind(" nor ");
  if (nor == std::string::npos)
    return ::testing::AssertionFailure() << "no \" nor \" in: " << text;
  std::vector<std::string> items = testutil::comma_items(text.substr(0, nor));
  items.push_back(text.substr(nor + 5));
  if (items.size() < known.size() || !std::equal(known.begin(), known.end(), items.begin()))
    return ::testing::AssertionFailure() << "the list does not start with the known laws: " << text;
  return ::testing::AssertionSuccess();
}

TEST(SarcomerSetup, LawNamesAreComparedExactly)
{
  struct Case
  {
    char const* see;
    int titin;
    char const* titin_name;
    std::string message;  // the last line, or what it starts with when laws is not empty
    std::vector<std::string> laws = {};  // the laws that follow message, first in their list
  } const cases[] = {
    {"constantStiffness", 0, "",
     "No See stiffness model? \nThe lattice in use (geometry = Rig in numeric_mc.prm) names the "
     "series elastic element law 'constantStiffness', which is neither ",
     {"ConstantStiffness", "StiffnessFunction"}},
    {"", 0, "",
     "No See stiffness model? \nThe lattice in use (geometry = Rig in numeric_mc.prm) names no "
     "series elastic element law (see_stiffness)"},
    {"ConstantStiffness", 1, "Stiffness", "No Titin stiffness model? "},
    // A law that serves the crossbridge only is no law of the series
    // element or of titin, though its name is in the table.
    {"SigmoidalStiffness", 0, "",
     "No See stiffness model? \nThe lattice in use (geometry = Rig in numeric_mc.prm) names the "
     "series elastic element law 'SigmoidalStiffness', which is neither ",
     {"ConstantStiffness", "StiffnessFunction"}},
    {"ConstantStiffness", 1, "SigmoidalStiffness", "No Titin stiffness model? "},
  };
  for (Case const& c : cases)
  {
    Rig rig;
    enable_titin(rig);
    rig.lattice.see_stiffness = c.see;
    rig.lattice.titin_enabled = c.titin;
    rig.lattice.titin_stiffness = c.titin_name;
    testutil::Outcome o = testutil::run_captured([&rig]() { rig.build(1); });
    EXPECT_EQ(o.exit_code, 1) << c.see;
    if (c.laws.empty())
    {
      ASSERT_GE(o.output.size(), c.message.size() + 1);
      EXPECT_EQ(o.output.substr(o.output.size() - c.message.size() - 1), c.message + "\n");
      continue;
    }
    std::string::size_type const at = o.output.rfind(c.message);
    ASSERT_NE(at, std::string::npos) << o.output;
    std::string const rest = o.output.substr(at + c.message.size());
    ASSERT_EQ(rest.find('\n'), rest.size() - 1) << o.output;
    EXPECT_TRUE(neither_list_starts_with(rest.substr(0, rest.size() - 1), c.laws));
  }
}

TEST(SarcomerSetup, TitinBalanceAndSeePreStretchMatchTheirClosedForms)
{
  Rig rig;
  enable_titin(rig);
  testutil::Outcome o = testutil::run_captured([&rig]() {
    Sarcomer& s = rig.build(1);
    std::printf("ipd %.15g\n", s.initial_prescribed_displacement);
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  double const F = kt * gap * Km / (Km + kt);
  std::string const l1 = line_with(o.output, "Force Titin: ");
  std::string const l2 = line_with(o.output, "See Force: ");
  std::string const l3 = line_with(o.output, "SetInitialPrescribedDisplacement: ");
  std::string const l4 = line_with(o.output, "ipd ");
  ASSERT_EQ(l1.rfind("Force Titin: ", 0), 0u) << o.output;
  ASSERT_EQ(l2.rfind("See Force: ", 0), 0u);
  ASSERT_EQ(l3.rfind("SetInitialPrescribedDisplacement: ", 0), 0u);
  EXPECT_NEAR(std::stod(l1.substr(13)), F, 1e-4);
  EXPECT_NEAR(std::stod(l2.substr(11)), F, 1e-4);
  double const ipd = std::stod(l4.substr(4));
  EXPECT_NEAR(ks * ipd, F, 1e-7);
  std::ostringstream expected;
  expected << "SetInitialPrescribedDisplacement: " << ipd;
  EXPECT_EQ(l3, expected.str());
}

TEST(SarcomerSetup, SeeSearchFollowsTheSignOfTheForce)
{
  Rig rig;
  Sarcomer& s = rig.build(1);
  s.SetInitialPrescribedDisplacement(-7.0);
  EXPECT_LT(s.initial_prescribed_displacement, 0.0);
  EXPECT_NEAR(ks * s.initial_prescribed_displacement, -7.0, 1e-10);
  s.SetInitialPrescribedDisplacement(0.0);
  EXPECT_GE(s.initial_prescribed_displacement, 0.0);
  EXPECT_LT(ks * s.initial_prescribed_displacement, 1e-10);
}

// Searches that would never end stop the run and say which search failed.
TEST(SarcomerSetup, SearchesThatDoNotEndAreFatal)
{
  {
    Rig rig;
    enable_titin(rig);
    sarcomer_rig::write_law("titin_ConstantStiffness.prm", 3.0 * Km);  // stiffer than the thick filament
    testutil::Outcome o = testutil::run_captured([&rig]() { rig.build(1); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_NE(line_with(o.output, "the lattice file: titin and the thick filament find no balance "
                                  "across the gap"),
              "")
      << o.output;
  }
  {
    Rig rig;
    enable_titin(rig);
    sarcomer_rig::write_law("see_ConstantStiffness.prm", 1e-6);  // never reaches the titin force
    testutil::Outcome o = testutil::run_captured([&rig]() { rig.build(1); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_NE(line_with(o.output, "the lattice file: the series elastic element (see_stiffness = "
                                  "ConstantStiffness, k = 1e-06 in see_ConstantStiffness.prm) "
                                  "does not reach the titin force"),
              "")
      << o.output;
  }
  {
    // A series elastic element without stiffness is refused before any search.
    Rig rig;
    sarcomer_rig::write_law("see_ConstantStiffness.prm", 0.0);
    testutil::Outcome o = testutil::run_captured([&rig]() { rig.build(1); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output),
              "see_ConstantStiffness.prm: k = 0 must be a positive stiffness (the series elastic "
              "element carries the load)");
  }
  {
    Rig rig;
    Sarcomer& s = rig.build(1);
    testutil::Outcome o = testutil::run_captured(
      [&s]() { s.SetInitialPrescribedDisplacement(std::numeric_limits<double>::quiet_NaN()); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output),
              "SetInitialPrescribedDisplacement: the titin force to balance is not a number");
  }
}

// The same, and the rig's lattice takes it for its series element.
void use_see_table(Rig& rig, std::string const& table)
{
  rig.lattice.see_stiffness = "StiffnessFunction";
  sarcomer_rig::write_see_table(table);
}

// The series elastic element's law refuses a table whose force never rises
// (none of its points stiff, or their stiffness outweighed by the negative K
// around them), or rises only under compression, with titin or without,
// before titin is balanced against it: beyond the table the force follows its
// end segments, so a rising end of K does not help. A table that is slack up
// to some extension and stiff beyond it carries the load once stretched and
// is kept.
TEST(SarcomerSetup, SeeTableWithoutStiffnessIsRefused)
{
  std::string const key = "see_StiffnessFunction.prm: xbStiffnessFileName = 'see.dat' names a "
                          "stiffness table ";
  std::string const no_stiffness =
    key + "that holds no positive stiffness K: the series elastic element must have one (it "
          "carries the load)";
  std::string const no_rise =
    key + "whose force, the integral of its K, rises nowhere: the series elastic element must "
          "have a stiffness (it carries the load)";
  std::string const compressed_only =
    key + "whose force, the integral of its K, rises only under compression (on no segment that "
          "reaches beyond x = 0): the series elastic element must have a stiffness where it is "
          "stretched (the load it carries is a tension)";
  struct Case
  {
    char const* table;  // the stiffness table of see_StiffnessFunction.prm
    int titin;
    std::string const* refusal;  // null: the sarcomere is built
  } const cases[] = {
    {"-2 0\n-1 0\n0 0\n1 0\n2 0\n", 0, &no_stiffness},  // no stiffness at all
    {"-2 0\n-1 0\n0 0\n1 0\n2 0\n", 1, &no_stiffness},
    {"-2 -1\n0 -1\n1 -1\n2 -1\n", 0, &no_stiffness},     // negative everywhere
    {"-1 0\n0 0\n1 -1\n2 0\n", 1, &no_stiffness},        // K rising at the outer end
    {"-1 0\n0 0\n1 -1\n2 0\n", 0, &no_stiffness},
    {"-2 0\n-1 -1\n0 0\n1 0\n2 0\n", 1, &no_stiffness}, // and at the inner end
    {"-1 0\n0 0\n1 -1\n2 1\n", 1, &no_rise},             // K of 1 against -1: a flat force
    {"-1 0\n0 0\n1 -1\n2 1\n", 0, &no_rise},
    {"-1 0\n0 0\n1 -1\n2 1.000001\n", 0, nullptr},       // just more: the force rises
    // rises for x < 0, falls for every x > 0 (and on beyond the table)
    {"-2 1\n-1 1\n0 0\n1 -1\n2 -1\n", 1, &compressed_only},
    {"-2 1\n-1 1\n0 0\n1 -1\n2 -1\n", 0, &compressed_only},
    {"-2 1\n-1 1\n0 0\n1 0\n2 0\n", 1, &compressed_only},  // stiff only where compressed
    {"-2 1\n-1 1\n1 0\n2 0\n3 0\n", 0, &compressed_only},  // no point at 0: flat across it
    {"-2 1\n-1 1\n0 0\n1 0\n2 0\n3 0.5\n", 1, nullptr},   // stiff far out: kept
    {"-2 0\n-1 0\n0 0\n1 2\n2 4\n", 0, nullptr},        // slack up to the extension 0
    {"-2 0\n-1 0\n0 0\n1 2\n2 4\n", 1, nullptr},
    {"-2 2\n-1 2\n0 2\n1 2\n2 2\n", 1, nullptr},        // as the spring of 2 pN/nm
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(std::string(c.table) + (c.titin == 1 ? "with titin" : "without titin"));
    Rig rig;
    enable_titin(rig);
    rig.lattice.titin_enabled = c.titin;
    use_see_table(rig, c.table);
    testutil::Outcome o = testutil::run_captured([&rig]() { rig.build(1); });
    if (c.refusal == nullptr)
    {
      EXPECT_EQ(o.exit_code, 0) << o.output;
      continue;
    }
    EXPECT_EQ(o.exit_code, 1);
    std::string const& message = *c.refusal;
    ASSERT_GE(o.output.size(), message.size() + 1) << o.output;
    EXPECT_EQ(o.output.substr(o.output.size() - message.size() - 1), message + "\n");
  }
}

// A force law with a bump: the force rises to 1 pN at 1 nm, falls back to 0
// at 2 nm and beyond that rises with the slope `beyond`; its turns are those
// two points.
class BumpLaw : public XB_Model
{
public:
  explicit BumpLaw(double beyond) : beyond(beyond) {}
  double GetStiffness(double x) const override
  {
    return x < 1.0 ? 1.0 : x < 2.0 ? -1.0 : beyond;
  }
  double GetForce(double x) const override
  {
    return x < 1.0 ? x : x < 2.0 ? 2.0 - x : beyond * (x - 2.0);
  }
  double GetEnergy(double) const override { return 0.0; }
  bool IsNonLinear() const override { return true; }
  std::vector<double> force_turns() const override { return {1.0, 2.0}; }

private:
  double beyond;
};

// The pre-stretch balances titin at the first extension, walking out from 0
// on the side of the titin force's sign, where the series element's force
// taken with that sign comes up to titin's: a force that first turns against
// titin, that rises past titin's force and falls back within a step of the
// search or before a later step comes up to it, balances at that first
// crossing; a titin force of 0 at the element's extension of no force, 0.
// Each table is the element's law alone (the set-up's check of a table is
// tested above); a force that never comes up to titin's on its side stops the
// run, naming titin's force with its sign.
TEST(SarcomerSetup, SeeBalanceTakesTheForceWithItsSign)
{
  struct Case
  {
    char const* table;   // a stiffness table, or null for the bump law
    double beyond;       // the bump law's slope beyond its bump
    double titin_force;  // the force to balance
    double from, to;     // where the first crossing lies
  } const cases[] = {
    // dips to -2 at 3 nm, rises to 0.5 at 4 nm
    {"-1 0\n0 0\n1 -1\n2 -1\n3 0\n4 5\n5 5\n", 0.0, 0.464891, 3.0, 4.0},
    // rises to 0.5 at 1 nm, falls below 0 from 2.5 nm on
    {"-1 0\n0 0\n1 1\n2 -1\n3 -1\n", 0.0, 0.464891, 0.0, 1.0},
    // the same beyond the first step of the search
    {"-1 0\n0 0\n20 0\n21 1\n22 -1\n23 -1\n", 0.0, 0.464891, 20.0, 21.0},
    // rises past titin's force, falls back, and comes up to it again in a
    // later step, and within the first step
    {"-1 0\n0 0\n1 1\n2 0\n3 -1\n4 0\n5 0\n50 0\n51 1\n52 1\n", 0.0, 0.464891, 0.929782,
     0.929782},
    {"-1 0\n0 0\n1 1\n2 0\n3 -1\n4 0\n8 0\n9 1\n10 1\n", 0.0, 0.464891, 0.929782, 0.929782},
    // a law of its own with a bump below titin's force, then a weak spring
    {nullptr, 0.001, 0.464891, 0.464891, 0.464891},
    {nullptr, 0.0, 0.464891, 0.464891, 0.464891},
    // compressed: pushes back at first, then gives way
    {"-5 5\n-4 5\n-3 0\n-2 -1\n-1 -1\n0 0\n1 0\n2 0\n", 0.0, -0.3, -4.0, -3.0},
    // compressed: comes up to titin's force at once, falls back and again
    // further out
    {"-5 0\n-4 0\n-3 -1\n-2 0\n-1 1\n0 0\n1 0\n2 0\n", 0.0, -0.284933, -0.569866, -0.569866},
    // no titin force: the extension of no force, though it dips past it
    {"-1 0\n0 0\n1 -1\n2 -1\n3 0\n4 5\n5 5\n", 0.0, 0.0, 0.0, 1e-9},
    {"-2 1\n-1 1\n0 0\n1 -1\n2 -1\n", 0.0, 0.0, 0.0, 1e-9},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.table != nullptr ? c.table : "the bump law");
    Rig rig;
    if (c.table != nullptr)
      sarcomer_rig::write_see_table(c.table);
    testutil::Outcome o = testutil::run_captured([&rig, &c]() {
      Sarcomer& s = rig.build(1);
      std::unique_ptr<XB_Model> law;
      if (c.table != nullptr)
        law.reset(new XB_StiffnessFunction("see_StiffnessFunction.prm"));
      else
        law.reset(new BumpLaw(c.beyond));
      s.see_law = law.get();
      s.SetInitialPrescribedDisplacement(c.titin_force);
      std::printf("@@\n%.17g %.17g\n", s.initial_prescribed_displacement,
                  s.see_law->GetForce(s.initial_prescribed_displacement));
    });
    ASSERT_EQ(o.exit_code, 0) << o.output;
    std::istringstream in(after_marker(o.output));
    double x = 0.0, f = 0.0;
    ASSERT_TRUE(in >> x >> f) << o.output;
    EXPECT_NEAR(f, c.titin_force, 1e-10);
    EXPECT_GE(x, c.from - 1e-6);
    EXPECT_LE(x, c.to + 1e-6);
  }

  // A force that rises all the way keeps the bracket of its step, also where
  // titin's force is that of a point of its table, which the halving passes
  // within its last interval: the pre-stretch is the halving's, bit for bit.
  {
    Rig spring;
    sarcomer_rig::write_see_table("-1 1\n0 1\n1 1\n2 1\n3 1\n");
    testutil::Outcome o = testutil::run_captured([&spring]() {
      Sarcomer& s = spring.build(1);
      XB_StiffnessFunction law("see_StiffnessFunction.prm");
      s.see_law = &law;
      s.SetInitialPrescribedDisplacement(1.0);
      std::printf("@@\n%.17g\n", s.initial_prescribed_displacement);
    });
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(after_marker(o.output), "1.0000000000582077\n");
  }

  // On a whole set-up the three lines show the balance, sign included.
  Rig rig;
  enable_titin(rig);
  use_see_table(rig, "-1 0\n0 0\n1 -1\n2 -1\n3 0\n4 5\n5 5\n");
  testutil::Outcome o = testutil::run_captured([&rig]() { rig.build(1); });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  std::string const titin = line_with(o.output, "Force Titin: ");
  ASSERT_NE(titin, "") << o.output;
  EXPECT_EQ(line_with(o.output, "See Force: "), "See Force: " + titin.substr(13));

  // A titin that pushes (the thick filament reaching past the Z-line) against
  // a table slack under compression: no balance.
  Rig against;
  enable_titin(against);
  against.lattice.titin_gap = -10.0;
  use_see_table(against, "-2 0\n-1 0\n0 0\n1 2\n2 4\n");
  o = testutil::run_captured([&against]() { against.build(1); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(line_with(o.output, "the lattice file: the series elastic element (see_stiffness = "
                                "StiffnessFunction, the table see.dat of see_StiffnessFunction.prm) "
                                "does not reach the titin force -3.57143 pN within -1e+06 nm of "
                                "extension (titin_length = "),
            "")
    << o.output;
}

TEST(SarcomerSetup, FilamentWithoutTwoThinSubFilamentsIsRejected)
{
  Rig rig;
  rig.lattice.nodes = {5, 4};
  rig.lattice.EA = {1000.0, 500.0};
  testutil::Outcome o = testutil::run_captured([&rig]() { rig.build(1); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(line_with(o.output, "A filament with"),
            "A filament with 2 sub-filaments cannot be solved: the sarcomere needs the thick "
            "filament and at least two thin sub-filaments");
}

// ---------------------------------------------------------------------------
// Boundary conditions

TEST(SarcomerBoundary, PrescribedValueByMode)
{
  Rig rig;
  Sarcomer& s = rig.build(1);
  s.see_displacement = 3.0;
  s.initial_prescribed_displacement = 1.5;
  struct Case
  {
    BoundaryMode mode;
    double value;
    double stored;
  } const cases[] = {
    {LENGTH_CONTROL, 10.0, 10.0 - 3.0 + 1.5},
    {FORCE_CONTROL, 10.0, 10.0},
    {CHAIN_LENGTH_CONTROL, 10.0, 10.0 - 3.0},  // fibre length: no SEE pre-stretch
    {CHAIN_FORCE_CONTROL, -4.0, -4.0},
  };
  for (Case const& c : cases)
  {
    s.set_boundary_mode(c.mode, c.value);
    EXPECT_EQ(s.boundary_mode, c.mode);
    EXPECT_EQ(s.prescribed_value, c.stored) << "mode " << c.mode;
  }
}

namespace
{
// The single entry of a constraint line, as (master, coefficient).
std::pair<unsigned, double> entry(dealii::AffineConstraints<double> const& c, unsigned d)
{
  auto const* e = c.get_constraint_entries(d);
  if (e == nullptr || e->size() != 1)
    return {~0u, 0.0};
  return {static_cast<unsigned>((*e)[0].first), (*e)[0].second};
}
} // namespace

TEST(SarcomerBoundary, LengthControlHoldsMLinesAndTiesZLines)
{
  Rig rig;
  Sarcomer& s = rig.build(3);
  rig.number_dofs();
  s.set_boundary_mode(LENGTH_CONTROL, 7.0);
  dealii::AffineConstraints<double> c;
  Sarcomer::BoundaryValues bv;
  s.create_bnd_displacement(c, bv);
  unsigned const m = s.filament_list[0]->get_bnd_dof(1, 1);
  EXPECT_FALSE(c.is_constrained(m));
  for (unsigned j = 0; j < 3; ++j)
  {
    Filament* f = s.filament_list[j];
    EXPECT_EQ(bv.at(f->get_bnd_dof(0, 0)), 0.0);
    for (unsigned fibre = 1; fibre < 3; ++fibre)
    {
      if (j != 0 || fibre != 1)
      {
        EXPECT_EQ(entry(c, f->get_bnd_dof(1, fibre)), std::make_pair(m, 1.0));
      }
    }
  }
  EXPECT_EQ(bv.at(s.see_dof), 7.0);
  EXPECT_EQ(bv.size(), 4u);
  EXPECT_EQ(c.n_constraints(), 5u);

  dealii::Vector<double> rhs(s.see_dof + 1);
  dealii::AffineConstraints<double> cf;
  Sarcomer::BoundaryValues bvf;
  s.set_boundary_mode(FORCE_CONTROL, 12.0);
  s.create_bnd_force(cf, rhs, bvf);
  EXPECT_EQ(rhs[s.see_dof], 12.0);
  EXPECT_EQ(bvf.count(s.see_dof), 0u);
  EXPECT_EQ(cf.n_constraints(), 5u);
}

TEST(SarcomerBoundary, FibreLengthWithOneSarcomereInSeries)
{
  Rig rig;
  Sarcomer& s = rig.build(6, 1);
  rig.number_dofs();
  s.set_boundary_mode(CHAIN_LENGTH_CONTROL, 4.0);
  dealii::AffineConstraints<double> c;
  Sarcomer::BoundaryValues bv;
  s.create_fibre_bnd_displacement(c, bv);
  ASSERT_EQ(s.interface_dofs.size(), 1u);
  unsigned const mline = s.filament_list[0]->get_bnd_dof(0, 0);
  EXPECT_EQ(s.interface_dofs[0], mline);
  EXPECT_FALSE(c.is_constrained(mline));
  EXPECT_EQ(bv.count(mline), 0u);
  for (unsigned j = 1; j < 6; ++j)
    EXPECT_EQ(entry(c, s.filament_list[j]->get_bnd_dof(0, 0)),
              std::make_pair(mline, j % 2 == 1 ? -1.0 : 1.0))
      << j;
  for (unsigned j = 0; j < 6; ++j)
    for (unsigned fibre = 1; fibre < 3; ++fibre)
      EXPECT_EQ(bv.at(s.filament_list[j]->get_bnd_dof(1, fibre)), j % 2 == 0 ? 4.0 : 0.0) << j;
  EXPECT_EQ(bv.count(s.see_dof), 0u);
}

TEST(SarcomerBoundary, FibreLengthWithTwoSarcomeresJoinsEveryInterface)
{
  Rig rig;
  Sarcomer& s = rig.build(8, 2);  // two chains of four
  rig.number_dofs();
  s.set_boundary_mode(CHAIN_LENGTH_CONTROL, 4.0);
  dealii::AffineConstraints<double> c;
  Sarcomer::BoundaryValues bv;
  s.create_fibre_bnd_displacement(c, bv);
  std::vector<Filament*> const& f = s.filament_list;
  ASSERT_EQ(s.interface_dofs.size(), 3u);
  EXPECT_EQ(s.interface_dofs[0], f[0]->get_bnd_dof(0, 0));
  EXPECT_EQ(s.interface_dofs[1], f[1]->get_bnd_dof(1, 1));
  EXPECT_EQ(s.interface_dofs[2], f[2]->get_bnd_dof(0, 0));
  // Position 2 (orientation +1): its Z-lines join position 1 across a mirror.
  EXPECT_EQ(entry(c, f[2]->get_bnd_dof(1, 1)), std::make_pair(s.interface_dofs[1], -1.0));
  EXPECT_EQ(entry(c, f[2]->get_bnd_dof(1, 2)), std::make_pair(s.interface_dofs[1], -1.0));
  EXPECT_EQ(entry(c, f[1]->get_bnd_dof(1, 2)), std::make_pair(s.interface_dofs[1], 1.0));
  // The second chain shares every master of the first.
  EXPECT_EQ(entry(c, f[4]->get_bnd_dof(0, 0)), std::make_pair(s.interface_dofs[0], 1.0));
  EXPECT_EQ(entry(c, f[5]->get_bnd_dof(1, 1)), std::make_pair(s.interface_dofs[1], 1.0));
  EXPECT_EQ(entry(c, f[7]->get_bnd_dof(0, 0)), std::make_pair(s.interface_dofs[2], -1.0));
  EXPECT_EQ(bv.at(f[3]->get_bnd_dof(1, 1)), 0.0);
  EXPECT_EQ(bv.at(f[4]->get_bnd_dof(1, 2)), 4.0);
}

TEST(SarcomerBoundary, FibreForceLoadsOneZLineAndTiesTheOthers)
{
  Rig rig;
  Sarcomer& s = rig.build(4, 1);
  unsigned const n = rig.number_dofs();
  s.set_boundary_mode(CHAIN_FORCE_CONTROL, 30.0);
  dealii::AffineConstraints<double> c;
  Sarcomer::BoundaryValues bv;
  dealii::Vector<double> rhs(n);
  s.create_fibre_bnd_force(c, rhs, bv);
  unsigned const load = s.filament_list[0]->get_bnd_dof(1, 1);
  EXPECT_EQ(rhs[load], 30.0);
  EXPECT_EQ(rhs.l1_norm(), 30.0);
  EXPECT_EQ(entry(c, s.filament_list[0]->get_bnd_dof(1, 2)), std::make_pair(load, 1.0));
  EXPECT_EQ(entry(c, s.filament_list[2]->get_bnd_dof(1, 1)), std::make_pair(load, 1.0));
  EXPECT_EQ(entry(c, s.filament_list[3]->get_bnd_dof(0, 0)),
            std::make_pair(s.filament_list[0]->get_bnd_dof(0, 0), -1.0));
  EXPECT_EQ(bv.at(s.filament_list[1]->get_bnd_dof(1, 1)), 0.0);
  EXPECT_EQ(bv.size(), 4u);
}

TEST(SarcomerBoundary, IncompleteChainIsReportedAndGoesOn)
{
  Rig rig;
  Sarcomer& s = rig.build(5, 1);
  unsigned const n = rig.number_dofs();
  testutil::Outcome o = testutil::run_captured([&s, n]() {
    dealii::AffineConstraints<double> c;
    Sarcomer::BoundaryValues bv;
    dealii::Vector<double> rhs(n);
    s.create_fibre_bnd_displacement(c, bv);
    s.create_fibre_bnd_force(c, rhs, bv);
  });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.output, "Number of half sarcomeres does not match the number of filaments in series!\n"
                      "Number of half sarcomeres does not match the number of filaments in series!\n");
}

// ---------------------------------------------------------------------------
// Newton solve

TEST(SarcomerNewtonMeasures, LimitsNaNAndFirstMaximum)
{
  SarcomerParameter_s const limits{0u, 1.0, 2.0, 1.0, 2.0, ""};
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  struct Case
  {
    std::vector<double> d, F;
    bool converged, diverged;
  } const cases[] = {
    {{0.5, -0.5, 0.0}, {0.1, 0.2, -0.1}, true, false},
    {{2.0, 0.0, 0.0, 0.0}, {2.0, 0.0, 0.0, 0.0}, true, false},   // each measure equal to its limit
    {{2.0, 0.0, 0.0, 0.1}, {0.0, 0.0, 0.0, 0.0}, false, false},  // rms just above
    {{0.0, nan, 0.0}, {0.0, 0.0, 0.0}, false, true},
    {{0.0, 0.0, 0.0}, {0.0, -inf, 0.0}, false, true},
    {{0.0, 0.0, 0.0}, {nan, 0.0, 0.0}, false, true},
  };
  for (Case const& c : cases)
  {
    dealii::Vector<double> d(c.d.begin(), c.d.end()), F(c.F.begin(), c.F.end());
    NewtonMeasures_s const m = newton_measures(d, F, d.size());
    EXPECT_EQ(newton_converged(m, limits), c.converged) << c.d[0] << " " << c.F[0];
    EXPECT_EQ(newton_diverged(m), c.diverged);
  }
  dealii::Vector<double> d(4), F(4);
  d[1] = -3.0;
  d[3] = 3.0;
  F[0] = 1.0;
  F[2] = -1.0;
  NewtonMeasures_s const m = newton_measures(d, F, 4);
  EXPECT_EQ(m.maxD, 3.0);
  EXPECT_EQ(m.maxD_index, 1u);
  EXPECT_EQ(m.maxF_index, 0u);
  EXPECT_DOUBLE_EQ(m.rmsD, std::sqrt(18.0 / 4));
}

namespace
{
struct ChainCase
{
  unsigned filaments;
  double damping;
};
} // namespace

// Thick bar Km, titin kt across the gap and the (damped) SEE in series,
// M-line held and the SEE's free end moved: a linear spring chain.
TEST(SarcomerSolve, LengthControlledChainMatchesTheClosedForm)
{
  ChainCase const cases[] = {{1, 0.0}, {2, 0.001}};
  for (ChainCase const& cc : cases)
  {
    Rig rig;
    enable_titin(rig);
    rig.lattice.see_damping_factor = cc.damping;
    testutil::Outcome o = testutil::run_captured([&rig, cc]() {
      Sarcomer& s = rig.build(cc.filaments);
      std::printf("@@\n");
      currentTimeStep = 0.001;
      timeForAll = 0.7;
      double const L = 10.0;
      s.set_boundary_mode(LENGTH_CONTROL, L);
      s.assemble_and_solve(0.7, true);
      s.create_output(0.7);
      double const S = L + s.initial_prescribed_displacement;
      double const kse = ks + cc.damping / 0.001;
      double const T = kt * (S + gap) / (1.0 + kt / kse + kt / Km);
      std::printf("%.12g %.12g\n", s.see_displacement, S);
      std::printf("%.12g %.12g\n", -s.force, T);
      std::printf("%.12g %.12g\n", s.disp_last_myosin, T / Km);
      std::printf("%.12g %.12g\n", s.disp_last_actin, S - T / kse);
      std::printf("%.12g %.12g\n", s.filament_list[0]->get_last_actin_displacement(), S - T / kse);
      std::printf("%g\n", s.prescribed_value);
    });
    ASSERT_EQ(o.exit_code, 0) << o.output;
    std::istringstream out(after_marker(o.output));
    for (int i = 0; i < 5; ++i)
    {
      double got, want;
      out >> got >> want;
      EXPECT_NEAR(got, want, 1e-8 * std::fabs(want) + 1e-9) << "line " << i << " n " << cc.filaments;
    }
    double pv = 1.0;
    out >> pv;
    EXPECT_EQ(pv, 0.0);

    std::vector<std::string> rows = testutil::read_lines("result.csv");
    ASSERT_EQ(rows.size(), 2u);
    std::vector<double> v = split_numbers(rows[1]);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(rows[1].substr(0, 14), "0.70000000000,");
    EXPECT_EQ(v[4], 0.0);
    // One SEE line per assembly: the first and one per iteration; the last
    // is the SEE at equilibrium, ks times its extension.
    std::vector<std::string> see = testutil::read_lines("SEE_velocity.csv");
    ASSERT_GE(see.size(), 2u);
    std::vector<double> last = split_numbers(see.back());
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], 0.7);
    double const T = v[1];  // the Force column
    double const kse = ks + cc.damping / 0.001;
    EXPECT_NEAR(last[1], ks * T / kse, 1e-4 * ks * T / kse);
    EXPECT_NEAR(last[2], T / kse / 0.001, 1e-4 * T / kse / 0.001);
  }
}

// In series the SEE carries no load: the Z-lines at position 0 move by the
// prescribed length exactly, whatever pre-stretch titin gave the SEE.
TEST(SarcomerSolve, FibreLengthWithTitinMovesTheZLinesByTheTarget)
{
  Rig rig;
  enable_titin(rig);
  Sarcomer& s = rig.build(2, 1);
  ASSERT_GT(s.initial_prescribed_displacement, 1.0);
  currentTimeStep = 0.001;
  s.set_boundary_mode(CHAIN_LENGTH_CONTROL, 6.0);
  s.assemble_and_solve(0.001, true);
  Filament* f0 = s.filament_list[0];
  EXPECT_NEAR(f0->get_last_actin_displacement(), 6.0, 1e-9);
  EXPECT_NEAR(f0->data.displacements[2][f0->data.displacements[2].size() - 1], 6.0, 1e-9);
  EXPECT_NEAR(s.filament_list[1]->get_last_actin_displacement(), 0.0, 1e-9);
}

// A solve gone astray is when the convergence log matters most: its line
// keeps every field however large the numbers are.
TEST(SarcomerSolve, ConvergenceLogKeepsHugeValuesWhole)
{
  Rig rig;
  testutil::Outcome o = testutil::run_captured([&rig]() {
    Logger::convergence_data = nullptr;  // reopen in this working directory
    currentTimeStep = 0.001;
    timeForAll = 0.1;
    Sarcomer& s = rig.build(1);
    s.set_boundary_mode(LENGTH_CONTROL, 1e300);
    s.assemble_and_solve(0.1, true);
  });
  EXPECT_EQ(o.exit_code, 1);
  // The increment of the first iteration is 1e300 nm: not finite measures
  // end the solve at once.
  std::size_t const at = o.output.rfind("No Convergence!\n");
  ASSERT_NE(at, std::string::npos) << o.output;
  expect_message(o.output.substr(at), "No Convergence!",
                 "At time 0.1 (step ", ") Newton iteration 1 does not meet the limits of "
                 "numeric_mc.prm: dispSqLimit = 1e-09 (root mean square of the increment inf), "
                 "dispCBLimit = 1e-09 (largest increment 1e+300); a measure that is not finite "
                 "does not come down by iterating\n");
  std::vector<std::string> const lines = testutil::read_lines("convergence_data.csv");
  ASSERT_EQ(lines.size(), 1u);
  std::vector<double> const v = split_numbers(lines[0]);
  ASSERT_EQ(v.size(), 15u) << lines[0].size();
  EXPECT_EQ(v[0], 0.1);
  EXPECT_EQ(v[1], 1.0);
  EXPECT_NEAR(v[2], 1e300, 1e288);   // see_displacement after the first increment
  EXPECT_NEAR(v[9], 1e300, 1e288);   // that increment
}

TEST(SarcomerSolve, FatalPaths)
{
  currentTimeStep = 0.001;
  {
    Rig rig;
    Sarcomer& s = rig.build(0);
    testutil::Outcome o = testutil::run_captured([&s]() {
      s.set_boundary_mode(LENGTH_CONTROL, 1.0);
      s.assemble_and_solve(0.001, true);
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.output, "Nemamo ni jedan filament!\n");
  }
  for (BoundaryMode mode : {FORCE_CONTROL, CHAIN_FORCE_CONTROL})
  {
    Rig rig;
    Sarcomer& s = rig.build(2, mode == CHAIN_FORCE_CONTROL ? 1 : 0);
    testutil::Outcome o = testutil::run_captured([&s, mode]() {
      s.set_boundary_mode(mode, 1.0);
      s.assemble_and_solve(0.001, true);
    });
    EXPECT_EQ(o.exit_code, 1);
    expect_message(o.output, "Prescribed Force : NO CROSSBRIDGES -> displacement = inf",
                   "At time 0.001 (step ",
                   ") no crossbridge is attached to carry the prescribed force 1 pN (all "
                   "filaments)\n");
  }
  {
    // Limits that no iteration can meet.
    Rig rig;
    rig.param.dispSqLimit = -1.0;
    Sarcomer& s = rig.build(1);
    testutil::Outcome o = testutil::run_captured([&s]() {
      s.set_boundary_mode(LENGTH_CONTROL, 1.0);
      s.assemble_and_solve(0.001, true);
    });
    EXPECT_EQ(o.exit_code, 1);
    expect_message(o.output, "No Convergence!", "At time 0.001 (step ",
                   ") Newton iteration 100 does not meet the limits of numeric_mc.prm: "
                   "dispSqLimit = -1 (root mean square of the increment 0)\n");
    EXPECT_EQ(testutil::read_lines("SEE_velocity.csv").size(), 101u);
  }
  {
    // A thin sub-filament without stiffness leaves its free end unheld.
    Rig rig;
    rig.lattice.EA[2] = 0.0;
    Sarcomer& s = rig.build(1);
    t_timeStep = 7;
    testutil::Outcome o = testutil::run_captured([&s]() {
      s.set_boundary_mode(LENGTH_CONTROL, 1.0);
      s.assemble_and_solve(0.007, true);
    });
    t_timeStep = 0;
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.output.rfind("Newton solve failed at time 0.007 (step 7): ", 0), 0u) << o.output;
  }
}

// ---------------------------------------------------------------------------
// Results and outputs

TEST(SarcomerResults, SegmentRowsAndVectorAdd)
{
  Rig rig;
  Sarcomer& s = rig.build(2);
  s.state_change(0.25, 0.001);
  s.state_change(1e-05, 0.001);
  EXPECT_EQ(testutil::read_lines("ActinSegmentStates_Statistics.csv"),
            (std::vector<std::string>{
              "Time,state 1,state 2,state 3,state 4,state 5,state 6,state 7,state 8,state 9", "0.25,",
              "1e-05,"}));

  std::vector<int> a{1, 2, 3}, b{10, 20, 30}, c{1};
  VectorAdd(a, b);
  EXPECT_EQ(a, (std::vector<int>{11, 22, 33}));
  testutil::Outcome o = testutil::run_captured([&a, &c]() { VectorAdd(a, c); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.output, "Error: vectors addition!\n");
}

TEST(SarcomerResults, CalculateResultsReadsOnlyTheChainLeaders)
{
  Rig rig;
  Sarcomer& s = rig.build(8, 2);
  unsigned const n = rig.number_dofs();
  dealii::Vector<double> d(n), F(n);
  for (unsigned j = 0; j < 8; ++j)
  {
    Filament* f = s.filament_list[j];
    F[f->get_bnd_dof(0, 0)] = 1.0 + j;
    d[f->get_bnd_dof(1, 0)] = 10.0 + j;
    d[f->get_bnd_dof(1, 2)] = 100.0 + j;
  }
  s.CalculateResults(d, F);
  s.CalculateResults(d, F);
  EXPECT_EQ(s.force, -(1.0 + 5.0) / 2);
  EXPECT_EQ(s.disp_last_myosin, 2 * (10.0 + 14.0) / 2);
  EXPECT_EQ(s.disp_last_actin, 2 * (100.0 + 104.0) / 2);
  EXPECT_EQ(s.cb_per_filament, 0.0);
}

TEST(SarcomerResults, HeadCountsSnapshotsAndActinSiteDumps)
{
  Rig rig;
  rig.lattice.nodes = {5, 4, 6};
  Sarcomer& s = rig.build(2);

  testutil::write_file("Myosin_head_states.csv", "earlier run\n");
  {
    std::ofstream out("cb.csv");
    s.write_cb_states(out, 2);
    s.write_cb_states(out, 2);
  }
  EXPECT_EQ(testutil::read_file("cb.csv"), "0,0,\n0,0,\n");
  // The lattice lays out no heads; earlier rows are kept.
  EXPECT_EQ(testutil::read_file("Myosin_head_states.csv"), "earlier run\n0,0,\n0,0,\n");

  s.create_distributions(0.25);
  s.create_distributions(1e-05);
  EXPECT_EQ(testutil::read_file("distributions_0.25.csv"), "X,Stiffness,Force,Energy,State\n");
  EXPECT_EQ(testutil::read_file("x_ray_data_1e-05.csv"),
            "Filament, Actin, Strained, Node, InitCoordinate, Coordinate, Force\n");

  s.create_actinSites_output();
  s.create_actinSites_output();
  rig.sarcomer.reset();
  std::vector<std::string> lines = testutil::read_lines("actinSites.csv");
  std::string const block = "Filament,Actin,Site count";
  std::vector<std::string> headers;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == block)
      headers.push_back(lines[i + 1]);
  EXPECT_EQ(headers, (std::vector<std::string>{"1,1,4", "1,2,6", "2,1,4", "2,2,6", "1,1,4", "1,2,6",
                                               "2,1,4", "2,2,6"}));
  EXPECT_EQ(lines[0], "Filament count, Actin per filament");
  EXPECT_EQ(lines[1], "2,2");
  // Per dump: two count lines, then per filament 3 + 4 and 3 + 6 lines.
  EXPECT_EQ(lines.size(), 2u * (2 + 2 * (7 + 9)));
}

// A result file that cannot be created stops the run, naming the file and the
// system's reason.
TEST(SarcomerResults, UnopenableFilesAreFatal)
{
  char const* const files[] = {"result.csv", "ActinSegmentStates_Statistics.csv", "SEE_velocity.csv",
                               "Myosin_head_states.csv", "distributions_0.5.csv"};
  for (char const* name : files)
  {
    Rig rig;
    ASSERT_EQ(::mkdir(name, 0755), 0);
    testutil::Outcome o = testutil::run_captured([&rig]() {
      Sarcomer& s = rig.build(1);
      currentTimeStep = 0.001;
      s.set_boundary_mode(LENGTH_CONTROL, 1.0);
      s.assemble_and_solve(0.5, true);
      std::ofstream out("cb.csv");
      s.write_cb_states(out, 2);
      s.create_distributions(0.5);
    });
    EXPECT_EQ(o.exit_code, 1) << name;
    EXPECT_NE(("\n" + o.output).find(std::string("\nCannot create the file ") + name +
                            "\nThe system refuses to create it: Is a directory\n"),
              std::string::npos)
      << o.output;
  }
}
