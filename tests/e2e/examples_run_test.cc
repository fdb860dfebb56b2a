// The ready input sets of examples/ run as the README describes them: each
// runs to its end without a renormalised step, and the figures that the
// README names for it hold for its fixed seed (stated there as "about",
// checked here with a margin of some 10 %).

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using Rows = std::vector<std::vector<double>>;

// Mean of column c over the rows whose time (column 0) lies in [from, to).
double mean_over(Rows const& rows, double from, double to, std::size_t c)
{
  double sum = 0.0;
  std::size_t n = 0;
  for (std::vector<double> const& r : rows)
    if (r[0] >= from && r[0] < to)
    {
      sum += r.at(c);
      ++n;
    }
  EXPECT_GT(n, 0u) << "no row in [" << from << ", " << to << ")";
  return n == 0 ? NAN : sum / n;
}

// The row at which column c is largest (the first such row).
std::vector<double> const& row_of_max(Rows const& rows, std::size_t c)
{
  return *std::max_element(rows.begin(), rows.end(),
                           [c](std::vector<double> const& a, std::vector<double> const& b) {
                             return a.at(c) < b.at(c);
                           });
}

// Runs the example in a fresh working directory; the run must end normally
// and print no "Internal Error!!!!" line.
std::string run_example(std::string const& name)
{
  testutil::copy_example(name);
  testutil::Outcome const o = testutil::run_tolvek();
  EXPECT_EQ(o.exit_code, 0) << e2e::last_line(o.output);
  EXPECT_EQ(e2e::count_lines_starting(o.output, "Internal Error!!!!"), 0u);
  return o.output;
}
} // namespace

TEST(ExampleRuns, FlexibleChainTwitchDevelopsAndRelaxes)
{
  testutil::TempDir dir;
  run_example("twitch-fchain");

  Rows const result = e2e::table_rows("result.csv");
  ASSERT_EQ(result.size(), 1200u);  // 0.6 s in steps of 0.5 ms
  double rest_force = 0.0;
  for (std::vector<double> const& r : result)
    if (r[0] < 0.05)
      rest_force = std::max(rest_force, std::abs(r[1]));
  EXPECT_LT(rest_force, 10.0);
  EXPECT_NEAR(mean_over(result, 0.14, 0.2, 1), 185.0, 20.0);
  EXPECT_NEAR(mean_over(result, 0.25, 0.3, 1), 150.0, 20.0);
  EXPECT_NEAR(mean_over(result, 0.55, 0.6, 1), 10.0, 8.0);
  EXPECT_NEAR(mean_over(result, 0.0, 0.05, 4), 14.0, 3.0);
  std::vector<double> const& most = row_of_max(result, 4);
  EXPECT_NEAR(most[4], 56.0, 6.0);
  EXPECT_NEAR(most[0], 0.13, 0.02);
  EXPECT_NEAR(mean_over(result, 0.55, 0.6, 4), 21.0, 3.0);

  // Attached heads per state, all filaments: detached, weakly, strongly bound.
  Rows const heads = e2e::table_rows("cb_states_file.csv");
  for (std::vector<double> const& r : heads)
  {
    ASSERT_EQ(r.size(), 4u);
    if (r[0] < 0.05)
    {
      EXPECT_EQ(r[3], 0.0) << r[0];
    }
    if (r[0] >= 0.55)
    {
      EXPECT_LE(r[3], 4.0) << r[0];
    }
  }
  EXPECT_NEAR(mean_over(heads, 0.12, 0.14, 2), 130.0, 15.0);
  EXPECT_NEAR(mean_over(heads, 0.12, 0.14, 3), 77.0, 10.0);

  // Segments per unit state: blocked with 0, 1, 2 ions, closed with 0, 1, 2.
  Rows const segments = e2e::table_rows("ActinSegmentStates_Statistics.csv");
  ASSERT_EQ(segments.size(), 1200u);
  Rows closed;
  for (std::vector<double> const& r : segments)
  {
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(std::accumulate(r.begin() + 1, r.end(), 0.0), 440.0) << r[0];
    if (r[0] < 0.05)
    {
      EXPECT_GE(r[1], 425.0) << r[0];
    }
    closed.push_back({r[0], r[4] + r[5] + r[6]});
  }
  std::vector<double> const& most_closed = row_of_max(closed, 1);
  EXPECT_NEAR(most_closed[1], 280.0, 25.0);
  EXPECT_NEAR(most_closed[0], 0.075, 0.01);
  EXPECT_NEAR(mean_over(segments, 0.19, 0.21, 1), 370.0, 20.0);
  EXPECT_NEAR(mean_over(segments, 0.28, 0.32, 4), 30.0, 8.0);

  // The closed-to-blocked rates divided by the chance that a head-free
  // strand lies below phi_minus, in the listing only.
  std::string const lst = testutil::read_file("TolvekOutput.lst");
  EXPECT_EQ(e2e::count_lines_starting(lst, "\tk_c_b   = 1066.171811"), 4u);
  EXPECT_NE(testutil::read_file("CaActivation3x2SModel.lst").find("\tk_c_b   = 300.000000\n"),
            std::string::npos);
}

TEST(ExampleRuns, NineStateHeadsHoldAnIsometricPlateau)
{
  testutil::TempDir dir;
  std::string const output = run_example("isometric-varsk9");

  std::vector<double> factors;
  for (std::string const& line : e2e::split(output, '\n'))
    if (line.compare(0, 24, "bind_rescaling_factor = ") == 0)
      factors.push_back(std::stod(line.substr(24)));
  ASSERT_EQ(factors.size(), 2u);
  EXPECT_NEAR(factors[0], 1.8563, 1e-4);   // fast model, built first
  EXPECT_NEAR(factors[1], 1.71642, 1e-5);  // slow model
  EXPECT_EQ(e2e::count_lines_starting(output, "41"), 3u);

  Rows const result = e2e::table_rows("result.csv");
  ASSERT_EQ(result.size(), 1000u);  // 0.2 s in steps of 0.2 ms
  EXPECT_NEAR(mean_over(result, 0.015, 0.025, 1), 160.0, 15.0);
  EXPECT_NEAR(mean_over(result, 0.05, 0.2, 1), 195.0, 15.0);
  for (std::vector<double> const& r : result)
    if (r[0] >= 0.05)
    {
      EXPECT_GT(r[1], 160.0) << r[0];
      EXPECT_LT(r[1], 230.0) << r[0];
    }
  EXPECT_NEAR(mean_over(result, 0.05, 0.2, 3), -3.9, 0.3);
  EXPECT_NEAR(mean_over(result, 0.05, 0.2, 4), 74.0, 6.0);

  Rows const heads = e2e::table_rows("cb_states_file.csv");
  double const expected[] = {80.0, 100.0, 25.0, 25.0, 40.0, 20.0};  // states 4 to 9
  for (std::size_t s = 4; s <= 9; ++s)
  {
    double const want = expected[s - 4];
    EXPECT_NEAR(mean_over(heads, 0.1, 0.2, s), want, 0.2 * want) << "state " << s;
  }
  Rows const counts = e2e::table_rows("Kacenja.csv");
  ASSERT_FALSE(counts.empty());
  EXPECT_NEAR(counts.back()[1], 8200.0, 400.0);
  EXPECT_NEAR(counts.back()[2], 7900.0, 400.0);

  // One snapshot row per attached head, the state counted from 0.
  Rows const snapshot = e2e::table_rows("distributions_0.1.csv");
  EXPECT_EQ(snapshot.size(), 306u);
  for (std::vector<double> const& r : result)
    if (std::abs(r[0] - 0.1) < 1e-9)
    {
      EXPECT_EQ(static_cast<double>(snapshot.size()), 4.0 * r[4]);
    }
  for (std::vector<double> const& r : snapshot)
  {
    EXPECT_GE(r.at(4), 3.0);
    EXPECT_LE(r.at(4), 8.0);
  }

  std::vector<std::string> const force = testutil::read_lines("XB_force.dat");
  EXPECT_NE(std::find(force.begin(), force.end(), "10 20"), force.end());
  EXPECT_NE(std::find(force.begin(), force.end(), "-10 -10.9"), force.end());
  std::size_t const integral = testutil::read_lines("model_varsk_integral.dat").size();
  EXPECT_NEAR(static_cast<double>(integral), 400000.0, 10000.0);
}
