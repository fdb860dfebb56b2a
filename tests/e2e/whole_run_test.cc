// Whole runs of the program on a small vertebrate lattice (two filaments of
// six crowns, Huxley heads): the listing, the fixed formats of the result
// tables, the actin-site dump and the reproducibility of a seeded run.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

using testutil::read_file;
using testutil::read_lines;

namespace
{
// The e2e_huxley set: ten steps of 1 ms at length 0, a snapshot at 5 ms.
class WholeRun : public ::testing::Test
{
protected:
  void SetUp() override { testutil::copy_fixture("e2e_huxley"); }
  testutil::Outcome run()
  {
    testutil::Outcome o = testutil::run_tolvek();
    EXPECT_EQ(o.exit_code, 0) << o.output;
    return o;
  }
  testutil::TempDir dir;
};

void expect_lines_match(std::string const& file, std::string const& pattern, std::size_t from,
                        std::size_t count)
{
  std::vector<std::string> const lines = read_lines(file);
  ASSERT_EQ(lines.size(), from + count) << file;
  std::regex const re(pattern);
  for (std::size_t i = from; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], re)) << file << " line " << i + 1 << ": " << lines[i];
}
} // namespace

TEST_F(WholeRun, ListingHoldsBannerThenBlocksInConstructionOrder)
{
  // The fast model gets its own file, so that its block can be told apart.
  testutil::write_file("model_huxley_fast.prm", "subsection huxley\n  set g2 = 300.0\nend\n");
  e2e::set_key("simulation.prm", "model_fast_fileName", "model_huxley_fast.prm");
  testutil::Outcome const o = run();
  // Each Huxley model names its file as it is built: fast, then slow.
  EXPECT_NE(o.output.find("model_huxley_fast.prm\nmodel_huxley.prm\n"), std::string::npos)
    << o.output;
  std::string const lst = read_file("TolvekOutput.lst");
  std::string const banner = "\t\t**********************************\n"
                             "\t\t********* T O L V E K ************\n"
                             "\t\t**********************************\n\n\n";
  ASSERT_EQ(lst.compare(0, banner.size(), banner), 0) << lst;

  // Run parameters, fast model, slow model, protein-C model, numerics,
  // lattice, mechanical protocol.
  std::vector<std::string> const titles = {
    "\t*** SIMULATION PARAMETERS ************\n\n", "\t*** HUXLEY MODEL *********************\n\n",
    "\t*** HUXLEY MODEL *********************\n\n", "\t*** MyBPC HUXLEY MODEL ***************\n\n",
    "\t*** MC MODEL PARAMETERS **************\n\n", "\t*** Geometry VERTEBRAE ***************\n\n",
    "\t*** MECHANICAL PROTOCOL **************\n\n"};
  std::vector<std::size_t> starts;
  std::size_t at = banner.size();
  for (std::string const& title : titles)
  {
    std::size_t const found = lst.find(title, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << title;
    starts.push_back(found);
    at = found + title.size();
  }
  std::string const g2_fast = "\tg2:\t\t   300.00000000\n";
  std::string const g2_slow = "\tg2:\t\t   208.00000000\n";
  EXPECT_NE(lst.substr(starts[1], starts[2] - starts[1]).find(g2_fast), std::string::npos)
    << "the first Huxley block is the fast model's";
  EXPECT_NE(lst.substr(starts[2], starts[3] - starts[2]).find(g2_slow), std::string::npos)
    << "the second Huxley block is the slow model's";
  // No block besides these.
  EXPECT_EQ(e2e::count_lines_starting(lst, "\t*** "), titles.size());

  EXPECT_NE(lst.find("\tfilaments number:\t\t\t\t\t\t2\n\tfull_sarcomere:\t\t\t\t\t\t\t0\n"),
            std::string::npos);
  // The protocol closes the listing: one line per record and a line break.
  std::string const tail = "\t*** MECHANICAL PROTOCOL **************\n\n"
                           "0.00 0.00 0 0 0.00 \n0.01 0.00 0 0 0.00 \n\n";
  ASSERT_GE(lst.size(), tail.size());
  EXPECT_EQ(lst.substr(lst.size() - tail.size()), tail);
}

TEST_F(WholeRun, ResultTablesHaveTheirHeadersAndRowFormats)
{
  testutil::Outcome const o = run();
  std::size_t const steps = 10;
  EXPECT_EQ(e2e::count_lines_starting(o.output, "TStep "), steps);
  EXPECT_NE(o.output.find("TStep 10, Time=0.010000\n"), std::string::npos);

  EXPECT_EQ(testutil::first_line(read_file("result.csv")),
            "Time,Force,Displacement_last_myosin_node,Displacement_last_actin_node,CB_per_filament,"
            "CB_ProteinC_per_filement");
  // "%13.11lf," then four "%13.5e," (no protein-C heads on this lattice).
  std::string const e = " *-?[0-9]\\.[0-9]{5}e[-+][0-9]{2},";
  expect_lines_match("result.csv", "0\\.[0-9]{11}," + e + e + e + e, 1, steps);

  EXPECT_EQ(testutil::first_line(read_file("Kacenja.csv")),
            "Time,Attachment number,Detachment number");
  expect_lines_match("Kacenja.csv", "0\\.0(0[1-9]|1),[0-9]+,[0-9]+", 1, steps);

  std::vector<std::string> const cb = read_lines("cb_states_file.csv");
  ASSERT_EQ(cb.size(), steps + 2);
  EXPECT_EQ(cb[0], "Time,State1,State2,State3,State4,State5,State6,State7,State8,State9");
  EXPECT_EQ(cb[1], "0,0,0,"); // two Huxley states, nothing attached at time 0
  expect_lines_match("cb_states_file.csv", "0\\.0(0[1-9]|1),[0-9]+,[0-9]+,", 2, steps);

  // All heads of the slow and fast models: two filaments of 6 crowns x 3.
  std::vector<std::string> const heads = read_lines("Myosin_head_states.csv");
  ASSERT_EQ(heads.size(), steps + 1);
  for (std::string const& line : heads)
  {
    std::vector<std::string> const f = e2e::split(line);
    ASSERT_EQ(f.size(), 2u) << line;
    EXPECT_EQ(std::stoi(f[0]) + std::stoi(f[1]), 36) << line;
  }

  EXPECT_EQ(testutil::first_line(read_file("ActinSegmentStates_Statistics.csv")),
            "Time,state 1,state 2,state 3,state 4,state 5,state 6,state 7,state 8,state 9");
  expect_lines_match("ActinSegmentStates_Statistics.csv", "0\\.0(0[1-9]|1),", 1, steps);

  std::vector<std::string> const norms = read_lines("IterationNorms.csv");
  ASSERT_EQ(norms.size(), steps + 1);
  EXPECT_EQ(norms[0], ",MeanSquareError - Displacement,MeanSquareError - Force,"
                      "Max CB Error - Dislpacement,Max CB Error - Force");
  EXPECT_EQ(norms[1], "Time = 0.001000");
  expect_lines_match("IterationNorms.csv", "Time = 0\\.0[0-9]{5}", 1, steps);
  expect_lines_match("ListingConvergence.dat", "Time = 0\\.0[0-9]{5}", 0, steps);

  EXPECT_EQ(read_file("stiffness.csv"), "Time,Stiffness\n");
  EXPECT_EQ(read_file("actinForces.csv"), "");
  EXPECT_EQ(read_file("actinSites.csv"), ""); // no step at 0.7

  std::string const f = "-?[0-9]+\\.[0-9]{6}";
  std::vector<std::string> const see = read_lines("SEE_velocity.csv");
  // At least one assembly before and one after the first increment per step.
  EXPECT_GE(see.size(), 2 * steps);
  expect_lines_match("SEE_velocity.csv", f + "," + f + "," + f, 0, see.size());

  std::vector<std::string> const init = read_lines("detached_states_init.csv");
  ASSERT_EQ(init.size(), 3u);
  EXPECT_EQ(init[0], "State 1,State 5,State 6");
  EXPECT_EQ(init[1], "18,");
  EXPECT_EQ(init[2], "18,");
}

TEST_F(WholeRun, SnapshotFilesCarryTheTimeInTheirNamesAndOneRowPerBoundHead)
{
  run();
  ASSERT_TRUE(testutil::file_exists("distributions_0.005.csv"));
  ASSERT_TRUE(testutil::file_exists("x_ray_data_0.005.csv"));
  std::vector<std::string> const dist = read_lines("distributions_0.005.csv");
  std::vector<std::string> const xray = read_lines("x_ray_data_0.005.csv");
  ASSERT_FALSE(dist.empty());
  ASSERT_FALSE(xray.empty());
  EXPECT_EQ(dist[0], "X,Stiffness,Force,Energy,State");
  EXPECT_EQ(xray[0], "Filament, Actin, Strained, Node, InitCoordinate, Coordinate, Force");

  // Bound heads at 5 ms: CB_per_filament of that row times two filaments.
  std::vector<std::vector<double>> const rows = e2e::table_rows("result.csv");
  ASSERT_EQ(rows.size(), 10u);
  std::size_t const bound = static_cast<std::size_t>(rows[4][4] * 2 + 0.5);
  ASSERT_GT(bound, 0u) << "the fixture should have heads bound at the snapshot";
  std::string const f = "-?[0-9]+\\.[0-9]{6}";
  expect_lines_match("distributions_0.005.csv", f + "," + f + "," + f + "," + f + ",1", 1, bound);
  expect_lines_match("x_ray_data_0.005.csv", "[01],[12],[01],[0-9]+," + f + "," + f + "," + f, 1,
                     bound);
  for (std::size_t i = 1; i < xray.size(); ++i)
  {
    std::vector<std::string> const x = e2e::split(xray[i]);
    EXPECT_EQ(std::stoi(x[2]), std::stoi(x[3]) % 2) << xray[i];
  }
}

TEST_F(WholeRun, ActinSiteDumpAtTimePointSevenListsEverySite)
{
  // Seven steps of 0.1 reach 0.7 by accumulation (within 1e-10).
  testutil::write_file("protocol.dat", "0.0 0.1 0 0 0.0\n0.7 0.1 0 0 0.0\n");
  e2e::set_key("model_huxley.prm", "f1", "0.0");
  run();
  std::string expected = "Filament count, Actin per filament\n2,2\n";
  for (int filament = 1; filament <= 2; ++filament)
    for (int actin = 1; actin <= 2; ++actin)
    {
      // 250 nm of thin filament at 2.77 nm: 90 sites, all open.
      expected += "Filament,Actin,Site count\n" + std::to_string(filament) + "," +
                  std::to_string(actin) + ",90\nSite state (0-open;1-blocked;2-closed)\n";
      for (int s = 0; s < 90; ++s)
        expected += "0\n";
    }
  EXPECT_EQ(read_file("actinSites.csv"), expected);
}

TEST(SeededRun, SameSeedGivesIdenticalFilesAndAnotherSeedDiffers)
{
  auto run_with_seed = [](char const* seed) {
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_huxley");
    e2e::set_key("simulation.prm", "random_seed", seed);
    testutil::Outcome const o = testutil::run_tolvek();
    EXPECT_EQ(o.exit_code, 0) << o.output;
    std::map<std::string, std::string> files = e2e::directory_contents();
    files["standard output"] = o.output;
    return files;
  };
  std::map<std::string, std::string> const a = run_with_seed("7");
  std::map<std::string, std::string> const b = run_with_seed("7");
  ASSERT_GT(a.size(), 20u);
  ASSERT_EQ(a.size(), b.size());
  for (auto const& entry : a)
  {
    auto const other = b.find(entry.first);
    ASSERT_NE(other, b.end()) << entry.first;
    EXPECT_EQ(entry.second, other->second) << entry.first;
  }
  // The fixture binds heads in its first steps; a different seed must move
  // some binding or unbinding.
  ASSERT_NE(a.at("Kacenja.csv"), "Time,Attachment number,Detachment number\n");
  std::map<std::string, std::string> const c = run_with_seed("8");
  EXPECT_NE(a.at("Kacenja.csv") + a.at("result.csv"), c.at("Kacenja.csv") + c.at("result.csv"));
}

TEST(ForceControl, ForceColumnHoldsTheProtocolForceAfterAnIsometricStart)
{
  // Heads bind during 5 ms at length 0; then 10 pN per filament is
  // prescribed, at the SEE's free end (one half-sarcomere) or at the Z-lines
  // of position 0 (half-sarcomeres in series).
  for (char const* full_sarcomer : {"0", "1"})
  {
    SCOPED_TRACE(std::string("full_sarcomer ") + full_sarcomer);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_huxley");
    e2e::set_key("numeric_mc.prm", "full_sarcomer", full_sarcomer);
    testutil::write_file("protocol.dat",
                         "0.0 0.001 0 0 0.0\n0.005 0.001 1 0 10.0\n0.01 0.001 0 0 0.0\n");
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    std::vector<std::vector<double>> const rows = e2e::table_rows("result.csv");
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 5; i < rows.size(); ++i)
    {
      EXPECT_NEAR(rows[i][1], 10.0, 1e-4) << "row " << i;
      EXPECT_GT(rows[i][4], 0.0) << "row " << i;
    }
    // Under force control the Z-line moves: the thin filaments slide.
    EXPECT_NE(rows[9][3], rows[4][3]);
  }
}
