// Whole runs that must stop: the message is the last line of standard
// output, the exit status is 1, and the rows already written stay in the
// result table.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
struct FatalCase
{
  char const* name;
  char const* fixture;
  std::function<void()> setup;
  std::string message;   // the first line of the message
  bool exact;            // else the line only has to contain it
  int result_rows;       // rows of "result.csv" written before the stop; -1: not checked
  unsigned cause_lines = 0;  // lines that follow it, naming the cause
};

void make_directory(char const* name)
{
  ASSERT_EQ(mkdir(name, 0755), 0) << name;
}
} // namespace

TEST(FatalPaths, RunStopsWithItsMessageAndStatusOne)
{
  FatalCase const cases[] = {
    {"no filament", "e2e_huxley", [] { e2e::set_key("numeric_mc.prm", "filaments", "0"); },
     "numeric_mc.prm: filaments = 0 must be at least 1 (filaments side by side in a "
     "half-sarcomere)",
     true, -1},
    {"force control without attached heads, after two length steps", "e2e_chain",
     [] {
       testutil::write_file("protocol.dat",
                            "0.0 0.001 0 0 0.0\n0.002 0.001 1 0 5.0\n0.005 0.001 0 0 0.0\n");
     },
     "Prescribed Force : NO CROSSBRIDGES -> displacement = inf", true, 2, 1},
    {"no convergence (a limit that rounding keeps the residual above)", "e2e_huxley",
     [] { e2e::set_key("numeric_mc.prm", "forceCBLimit", "1e-300"); }, "No Convergence!", true, 0,
     2},
    // Half-sarcomeres in series without titin and without bound heads leave
    // every thick filament floating.
    {"singular system", "e2e_chain",
     [] {
       e2e::set_key("numeric_mc.prm", "full_sarcomer", "1");
       e2e::set_key("geom_vertebrae.prm", "titin_enabled", "0");
     },
     "time 0.001 (step 1)", false, 0, 1},
    {"titin stiffer than the thick filament", "e2e_chain",
     [] { e2e::set_key("titin_ConstantStiffness.prm", "k", "2000.0"); }, "titin and the thick filament find no balance", false,
     -1},
    {"series element that never reaches the titin force", "e2e_chain",
     [] { e2e::set_key("see_ConstantStiffness.prm", "k", "1e-300"); },
     "the series elastic element (see_stiffness = ConstantStiffness, k = 1e-300 in "
     "see_ConstantStiffness.prm) does not reach the titin force", false, -1},
    {"negative filament count", "e2e_huxley",
     [] { e2e::set_key("numeric_mc.prm", "filaments", "-2"); }, "numeric_mc.prm", false, -1},
  };
  for (FatalCase const& c : cases)
  {
    SCOPED_TRACE(c.name);
    e2e::run_refused(c.fixture, c.setup, [&c](auto const& o, auto const& lines) {
      ASSERT_GT(lines.size(), c.cause_lines) << o.output;
      std::string const& last = lines[lines.size() - 1 - c.cause_lines];
      if (c.exact)
      {
        EXPECT_EQ(last, c.message) << o.output;
      }
      else
      {
        EXPECT_NE(last.find(c.message), std::string::npos) << o.output;
      }
      if (c.result_rows >= 0)
      {
        EXPECT_EQ(testutil::read_lines("result.csv").size(), 1u + c.result_rows);
      }
    });
  }
}

TEST(FatalPaths, NoConvergenceStopsAfterTheHundredthIteration)
{
  testutil::TempDir dir;
  testutil::copy_fixture("e2e_huxley");
  e2e::set_key("numeric_mc.prm", "forceCBLimit", "1e-300");
  testutil::Outcome const o = testutil::run_tolvek();
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.output.find("\nNo Convergence!\nAt time 0.001 (step 1) Newton iteration 100 "),
            std::string::npos)
    << o.output;
  // One log line per iteration at t <= 0.5; one SEE line per assembly, the
  // first assembly of the step included.
  EXPECT_EQ(testutil::read_lines("convergence_data.csv").size(), 100u);
  EXPECT_EQ(testutil::read_lines("SEE_velocity.csv").size(), 101u);
  EXPECT_EQ(testutil::read_lines("result.csv").size(), 1u);
}

// An output that cannot be created (here a directory of its name) ends the run
// with the file and the system's reason as its last two lines, whichever unit
// writes it: the sarcomere's result tables and snapshots, the stepper's
// initial-state table, the calcium listing, the regulatory units' listings,
// the troponin dump, the diagnostic logs, the force laws' tables, the
// integral table of "Varsk9" and the run's own listings. The rows of
// "result.csv" written before the stop stay.
TEST(FatalPaths, OutputThatCannotBeCreatedEndsTheRun)
{
  struct Case
  {
    char const* fixture;
    char const* file;
    char const* xb_model;  // the crossbridge law, when not the fixture's
    int result_rows;       // rows of "result.csv" written before the stop; -1: not checked
  };
  Case const cases[] = {
    {"e2e_huxley", "result.csv", nullptr, -1},
    {"e2e_huxley", "stiffness.csv", nullptr, 0},
    {"e2e_huxley", "actinSites.csv", nullptr, 0},
    {"e2e_huxley", "actinForces.csv", nullptr, 0},
    {"e2e_huxley", "ActinSegmentStates_Statistics.csv", nullptr, 0},
    {"e2e_huxley", "SEE_velocity.csv", nullptr, 0},
    {"e2e_huxley", "Myosin_head_states.csv", nullptr, 0},
    {"e2e_huxley", "distributions_0.005.csv", nullptr, 5},
    {"e2e_huxley", "x_ray_data_0.005.csv", nullptr, 5},
    {"e2e_huxley", "detached_states_init.csv", nullptr, -1},
    {"e2e_huxley", "Ca_function.csv", nullptr, -1},
    {"e2e_fchain", "CaActivation2x2SModel.lst", nullptr, -1},
    {"e2e_pontar6s", "CaActivation3x3SModel.lst", nullptr, -1},
    // Written at 0.7 s, after the rows of the steps before.
    {"e2e_pontar6s", "TroponinAngles.csv", nullptr, 69},
    {"e2e_huxley", "convergence_data.csv", nullptr, -1},
    {"e2e_regulated", "convergence_data.csv", nullptr, -1},
    {"e2e_six_eight_state", "atp_ase_rates_6states.csv", nullptr, -1},
    {"e2e_six_eight_state", "atp_ase_rates_8states.csv", nullptr, -1},
    {"e2e_six_eight_state", "model_vrel_rates.csv", nullptr, -1},
    {"e2e_varsk9", "XB_stiffness.dat", nullptr, -1},
    {"e2e_varsk9", "XB_force.dat", nullptr, -1},
    {"e2e_varsk9", "XB_energy.dat", nullptr, -1},
    {"e2e_varsk9", "model_varsk_integral.dat", nullptr, -1},
    {"e2e_huxley", "Stiffness.csv", "TwoPartSigmoidalStiffness", -1},
    {"e2e_huxley", "Force.csv", "TwoPartSigmoidalStiffness", -1},
    {"e2e_huxley", "Energy.csv", "TwoPartSigmoidalStiffness", -1},
    {"e2e_huxley", "IterationNorms.csv", nullptr, -1},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(std::string(c.fixture) + ": " + c.file);
    e2e::run_refused(
      c.fixture,
      [&c] {
        if (c.xb_model != nullptr)
          e2e::set_key("simulation.prm", "xb_model", c.xb_model);
        make_directory(c.file);
        // Not empty, so that the start of the run, which removes an old
        // troponin dump, leaves it in the way.
        testutil::write_file(std::string(c.file) + "/keep", "");
      },
      [&c](auto const& o, auto const& lines) {
        ASSERT_GE(lines.size(), 2u) << o.output;
        EXPECT_EQ(lines[lines.size() - 2], std::string("Cannot create the file ") + c.file)
          << o.output;
        EXPECT_EQ(lines.back(), "The system refuses to create it: Is a directory");
        if (c.result_rows >= 0)
        {
          EXPECT_EQ(testutil::read_lines("result.csv").size(), 1u + c.result_rows);
        }
      });
  }
}
