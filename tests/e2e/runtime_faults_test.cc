// Whole runs that meet a fault while they run: a time step that cannot move
// the time, an output that cannot be written, a closed or full standard
// output. Each ends with status 1 and its message as the last line of
// standard output (when that can be read), and writes nothing to standard
// error unless standard output is full.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

namespace
{
using e2e::RunResult;
using e2e::Stdout;

void protocol(std::string const& text)
{
  testutil::write_file("protocol.dat", text);
}

void link_to_full(char const* name)
{
  ASSERT_EQ(symlink("/dev/full", name), 0) << name;
}
} // namespace

TEST(RuntimeFaults, RunEndsWithItsMessageAndStatusOne)
{
  struct Case
  {
    char const* name;
    std::function<void()> setup;
    Stdout out;
    std::string message;   // last line of standard output; empty: not readable
    int result_rows;       // rows of "result.csv" kept; -1: not checked
  };
  Case const cases[] = {
    {"time step below the resolution of the time at t = 0.01",
     [] { protocol("0.0 0.01 0 0 0.0\n0.01 1e-20 0 0 0.0\n0.5 0.01 0 0 0.0\n"); },
     Stdout::file,
     "protocol.dat:2: the time step 1e-20 does not advance the time 0.01: it lies below the "
     "resolution of the time there (t + dt == t)",
     1},
    {"time step of 1 at t = 1e16",
     [] { protocol("0 1e16 0 0 0.0\n1e16 1 0 0 0.0\n2e16 1 0 0 0.0\n"); },
     Stdout::file,
     "protocol.dat:2: the time step 1 does not advance the time 1e+16: it lies below the "
     "resolution of the time there (t + dt == t)",
     1},
    {"result.csv on a full disk", [] { link_to_full("result.csv"); }, Stdout::file,
     "Cannot write to the file result.csv: No space left on device", -1},
    {"Kacenja.csv on a full disk", [] { link_to_full("Kacenja.csv"); }, Stdout::file,
     "Cannot write to the file Kacenja.csv: No space left on device", 0},
    {"cb_states_file.csv on a full disk", [] { link_to_full("cb_states_file.csv"); },
     Stdout::file, "Cannot write to the file cb_states_file.csv: No space left on device", 0},
    {"SEE_velocity.csv on a full disk", [] { link_to_full("SEE_velocity.csv"); }, Stdout::file,
     "Cannot write to the file SEE_velocity.csv: No space left on device", 0},
    {"listing on a full disk", [] { link_to_full("TolvekOutput.lst"); }, Stdout::file,
     "Cannot write to the file TolvekOutput.lst: No space left on device", -1},
    {"standard output on a full disk", [] {}, Stdout::full, "", -1},
    {"standard output closed", [] {}, Stdout::closed, "", -1},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_huxley");
    c.setup();
    RunResult const r = e2e::run_redirected(c.out);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    // Only a full standard output leaves standard error as the one place for
    // the reason.
    EXPECT_EQ(r.errors, c.out == Stdout::full
                          ? "Cannot write to standard output: No space left on device\n"
                          : "");
    if (!c.message.empty())
    {
      EXPECT_EQ(testutil::last_line(r.output), c.message) << r.output;
    }
    if (c.result_rows >= 0)
    {
      EXPECT_EQ(testutil::read_lines("result.csv").size(), 1u + c.result_rows);
    }
    if (c.out == Stdout::closed)
    {
      // Nothing took the place of standard output.
      EXPECT_FALSE(testutil::file_exists("TolvekOutput.lst"));
    }
  }
}

// A stiffness table whose range reaches 1e7 nm is legitimate: the run builds
// no integral table that no model of it reads, and ends normally.
TEST(RuntimeFaults, WideStiffnessTableRuns)
{
  testutil::TempDir dir;
  testutil::copy_fixture("e2e_huxley");
  e2e::set_key("simulation.prm", "xb_model", "StiffnessFunction");
  testutil::write_file("xb_StiffnessFunction.prm",
                       "subsection StiffnessFunction\n  set xbStiffnessFileName = wide.dat\nend\n");
  testutil::write_file("wide.dat", "-20 1.25\n-1 1.25\n0 1.25\n1 1.25\n20 1.25\n1e7 1.25\n");
  RunResult const r = e2e::run_redirected(Stdout::file);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(testutil::read_lines("result.csv").size(), 11u);
}
