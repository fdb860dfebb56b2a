/*
 * Checks two things: the inverse look-up in a table of (x, y) pairs, and the rates a three-state
 * model derives from its forward rates. The look-up is fed rising, falling, flat and unusable
 * tables, the last in a captured run because they end the process. For the rates, a small model
 * with constant forward rates and fixed energy levels sits on a linear spring, so every expected
 * value can be written by hand. One fixture builds spring and model afresh for each test.
 */
#include "kinetics/model_3state.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using model_test::site;
using model_test::Spring;

namespace
{
typedef std::vector<std::pair<double, double>> Pairs;

// One look-up: y is the value sought in the table, x the answer expected.
struct InverseCase
{
  char const* name;
  Pairs table;
  double y;
  double x;
};

// Beyond the table the line through the nearest two pairs is continued. For y = 10 in the rising
// table the last pairs (3, 7) and (4, 8) have slope 1, so x = 4 + 2 = 6; for y = -2 the first
// pairs have slope 2, so x = -1.
TEST(GetInverseValue, InterpolatesInsideAndExtrapolatesFromTheEndPairs)
{
  Pairs const up = {{0.0, 0.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 7.0}, {4.0, 8.0}};
  Pairs const down = {{0.0, 0.0}, {1.0, -2.0}, {2.0, -3.0}, {3.0, -7.0}, {4.0, -8.0}};
  std::vector<InverseCase> const cases = {
    {"increasing, tabulated y", up, 3.0, 2.0},
    {"increasing, tabulated first y", up, 0.0, 0.0},
    {"increasing, tabulated last y", up, 8.0, 4.0},
    {"increasing, between pairs", up, 5.0, 2.5},
    {"increasing, below the table", up, -2.0, -1.0},
    {"increasing, above the table", up, 10.0, 6.0},
    {"decreasing, tabulated y", down, -3.0, 2.0},
    {"decreasing, between pairs", down, -5.0, 2.5},
    {"decreasing, above the table", down, 2.0, -1.0},
    {"decreasing, below the table", down, -10.0, 6.0},
  };
  for (InverseCase const& c : cases)
    EXPECT_NEAR(GetInverseValue(c.table, c.y), c.x, 1e-12) << c.name;
}

// A bracket whose two y are equal has no slope to divide by, so its lower x is the answer, also
// for a y outside the table.
TEST(GetInverseValue, FlatBracketGivesTheLowerX)
{
  Pairs const flat_start = {{0.0, 1.0}, {1.0, 1.0}, {2.0, 2.0}};
  EXPECT_EQ(GetInverseValue(flat_start, 1.0), 0.0);
  EXPECT_EQ(GetInverseValue(flat_start, 0.5), 0.0);
  Pairs const flat_end = {{0.0, 3.0}, {1.0, 2.0}, {2.0, 2.0}};
  EXPECT_EQ(GetInverseValue(flat_end, 1.0), 1.0);
  Pairs const constant = {{0.0, 5.0}, {1.0, 5.0}, {2.0, 5.0}, {3.0, 5.0}};
  // Every bracket of this table is flat, so either the first (x = 0) or the last (x = 2) may
  // answer; what matters is a finite result.
  for (double y : {4.0, 5.0, 6.0})
  {
    double const x = GetInverseValue(constant, y);
    EXPECT_TRUE(std::isfinite(x)) << y;
    EXPECT_TRUE(x == 0.0 || x == 2.0) << y;
  }
}

// A flat stretch inside the table: a y on it takes the pair where the table
// reaches it (the first pairs of the stretch when y rises with x, the last
// when y falls), so the answer is that end of the stretch.
TEST(GetInverseValue, FlatStretchInsideTheTableGivesTheEndWhereTheTableReachesIt)
{
  Pairs const up = {{0.0, 0.0}, {1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0}, {4.0, 2.0}, {5.0, 3.0}};
  Pairs const down = {{0.0, 3.0}, {1.0, 2.0}, {2.0, 1.0}, {3.0, 1.0}, {4.0, 1.0}, {5.0, 0.0}};
  EXPECT_EQ(GetInverseValue(up, 1.0), 1.0);
  // Past the stretch the usual interpolation resumes: 1.5 lies halfway between (3, 1) and (4, 2).
  EXPECT_EQ(GetInverseValue(up, 1.5), 3.5);
  EXPECT_EQ(GetInverseValue(down, 1.0), 4.0);
  EXPECT_EQ(GetInverseValue(down, 1.5), 1.5);
  EXPECT_EQ(GetInverseValue(down, 0.5), 4.5);
}

TEST(GetInverseValue, TableWithoutAMonotoneYIsFatal)
{
  double const nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<char const*, Pairs>> const cases = {
    {"not monotone", {{0.0, 0.0}, {1.0, 2.0}, {2.0, 1.0}, {3.0, 3.0}}},
    {"NaN inside", {{0.0, 0.0}, {1.0, nan}, {2.0, 2.0}}},
    {"single pair", {{0.0, 1.0}}},
  };
  for (auto const& c : cases)
  {
    Pairs const table = c.second;
    testutil::Outcome o = testutil::run_captured([&]() { GetInverseValue(table, 0.5); });
    EXPECT_EQ(o.exit_code, 1) << c.first;
    // rfind from position 0 matches only at the start, so the message has to open the output.
    EXPECT_EQ(testutil::first_line(o.output).rfind("Inverse interpolation", 0), 0u)
      << c.first << ": " << o.output;
  }
}

// A three-state model with constant forward rates and every kind of
// transition, to show how the base turns forward rates into rates.
class ConstantRates : public Model3State
{
public:
  explicit ConstantRates(ModelParameter_s const& p) : Model3State(p)
  {
    G1 = -2.0;
    G2 = -5.0;
    G3 = -9.0;
    D = 4.0;
    kBT = 2.0;
    // Rows are the state left, columns the state entered. The forward cycle is 0 -> 1 -> 2 -> 0; 0
    // -> 2 runs its last step backwards and has its own type because it is balanced against G3,
    // not against the free state's zero.
    unsigned const types[3][3] = {{NO_TRANSITION, FORWARD, REVERSE_CYCLE},
                                  {REVERSE, NO_TRANSITION, FORWARD},
                                  {FORWARD, REVERSE, NO_TRANSITION}};
    for (unsigned i = 0; i < 3; ++i)
      for (unsigned j = 0; j < 3; ++j)
        transition_type[i][j] = types[i][j];
  }
  // The rate depends on the state left alone, and the three values differ, so a reverse rate built
  // from the wrong forward rate shows up.
  double get_forward_rate(double, unsigned from, unsigned) const override
  {
    return from == 0 ? 1.0 : from == 1 ? 2.0 : from == 2 ? 3.0 : 0.0;
  }
};

class Model3StateRates : public ::testing::Test
{
protected:
  // Declared before the model, which is given its address: members are built in order and
  // destroyed in reverse.
  Spring spring{0.5};
  ConstantRates model{ModelParameter_s{&spring, "unused.prm"}};
};

// A reverse rate is the opposite forward rate times exp((G_from - G_to) / kBT). At x = 1.5, G(1) =
// -1.4375 and G(2) = 2.5625, so 2 -> 1 is 2 exp(4 / 2), about 14.8.
TEST_F(Model3StateRates, ReverseRatesFollowDetailedBalance)
{
  double const x = 1.5;
  auto G = [&](unsigned s) { return model.get_G(x, s); };
  EXPECT_DOUBLE_EQ(G(0), 0.0);
  EXPECT_DOUBLE_EQ(G(1), -2.0 + 0.25 * x * x);
  EXPECT_DOUBLE_EQ(G(2), -5.0 + 0.25 * (x + 4.0) * (x + 4.0));
  EXPECT_DOUBLE_EQ(G(3), -9.0);
  EXPECT_DOUBLE_EQ(model.get_k(x, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(model.get_k(x, 1, 2), 2.0);
  EXPECT_DOUBLE_EQ(model.get_k(x, 2, 0), 3.0);
  EXPECT_NEAR(model.get_k(x, 1, 0), 1.0 * std::exp((G(1) - G(0)) / 2.0), 1e-12);
  EXPECT_NEAR(model.get_k(x, 2, 1), 2.0 * std::exp((G(2) - G(1)) / 2.0), 1e-12);
  // Entering state 2 from the free state closes a full cycle: level G3.
  EXPECT_NEAR(model.get_k(x, 0, 2), 3.0 * std::exp((G(3) - G(2)) / 2.0), 1e-12);
  for (unsigned s = 0; s < 3; ++s)
    EXPECT_EQ(model.get_k(x, s, s), 0.0);
  // Index 3 is an energy level only, not a state a head can enter or leave.
  EXPECT_EQ(model.get_k(x, 0, 3), 0.0);
  EXPECT_EQ(model.get_k(x, 3, 0), 0.0);
}

TEST_F(Model3StateRates, SiteFactorsAndBlockedSites)
{
  struct Case
  {
    unsigned from, to;
    char factor;  // 'b' binding, 's' stroke, 'd' detachment, '-' none
  };
  // The stroke factor acts on 1 -> 2 alone, while the reverse stroke 2 -> 1 takes the detachment
  // factor. Entering state 2 directly from the free state takes none, binding included.
  std::vector<Case> const cases = {{0, 1, 'b'}, {1, 2, 's'}, {1, 0, 'd'},
                                   {2, 0, 'd'}, {2, 1, 'd'}, {0, 2, '-'}};
  double const x = -0.7;
  for (Case const& c : cases)
  {
    double const plain = model.get_k(x, c.from, c.to);
    // With a zero rate the scaling checks below would hold whatever the factor.
    ASSERT_GT(plain, 0.0);
    EXPECT_EQ(model.get_k(x, c.from, c.to, site(0, 1.0, 1.0, 1.0)), plain);
    double const b = model.get_k(x, c.from, c.to, site(0, 2.0, 1.0, 1.0));
    double const s = model.get_k(x, c.from, c.to, site(0, 1.0, 3.0, 1.0));
    double const d = model.get_k(x, c.from, c.to, site(0, 1.0, 1.0, 5.0));
    EXPECT_DOUBLE_EQ(b, c.factor == 'b' ? 2.0 * plain : plain) << c.from << "->" << c.to;
    EXPECT_DOUBLE_EQ(s, c.factor == 's' ? 3.0 * plain : plain) << c.from << "->" << c.to;
    EXPECT_DOUBLE_EQ(d, c.factor == 'd' ? 5.0 * plain : plain) << c.from << "->" << c.to;
    // A blocked site freezes the head, detachment included.
    EXPECT_EQ(model.get_k(x, c.from, c.to, site(1, 1.0, 1.0, 1.0)), 0.0) << c.from << "->" << c.to;
  }
}

TEST_F(Model3StateRates, StatesAndPowerStroke)
{
  EXPECT_EQ(model.n_states(), 3u);
  EXPECT_FALSE(model.is_attached(0));
  EXPECT_TRUE(model.is_attached(1));
  EXPECT_TRUE(model.is_attached(2));
  EXPECT_EQ(model.power_stroke(0), 0.0);
  EXPECT_EQ(model.power_stroke(1), 0.0);
  EXPECT_EQ(model.power_stroke(2), 4.0);
  EXPECT_FALSE(model.IsPowerStrokeState(-1));
  EXPECT_FALSE(model.IsPowerStrokeState(1));
  EXPECT_TRUE(model.IsPowerStrokeState(2));
  unsigned allowed = 0;
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j)
      allowed += model.allowed[i][j] ? 1 : 0;
  // All transitions but the three from a state to itself.
  EXPECT_EQ(allowed, 6u);
}

TEST_F(Model3StateRates, EnergyTable)
{
  testutil::TempDir dir;
  model.print_energy(0.0, 0.3, 0.1);
  std::vector<std::string> const lines = testutil::read_lines("energy.dat");
  ASSERT_EQ(lines.size(), 3u);
  char expected[128];
  std::snprintf(expected, sizeof expected, "%e %e %e %e ", 0.1, 0.0, model.get_G(0.1, 1),
                model.get_G(0.1, 2));
  // The second row is x = 0.1: strain, the free state's zero, then states 1 and 2, with a trailing
  // space.
  EXPECT_EQ(lines[1], expected);
}
} // namespace
