// One short whole run per three-state crossbridge model on the vertebrate
// lattice (two filaments of six crowns, 100 steps of 0.1 ms at length 0):
// the models bind and stroke, the stepper reports no inconsistent
// probabilities, and each model's listing block and standard-output lines
// stand where the construction order puts them.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
struct ModelCase
{
  char const* model;      // slow and fast model
  char const* file;       // their parameter file
  char const* modelMyBPC; // protein-C model
  bool proteinC_heads;
  std::size_t ralm_blocks; // "RALM MODEL" blocks in the listing
};

// The largest count of a state over the rows of "cb_states_file.csv".
int max_count(std::vector<std::vector<double>> const& rows, std::size_t state)
{
  double m = 0.0;
  for (std::vector<double> const& r : rows)
    if (r.size() > state + 1 && r[state + 1] > m)
      m = r[state + 1];
  return static_cast<int>(m);
}
} // namespace

TEST(ModelRuns, ThreeStateModelsBindAndStrokeInAWholeRun)
{
  ModelCase const cases[] = {{"Ralm", "model_ralm.prm", "HuxleyMyBPC", false, 2},
                             {"Ombrel", "model_ombrel.prm", "HuxleyMyBPC", false, 0},
                             {"Ralm", "model_ralm.prm", "RalmMyBPC", true, 3}};
  for (ModelCase const& c : cases)
  {
    SCOPED_TRACE(std::string(c.model) + " with " + c.modelMyBPC);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_three_state");
    e2e::set_key("simulation.prm", "model", c.model);
    e2e::set_key("simulation.prm", "model_slow_fileName", c.file);
    e2e::set_key("simulation.prm", "model_fast_fileName", c.file);
    e2e::set_key("simulation.prm", "modelMyBPC", c.modelMyBPC);
    e2e::set_key("geom_vertebrae.prm", "proteinCIndicator", c.proteinC_heads ? "1" : "0");
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(o.output.find("Internal Error"), std::string::npos) << o.output;
    EXPECT_EQ(e2e::count_lines_starting(o.output, "TStep "), 100u);

    // Both bound states occupied at some step; the first row is time 0.
    std::vector<std::vector<double>> const states = e2e::table_rows("cb_states_file.csv");
    ASSERT_EQ(states.size(), 101u);
    ASSERT_EQ(states[0].size(), 4u); // time and three states
    EXPECT_EQ(states[0], (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    EXPECT_GT(max_count(states, 1), 0);
    EXPECT_GT(max_count(states, 2), 0);

    // Every slow and fast head in some state, protein-C heads not counted.
    for (std::string const& line : testutil::read_lines("Myosin_head_states.csv"))
    {
      std::vector<std::string> const f = e2e::split(line);
      ASSERT_EQ(f.size(), 3u) << line;
      EXPECT_EQ(std::stoi(f[0]) + std::stoi(f[1]) + std::stoi(f[2]), 2 * 6 * 3) << line;
    }

    std::vector<std::vector<double>> const kacenja = e2e::table_rows("Kacenja.csv");
    ASSERT_EQ(kacenja.size(), 100u);
    EXPECT_GT(kacenja.back()[1], 0.0);

    std::string const lst = testutil::read_file("TolvekOutput.lst");
    EXPECT_EQ(e2e::count_lines_starting(lst, "\t*** RALM MODEL ***********************"),
              c.ralm_blocks);
    std::string const banner = "<<<<<<<<<<<<<<<<<<<<<<" + std::string(c.modelMyBPC) +
                               ">>>>>>>>>>>>>>>>>>>>>>>> \n";
    EXPECT_NE(o.output.find(banner), std::string::npos) << o.output;

    // Protein-C heads add the fifth column of "result.csv" and bind.
    std::vector<std::vector<double>> const result = e2e::table_rows("result.csv");
    ASSERT_EQ(result.size(), 100u);
    double proteinC_bound = 0.0;
    for (std::vector<double> const& r : result)
    {
      ASSERT_EQ(r.size(), c.proteinC_heads ? 6u : 5u);
      if (c.proteinC_heads && r[5] > proteinC_bound)
        proteinC_bound = r[5];
    }
    if (c.proteinC_heads)
    {
      EXPECT_GT(proteinC_bound, 0.0);
      // Two selected crowns of three protein-C heads per filament.
      EXPECT_EQ(testutil::read_lines("detached_states_init.csv")[1], "24,");
    }
  }
}

// Stress relaxation after a stretch: the half-sarcomere is held at length 0
// for 10 ms, stretched by 60 nm against a stiff series element and held
// there for 20 ms. On a crossbridge spring of 5 pN/nm the heads bound before
// the stretch sit beyond 35 nm, where the forward rate of their unbinding and
// its balance factor both underflow; the unbinding keeps its finite value
// (fast here, the binding free energy being 0), so they detach and the force
// they carried falls away.
TEST(ModelRuns, StretchedHeadsDetachAfterAStretch)
{
  struct Case
  {
    char const* model;
    char const* file;
    char const* contents; // of file; empty: the fixture's, GBind set to 0
  };
  Case const cases[] = {{"Ralm", "model_ralm.prm", ""},
                        {"Ombrel", "model_ombrel.prm", "subsection ombrel\n  set GBind = 0.0\nend\n"}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.model);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_three_state");
    e2e::set_key("simulation.prm", "model", c.model);
    e2e::set_key("simulation.prm", "model_slow_fileName", c.file);
    e2e::set_key("simulation.prm", "model_fast_fileName", c.file);
    if (*c.contents == '\0')
      e2e::set_key(c.file, "GBind", "0.0");
    else
      testutil::write_file(c.file, c.contents);
    e2e::set_key("xb_ConstantStiffness.prm", "k", "5.0");
    e2e::set_key("see_ConstantStiffness.prm", "k", "1000.0");
    testutil::write_file("protocol.dat",
                         "0.0 0.0001 0 0 0.0\n0.01 0.0001 0 0 60.0\n0.03 0.0001 0 0 60.0\n");
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;

    std::vector<std::vector<double>> const rows = e2e::table_rows("result.csv");
    ASSERT_EQ(rows.size(), 300u);
    // Row 100: the first step after the stretch (t = 0.0101 s).
    double const stretched = rows[100][1];
    EXPECT_GT(stretched, 500.0) << "the heads bound before the stretch carry its force";
    EXPECT_LT(std::fabs(rows.back()[1]), 0.1 * stretched) << "force at the end of the hold";
  }
}
