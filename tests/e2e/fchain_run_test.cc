// Whole runs under "FChain" on the vertebrate lattice (two filaments of six
// crowns, 85 thin sites per sub-filament: 26 regulatory segments per
// filament), one per regulatory-unit kind, healthy and mutated, with and
// without the curvature term: the run ends normally, every step has its row
// of six segment-state counts, and the run that reaches t = 0.7 dumps one
// text line per position of chain 0 for each filament.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct RunCase
{
  char const* what;
  char const* indicator;
  char const* healthy;
  char const* k_cur;
  char const* xi_mutated; // contents of "xi_mutated.dat", none when null
  char const* ca_protocol;
  char const* protocol;
  std::size_t steps;
  bool dump;
};
} // namespace

TEST(FChainRuns, EveryUnitKindRunsAndCountsItsSegments)
{
  RunCase const cases[] = {
    {"calcium unit, healthy, k_cur 0", "1", "100", "0", nullptr, "0.0 0.001 0 0 1.0e-7\n",
     "0.0 0.0001 0 0 0.0\n0.002 0.0001 0 0 0.0\n", 20, false},
    {"calcium unit, mutated, k_cur 50", "2", "0", "50", "3.5e7\n", "0.0 0.001 0 0 1.0e-7\n",
     "0.0 0.0001 0 0 0.0\n0.002 0.0001 0 0 0.0\n", 20, false},
    {"blocking-constant unit, mutated, k_cur 50, through t = 0.7", "0", "0", "50", "3.5e7\n",
     "0.0 0.001 0 0 200.0\n", "0.0 0.01 0 0 0.0\n0.69 0.001 0 0 0.0\n0.702 0.001 0 0 0.0\n", 81, true},
  };
  for (RunCase const& c : cases)
  {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_fchain");
    e2e::set_key("numeric_mc.prm", "caActivationModelIndicator", c.indicator);
    e2e::set_key("numeric_mc.prm", "healtyChainPercent", c.healthy);
    e2e::set_key("kq_old.prm", "k_cur", c.k_cur);
    if (c.xi_mutated != nullptr)
      testutil::write_file("xi_mutated.dat", c.xi_mutated);
    testutil::write_file("ca_protocol.dat", c.ca_protocol);
    testutil::write_file("protocol.dat", c.protocol);

    testutil::Outcome const out = testutil::run_tolvek();
    ASSERT_EQ(out.exit_code, 0) << testutil::last_line(out.output);

    std::vector<std::vector<double>> const rows = e2e::table_rows("ActinSegmentStates_Statistics.csv");
    ASSERT_EQ(rows.size(), c.steps);
    bool moved = false;
    for (std::vector<double> const& row : rows)
    {
      ASSERT_EQ(row.size(), 7u);
      double total = 0.0;
      for (std::size_t k = 1; k < 7; ++k)
        total += row[k];
      EXPECT_EQ(total, 52.0);
      if (std::string(c.indicator) == "0")
      {
        EXPECT_EQ(row[1] + row[2], 52.0); // the blocking-constant unit has two states
      }
      moved = moved || row[1] < 52.0;
    }
    EXPECT_TRUE(moved);

    if (c.dump)
    {
      std::vector<std::string> const lines = testutil::read_lines("TroponinAngles.csv");
      ASSERT_EQ(lines.size(), 2u * 49u);
      for (std::size_t i = 0; i < lines.size(); ++i)
      {
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 14) << "line " << i;
        bool const odd_chains_end = i % 49 >= 42;
        EXPECT_EQ(lines[i].find(",,,,,,") != std::string::npos, odd_chains_end) << lines[i];
      }
    }
    else
    {
      EXPECT_FALSE(testutil::file_exists("TroponinAngles.csv"));
    }
  }
}
