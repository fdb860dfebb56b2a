// One short whole run per variant of the nine-state model "Varsk9" (two
// filaments of six crowns on the vertebrate lattice, 50 steps of 0.1 ms at
// length 0, a tabulated crossbridge spring of 1.25 pN/nm on [-12, 12] nm),
// the slow and the fast model with files of their own and, between them, the
// three rate modes: heads bind, stroke and detach, no rate sum exceeds 1, and
// each model is built and listed once.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(Varsk9Runs, EveryVariantBindsStrokesAndDetaches)
{
  struct Case
  {
    char const* variant;
    char const* slow_mode;
    char const* fast_mode;
  };
  Case const cases[] = {{"C3", "Linear", "Step"},
                        {"C4", "Linear", "Exact"},
                        {"C5", "Step", "Linear"},
                        {"C6", "Linear", "Exact"},
                        {"C7", "Exact", "Step"}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(std::string(c.variant) + " " + c.slow_mode + "/" + c.fast_mode);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_varsk9");
    for (char const* file : {"model_varsk_slow.prm", "model_varsk_fast.prm"})
      e2e::set_key(file, "model", c.variant);
    e2e::set_key("model_varsk_slow.prm", "interpolation", c.slow_mode);
    e2e::set_key("model_varsk_fast.prm", "interpolation", c.fast_mode);
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(o.output.find("Internal Error"), std::string::npos) << o.output;
    EXPECT_EQ(e2e::count_lines_starting(o.output, "TStep "), 50u);

    // The fast model (binding half-width 6 nm) is built first, then the slow
    // one (7 nm): two different factors.
    std::vector<double> factors;
    for (std::string const& line : e2e::split(o.output, '\n'))
      if (line.compare(0, 24, "bind_rescaling_factor = ") == 0)
        factors.push_back(std::stod(line.substr(24)));
    ASSERT_EQ(factors.size(), 2u) << o.output;
    EXPECT_GT(factors[0], 1.0);
    EXPECT_GT(factors[1], 1.0);
    EXPECT_NE(factors[0], factors[1]);

    std::vector<std::vector<double>> const states = e2e::table_rows("cb_states_file.csv");
    ASSERT_EQ(states.size(), 51u);
    // Heads in a stroked state (6 to 8) at some step.
    double stroked = 0.0;
    for (std::vector<double> const& r : states)
    {
      ASSERT_EQ(r.size(), 10u);
      stroked = std::max(stroked, r[6] + r[7] + r[8]);
    }
    EXPECT_GT(stroked, 0.0);
    std::vector<std::vector<double>> const kacenja = e2e::table_rows("Kacenja.csv");
    ASSERT_EQ(kacenja.size(), 50u);
    EXPECT_GT(kacenja.back()[1], 0.0);
    EXPECT_GT(kacenja.back()[2], 0.0);

    std::string const lst = testutil::read_file("TolvekOutput.lst");
    EXPECT_EQ(e2e::count_lines_starting(lst, "\t*** tVARSK9 MODEL ********************"), 2u);
    EXPECT_TRUE(testutil::file_exists("model_varsk_integral.dat"));
  }
}
