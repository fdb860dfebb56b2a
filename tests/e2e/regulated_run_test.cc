// Whole runs with the six-state rigid-chain activation on the vertebrate
// lattice (two filaments of six crowns, 72 steps of 10 ms at a steady
// calcium level or blocking constant): the per-step counts of segment
// states, the binary dump at t = 0.7 and the unit's listing.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

TEST(RegulatedRuns, Pontar6SCountsSegmentsAndDumpsTheChainsAtTime07)
{
  struct Case
  {
    char const* indicator;
    char const* healthy_percent;
    unsigned segment_length;  // of the unit file the filaments use
    char const* unit_title;
  };
  Case const cases[] = {
    {"2", "100", 7, "\t\tCa ACTIVATION 3X3 - Rigid Chain\n"},
    // Every filament mutated: the blocking-constant unit's "_mutated" file.
    {"0", "0", 5, "\t\tKb ACTIVATION - Rigid Chain\n"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.indicator);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_pontar6s");
    e2e::set_key("numeric_mc.prm", "caActivationModelIndicator", c.indicator);
    e2e::set_key("numeric_mc.prm", "healtyChainPercent", c.healthy_percent);
    if (std::string(c.indicator) == "0")
      testutil::write_file("ca_protocol.dat", "0.0 0.01 0 0 1.0\n0.72 0.01 0 0 1.0\n");
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(o.output.find("Actin Binding"), std::string::npos) << o.output;

    std::string const text = testutil::read_file("TolvekOutput.lst");
    std::size_t titles = 0;
    for (std::size_t at = text.find(c.unit_title); at != std::string::npos;
         at = text.find(c.unit_title, at + 1))
      ++titles;
    EXPECT_EQ(titles, 2u);  // one unit per filament

    std::vector<std::vector<double>> const rows =
      e2e::table_rows("ActinSegmentStates_Statistics.csv");
    ASSERT_EQ(rows.size(), 72u);
    double const segments = std::accumulate(rows[0].begin() + 1, rows[0].end(), 0.0);
    EXPECT_GT(segments, 0.0);
    bool moved = false;
    for (std::vector<double> const& r : rows)
    {
      ASSERT_EQ(r.size(), 10u);  // time and nine unit states
      EXPECT_EQ(std::accumulate(r.begin() + 1, r.end(), 0.0), segments) << r[0];
      if (std::string(c.indicator) == "0")
      {
        EXPECT_EQ(r[7] + r[8] + r[9], 0.0) << r[0];
      }
      if (r[1] != segments)
        moved = true;
    }
    EXPECT_TRUE(moved);

    // Two filaments of four chains, each row as long as its longest chain:
    // the segments of one chain times the segment length.
    std::string const dump = testutil::read_file("TroponinAngles.csv");
    double const per_chain = segments / 2.0 / 4.0;
    std::size_t const n = static_cast<std::size_t>(per_chain) * c.segment_length;
    ASSERT_EQ(dump.size(), 2u * 4u * n * sizeof(std::uint32_t));
    std::vector<std::uint32_t> values(dump.size() / sizeof(std::uint32_t));
    std::memcpy(values.data(), dump.data(), dump.size());
    unsigned heads = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      std::uint32_t const v = values[i];
      // A free site: 0 at the fourth position of its segment, 1 elsewhere;
      // a site with a head: its state + 1 (the two-state model binds in 1).
      bool const troponin = (i % n) % c.segment_length == 3;
      EXPECT_TRUE(v == 2 || v == (troponin ? 0u : 1u)) << i << ": " << v;
      heads += v == 2;
    }
    EXPECT_GT(heads, 0u);
  }
}
