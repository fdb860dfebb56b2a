#include "geometry/geometry_tools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(AngleTools, NormaliseAngleLandsInTheHalfOpenRange)
{
  struct Case
  {
    double in;
    double out;
  };
  Case const cases[] = {
    {M_PI, M_PI},           {-M_PI, M_PI},     {3.0 * M_PI, M_PI}, {-1.5 * M_PI, 0.5 * M_PI},
    {0.0, 0.0},             {0.25, 0.25},      {-0.25, -0.25},     {2.0 * M_PI + 0.5, 0.5},
    {-2.0 * M_PI - 0.5, -0.5},
  };
  for (Case const& c : cases)
    EXPECT_NEAR(normalise_angle(c.in), c.out, 1e-12) << c.in;
  // -pi never comes back: the result is pi, not a value just above -pi.
  EXPECT_GT(normalise_angle(-M_PI), 0.0);
  EXPECT_GT(normalise_angle(M_PI), 0.0);
}

TEST(AngleTools, AngularDistanceIsSymmetricAndAtMostPi)
{
  EXPECT_NEAR(angular_distance(0.0, 2.0 * M_PI), 0.0, 1e-12);
  double const pairs[][2] = {{0.3, 2.9}, {-3.0, 3.0}, {0.0, M_PI}, {5.0, -1.0}};
  for (auto const& p : pairs)
  {
    double const d = angular_distance(p[0], p[1]);
    EXPECT_EQ(d, angular_distance(p[1], p[0])) << p[0] << " " << p[1];
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, M_PI);
  }
  EXPECT_NEAR(angular_distance(-3.0, 3.0), 2.0 * M_PI - 6.0, 1e-12);
}

TEST(AngleTools, CheckSightIsStrict)
{
  // v points down; its opposite points up (90 degrees).
  dealii::Point<2, double> const down(0.0, -1.0);
  EXPECT_TRUE(check_sight(down, 0.5 * M_PI));
  EXPECT_TRUE(check_sight(down, 0.01));
  EXPECT_FALSE(check_sight(down, 0.0)); // exactly 90 degrees away
  EXPECT_FALSE(check_sight(down, M_PI));
  EXPECT_FALSE(check_sight(down, -0.5 * M_PI));
}

TEST(AngleTools, FindAngleOfFacingAndHiddenSites)
{
  dealii::Point<2, double> const thin(30.0, 0.0);
  dealii::Point<2, double> const thick(0.0, 0.0);
  GeometryParameters_s const radii{3.5, 7.0};

  // Site facing the thick filament, head pointing at it: no mismatch.
  double head_mismatch = 5.0, site_mismatch = 5.0;
  EXPECT_TRUE(find_angle(thin, thick, M_PI, 0.0, radii, head_mismatch, site_mismatch));
  EXPECT_NEAR(head_mismatch, 0.0, 1e-12);
  EXPECT_NEAR(site_mismatch, 0.0, 1e-12);

  // A turned head sees the site at an angle.
  EXPECT_TRUE(find_angle(thin, thick, M_PI, 0.3, radii, head_mismatch, site_mismatch));
  EXPECT_NEAR(head_mismatch,
              std::atan2(-7.0 * std::sin(0.3), 26.5 - 7.0 * std::cos(0.3)) - 0.3, 1e-12);

  // Site on the far side of the thin filament: false, outputs untouched.
  head_mismatch = 5.0;
  site_mismatch = 6.0;
  EXPECT_FALSE(find_angle(thin, thick, 0.0, 0.0, radii, head_mismatch, site_mismatch));
  EXPECT_EQ(head_mismatch, 5.0);
  EXPECT_EQ(site_mismatch, 6.0);

  // Head pointing away from the thin filament: false as well.
  EXPECT_FALSE(find_angle(thin, thick, M_PI, M_PI, radii, head_mismatch, site_mismatch));
  EXPECT_EQ(head_mismatch, 5.0);
  EXPECT_EQ(site_mismatch, 6.0);
}
} // namespace
