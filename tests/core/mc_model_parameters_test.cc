/*
 * Drives McModelParameters with small numeric_mc.prm files and checks the fields it fills, the
 * listing it prints and the filament count it derives. Accepted files are read in the test
 * process, with the global fOutputFile pointed at a file that is then compared word for word.
 * Refused files end the process, so those reads run through run_captured, which hands back the
 * exit code and the printed text. Each case table pairs the values written to the file with the
 * first line expected from the refusal.
 */
#include "core/mcModelParameters.h"
#include "core/simulation.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// Reads numeric_mc.prm in a fresh directory with the listing redirected.
struct McParamsFixture : ::testing::Test
{
  // gtest builds a new fixture for each test, so a numeric_mc.prm written by one test is not seen
  // by the next.
  testutil::TempDir dir;

  // The caller owns the object handed out through out and must delete it.
  std::string read_with_listing(McModelParameters*& out)
  {
    // The constructor prints the listing to this global, so it has to be open before the read.
    // Closing it flushes the text for read_file, and the reset to null keeps a closed handle from
    // being used later.
    fOutputFile = std::fopen("listing.lst", "w");
    out = new McModelParameters("numeric_mc.prm");
    std::fclose(fOutputFile);
    fOutputFile = nullptr;
    return testutil::read_file("listing.lst");
  }
};
} // namespace

// The test writes no parameter file, so the values checked here are the built-in defaults.
TEST_F(McParamsFixture, DefaultsAndListingBlock)
{
  McModelParameters* p = nullptr;
  std::string const listing = read_with_listing(p);
  EXPECT_EQ(p->geometry, "Simple");
  EXPECT_EQ(p->activation, "None");
  EXPECT_EQ(p->filaments, 10);
  EXPECT_EQ(p->full_sarcomer, 0);
  EXPECT_EQ(p->healtyChainPercent, 100);
  EXPECT_EQ(p->sarcomer.full_sarcomer, 0u);
  EXPECT_EQ(p->sarcomer.dispSqLimit, 1.0e-6);
  // With full_sarcomer = 0 there is no chain, and the count is the filaments entry itself.
  EXPECT_EQ(p->n_filaments(), 10u);
  EXPECT_EQ(listing, "\t*** MC MODEL PARAMETERS **************\n\n"
                     "\tgeometry:\t\t\t\t\t\t\tSimple\n"
                     "\tfilaments number:\t\t\t\t\t\t10\n"
                     "\tfull_sarcomere:\t\t\t\t\t\t\t0\n"
                     "\tactivation:\t\t\t\t\t\t\tNone\n"
                     "\tCa Activation Model Indicator:\t\t\t0\n"
                     "\thealtyChainPercent:\t\t\t\t100 percent\n"
                     "\tdispSqLimit:\t\t\t\t1.000000e-06 nm\n"
                     "\tdispCBLimit:\t\t\t\t1.000000e-06 nm\n"
                     "\tforceSqLimit:\t\t\t\t1.000000e-06 pN\n"
                     "\tforceCBLimit:\t\t\t\t1.000000e-06 pN\n\n");
  delete p;
}

TEST_F(McParamsFixture, SeriesChainsMultiplyTheFilamentCount)
{
  testutil::write_file("numeric_mc.prm", "subsection monte_carlo\n"
                                         "  set geometry = Vertebrae\n"
                                         "  set filaments = 4\n"
                                         "  set full_sarcomer = 2\n"
                                         "  set forceCBLimit = 2.5e-3\n"
                                         "end\n");
  McModelParameters* p = nullptr;
  read_with_listing(p);
  EXPECT_EQ(p->geometry, "Vertebrae");
  EXPECT_EQ(p->sarcomer.full_sarcomer, 2u);
  EXPECT_EQ(p->sarcomer.forceCBLimit, 2.5e-3);
  // Each sarcomere in series brings two half-sarcomeres: 4 filaments * 2 * 2 sarcomeres = 16.
  EXPECT_EQ(p->n_filaments(), 16u);
  delete p;
}

// Counts that would wrap around the filament count stop the run when read;
// zero filaments is a legal file (the run stops at its first step).
TEST_F(McParamsFixture, CountsOutOfRangeAreFatal)
{
  // Both large cases come to 4000000000 filaments (100000 * 2 * 20000 and 2000000000 * 2 * 1).
  // That still fits an unsigned 32-bit number but not a signed one, and it must be refused.
  struct Case
  {
    char const* filaments;
    char const* full_sarcomer;
    int exit_code;
    char const* first_line;
  } const cases[] = {
    {"-1", "0", 1, "numeric_mc.prm: filaments = -1 must not be negative"},
    {"10", "-2", 1, "numeric_mc.prm: full_sarcomer = -2 must not be negative"},
    {"100000", "20000", 1,
     "numeric_mc.prm: filaments = 100000 with full_sarcomer = 20000 gives more filaments than the "
     "run can count"},
    {"2000000000", "1", 1,
     "numeric_mc.prm: filaments = 2000000000 with full_sarcomer = 1 gives more filaments than the "
     "run can count"},
    {"0", "3", 1, "Nemamo ni jedan filament!"},
    {"1", "3", 0, ""},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("numeric_mc.prm", std::string("subsection monte_carlo\n  set filaments = ") +
                                             c.filaments + "\n  set full_sarcomer = " +
                                             c.full_sarcomer + "\nend\n");
    // The count is printed only if the constructor returns. The accepted case gives 1 * 2 * 3 = 6,
    // and its output must hold nothing else.
    testutil::Outcome o = testutil::run_captured([]() {
      McModelParameters p("numeric_mc.prm");
      std::printf("%u\n", p.n_filaments());
    });
    EXPECT_EQ(o.exit_code, c.exit_code) << c.filaments << " " << c.full_sarcomer;
    if (c.exit_code != 0)
      EXPECT_EQ(testutil::first_line(o.output), c.first_line);
    else
      EXPECT_EQ(o.output, "6\n");
  }
}

// A Newton limit that is 0, negative or not finite can never be met: each of
// the four stops the run where it is read, naming the key.
TEST_F(McParamsFixture, NewtonLimitsMustBePositive)
{
  // The messages show the parsed number, not the text of the file: -1e-6 comes back as -1e-06.
  // Negative zero compares equal to zero, so a check for values below zero alone would let it
  // through.
  struct Case
  {
    char const* key;
    char const* value;
    char const* first_line;
  } const cases[] = {
    {"dispSqLimit", "0", "numeric_mc.prm: dispSqLimit = 0 must be a positive convergence limit"},
    {"dispCBLimit", "-1e-6",
     "numeric_mc.prm: dispCBLimit = -1e-06 must be a positive convergence limit"},
    {"forceSqLimit", "-0.0", "numeric_mc.prm: forceSqLimit = -0 must be a positive convergence limit"},
    {"forceCBLimit", "-1", "numeric_mc.prm: forceCBLimit = -1 must be a positive convergence limit"},
    // Beyond the largest double the reader refuses the text itself.
    {"forceCBLimit", "1e999",
     "numeric_mc.prm:2: the value '1e999' of entry 'forceCBLimit' does not match the pattern "
     "[Double -MAX_DOUBLE...MAX_DOUBLE (inclusive)]"},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("numeric_mc.prm", std::string("subsection monte_carlo\n  set ") + c.key +
                                             " = " + c.value + "\nend\n");
    testutil::Outcome o = testutil::run_captured([]() { McModelParameters p("numeric_mc.prm"); });
    EXPECT_EQ(o.exit_code, 1) << c.key << " = " << c.value;
    EXPECT_EQ(testutil::first_line(o.output), c.first_line);
  }
  // A tiny positive limit is a legal (if demanding) choice.
  testutil::write_file("numeric_mc.prm", "subsection monte_carlo\n  set forceCBLimit = 1e-300\nend\n");
  // 1e-300 is still an ordinary double, so this pins the rule as strictly above zero, with no
  // smallest accepted limit.
  testutil::Outcome o = testutil::run_captured([]() {
    McModelParameters p("numeric_mc.prm");
    std::printf("%g\n", p.sarcomer.forceCBLimit);
  });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.output, "1e-300\n");
}
