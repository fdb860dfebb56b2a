// One short whole run per six- and eight-state crossbridge model on the
// vertebrate lattice (two filaments of six crowns, 100 steps of 0.1 ms at
// length 0, rates of the fixture raised so that every state is visited):
// heads bind, stroke and detach through all attached states, the bound heads
// are always the bindings less the unbindings, and the models' tables are
// written. Then the conditions under which "Vrel" has no calcium law.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct RunCase
{
  char const* model;
  char const* file;
  unsigned states;
  std::vector<unsigned> attached;
  unsigned detached;           // columns of "detached_states_init.csv"
  char const* stdout_line;     // printed once per instance
};

// The numeric fields of a line of "%d," fields.
std::vector<int> counts(std::string const& line)
{
  std::vector<int> v;
  for (std::string const& f : e2e::split(line))
    if (!f.empty())
      v.push_back(std::stoi(f));
  return v;
}
} // namespace

TEST(SixEightStateRuns, HeadsCycleThroughEveryAttachedState)
{
  RunCase const cases[] = {
    {"Vrel", "model_vrel.prm", 6, {1, 2, 3}, 3, "MODEL VREL C_ = "},
    {"TeskAtpaseFiber", "model_tesk.prm", 8, {1, 2, 3, 4, 5, 6}, 2, "k bind scaled: "}};
  int const heads = 2 * 6 * 3;
  for (RunCase const& c : cases)
  {
    SCOPED_TRACE(c.model);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_six_eight_state");
    e2e::set_key("simulation.prm", "model", c.model);
    e2e::set_key("simulation.prm", "model_slow_fileName", c.file);
    e2e::set_key("simulation.prm", "model_fast_fileName", c.file);
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(o.output.find("Internal Error"), std::string::npos) << o.output;
    EXPECT_EQ(e2e::count_lines_starting(o.output, "TStep "), 100u);
    EXPECT_EQ(e2e::count_lines_starting(o.output, c.stdout_line), 2u) << o.output;

    // Row 0 is the start; row i follows step i, whose counters are row i - 1
    // of "Kacenja.csv".
    std::vector<std::string> const states = testutil::read_lines("Myosin_head_states.csv");
    std::vector<std::vector<double>> const kacenja = e2e::table_rows("Kacenja.csv");
    ASSERT_EQ(states.size(), 101u);
    ASSERT_EQ(kacenja.size(), 100u);
    std::vector<int> most(c.states, 0);
    for (std::size_t i = 0; i < states.size(); ++i)
    {
      std::vector<int> const n = counts(states[i]);
      ASSERT_EQ(n.size(), c.states) << states[i];
      int all = 0;
      int bound = 0;
      for (unsigned s = 0; s < c.states; ++s)
      {
        all += n[s];
        most[s] = std::max(most[s], n[s]);
        if (std::find(c.attached.begin(), c.attached.end(), s) != c.attached.end())
          bound += n[s];
      }
      EXPECT_EQ(all, heads) << states[i];
      if (i == 0)
      {
        EXPECT_EQ(bound, 0);
      }
      else
      {
        EXPECT_EQ(bound, kacenja[i - 1][1] - kacenja[i - 1][2]) << "step " << i;
      }
    }
    for (unsigned s : c.attached)
      EXPECT_GT(most[s], 0) << "attached state " << s << " never occupied";
    EXPECT_GT(kacenja.back()[2], 0.0);
    EXPECT_EQ(testutil::read_lines("cb_states_file.csv").size(), 102u);

    // One row per filament: its heads over the slow model's detached states.
    std::vector<std::string> const init = testutil::read_lines("detached_states_init.csv");
    ASSERT_EQ(init.size(), 3u);
    EXPECT_EQ(init[0], "State 1,State 5,State 6");
    for (std::size_t f = 1; f < init.size(); ++f)
    {
      std::vector<int> const n = counts(init[f]);
      ASSERT_EQ(n.size(), c.detached) << init[f];
      int sum = 0;
      for (int v : n)
        sum += v;
      EXPECT_EQ(sum, heads / 2) << init[f];
    }

    // Bound heads passing from state 2 to 3 and from 3 to 4 are logged.
    EXPECT_FALSE(testutil::read_lines("atp_ase_rates_6states.csv").empty());
    EXPECT_FALSE(testutil::read_lines("atp_ase_rates_8states.csv").empty());

    std::string const lst = testutil::read_file("TolvekOutput.lst");
    if (std::string(c.model) == "Vrel")
    {
      EXPECT_EQ(testutil::read_lines("model_vrel_rates.csv").size(), 4002u);
      EXPECT_EQ(e2e::count_lines_starting(lst, "\t*** VREL MODEL ***********************"), 2u);
      EXPECT_FALSE(testutil::file_exists("rates.csv"));
    }
    else
    {
      EXPECT_EQ(testutil::read_lines("rates.csv").size(), 2002u);
      EXPECT_EQ(testutil::read_lines("energy.csv").size(), 2002u);
      EXPECT_FALSE(testutil::file_exists("model_vrel_rates.csv"));
    }
  }
}

TEST(SixEightStateRuns, VrelWithoutACalciumLawStops)
{
  struct
  {
    char const* name;
    char const* calcium;  // "ca_protocol.dat", or null for none
    char const* key;      // a key of "model_vrel.prm" and its value
    char const* value;
    std::string message;  // the last line of standard output, or the one before the cause
    int result_rows;
    std::string cause = "";  // when not empty, the last line, which follows the message
  } const cases[] = {
    {"no calcium protocol", nullptr, nullptr, nullptr,
     "Protocol file ca_protocol.dat cannot be opened", 0},
    {"half-rise calcium zero", "0.0 0.0001 0 0 1.0E-5\n", "ca_50", "0.0",
     "Vrel model file model_vrel.prm: ca_50 = 0 must be greater than 0", 0},
    // Calcium falling through zero at 0.75 ms; heads enter the OFF state fast.
    {"calcium turning negative", "0.0 0.0001 0 1 -2.0E-3 1.5E-6\n", "k_16", "2000.0",
     "Vrel: the calcium concentration of \"ca_protocol.dat\" at time 0.0008 is -1e-07; the "
     "release from the OFF state needs a finite concentration of 0 or more",
     7,
     "ca_protocol.dat:1: the value of the record on this line (function type 1) at time 0.0008 "
     "after its start"},
  };
  for (auto const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_six_eight_state");
    if (c.calcium == nullptr)
      std::remove("ca_protocol.dat");
    else
      testutil::write_file("ca_protocol.dat", c.calcium);
    if (c.key != nullptr)
      e2e::set_key("model_vrel.prm", c.key, c.value);
    testutil::Outcome const o = testutil::run_tolvek();
    EXPECT_EQ(o.exit_code, 1) << o.output;
    std::vector<std::string> const lines = e2e::lines_of(o.output);
    std::size_t const tail = c.cause.empty() ? 1 : 2;
    ASSERT_GE(lines.size(), tail) << o.output;
    EXPECT_EQ(lines[lines.size() - tail], c.message) << o.output;
    if (!c.cause.empty())
    {
      EXPECT_EQ(lines.back(), c.cause) << o.output;
    }
    if (c.result_rows > 0)
    {
      EXPECT_EQ(testutil::read_lines("result.csv").size(), 1u + c.result_rows);
    }
  }
}
