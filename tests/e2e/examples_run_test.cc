// The ready input sets of examples/ run as the README describes them: each
// runs to its end without a renormalised step, and the figures that the
// README names for it hold for its fixed seed. A figure stated there as
// "about" is checked with a margin of some 10 % or less around the value of
// the seed; a count that the README gives exactly is checked exactly. Each
// test makes all its checks on one run: of an example as it stands, or as
// the README edits it (a longer isometric phase, the unit's default rates).

#include "e2e_util.h"
#include "test_util.h"

#include "core/XB_Models.h"
#include "core/protocol.h"
#include "regulation/activation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <utility>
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

// The largest magnitude of column c over the rows whose time (column 0) lies
// before t.
double largest_magnitude_before(Rows const& rows, double t, std::size_t c)
{
  double largest = 0.0;
  for (std::vector<double> const& r : rows)
    if (r[0] < t)
      largest = std::max(largest, std::abs(r.at(c)));
  return largest;
}

// The row at which column c is largest (the first such row).
std::vector<double> const& row_of_max(Rows const& rows, std::size_t c)
{
  return *std::max_element(rows.begin(), rows.end(),
                           [c](std::vector<double> const& a, std::vector<double> const& b) {
                             return a.at(c) < b.at(c);
                           });
}

// The row whose time (column 0) is t.
std::vector<double> const& row_at(Rows const& rows, double t)
{
  static std::vector<double> const none(10, NAN);
  for (std::vector<double> const& r : rows)
    if (std::abs(r[0] - t) < 1e-9)
      return r;
  ADD_FAILURE() << "no row at " << t;
  return none;
}

// Least-squares slope of column c against the time in ms over the rows whose
// time lies in [from, to).
double slope_over(Rows const& rows, double from, double to, std::size_t c)
{
  double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
  std::size_t n = 0;
  for (std::vector<double> const& r : rows)
    if (r[0] >= from && r[0] < to)
    {
      double const t = 1000.0 * r[0];
      st += t;
      sy += r.at(c);
      stt += t * t;
      sty += t * r.at(c);
      ++n;
    }
  EXPECT_GT(n, 1u) << "no rows in [" << from << ", " << to << ")";
  return (n * sty - st * sy) / (n * stt - st * st);
}

std::size_t occurrences(std::string const& text, std::string const& piece)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// The sum of the comma-separated values of every line of a file without a
// header.
std::vector<double> line_sums(std::string const& file)
{
  std::vector<double> sums;
  for (std::string const& line : testutil::read_lines(file))
  {
    double sum = 0.0;
    for (std::string const& f : e2e::split(line))
      sum += std::strtod(f.c_str(), nullptr);
    sums.push_back(sum);
  }
  return sums;
}

// The raw 32-bit unsigned integers of a binary file.
std::vector<std::uint32_t> raw_values(std::string const& file)
{
  std::string const bytes = testutil::read_file(file);
  EXPECT_EQ(bytes.size() % sizeof(std::uint32_t), 0u);
  std::vector<std::uint32_t> values(bytes.size() / sizeof(std::uint32_t));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(std::uint32_t));
  return values;
}

// The regulatory state of every site of "actinSites.csv" (0 open, 1 blocked,
// 2 closed), by filament (from 1) and thin sub-filament (1, 2).
std::map<std::pair<unsigned, unsigned>, std::vector<unsigned>> actin_sites()
{
  std::map<std::pair<unsigned, unsigned>, std::vector<unsigned>> sites;
  std::vector<std::string> const lines = testutil::read_lines("actinSites.csv");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
  {
    if (lines[i] != "Filament,Actin,Site count")
      continue;
    std::vector<std::string> const h = e2e::split(lines[i + 1]);
    std::vector<unsigned>& states = sites[{std::stoul(h[0]), std::stoul(h[1])}];
    for (std::size_t s = 0; s < std::stoul(h[2]) && i + 3 + s < lines.size(); ++s)
      states.push_back(std::stoul(lines[i + 3 + s]));
  }
  return sites;
}

// The calcium concentration that the working directory's ca_protocol.dat
// prescribes at the end of every step of 0.5 ms up to 0.2 s, its records
// taken in turn as the regulated filaments take them.
Rows calcium_course()
{
  Protocol::TimeOffset = 0.0;
  Protocol protocol(calcium_protocol_file);
  Rows course;
  for (int i = 1; i <= 400; ++i)
  {
    double const t = 0.0005 * i;
    course.push_back({t, calcium_value(protocol, t)});
    protocol.checkForNewProtocol(t);
  }
  return course;
}

// A twitch of calcium on a resting level of 0.1 uM from 0.05 s on: its peak
// height and the time from 0.05 s to the peak, and its decay time constant.
void expect_calcium_twitch(double peak, double rise, double decay)
{
  double const rest = 1e-7;
  Rows const course = calcium_course();
  for (std::vector<double> const& c : course)
    if (c[0] < 0.0499)
    {
      EXPECT_EQ(c[1], rest) << c[0];
    }
  std::vector<double> const& top = row_of_max(course, 1);
  EXPECT_NEAR(top[1], peak, 0.03 * peak);
  EXPECT_NEAR(top[0] - 0.05, rise, 0.0015);
  // Well after the peak only the slow exponential is left.
  double const later = row_at(course, 0.17)[1] - rest, earlier = row_at(course, 0.14)[1] - rest;
  EXPECT_NEAR(later / earlier, std::exp(-0.03 / decay), 1e-3);
}

// Runs the program on the input set of the working directory; the run must
// end normally and print no "Internal Error!!!!" line.
std::string run_here()
{
  testutil::Outcome const o = testutil::run_tolvek();
  EXPECT_EQ(o.exit_code, 0) << testutil::last_line(o.output);
  EXPECT_EQ(e2e::count_lines_starting(o.output, "Internal Error!!!!"), 0u);
  return o.output;
}

// Runs the example in the working directory.
std::string run_example(std::string const& name)
{
  testutil::copy_example(name);
  return run_here();
}
} // namespace

TEST(ExampleRuns, FlexibleChainTwitchDevelopsAndRelaxes)
{
  testutil::TempDir dir;
  run_example("twitch-fchain");

  Rows const result = e2e::table_rows("result.csv");
  ASSERT_EQ(result.size(), 1200u);  // 0.6 s in steps of 0.5 ms
  EXPECT_LT(largest_magnitude_before(result, 0.05, 1), 10.0);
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
  EXPECT_EQ(testutil::first_line(testutil::read_file("ActinSegmentStates_Statistics.csv")),
            "Time,state 1,state 2,state 3,state 4,state 5,state 6,state 7,state 8,state 9");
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
  // Per filament the chain, then the calcium protocol without its twitch record.
  EXPECT_EQ(e2e::count_lines_starting(lst, "\t*** FCHAIN MODEL ***"), 4u);
  EXPECT_EQ(occurrences(lst, "\t*** CALCIUM PROTOCOL *****************\n\n"
                             "0.00 0.00 0 0 0.00 \n0.60 0.00 0 0 0.00 \n\n"),
            4u);

  expect_calcium_twitch(1e-5, 0.01, 0.03);
}

// The unit's default way back from closed to blocked, divided as the file's
// is, is far too fast for the step of 0.5 ms: the first 10 ms already take
// renormalised steps.
TEST(ExampleRuns, FlexibleChainUnitDefaultsAreTooFastForItsStep)
{
  testutil::TempDir dir;
  testutil::copy_example("twitch-fchain");
  std::string unit = testutil::read_file("CaActivation3x2s.prm");
  std::size_t const at = unit.find("  set k_c_b   = 300.0\n");
  ASSERT_NE(at, std::string::npos);
  testutil::write_file("CaActivation3x2s.prm", unit.erase(at, std::strlen("  set k_c_b   = 300.0\n")));
  testutil::write_file("protocol.dat", "0 0.0005 0 0 0\n0.01 0.0005 0 0 0\n");
  testutil::Outcome const o = testutil::run_tolvek();
  EXPECT_EQ(o.exit_code, 0) << testutil::last_line(o.output);
  EXPECT_GT(e2e::count_lines_starting(o.output, "Internal Error!!!! Actin Binding, Sum "), 0u);
  EXPECT_EQ(e2e::count_lines_starting(testutil::read_file("TolvekOutput.lst"), "\tk_c_b   = 13327.147636"),
            4u);  // about 13,300 /s
  EXPECT_NE(testutil::read_file("CaActivation3x2SModel.lst").find("\tk_c_b   = 3750.000000\n"),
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
  double lowest = INFINITY, highest = -INFINITY;
  for (std::vector<double> const& r : result)
    if (r[0] >= 0.05)
    {
      EXPECT_GT(r[1], 160.0) << r[0];
      EXPECT_LT(r[1], 230.0) << r[0];
      lowest = std::min(lowest, r[1]);
      highest = std::max(highest, r[1]);
    }
  EXPECT_NEAR(lowest, 170.0, 5.0);  // fluctuating between some 170 and 220 pN
  EXPECT_NEAR(highest, 220.0, 5.0);
  EXPECT_NEAR(mean_over(result, 0.05, 0.2, 3), -3.9, 0.3);
  EXPECT_NEAR(mean_over(result, 0.05, 0.2, 4), 74.0, 6.0);

  for (double const all : line_sums("Myosin_head_states.csv"))
    EXPECT_EQ(all, 4.0 * 150.0);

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
  std::vector<std::string> const energy = testutil::read_lines("XB_energy.dat");
  EXPECT_NE(std::find(energy.begin(), energy.end(), "1 1"), energy.end());
  EXPECT_NE(std::find(energy.begin(), energy.end(), "5 25"), energy.end());
  // 2 pN/nm from -1 nm on, 0.6 pN/nm at -6 nm and below.
  std::vector<std::string> const stiffness = testutil::read_lines("XB_stiffness.dat");
  ASSERT_EQ(stiffness.size(), 41u);
  for (std::string const& line : stiffness)
  {
    std::vector<std::string> const xk = e2e::split(line, ' ');
    double const x = std::stod(xk.at(0)), k = std::stod(xk.at(1));
    if (x >= -1.0)
    {
      EXPECT_EQ(k, 2.0) << line;
    }
    if (x <= -6.0)
    {
      EXPECT_EQ(k, 0.6) << line;
    }
  }

  // The snapshot's force is the spring's at the strain plus the state's
  // stroke: none before the first stroke (state 4, and state 9 beside it),
  // 4 nm after it (states 5 and 6), 8 nm after the second (states 7 and 8).
  std::vector<std::pair<double, double>> table;
  for (std::string const& line : force)
  {
    std::vector<std::string> const xf = e2e::split(line, ' ');
    table.emplace_back(std::stod(xf.at(0)), std::stod(xf.at(1)));
  }
  auto const spring_force = [&table](double x) {
    std::size_t i = 1;
    while (i + 1 < table.size() && table[i].first < x)
      ++i;
    double const w = (x - table[i - 1].first) / (table[i].first - table[i - 1].first);
    return table[i - 1].second + w * (table[i].second - table[i - 1].second);
  };
  double const stroke[] = {0.0, 4.0, 4.0, 8.0, 8.0, 0.0};  // states 4 to 9
  for (std::vector<double> const& r : snapshot)
  {
    std::size_t const state = static_cast<std::size_t>(r.at(4));
    if (state < 3 || state > 8)
      continue;  // reported above
    EXPECT_NEAR(r[2], spring_force(r[0] + stroke[state - 3]), 1e-5) << "state " << state + 1;
  }

  std::vector<std::string> const integral = testutil::read_lines("model_varsk_integral.dat");
  EXPECT_NEAR(static_cast<double>(integral.size()), 400000.0, 10000.0);
  EXPECT_NEAR(std::stod(e2e::split(integral.front(), ' ').at(0)), -20.0, 1e-3);
  EXPECT_NEAR(std::stod(e2e::split(integral.back(), ' ').at(0)), 20.0, 1e-3);
  double at_5 = NAN, at_minus_5 = NAN;  // where the spring's energy is 25 pN nm and 21.92 pN nm
  for (std::string const& line : integral)
    if (line.compare(0, 2, "5 ") == 0)
      at_5 = std::stod(line.substr(2));
    else if (line.compare(0, 3, "-5 ") == 0)
      at_minus_5 = std::stod(line.substr(3));
  EXPECT_NEAR(at_5, 0.46, 0.005);
  EXPECT_NEAR(at_minus_5, -0.58, 0.005);

  // Between the table's points the spring's energy is interpolated linearly
  // as well: at 0.0395 nm it is 0.0395 pN nm, not the 0.0016 pN nm of the
  // force's integral from 0.
  XB_StiffnessFunction const law("xb_StiffnessFunction.prm");
  EXPECT_NEAR(law.GetEnergy(0.0395), 0.0395, 1e-12);
  EXPECT_NEAR(0.5 * law.GetForce(0.0395) * 0.0395, 0.0016, 5e-5);
}

TEST(ExampleRuns, TwoStateHeadsDevelopForceThenShortenUnderALoad)
{
  testutil::TempDir dir;
  run_example("isometric-then-force");

  Rows const result = e2e::table_rows("result.csv");
  ASSERT_EQ(result.size(), 800u);  // 0.4 s in steps of 0.5 ms
  // Length control to 0.3 s: the force rises ever more slowly while the
  // series elastic element takes up some 28 nm.
  double const f1 = row_at(result, 0.1)[1], f2 = row_at(result, 0.2)[1], f3 = row_at(result, 0.3)[1];
  EXPECT_GT(f1, f2 - f1);
  EXPECT_GT(f2 - f1, f3 - f2);
  EXPECT_GT(f3, f2);
  EXPECT_NEAR(f3, 1440.0, 10.0);
  EXPECT_NEAR(row_at(result, 0.3)[3], -28.5, 0.3);
  EXPECT_NEAR(mean_over(result, 0.29, 0.3, 4), 112.0, 1.0);
  // Under the load of 300 pN the Z-line end moves towards the M-line at
  // every step, at about 0.9 nm/ms once the heads have redistributed.
  for (std::size_t i = 600; i < result.size(); ++i)
  {
    EXPECT_EQ(result[i][1], 300.0) << result[i][0];
    EXPECT_LT(result[i][3], result[i - 1][3]) << result[i][0];
  }
  EXPECT_NEAR(slope_over(result, 0.31, 0.41, 3), -0.9, 0.02);
  EXPECT_NEAR(mean_over(result, 0.32, 0.41, 4), 50.0, 1.5);

  // The attached heads of all eight filaments per state (the one bound
  // state of the two-state model is column 2) and the cumulative bindings
  // and unbindings agree with them at every step; every head of the eight
  // filaments of 50 crowns of three heads is counted in Myosin_head_states.csv.
  Rows const heads = e2e::table_rows("cb_states_file.csv");
  ASSERT_EQ(heads.size(), result.size() + 1);  // a first row at time 0
  EXPECT_EQ(heads[0][2], 0.0);
  Rows const counts = e2e::table_rows("Kacenja.csv");
  ASSERT_EQ(counts.size(), result.size());
  for (std::size_t i = 0; i < result.size(); ++i)
  {
    EXPECT_EQ(heads[i + 1][2], 8.0 * result[i][4]) << result[i][0];
    EXPECT_EQ(counts[i][1] - counts[i][2], 8.0 * result[i][4]) << result[i][0];
    if (i > 0)
    {
      EXPECT_GE(counts[i][1], counts[i - 1][1]);
      EXPECT_GE(counts[i][2], counts[i - 1][2]);
    }
  }
  for (double const all : line_sums("Myosin_head_states.csv"))
    EXPECT_EQ(all, 8.0 * 50.0 * 3.0);

  // The snapshots: one row per attached head.
  for (char const* t : {"0.1", "0.3", "0.35"})
  {
    SCOPED_TRACE(t);
    double const attached = 8.0 * row_at(result, std::stod(t))[4];
    EXPECT_EQ(static_cast<double>(e2e::table_rows(std::string("distributions_") + t + ".csv").size()),
              attached);
    EXPECT_EQ(static_cast<double>(e2e::table_rows(std::string("x_ray_data_") + t + ".csv").size()),
              attached);
  }
}

// The README's longer isometric phase: the length held for 3 s.
TEST(ExampleRuns, IsometricForceLevelsOffWhenTheLengthIsHeldLonger)
{
  testutil::TempDir dir;
  testutil::copy_example("isometric-then-force");
  testutil::write_file("protocol.dat", "0 0.0005 0 0 0\n3 0.0005 0 0 0\n");
  run_here();

  Rows const result = e2e::table_rows("result.csv");
  ASSERT_EQ(result.size(), 6000u);
  EXPECT_NEAR(row_at(result, 0.3)[1], 1440.0, 10.0);
  EXPECT_NEAR(mean_over(result, 0.49, 0.51, 1), 1560.0, 10.0);
  EXPECT_NEAR(mean_over(result, 0.69, 0.71, 1), 1630.0, 10.0);
  EXPECT_NEAR(mean_over(result, 0.99, 1.01, 1), 1700.0, 10.0);
  EXPECT_NEAR(mean_over(result, 2.0, 2.5, 1), 1810.0, 8.0);
  EXPECT_NEAR(mean_over(result, 2.5, 3.1, 1), 1810.0, 8.0);
  // The attached heads level off near 118 to 120 from about 0.8 s, while the
  // force per head keeps growing.
  double const early_heads = mean_over(result, 0.8, 1.0, 4);
  EXPECT_NEAR(early_heads, 119.0, 1.0);
  EXPECT_NEAR(mean_over(result, 1.0, 2.0, 4), 119.0, 1.0);
  double const late_heads = mean_over(result, 2.0, 3.1, 4);
  EXPECT_NEAR(late_heads, 119.0, 1.0);
  EXPECT_GT(mean_over(result, 2.0, 3.1, 1) / late_heads,
            1.03 * mean_over(result, 0.8, 1.0, 1) / early_heads);
  EXPECT_NEAR(row_at(result, 0.3)[3], -28.5, 0.3);
  EXPECT_NEAR(mean_over(result, 1.99, 2.01, 3), -36.0, 0.3);
}

TEST(ExampleRuns, RegulatedTwitchLeavesSegmentsClosedUnderTheirHeads)
{
  testutil::TempDir dir;
  run_example("twitch-regulated");

  Rows const result = e2e::table_rows("result.csv");
  ASSERT_EQ(result.size(), 1500u);  // 0.75 s in steps of 0.5 ms
  EXPECT_LT(largest_magnitude_before(result, 0.05, 1), 10.0);
  std::vector<double> const& peak = row_of_max(result, 1);
  EXPECT_NEAR(peak[0], 0.15, 0.005);
  EXPECT_NEAR(mean_over(result, 0.14, 0.16, 1), 250.0, 6.0);
  EXPECT_NEAR(mean_over(result, 0.38, 0.42, 1), 10.0, 1.5);
  EXPECT_NEAR(mean_over(result, 0.4, 0.76, 1), 9.0, 1.5);
  EXPECT_NEAR(mean_over(result, 0.0, 0.05, 4), 2.2, 0.4);
  EXPECT_NEAR(row_of_max(result, 4)[4], 60.0, 3.0);
  double const after = mean_over(result, 0.4, 0.76, 4);
  EXPECT_GT(after, 8.0);
  EXPECT_LT(after, 9.0);

  // Weakly and strongly bound heads, all filaments.
  Rows const heads = e2e::table_rows("cb_states_file.csv");
  ASSERT_EQ(heads.size(), result.size() + 1);  // a first row at time 0
  for (std::size_t i = 0; i < result.size(); ++i)
  {
    EXPECT_NEAR(heads[i + 1][2] + heads[i + 1][3], 6.0 * result[i][4], 1e-3) << result[i][0];
  }
  EXPECT_NEAR(mean_over(heads, 0.4, 0.76, 2), 50.0, 3.0);
  EXPECT_NEAR(mean_over(heads, 0.4, 0.76, 3), 4.0, 0.5);

  // Segments per unit state: blocked, closed, open, each with 0, 1, 2 ions.
  Rows const segments = e2e::table_rows("ActinSegmentStates_Statistics.csv");
  ASSERT_EQ(segments.size(), 1500u);
  Rows closed, open;
  for (std::vector<double> const& r : segments)
  {
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(std::accumulate(r.begin() + 1, r.end(), 0.0), 660.0) << r[0];
    if (r[0] < 0.05)
    {
      EXPECT_GE(r[1], 620.0) << r[0];
    }
    closed.push_back({r[0], r[4] + r[5] + r[6]});
    open.push_back({r[0], r[7] + r[8] + r[9]});
  }
  EXPECT_NEAR(mean_over(closed, 0.0, 0.05, 1), 16.0, 1.5);
  EXPECT_NEAR(mean_over(closed, 0.4, 0.76, 1), 43.0, 3.0);  // "some 40"
  EXPECT_EQ(row_at(closed, 0.7)[1], 38.0);
  // The open segments peak ahead of the force, the closed ones later.
  EXPECT_NEAR(mean_over(open, 0.09, 0.11, 1), 190.0, 10.0);
  EXPECT_LT(row_of_max(open, 1)[0], peak[0]);
  EXPECT_GT(row_of_max(closed, 1)[0], row_of_max(open, 1)[0]);
  EXPECT_GT(mean_over(closed, 0.19, 0.21, 1), mean_over(open, 0.19, 0.21, 1));

  // The dump at 0.7 s: per filament and chain a row of 196 values; a chain
  // of 27 segments leaves the last seven at 0. Chains 0 and 1 lie on thin
  // sub-filament 1, 2 and 3 on sub-filament 2, on the even and odd sites.
  std::size_t const row_length = 196;
  std::vector<std::uint32_t> const dump = raw_values("TroponinAngles.csv");
  ASSERT_EQ(dump.size(), 6u * 4u * row_length);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), 2u), 57);  // weakly bound heads
  EXPECT_EQ(std::count(dump.begin(), dump.end(), 3u), 5);   // strongly bound heads
  auto const sites = actin_sites();
  ASSERT_EQ(sites.size(), 12u);
  unsigned closed_segments = 0, closed_with_head = 0, strong_on_closed = 0;
  for (unsigned f = 0; f < 6; ++f)
    for (unsigned c = 0; c < 4; ++c)
    {
      std::uint32_t const* row = &dump[(4 * f + c) * row_length];
      std::vector<unsigned> const& site = sites.at({f + 1, c / 2 + 1});
      ASSERT_EQ(site.size(), 379u);
      std::size_t const used = c % 2 == 0 ? 196 : 189;
      // 0 at a troponin site (the fourth of a segment) that holds no head,
      // 1 at any other free site, a bound head's state + 1.
      for (std::size_t p = 0; p < row_length; ++p)
      {
        if (p >= used)
        {
          EXPECT_EQ(row[p], 0u) << "row " << 4 * f + c << " value " << p;
        }
        else
        {
          EXPECT_NE(row[p], p % 7 == 3 ? 1u : 0u) << "row " << 4 * f + c << " value " << p;
          EXPECT_LE(row[p], 3u) << "row " << 4 * f + c << " value " << p;
        }
      }
      for (std::size_t g = 0; g < used / 7; ++g)
      {
        unsigned const state = site[2 * 7 * g + c % 2];
        bool head = false;
        for (std::size_t p = 7 * g; p < 7 * g + 7; ++p)
        {
          if (2 * p + c % 2 < site.size())
          {
            EXPECT_EQ(site[2 * p + c % 2], state) << "a segment switches as a whole";
          }
          head = head || row[p] >= 2;
          if (row[p] == 3 && state == 2)
            ++strong_on_closed;
        }
        EXPECT_FALSE(state == 1 && head) << "a blocked segment takes no head";
        if (state == 2)
        {
          ++closed_segments;
          if (head)
            ++closed_with_head;
        }
      }
    }
  EXPECT_EQ(closed_segments, 38u);
  EXPECT_EQ(closed_with_head, 30u);
  EXPECT_EQ(strong_on_closed, 4u);

  // Per filament the calcium protocol without its twitch record and the
  // unit's rates; the unit's own listing holds them as read.
  std::string const lst = testutil::read_file("TolvekOutput.lst");
  EXPECT_EQ(occurrences(lst, "\t\tCALCIUM PROTOCOL\n\n0.00 0.00 0 0 0.00 \n0.75 0.00 0 0 0.00 \n\n"), 6u);
  EXPECT_EQ(e2e::count_lines_starting(lst, "\tk_o_c   = 200.000000"), 6u);
  std::string const unit = testutil::read_file("CaActivation3x3SModel.lst");
  EXPECT_NE(unit.find("\tk_o_c   = 200.000000\n"), std::string::npos);
  EXPECT_NE(unit.find("\tk_c_b   = 300.000000\n"), std::string::npos);

  expect_calcium_twitch(5e-6, 0.01, 0.03);
}
