/*
 * Checks the occupancy solvers and table writers of ModelUtil on small models whose constant rates
 * are listed by hand, so that the expected numbers follow from flux balance on paper. Each test
 * builds a HandModel from attached flags and a rate list, passes it to one ModelUtil function, and
 * compares the output vector or the written file. Inputs without a usable solution, or with a
 * strain step that cannot finish, run inside a captured call whose exit code and message are
 * checked.
 */
#include "kinetics/model_util.h"

#include "kinetics/active_model.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One transition, with states counted from 0. Pairs left out of a list keep the rate 0.
struct Rate
{
  unsigned from;
  unsigned to;
  double k;
};

// A hand-made model: given attached flags and a list of constant rates. Rates
// asked for at a strain other than zero are NaN, so that any use of another
// strain by the detached-state computation shows.
class HandModel : public ActiveModel
{
public:
  // The length of bound fixes the number of states, and every index in rates must lie below it.
  // The force law is null, which is enough because the rates here come from the matrix alone.
  HandModel(std::vector<bool> const& bound, std::vector<Rate> const& rates, bool strain_free = false)
    : ActiveModel(ModelParameter_s{nullptr, ""}, bound.size()),
      k_(bound.size(), std::vector<double>(bound.size(), 0.0)), strain_free_(strain_free)
  {
    for (unsigned i = 0; i < bound.size(); ++i)
      attached[i] = bound[i];
    for (Rate const& r : rates)
      k_[r.from][r.to] = r.k;
  }
  using ActiveModel::get_k;
  // Overriding one overload would hide the others of the base, hence the using declaration above.
  // The site's factor scales every transition here, not just binding.
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override
  {
    if (x != 0.0 && !strain_free_)
      return std::numeric_limits<double>::quiet_NaN();
    return k_[from][to] * site.binding_factor;
  }
  bool IsPowerStrokeState(int) const override { return false; }

private:
  std::vector<std::vector<double>> k_;
  // Set by tests that ask for rates away from zero strain; the rates are then the same at every
  // strain.
  bool strain_free_;
};

struct DetachedCase
{
  char const* name;
  std::vector<bool> bound;
  std::vector<Rate> rates;
  std::vector<double> expected;
};

// Expected values come from equal fluxes among the detached states alone. With 0 to 1 at 1 and 1
// to 0 at 3, p0 = 3 p1 gives 0.75 and 0.25; in the one-way cycle, p0 * 1 = p4 * 2 = p5 * 4 gives 4
// : 2 : 1 over 7.
TEST(ModelUtilDetachedStates, StationaryOccupancyOfHandMadeModels)
{
  std::vector<DetachedCase> const cases = {
    {"one detached state, whatever its rates", {false, true}, {{0, 1, 40.0}, {1, 0, 3.0}}, {1.0, 0.0}},
    {"two detached states, rates into and out of the attached one ignored",
     {false, false, true},
     {{0, 1, 1.0}, {1, 0, 3.0}, {0, 2, 50.0}, {2, 0, 7.0}, {1, 2, 9.0}, {2, 1, 0.5}},
     {0.75, 0.25, 0.0}},
    {"six states with detached 0, 4 and 5 in a one-way cycle",
     {false, true, true, true, false, false},
     {{0, 4, 1.0}, {4, 5, 2.0}, {5, 0, 4.0}, {0, 1, 100.0}, {1, 2, 10.0}, {2, 3, 10.0}, {3, 4, 30.0},
      {4, 1, 70.0}},
     {4.0 / 7.0, 0.0, 0.0, 0.0, 2.0 / 7.0, 1.0 / 7.0}},
    {"a detached state reached but never left keeps all", {false, false, true},
     {{0, 1, 2.0}, {1, 2, 5.0}}, {0.0, 1.0, 0.0}},
    {"no detached state", {true, true}, {{0, 1, 1.0}, {1, 0, 1.0}}, {0.0, 0.0}},
  };
  for (DetachedCase const& c : cases)
  {
    HandModel model(c.bound, c.rates);
    std::vector<double> out(1, 42.0);  // shorter than the state count, with a stale entry
    ModelUtil::get_detached_states(model, out);
    // Stops the test before the loop could read past a vector that was not grown.
    ASSERT_GE(out.size(), c.expected.size()) << c.name;
    for (unsigned i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(out[i], c.expected[i], 1e-14) << c.name << ", state " << i;
  }
}

TEST(ModelUtilDetachedStates, LongerOutputKeepsItsSizeAndGetsEveryState)
{
  HandModel model({false, false, true}, {{0, 1, 1.0}, {1, 0, 3.0}});
  std::vector<double> out(5, 9.0);
  ModelUtil::get_detached_states(model, out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_NEAR(out[0], 0.75, 1e-15);
  EXPECT_NEAR(out[1], 0.25, 1e-15);
  // Exactly zero: the attached state's stale 9.0 must be overwritten, not skipped.
  EXPECT_EQ(out[2], 0.0);
}

struct FatalCase
{
  char const* name;
  std::vector<bool> bound;
  std::vector<Rate> rates;
  char const* words;
};

// Without a unique stationary occupancy the run must not go on with
// infinities as the initial-state distribution.
TEST(ModelUtilDetachedStates, UndefinedOccupancyIsFatalNamingTheModel)
{
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // In the first case the detached states 0 and 1 are linked only through attached state 2, so any
  // split between them is stationary. The negative rate does have a finite solution, p0 = 1.5 and
  // p1 = -0.5, which only a range check can reject.
  std::vector<FatalCase> const cases = {
    {"detached states that do not communicate", {false, false, true}, {{0, 2, 1.0}, {2, 1, 1.0}},
     "singular"},
    {"three detached states, one of them cut off", {false, false, false},
     {{0, 1, 1.0}, {1, 0, 1.0}}, "singular"},
    {"a rate that is not a number", {false, false}, {{0, 1, nan}, {1, 0, 1.0}}, "not finite"},
    {"a negative rate", {false, false}, {{0, 1, -1.0}, {1, 0, 3.0}}, "not a probability"},
  };
  for (FatalCase const& c : cases)
  {
    testutil::Outcome const o = testutil::run_captured([&]() {
      HandModel model(c.bound, c.rates);
      std::vector<double> out;
      ModelUtil::get_detached_states(model, out);
    });
    EXPECT_EQ(o.exit_code, 1) << c.name << ": " << o.output;
    std::string const line = testutil::first_line(o.output);
    // The message must contain the class name, so renaming HandModel means changing this string.
    EXPECT_NE(line.find("HandModel"), std::string::npos) << c.name << ": " << line;
    EXPECT_NE(line.find(c.words), std::string::npos) << c.name << ": " << line;
  }
}

// Here attached states count too. In the second case state 2 drains away, and 2 p0 = p1 leaves 1/3
// and 2/3.
TEST(ModelUtilStates, OccupancyOfEveryStateAndUnreachableStates)
{
  std::vector<DetachedCase> const cases = {
    {"three-state cycle", {false, true, true}, {{0, 1, 1.0}, {1, 2, 2.0}, {2, 0, 4.0}},
     {4.0 / 7.0, 2.0 / 7.0, 1.0 / 7.0}},
    {"state 2 is left but never reached", {false, true, true}, {{0, 1, 2.0}, {1, 0, 1.0}, {2, 0, 5.0}},
     {1.0 / 3.0, 2.0 / 3.0, 0.0}},
    {"a single reachable state", {false, true}, {{0, 1, 2.0}}, {0.0, 1.0}},
  };
  for (DetachedCase const& c : cases)
  {
    HandModel model(c.bound, c.rates, true);
    std::vector<double> out(7, 3.0);
    ModelUtil::get_states(model, 1.5, out);
    // Seven entries must shrink to the state count, whereas get_detached_states leaves a longer
    // vector at its size.
    ASSERT_EQ(out.size(), c.expected.size()) << c.name;
    for (unsigned i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(out[i], c.expected[i], 1e-14) << c.name << ", state " << i;
  }
}

// Any split between states 0 and 1 is stationary once state 2 has emptied, so the occupancy is not
// unique.
TEST(ModelUtilStates, NonCommunicatingStatesAreFatal)
{
  testutil::Outcome const o = testutil::run_captured([]() {
    // States 0 and 1 each receive from 2 only; neither can be left.
    HandModel model({false, true, true}, {{2, 0, 1.0}, {2, 1, 1.0}}, true);
    std::vector<double> out;
    ModelUtil::get_states(model, 0.0, out);
  });
  EXPECT_EQ(o.exit_code, 1) << o.output;
  EXPECT_NE(testutil::first_line(o.output).find("singular"), std::string::npos) << o.output;
}

TEST(ModelUtilTables, RateAndStateTablesOverAccumulatedStrains)
{
  testutil::TempDir dir;
  HandModel model({false, true}, {{0, 1, 2.0}, {1, 0, 0.5}}, true);
  // 0.1 added three times exceeds 0.3, so the table stops after three rows.
  ModelUtil::print_rates(model, 0.0, 0.3, 0.1);
  EXPECT_EQ(testutil::read_file("rates.dat"),
            "0.000000e+00 2.000000e+00 5.000000e-01 \n"
            "1.000000e-01 2.000000e+00 5.000000e-01 \n"
            "2.000000e-01 2.000000e+00 5.000000e-01 \n");
  // Steps of 0.5 are exact in binary, so the third strain equals the end 0.0 and gets no row: the
  // end is excluded. The occupancies are 0.5 / 2.5 = 0.2 and 2 / 2.5 = 0.8.
  ModelUtil::print_states(model, -1.0, 0.0, 0.5);
  EXPECT_EQ(testutil::read_file("states.dat"),
            "-1.000000e+00 2.000000e-01 8.000000e-01 \n"
            "-5.000000e-01 2.000000e-01 8.000000e-01 \n");
}

TEST(ModelUtilTables, StrainStepThatNeverReachesTheEndIsFatal)
{
  testutil::TempDir dir;
  // A zero step stays put, a negative one moves away from the end, and 1e-30 is lost in rounding
  // when added to 1.0.
  for (double dx : {0.0, -0.1, 1e-30})
  {
    testutil::Outcome const o = testutil::run_captured([&]() {
      HandModel model({false, true}, {{0, 1, 2.0}}, true);
      ModelUtil::print_rates(model, 1.0, 2.0, dx);
    });
    EXPECT_EQ(o.exit_code, 1) << dx << ": " << o.output;
    EXPECT_EQ(testutil::first_line(o.output).rfind("Strain step", 0), 0u) << o.output;
  }
}
} // namespace
