// Whole runs with thin-filament regulation on the vertebrate lattice (two
// filaments of six crowns, three-state heads that cannot act on a blocked
// site), 353 steps of 2 ms at length 0 so that the run passes time 0.7.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace
{
// Every field of every row after the header is a finite number.
void expect_finite_rows(std::string const& file)
{
  SCOPED_TRACE(file);
  std::vector<std::string> const lines = testutil::read_lines(file);
  ASSERT_GT(lines.size(), 1u);
  for (std::size_t i = 1; i < lines.size(); ++i)
    for (std::string const& f : e2e::split(lines[i]))
    {
      char* end = nullptr;
      double const v = std::strtod(f.c_str(), &end);
      EXPECT_TRUE(end != f.c_str() && std::isfinite(v)) << "line " << i + 1 << ": " << lines[i];
    }
}

// The regulatory state of every site in the last block of "actinSites.csv",
// by (filament counted from 0, sub-filament, site).
std::map<std::vector<unsigned>, unsigned> site_states()
{
  std::map<std::vector<unsigned>, unsigned> states;
  std::vector<std::string> const lines = testutil::read_lines("actinSites.csv");
  for (std::size_t i = 0; i < lines.size(); ++i)
  {
    if (lines[i] != "Filament,Actin,Site count")
      continue;
    std::vector<std::string> const h = e2e::split(lines[i + 1]);
    unsigned const filament = std::stoul(h[0]) - 1, fibre = std::stoul(h[1]), n = std::stoul(h[2]);
    for (unsigned s = 0; s < n; ++s)
      states[{filament, fibre, s}] = std::stoul(lines[i + 3 + s]);
  }
  return states;
}
} // namespace

TEST(RegulationRuns, HeadsBindOnlyOnOpenedSitesAndTheDumpIsEmpty)
{
  struct Case
  {
    char const* activation;
    char const* ca_protocol;
    bool binds;
  };
  // "Fixed": the value is the chance of a site being off; "Lumped2S": log10
  // of the calcium concentration. The second record of the first case is
  // never evaluated: the sites stay on after 0.3 s.
  Case const cases[] = {{"Fixed", "0.0 0.01 0 0 0.0\n0.3 0.01 0 0 1.5\n", true},
                        {"Fixed", "0.0 0.01 0 0 1.5\n", false},
                        {"Lumped2S", "0.0 0.01 0 0 -5.0\n", true}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(std::string(c.activation) + " " + c.ca_protocol);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_regulated");
    e2e::set_key("numeric_mc.prm", "activation", c.activation);
    testutil::write_file("ca_protocol.dat", c.ca_protocol);
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(o.output.find("Internal Error"), std::string::npos) << o.output;
    bool const two_records = std::string(c.ca_protocol).find("0.3") != std::string::npos;
    EXPECT_EQ(e2e::count_lines_starting(o.output, std::string(c.activation) +
                                                    " uses the first record of ca_protocol.dat only"),
              two_records ? 2u : 0u);

    // Created at 0.7 by each filament, empty for these models.
    ASSERT_TRUE(testutil::file_exists("TroponinAngles.csv"));
    EXPECT_EQ(testutil::read_file("TroponinAngles.csv"), "");

    for (char const* table : {"result.csv", "cb_states_file.csv", "Kacenja.csv", "SEE_velocity.csv",
                              "ActinSegmentStates_Statistics.csv"})
      expect_finite_rows(table);
    if (c.binds)
      expect_finite_rows("x_ray_data_0.7.csv");
    // Neither model fills the regulatory counts.
    std::vector<std::string> const segment_rows = testutil::read_lines("ActinSegmentStates_Statistics.csv");
    ASSERT_EQ(segment_rows.size(), 354u);
    EXPECT_EQ(segment_rows[1], "0.002,");

    std::vector<std::vector<double>> const kacenja = e2e::table_rows("Kacenja.csv");
    ASSERT_EQ(kacenja.size(), 353u);
    EXPECT_EQ(kacenja.back()[1] > 0.0, c.binds);
    if (two_records)
    {
      // Still binding after the second record's start.
      EXPECT_GT(kacenja.back()[1], kacenja[160][1]);
    }

    // Every head bound at 0.7 sits on an open site.
    std::map<std::vector<unsigned>, unsigned> const states = site_states();
    ASSERT_EQ(states.size(), 2u * 2u * 90u);
    std::vector<std::vector<double>> const heads = e2e::table_rows("x_ray_data_0.7.csv");
    EXPECT_EQ(!heads.empty(), c.binds);
    for (std::vector<double> const& h : heads)
    {
      std::vector<unsigned> const key{unsigned(h[0]), unsigned(h[1]), unsigned(h[3])};
      ASSERT_EQ(states.count(key), 1u);
      EXPECT_EQ(states.at(key), 0u);
    }
    if (std::string(c.activation) == "Lumped2S")
    {
      unsigned blocked = 0;
      for (auto const& s : states)
        blocked += s.second == 1 ? 1 : 0;
      EXPECT_GT(blocked, 0u); // some segments are off at 0.7
    }
  }
}

TEST(RegulationRuns, TroponinAnglesFile)
{
  struct Case
  {
    char const* name;
    char const* activation;
    char const* protocol;
    bool directory_in_the_way;
    int exit_code;
    bool created;
  };
  // Two steps of 0.35 s reach 0.7; one of 0.3 s and one of 0.3 s do not.
  Case const cases[] = {
    {"no regulation", "None", "0.0 0.35 0 0 0.0\n0.75 0.35 0 0 0.0\n", false, 0, false},
    {"never at 0.7", "Lumped2S", "0.0 0.3 0 0 0.0\n0.65 0.3 0 0 0.0\n", false, 0, false},
    {"cannot be opened", "Fixed", "0.0 0.35 0 0 0.0\n0.75 0.35 0 0 0.0\n", true, 1, false},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_regulated");
    e2e::set_key("numeric_mc.prm", "activation", c.activation);
    testutil::write_file("protocol.dat", c.protocol);
    if (c.directory_in_the_way)
    {
      // Not empty, so that the start of the run cannot remove it.
      ASSERT_EQ(mkdir("TroponinAngles.csv", 0755), 0);
      testutil::write_file("TroponinAngles.csv/keep", "");
    }
    testutil::Outcome const o = testutil::run_tolvek();
    EXPECT_EQ(o.exit_code, c.exit_code) << o.output;
    if (c.directory_in_the_way)
    {
      EXPECT_NE(o.output.find("\nCannot create the file TroponinAngles.csv\n"
                              "The system refuses to create it: Is a directory\n"),
                std::string::npos)
        << o.output;
      EXPECT_EQ(e2e::table_rows("result.csv").size(), 1u); // the row of 0.35 s stays
    }
    else
      EXPECT_EQ(testutil::file_exists("TroponinAngles.csv"), c.created);
  }
}
