/*
 * Drives the whole program through tolvek_main with small protocol files and checks the order and
 * number of calls in its time loop, the files it writes and its exit code. Most tests register
 * RecordingNumerics in the factory first, so each call of the loop becomes a line of captured
 * output that can be counted. The start-up test leaves it out to reach the errors for unknown
 * types. Globals are reset before each run, since the clock and counters belong to the process.
 */
#include "core/simulation.h"

#include "core/generic_factory.h"
#include "core/macro_model.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace testutil;

namespace
{
// Numerics that move nothing and report every call of the time loop.
class RecordingNumerics : public MacroModel
{
public:
  explicit RecordingNumerics(MacroModelParameter const& p) : MacroModel(p) {}
  bool force_iter(double t, double F, double& out) override
  {
    std::printf("force_iter %g %g\n", t, F);
    // Returning the negated force, and ten times the length below, makes the value handed back
    // differ from the one passed in, so a later ramp shows which of the two it starts from.
    out = -F;
    return true;
  }
  bool displacement_iter(double t, double L, double& out) override
  {
    std::printf("displacement_iter %g %g\n", t, L);
    out = 10.0 * L;
    return true;
  }
  void writeResults(double t) override { std::printf("writeResults %g\n", t); }
  // This text follows the time column that the loop writes, giving rows such as "0.1,7,".
  void write_cb_states(std::ofstream& stream) override { stream << "7,\n"; }
  void create_distribution_output(double t) override { std::printf("snapshot %g\n", t); }
  void calculate_stiffness(double, double) override {}
  void set_dt(double dt) override { std::printf("set_dt %g\n", dt); }
  void printActinSiteStates() override { std::printf("actin dump\n"); }
};

// The process-wide state of a fresh program, whatever earlier tests of this
// executable left behind.
void reset_process_state()
{
  // Simulated time and the step number must restart at zero, or the expected times and step labels
  // would shift.
  timeForAll = 0.0;
  currentTimeStep = 0.0;
  t_timeStep = 0;
  numberOfAtachments = 0;
  numberOfDetachments = 0;
}

Outcome run_with_recording_numerics()
{
  return run_captured([]() {
    reset_process_state();
    // MonteCarlo is the default numerics, so runs without a simulation.prm pick the recorder. It
    // must be registered before tolvek_main looks the name up.
    Factory<MacroModel, MacroModelParameter>::instance().register_type(
      "MonteCarlo", &FactoryHelper<RecordingNumerics, MacroModel, MacroModelParameter>::create);
    // Turns the return value into the exit code that the tests check.
    std::exit(tolvek_main());
  });
}

// Counts occurrences, overlapping ones included, because the search resumes one character after
// each hit.
std::size_t count(std::string const& text, std::string const& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}
} // namespace

TEST(TimeLoop, WalksTheProtocolAndWritesItsTables)
{
  TempDir dir;
  // Length control, a step of mode 2 that moves nothing, force control, end.
  write_file("protocol.dat", "0 0.1 0 0 5\n0.35 0.1 2 0 1\n0.45 0.1 1 0 2\n0.6 0.1 0 0 0\n");
  // 0.25 is never met, so it holds back 0.4.
  write_file("WritingDistributionSteps.dat", "times\n0.2 0.25\n0.4\n");
  Outcome o = run_with_recording_numerics();
  ASSERT_EQ(o.exit_code, 0) << o.output;

  EXPECT_EQ(count(o.output, "TStep "), 6u);
  EXPECT_NE(o.output.find("TStep 1, Time=0.100000\n"), std::string::npos);
  EXPECT_NE(o.output.find("TStep 6, Time=0.600000\n"), std::string::npos);
  // A record takes over after the first step that reaches its time: 0.35 is passed at 0.4, so the
  // steps 0.1 to 0.4 still use length 5. The step to 0.5 has mode 2 and calls neither iteration;
  // the step to 0.6 is the one under force control.
  EXPECT_EQ(count(o.output, "displacement_iter"), 4u);
  EXPECT_NE(o.output.find("displacement_iter 0.4 5\n"), std::string::npos);
  EXPECT_EQ(count(o.output, "force_iter"), 1u);
  EXPECT_NE(o.output.find("force_iter 0.6 2\n"), std::string::npos);
  // Results are written for the mode 2 step as well.
  EXPECT_EQ(count(o.output, "writeResults"), 6u);
  EXPECT_EQ(count(o.output, "snapshot"), 1u);
  EXPECT_NE(o.output.find("snapshot 0.2\n"), std::string::npos);
  // This run ends at 0.6, before the time of the dump that the next test provokes.
  EXPECT_EQ(count(o.output, "actin dump"), 0u);
  // The first set_dt comes before the first step, then one per step.
  EXPECT_EQ(count(o.output, "set_dt 0.1\n"), 7u);

  EXPECT_EQ(read_file("Kacenja.csv"), "Time,Attachment number,Detachment number\n"
                                      "0.1,0,0\n0.2,0,0\n0.3,0,0\n0.4,0,0\n0.5,0,0\n0.6,0,0\n");
  // The states have a row for time 0, written before the first step, so there is one row more than
  // in Kacenja.csv.
  EXPECT_EQ(read_file("cb_states_file.csv"),
            "Time,State1,State2,State3,State4,State5,State6,State7,State8,State9\n"
            "0,7,\n0.1,7,\n0.2,7,\n0.3,7,\n0.4,7,\n0.5,7,\n0.6,7,\n");
  std::string const norms = read_file("IterationNorms.csv");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(norms.rfind(",MeanSquareError - Displacement,MeanSquareError - Force,"
                        "Max CB Error - Dislpacement,Max CB Error - Force\nTime = 0.100000\n",
                        0),
            0u);
  EXPECT_EQ(count(norms, "Time = "), 6u);
  EXPECT_EQ(count(read_file("ListingConvergence.dat"), "Time = "), 6u);

  std::string const listing = read_file("TolvekOutput.lst");
  EXPECT_EQ(listing.rfind("\t\t**********************************\n"
                          "\t\t********* T O L V E K ************\n"
                          "\t\t**********************************\n\n\n"
                          "\t*** SIMULATION PARAMETERS ************\n\n",
                          0),
            0u);
  EXPECT_NE(listing.find("\t*** MECHANICAL PROTOCOL **************\n\n"
                         "0.00 0.10 0 0 5.00 \n"),
            std::string::npos);
}

TEST(TimeLoop, SingleRecordRunsOneStepAndDumpsActinAtPointSeven)
{
  {
    TempDir dir;
    write_file("protocol.dat", "0 0.25 0 0 3\n");
    Outcome o = run_with_recording_numerics();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    // With no later record to set an end time, the run still makes one step, here to 0.25.
    EXPECT_EQ(count(o.output, "TStep "), 1u);
    EXPECT_NE(o.output.find("No file: WritingDistributionSteps.dat : NO DISTRIBUTIONS TO WRITE\n"),
              std::string::npos);
    EXPECT_NE(o.output.find("displacement_iter 0.25 3\n"), std::string::npos);
  }
  {
    TempDir dir;
    // Steps of 0.1 first reach 0.75 at 0.8, which makes eight and passes 0.7 once.
    write_file("protocol.dat", "0 0.1 0 0 1\n0.75 0.1 0 0 1\n");
    // A file with just a header counts as present: no snapshots are taken, but the notice about a
    // missing file must not appear either.
    write_file("WritingDistributionSteps.dat", "only a header\n");
    Outcome o = run_with_recording_numerics();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(count(o.output, "TStep "), 8u);
    EXPECT_EQ(count(o.output, "actin dump"), 1u);
    EXPECT_EQ(count(o.output, "snapshot"), 0u);
    EXPECT_EQ(o.output.find("NO DISTRIBUTIONS"), std::string::npos);
  }
}

TEST(TimeLoop, RecordWithoutATimeStepStopsTheRunBeforeItsStep)
{
  TempDir dir;
  write_file("protocol.dat", "0 0.1 0 0 1\n0.15 0 0 0 1\n0.5 0.1 0 0 1\n");
  Outcome o = run_with_recording_numerics();
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(count(o.output, "TStep "), 2u);
  EXPECT_NE(o.output.find("Novi protocol\nprotocol.dat:2: the time step 0 must be positive\n"),
            std::string::npos)
    << o.output;
  // The rows of the two finished steps must be on disk even though the run ended with an error.
  EXPECT_EQ(read_file("Kacenja.csv"), "Time,Attachment number,Detachment number\n0.1,0,0\n0.2,0,0\n");
}

TEST(TimeLoop, FatalStartUpPaths)
{
  struct Case
  {
    char const* simulation_prm;
    char const* first_line;
  };
  Case const cases[] = {
    {"subsection global\n set model = huxley\nend\n", "huxley is an unknown type"},
    {"subsection global\n set numerics = FEM\nend\n", "FEM is an unknown type"},
  };
  for (Case const& c : cases)
  {
    TempDir dir;
    // The protocol is valid, which leaves the type name as the cause of the failure.
    write_file("protocol.dat", "0 0.1 0 0 1\n0.2 0.1 0 0 1\n");
    write_file("simulation.prm", c.simulation_prm);
    Outcome o = run_captured([]() {
      reset_process_state();
      std::exit(tolvek_main());
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_NE(o.output.find(std::string(c.first_line) + "\n"), std::string::npos) << o.output;
  }
}

// The value handed back by the last iteration is what a ramp starts from; a
// step whose mode is neither 0 nor 1 moves nothing and keeps that value.
TEST(TimeLoop, RampStartsFromTheValueOfTheLastIteration)
{
  TempDir dir;
  write_file("protocol.dat", "0 0.1 0 0 5\n0.15 0.1 2 0 1\n0.25 0.1 0 4 10 100\n0.5 0.1 0 0 0\n");
  Outcome o = run_with_recording_numerics();
  ASSERT_EQ(o.exit_code, 0) << o.output;
  // Length 5 gives 50 back; the mode-2 step at 0.3 calls nothing; the ramp
  // entered there starts from 50 at 0.4: 10 * (0.4 - 0.25) + 50.
  EXPECT_NE(o.output.find("TStep 3, Time=0.300000\nwriteResults 0.3\n"), std::string::npos) << o.output;
  // The ramp counts time from its record's 0.25, not from the step at 0.3 where it was entered: 10
  // * 0.15 + 50 = 51.5, whereas counting from 0.3 would give 51.
  EXPECT_NE(o.output.find("displacement_iter 0.4 51.5\n"), std::string::npos) << o.output;
}
