// The functions of the nine-state rate kernels: the overflow-protected
// exponential and Dawson's integral.

#include "kinetics/model_varsk9_C3.h"
#include "kinetics/rate_kernel_parts.h"
#include "kinetics/xratesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Dawson's integral from its power series sum (-2)^n z^(2n+1) / (2n+1)!!,
// to double precision for |z| <= 2.
double dawson_series(double z)
{
  double term = z;
  double sum = z;
  for (int n = 1; n < 200; ++n)
  {
    term *= -2.0 * z * z / (2.0 * n + 1.0);
    sum += term;
  }
  return sum;
}

// The series branch of the kernels, to z^7.
double short_series(double z)
{
  double const z2 = z * z;
  return z * (1.0 - (2.0 / 3.0) * z2 * (1.0 - 0.4 * z2 * (1.0 - (2.0 / 7.0) * z2)));
}
} // namespace

TEST(RateKernelFunctions, ExponentialIsHeldBeyondSeventy)
{
  EXPECT_EQ(exprot_(70.0), 2.515438670919167e30);
  EXPECT_EQ(exprot_(700.0), 2.515438670919167e30);
  EXPECT_EQ(exprot_(-70.0), 3.975449735908647e-31);
  EXPECT_EQ(exprot_(-1e300), 3.975449735908647e-31);
  EXPECT_EQ(exprot_(69.9), std::exp(69.9));
  EXPECT_EQ(exprot_(-69.9), std::exp(-69.9));
  EXPECT_TRUE(std::isnan(exprot_(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(exprot(70.0), exprot_(70.0));
  EXPECT_EQ(exprot(1.5), std::exp(1.5));
}

TEST(RateKernelFunctions, DawsonSwitchesFromTheSeriesAtTheSinglePrecisionPointTwo)
{
  // Below the switch the short series, exactly.
  EXPECT_EQ(dawson_(0.19), short_series(0.19));
  // The switch is the single-precision 0.2 (0.20000000298...): the double 0.2
  // lies below it and still takes the series; the switch value itself takes
  // Rybicki's sum, which differs from the series in the eighth digit.
  double const s = static_cast<double>(0.2f);
  EXPECT_EQ(dawson_(0.2), short_series(0.2));
  EXPECT_NE(dawson_(s), short_series(s));
  EXPECT_NEAR(dawson_(s), short_series(s), 1e-7);

  for (double z : {0.19, 0.2, 0.2000001, 0.35, 0.5, 0.92413, 1.0, 1.5, 2.0})
  {
    // Six terms of step 0.4 and the single-precision 1/sqrt(pi): some 2e-7.
    EXPECT_NEAR(dawson_(z), dawson_series(z), 3e-7 * dawson_series(z)) << z;
    EXPECT_EQ(dawson_(-z), -dawson_(z)) << z;
    // The never-called copy with the decimal constants (it switches to the
    // sum at the double 0.2) agrees to the accuracy of the method.
    EXPECT_NEAR(dawson(z), dawson_(z), 3e-7 * dawson_(z)) << z;
  }
  // Far out the asymptotic series 1/(2z) sum of (2n - 1)!! / (2 z^2)^n.
  for (double z : {10.0, 50.0})
  {
    double const u = 1.0 / (2.0 * z * z);
    double const far = (1.0 + u * (1.0 + 3.0 * u * (1.0 + 5.0 * u * (1.0 + 7.0 * u)))) / (2.0 * z);
    EXPECT_NEAR(dawson_(z), far, 1e-6 * far) << z;
  }
  EXPECT_EQ(dawson_(0.0), 0.0);
}

// Arguments beyond what a long multiple of h can hold (a stroke distance or
// stiffness of 1e300 in the parameter file) give a value or a NaN that the
// model reports, never an integer overflow; an argument that is not finite
// gives a NaN.
TEST(RateKernelFunctions, DawsonOfHugeOrNonFiniteArgumentsIsComputedWithoutOverflow)
{
  for (double z : {1e19, -1e19, 1e300, -1e300})
  {
    double const d = dawson_(z);
    EXPECT_TRUE(std::isnan(d) || std::abs(d) <= 1.0) << z << " gives " << d;
  }
  EXPECT_TRUE(std::isnan(dawson_(std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(dawson_(std::numeric_limits<double>::quiet_NaN())));
  // Where a long holds the multiple the values are the long's.
  EXPECT_NEAR(dawson_(1e6), 0.5e-6, 1e-12);
}

TEST(RateKernelFunctions, NearestIntegerAndSign)
{
  EXPECT_EQ(i_dnnt(2.5), 3);
  EXPECT_EQ(i_dnnt(-2.5), -3);
  EXPECT_EQ(i_dnnt(2.49), 2);
  EXPECT_EQ(d_sign(3.0, -1.0), -3.0);
  EXPECT_EQ(d_sign(-3.0, 2.0), 3.0);
}
