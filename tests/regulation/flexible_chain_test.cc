// Profiles of one flexible chain from its site values: which heads pin the
// strand, the alternative profiles and the curvature factors.

#include "regulation/activation_fchain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <valarray>
#include <vector>

namespace
{
FlexChainParameter_s default_chain()
{
  return FlexChainParameter_s{0.518, 5.5e-9, 3.5, 4.5e7, 0.2, -0.3};
}

// The solvers and work lists of one chain, with the chain built from a list of
// (position, value) entries over a background of free sites.
struct ChainRig
{
  explicit ChainRig(double k_cur = 0.0, FlexChainParameter_s p = default_chain())
    : p(p), k_cur(k_cur), analytical(p), fem(p)
  {
  }

  void run(unsigned n, std::vector<std::pair<unsigned, unsigned>> const& sites)
  {
    values.assign(n, SITE_FREE);
    for (auto const& s : sites)
      values[s.first] = s.second;
    compute_flexible_chain(values, analytical, fem, p, k_cur, work, out);
  }

  // The first-pass strand: troponin pins and strong heads only.
  std::valarray<double> first_pass_mean()
  {
    std::vector<PinningSite_s> pins;
    for (unsigned i = 0; i < values.size(); ++i)
      if (values[i] == SITE_TROPONIN_PIN || values[i] == SITE_STRONG_HEAD)
        pins.push_back({i, values[i] == SITE_TROPONIN_PIN ? PIN_TROPONIN : PIN_STRONG});
    std::valarray<double> mean, sd;
    analytical.compute_chain(pins, static_cast<unsigned>(values.size()), mean, sd);
    fem.compute_chain(pins, static_cast<unsigned>(values.size()), mean);
    return mean;
  }

  FlexChainParameter_s p;
  double k_cur;
  AnalyticalChainModel<double> analytical;
  FEMFlexChainModel fem;
  FlexChainWork work;
  ChainProfiles out;
  std::vector<unsigned> values;
};

std::vector<unsigned> positions(std::vector<PinningSite_s> const& pins)
{
  std::vector<unsigned> v;
  for (auto const& s : pins)
    v.push_back(s.position);
  return v;
}

unsigned const T = SITE_TROPONIN_PIN, W = SITE_WEAK_HEAD, S = SITE_STRONG_HEAD;
} // namespace

TEST(FlexibleChain, ChainWithoutPinsIsAFreeStrand)
{
  ChainRig rig(1.0);
  rig.run(21, {});
  for (unsigned i = 0; i < 21; ++i)
  {
    EXPECT_EQ(rig.out.mean[i], 0.0);
    EXPECT_EQ(rig.out.deviation[i], rig.p.sd_fac);
    EXPECT_EQ(rig.out.alt_mean[i], 0.0);
    EXPECT_EQ(rig.out.alt_deviation[i], rig.p.sd_fac);
    EXPECT_EQ(rig.out.curvature[i], 1.0);
  }
  EXPECT_TRUE(rig.work.pins.empty());
  EXPECT_TRUE(rig.work.all_pins.empty());
}

TEST(FlexibleChain, WeakHeadsNextToTroponinPinsBecomePins)
{
  struct Case
  {
    char const* what;
    std::vector<std::pair<unsigned, unsigned>> sites;
    std::vector<unsigned> pinned; // positions of P after the call
  };
  // Strong heads holding the strand where troponin does keep it on the negative side,
  // so that every weak head is a candidate and only the order rule decides.
  FlexChainParameter_s low = default_chain();
  low.phi_plus = low.phi_minus;
  std::vector<Case> const cases = {
    {"first weak head after a troponin pin, last before the next",
     {{3, T}, {5, W}, {6, W}, {14, W}, {15, W}, {17, T}}, {3, 5, 15, 17}},
    {"a strong head after the troponin pin: the weak head waits for the next one",
     {{3, T}, {5, S}, {7, W}, {24, T}}, {3, 5, 7, 24}},
    {"a strong head after a pending weak head drops it",
     {{3, T}, {5, S}, {7, W}, {10, S}, {24, T}}, {3, 5, 10, 24}},
    {"both rules around one troponin pin",
     {{3, T}, {5, W}, {7, W}, {10, T}, {12, W}, {14, S}}, {3, 5, 7, 10, 12, 14}},
    {"weak head before the first troponin pin",
     {{2, W}, {5, T}}, {2, 5}},
    {"no troponin pin after the weak head: not pinned",
     {{3, T}, {4, S}, {6, W}}, {3, 4}},
  };
  for (Case const& c : cases)
  {
    ChainRig rig(0.0, low);
    rig.run(28, c.sites);
    std::valarray<double> const first = rig.first_pass_mean();
    for (auto const& s : c.sites)
    {
      if (s.second == W)
      {
        ASSERT_LT(first[s.first], 0.0) << c.what << ": the weak head at " << s.first
                                       << " must lie on the negative side";
      }
    }
    EXPECT_EQ(positions(rig.work.pins), c.pinned) << c.what;
    for (unsigned i : c.pinned)
      EXPECT_EQ(rig.out.deviation[i], 0.0) << c.what << ", site " << i;
  }
}

TEST(FlexibleChain, WeakHeadOnThePositiveSideIsNotPinned)
{
  ChainRig rig;
  rig.run(28, {{3, T}, {8, S}, {9, W}, {24, T}});
  ASSERT_GE(rig.first_pass_mean()[9], 0.0);
  EXPECT_EQ(positions(rig.work.pins), (std::vector<unsigned>{3, 8, 24}));
}

TEST(FlexibleChain, AlternativeProfilesFollowTheAllHeadsStrandAroundUnpinnedWeakHeads)
{
  ChainRig rig;
  // Q: 3T 5W 8S 14W 15W 17T; P: 3T 5W 8S 15W 17T (the weak head at 14 is not a pin).
  rig.run(28, {{3, T}, {5, W}, {8, S}, {14, W}, {15, W}, {17, T}});
  ASSERT_EQ(positions(rig.work.pins), (std::vector<unsigned>{3, 5, 8, 15, 17}));
  std::valarray<double> tmean, tsd;
  rig.analytical.compute_chain(rig.work.all_pins, 28, tmean, tsd);
  for (unsigned i = 0; i < 28; ++i)
  {
    bool const replaced = i >= 8 && i <= 15; // pairs (8S, 14W) and (14W, 15W)
    if (replaced)
    {
      EXPECT_EQ(rig.out.alt_mean[i], tmean[i]) << "site " << i;
      EXPECT_EQ(rig.out.alt_deviation[i], tsd[i]) << "site " << i;
    }
    else
    {
      EXPECT_EQ(rig.out.alt_mean[i], rig.out.mean[i]) << "site " << i;
      EXPECT_EQ(rig.out.alt_deviation[i], rig.out.deviation[i]) << "site " << i;
    }
  }
  EXPECT_EQ(rig.out.alt_deviation[14], 0.0);
  EXPECT_GT(rig.out.deviation[14], 0.0);
}

TEST(FlexibleChain, CurvatureOfThreePointsOnACircle)
{
  // Points on a circle of radius rho around (cx, cy) in the plane where
  // heights are scaled by R: kappa = 1 / rho.
  double const R = 3.5, rho = 40.0, cx = 20.0, cy = -15.0;
  double const angles[3] = {-2.2, -1.4, -0.5};
  double x[3], y[3];
  for (int k = 0; k < 3; ++k)
  {
    x[k] = cx + rho * std::cos(angles[k]);
    y[k] = (cy + rho * std::sin(angles[k])) / R;
  }
  double const uw = std::hypot(x[2] - x[0], R * (y[2] - y[0]));
  double const k_cur = 2.5;
  EXPECT_NEAR(curvature_factor(x[0], y[0], x[1], y[1], x[2], y[2], R, k_cur),
              1.0 + k_cur / rho / uw, 1e-12);
  // Degenerate triples: collinear, three equal heights, coinciding points.
  EXPECT_EQ(curvature_factor(0.0, 0.1, 5.5, 0.2, 11.0, 0.3, R, k_cur), 1.0);
  EXPECT_EQ(curvature_factor(0.0, -0.3, 5.5, -0.3, 11.0, -0.3, R, k_cur), 1.0);
  EXPECT_EQ(curvature_factor(0.0, -0.3, 0.0, -0.3, 11.0, 0.2, R, k_cur), 1.0);
  EXPECT_FALSE(CheckCoordinates(0.2, 0.2 + 5e-9, 0.2 - 5e-9));
  EXPECT_TRUE(CheckCoordinates(0.2, 0.2, 0.2 + 2e-8));
}

TEST(FlexibleChain, CurvatureFactorsSitAtThePinsAndAreOneWithoutCurvatureCoefficient)
{
  std::vector<std::pair<unsigned, unsigned>> const sites = {{0, T}, {10, T}, {13, S}, {24, T}};
  ChainRig flat(0.0);
  flat.run(28, sites);
  for (unsigned i = 0; i < 28; ++i)
    EXPECT_EQ(flat.out.curvature[i], 1.0) << "site " << i;

  ChainRig bent(1e3);
  bent.run(28, sites);
  // A pin at the chain's first position meets the chain start: factor 1.0.
  EXPECT_EQ(bent.out.curvature[0], 1.0);
  for (unsigned i : {10u, 13u, 24u})
  {
    EXPECT_TRUE(std::isfinite(bent.out.curvature[i]));
    EXPECT_GT(bent.out.curvature[i], 1.0) << "site " << i;
  }
  for (unsigned i = 1; i < 28; ++i)
  {
    if (i != 10 && i != 13 && i != 24)
    {
      EXPECT_EQ(bent.out.curvature[i], 1.0) << "site " << i;
    }
  }
}

TEST(FlexibleChain, ProfilesAreTheStrandOfTheFinalPinsWithTheAllHeadsStrandAroundUnpinnedWeakHeads)
{
  // Mixed chains of 56 positions (troponin pins, free sites, weak and
  // strong heads) from a fixed pseudo-random sequence; the solves are reused
  // where the pins did not change and skipped where no weak head is unpinned,
  // which must not change a bit of the profiles.
  unsigned state = 12345;
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int trial = 0; trial < 40; ++trial)
  {
    std::vector<std::pair<unsigned, unsigned>> sites;
    for (unsigned i = 0; i < 56; ++i)
    {
      unsigned const r = next() % 10;
      if (i % 7 == 3 && r < 5)
        sites.push_back({i, T});
      else if (r == 7)
        sites.push_back({i, W});
      else if (r == 8 && trial % 2 == 0)
        sites.push_back({i, S});
    }
    ChainRig rig;
    rig.run(56, sites);
    std::vector<PinningSite_s> const& P = rig.work.pins;
    std::vector<PinningSite_s> const& Q = rig.work.all_pins;
    std::valarray<double> mean, sd, tmean, tsd;
    rig.analytical.compute_chain(P, 56, mean, sd);
    rig.fem.compute_chain(P, 56, mean);
    rig.analytical.compute_chain(Q, 56, tmean, tsd);
    std::valarray<double> alt_mean = mean, alt_sd = sd;
    for (std::size_t k = 1; k < Q.size(); ++k)
    {
      bool const a = Q[k].kind == PIN_WEAK && !IsPinned(Q[k].position, P);
      bool const b = Q[k - 1].kind == PIN_WEAK && !IsPinned(Q[k - 1].position, P);
      if (a || b)
        for (unsigned i = Q[k - 1].position; i <= Q[k].position; ++i)
        {
          alt_mean[i] = tmean[i];
          alt_sd[i] = tsd[i];
        }
    }
    for (unsigned i = 0; i < 56; ++i)
    {
      ASSERT_EQ(rig.out.mean[i], mean[i]) << "trial " << trial << ", site " << i;
      ASSERT_EQ(rig.out.deviation[i], sd[i]) << "trial " << trial << ", site " << i;
      ASSERT_EQ(rig.out.alt_mean[i], alt_mean[i]) << "trial " << trial << ", site " << i;
      ASSERT_EQ(rig.out.alt_deviation[i], alt_sd[i]) << "trial " << trial << ", site " << i;
    }
  }
}

TEST(FlexibleChain, IsPinnedFindsPositionsOfASortedList)
{
  std::vector<PinningSite_s> const list = {{3, PIN_TROPONIN}, {7, PIN_WEAK}, {12, PIN_STRONG}};
  EXPECT_FALSE(IsPinned(3, {}));
  EXPECT_TRUE(IsPinned(3, list));
  EXPECT_FALSE(IsPinned(2, list));
  EXPECT_TRUE(IsPinned(7, list));
  EXPECT_FALSE(IsPinned(8, list));
  EXPECT_TRUE(IsPinned(12, list));
  EXPECT_FALSE(IsPinned(13, list));
}
