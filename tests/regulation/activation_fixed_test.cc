#include "regulation/activation_fixed.h"

#include "regulation_fixtures.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using regulation_fixtures::Draws;
using regulation_fixtures::record_of;

namespace
{
class FixedActivation : public ::testing::Test
{
protected:
  std::unique_ptr<ActivationModel> make(std::string const& ca_protocol)
  {
    regulation_fixtures::write_ca_protocol(ca_protocol);
    lattice = regulation_fixtures::small_vertebrate_lattice();
    return std::unique_ptr<ActivationModel>(
      ActivationFactory::instance().create_type("Fixed", regulation_fixtures::parameter_of(*lattice, 0.001)));
  }
  // Sites of the thin sub-filaments whose binding factor is 1.0 / 0.0.
  static void count_sites(FilamentData const& data, unsigned& on, unsigned& off)
  {
    on = off = 0;
    for (std::size_t f = 1; f < data.actin_sites.size(); ++f)
      for (ActinSite_s const& s : data.actin_sites[f])
      {
        EXPECT_EQ(s.state, 0u);
        EXPECT_EQ(s.binding_factor, s.stroke_factor);
        EXPECT_EQ(s.detach_factor, 0.75);
        (s.binding_factor == 1.0 ? on : off) += 1;
      }
  }

  testutil::TempDir dir;
  std::unique_ptr<GeometryVertebrae> lattice;
};
} // namespace

// Sub-filaments of 3 (thick), 4 and 2 sites: 6 thin sites per update.
TEST_F(FixedActivation, ProtocolValueIsTheChanceOfASiteBeingSwitchedOff)
{
  struct Case
  {
    char const* value;
    unsigned expected_off;
  };
  Case const cases[] = {{"0.0", 0}, {"-0.5", 0}, {"1.5", 6}, {"1.0", 3}, {"0.5", 3}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.value);
    std::unique_ptr<ActivationModel> model = make(std::string("0.0 0.001 0 0 ") + c.value + "\n");
    FilamentData data = record_of(3, 4, 2);
    for (std::size_t f = 0; f < data.actin_sites.size(); ++f)
      for (ActinSite_s& s : data.actin_sites[f])
        s.detach_factor = 0.75, s.state = 2;
    std::vector<int> counts{4, 5};
    Draws draws;
    // A site goes off when the value exceeds its draw: a draw of 1.0 only by a
    // value above 1.0, a draw of 0.0 by any positive value.
    draws.push({1.0, 0.0, 1.0, 0.0, 1.0, 0.0});
    model->state_change(data, 0.001, counts);
    EXPECT_EQ(Draws::taken(), 6);
    unsigned on, off;
    count_sites(data, on, off);
    EXPECT_EQ(off, c.expected_off);
    EXPECT_EQ(on, 6 - c.expected_off);
    EXPECT_EQ(counts, (std::vector<int>{4, 5}));
    // The thick filament's entries keep what they had.
    EXPECT_EQ(data.actin_sites[0][1].state, 2u);
    EXPECT_EQ(data.actin_sites[0][1].binding_factor, 1.0);

    std::vector<double> info(5, 9.0);
    model->state_info(info);
    EXPECT_EQ(info, (std::vector<double>{double(c.expected_off), double(6 - c.expected_off)}));
  }
}

TEST_F(FixedActivation, DrawsOnlyInStepsWhoseValueDiffersFromTheLastOne)
{
  struct Case
  {
    char const* protocol;
    int draws_in_three_steps;
  };
  // A constant value draws once per site in the first step only; a rising
  // one (type 1: 100 t) in every step.
  Case const cases[] = {{"0.0 0.001 0 0 0.4\n", 6}, {"0.0 0.001 0 1 100.0 0.0\n", 18}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.protocol);
    std::unique_ptr<ActivationModel> model = make(c.protocol);
    FilamentData data = record_of(3, 4, 2);
    std::vector<int> counts;
    Draws draws(0.2);
    for (int step = 1; step <= 3; ++step)
      model->state_change(data, 0.001 * step, counts);
    EXPECT_EQ(Draws::taken(), c.draws_in_three_steps);
  }
}

TEST_F(FixedActivation, FirstRecordOnlyIsNoted)
{
  for (int records : {1, 2})
  {
    SCOPED_TRACE(records);
    std::string const file = records == 1 ? "0.0 0.001 0 0 0.4\n" : "0.0 0.001 0 0 0.4\n0.1 0.001 0 0 0.9\n";
    testutil::Outcome const o = testutil::run_captured([&] { make(file); });
    EXPECT_EQ(o.exit_code, 0);
    std::string const note = "Fixed uses the first record of ca_protocol.dat only; the file holds 2 records";
    EXPECT_EQ(o.output.find(note) != std::string::npos, records == 2) << o.output;
  }
  // A table line is one record of the file.
  testutil::write_file("ca.tab", "0.0 0.1\n1.0 0.2\n");
  testutil::Outcome const o = testutil::run_captured([&] { make("0.0 0.001 0 999 ca.tab\n"); });
  EXPECT_EQ(o.output.find("first record"), std::string::npos) << o.output;
}
