// The two solvers of the pinned tropomyosin strand: the closed-form two-pin
// solution and the finite-difference beam, against the single-pin solution of
// a beam on an elastic foundation, y0 e^(-xi|x|)(cos xi|x| + sin xi|x|).

#include "regulation/AnalyticalChainModel.h"
#include "regulation/fem_fc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <valarray>
#include <vector>

namespace
{
// The defaults of "kq_old.prm".
FlexChainParameter_s default_chain()
{
  return FlexChainParameter_s{0.518, 5.5e-9, 3.5, 4.5e7, 0.2, -0.3};
}

double single_pin(double y0, double xi, double x)
{
  double const z = xi * std::abs(x);
  return y0 * std::exp(-z) * (std::cos(z) + std::sin(z));
}

// Largest deviation from the single-pin solution over the sites within
// `reach` (m) of a strong pin in the middle of a chain of n sites.
double fem_single_pin_error(FlexChainParameter_s const& p, unsigned n, double reach)
{
  unsigned const pin = n / 2;
  FEMFlexChainModel fem(p);
  std::valarray<double> mean;
  fem.compute_chain({{pin, PIN_STRONG}}, n, mean);
  double error = 0.0;
  for (unsigned i = 0; i < n; ++i)
  {
    double const x = (static_cast<double>(i) - pin) * p.actin_distance;
    if (std::abs(x) <= reach)
      error = std::max(error, std::abs(mean[i] - single_pin(p.phi_plus, p.xi, x)));
  }
  return error;
}
} // namespace

TEST(AnalyticalChain, SinglePinFarFromTheEndsFollowsTheBeamSolution)
{
  FlexChainParameter_s const p = default_chain();
  AnalyticalChainModel<double> chain(p);
  unsigned const n = 121, pin = 60;
  std::valarray<double> mean, sd;
  chain.compute_chain({{pin, PIN_STRONG}}, n, mean, sd);
  // Within 20 sites (4.95 decay lengths) the strand follows the single pin;
  // what is left is the far end's virtual pin seen at the cut-off distance.
  for (unsigned i = pin - 20; i <= pin + 20; ++i)
  {
    double const x = (static_cast<double>(i) - pin) * p.actin_distance;
    EXPECT_NEAR(mean[i], single_pin(p.phi_plus, p.xi, x), 1e-3) << "site " << i;
  }
  EXPECT_EQ(sd[pin], 0.0);
  // The deviation grows away from the pin towards that of a free strand.
  EXPECT_LT(sd[pin + 1], sd[pin + 5]);
  EXPECT_LT(sd[pin + 5], p.sd_fac * 1.01);
}

TEST(FEMChain, SinglePinErrorFallsAtSecondOrderAsTheSpacingHalves)
{
  FlexChainParameter_s p = default_chain();
  double const reach = 20 * p.actin_distance;
  std::vector<double> errors;
  unsigned n = 121;
  for (int level = 0; level < 3; ++level)
  {
    errors.push_back(fem_single_pin_error(p, n, reach));
    p.actin_distance /= 2;
    n = 2 * n - 1;
  }
  EXPECT_LT(errors[0], 0.02 * p.phi_plus);
  for (int level = 1; level < 3; ++level)
  {
    double const order = std::log2(errors[level - 1] / errors[level]);
    EXPECT_NEAR(order, 2.0, 0.15) << "errors " << errors[level - 1] << " " << errors[level];
  }
}

TEST(ChainSolvers, PinsHoldTheirHeightsExactly)
{
  FlexChainParameter_s const p = default_chain();
  unsigned const n = 35;
  // Lone pins, neighbouring pins, pins at both ends of the chain.
  std::vector<std::vector<PinningSite_s>> const cases = {
    {{3, PIN_TROPONIN}},
    {{0, PIN_TROPONIN}, {1, PIN_STRONG}, {2, PIN_WEAK}},
    {{3, PIN_TROPONIN}, {10, PIN_WEAK}, {11, PIN_STRONG}, {24, PIN_TROPONIN}, {34, PIN_STRONG}},
  };
  for (auto const& pins : cases)
  {
    AnalyticalChainModel<double> analytical(p);
    FEMFlexChainModel fem(p);
    std::valarray<double> mean, sd, fem_mean;
    analytical.compute_chain(pins, n, mean, sd);
    fem.compute_chain(pins, n, fem_mean);
    for (PinningSite_s const& pin : pins)
    {
      double const height = pin_height(pin.kind, p);
      EXPECT_EQ(mean[pin.position], height) << "site " << pin.position;
      EXPECT_EQ(sd[pin.position], 0.0) << "site " << pin.position;
      EXPECT_EQ(fem_mean[pin.position], height) << "site " << pin.position;
    }
    for (unsigned i = 0; i < n; ++i)
    {
      EXPECT_TRUE(std::isfinite(mean[i]) && std::isfinite(fem_mean[i])) << "site " << i;
      EXPECT_GE(sd[i], 0.0) << "site " << i;
    }
  }
}

TEST(ChainSolvers, NoPinsGiveAFreeStrand)
{
  FlexChainParameter_s const p = default_chain();
  AnalyticalChainModel<double> analytical(p);
  FEMFlexChainModel fem(p);
  std::valarray<double> mean(7.0, 3), sd, fem_mean(7.0, 50);
  analytical.compute_chain({}, 28, mean, sd);
  fem.compute_chain({}, 28, fem_mean);
  ASSERT_EQ(mean.size(), 28u);
  ASSERT_EQ(fem_mean.size(), 28u);
  for (unsigned i = 0; i < 28; ++i)
  {
    EXPECT_EQ(mean[i], 0.0);
    EXPECT_EQ(sd[i], p.sd_fac);
    EXPECT_EQ(fem_mean[i], 0.0);
  }
}

TEST(AnalyticalChain, DistancesBeyondFiveDecayLengthsUseTheRecordOfFive)
{
  // One site is 5.5e-9 x 4.5e7 = 0.2475 scaled units: 21 sites lie beyond 5.
  AnalyticalChainModel<double> chain(default_chain());
  SelvsValue_s five, r20, r21, r60;
  chain.compute_selvs(5.0, five);
  chain.selvs(20, r20);
  chain.selvs(21, r21);
  chain.selvs(60, r60);
  EXPECT_EQ(r21.r0, five.r0);
  EXPECT_EQ(r21.r4, five.r4);
  EXPECT_EQ(r60.r5, five.r5);
  EXPECT_NE(r20.r0, five.r0);
  // Beyond the table the record is computed the same way.
  SelvsValue_s direct;
  chain.compute_selvs(20 * 5.5e-9 * 4.5e7, direct);
  EXPECT_DOUBLE_EQ(r20.r3, direct.r3);
}

TEST(AnalyticalChain, VirtualEndPinsHoldMinusOneTenthWhateverTheBlockingAngle)
{
  FlexChainParameter_s p = default_chain();
  std::vector<PinningSite_s> const pins = {{4, PIN_STRONG}, {9, PIN_WEAK}};
  std::valarray<double> mean_a, sd_a, mean_b, sd_b;
  AnalyticalChainModel<double>(p).compute_chain(pins, 20, mean_a, sd_a);
  p.phi_minus = -1.0;
  AnalyticalChainModel<double>(p).compute_chain(pins, 20, mean_b, sd_b);
  for (unsigned i = 0; i < 20; ++i)
    EXPECT_EQ(mean_a[i], mean_b[i]) << "site " << i;
  // Far from any pin, the strand near each end is that of a single pin
  // holding -0.1 ten sites beyond the end.
  std::valarray<double> mean, sd;
  AnalyticalChainModel<double>(p).compute_chain({{40, PIN_WEAK}}, 81, mean, sd);
  double const end = single_pin(-0.1, p.xi, 10 * p.actin_distance);
  EXPECT_NEAR(mean[0], end, 1e-4);
  EXPECT_NEAR(mean[80], end, 1e-4);
  EXPECT_NE(mean[0], 0.0);
}

TEST(FEMChain, PentadiagonalSolverSolvesDefiniteAndIndefiniteSystems)
{
  // Constant diagonal with off-diagonals that carry decoupled rows (zeros),
  // as the prescribed nodes leave them: the solution must give back b.
  struct Case
  {
    char const* what;
    double d, e, f;
  };
  Case const cases[] = {
    {"positive definite", 6.0, -4.0, 1.0},
    {"negative definite (the beam's sign)", -7.0, 3.0, -1.0},
    {"indefinite with non-zero pivots", 1.0, 3.0, 0.5},
  };
  unsigned const N = 30;
  for (Case const& c : cases)
  {
    std::vector<double> e(N - 1, c.e), f(N - 2, c.f), x_true(N), b(N, 0.0), x(N);
    for (unsigned k : {4u, 5u, 17u})
    {
      e[k] = 0.0;
      f[k] = 0.0;
    }
    for (unsigned i = 0; i < N; ++i)
      x_true[i] = std::sin(0.7 * i) + 0.1 * i;
    for (unsigned i = 0; i < N; ++i)
    {
      b[i] += c.d * x_true[i];
      if (i + 1 < N)
      {
        b[i] += e[i] * x_true[i + 1];
        b[i + 1] += e[i] * x_true[i];
      }
      if (i + 2 < N)
      {
        b[i] += f[i] * x_true[i + 2];
        b[i + 2] += f[i] * x_true[i];
      }
    }
    FEMFlexChainModel fem(default_chain());
    fem.p_solve_sym(N, c.d, e.data(), f.data(), b.data(), x.data());
    for (unsigned i = 0; i < N; ++i)
      EXPECT_NEAR(x[i], x_true[i], 1e-9) << c.what << ", row " << i;
  }
}
