#include "core/XB_Models.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
struct LookupCase
{
  char const* name;
  Table table;
  double x;
  double expected;
};

TEST(GetValueTest, InterpolatesInsideAndExtendsEndSegments)
{
  Table const three = {{0, 0}, {1, 10}, {2, 30}};
  Table const two = {{0, 1}, {2, 5}};
  // Two points at x = 0 (-0.0 then 0.0), as in an integral table: a lookup at 0
  // takes the interval that ends at the first of them and never divides by
  // their zero distance.
  Table const seam = {{-1, -1}, {-0.0, 0}, {0.0, 0}, {1, 1}};
  LookupCase const cases[] = {
      {"interior", three, 1.5, 20},
      {"at inner point", three, 1, 10},
      {"at first point", three, 0, 0},
      {"at last point", three, 2, 30},
      {"below first", three, -1, -10},
      {"above last", three, 3, 50},
      {"two points inside", two, 0.7, 2.4},
      {"two points below", two, -3, -5},
      {"two points above", two, 10, 21},
      {"double point at 0", seam, 0.0, 0.0},
      {"right of double point", seam, 0.5, 0.5},
  };
  for (auto const& c : cases)
  {
    double const v = GetValue(c.table, c.x);
    EXPECT_FALSE(std::isnan(v)) << c.name;
    EXPECT_NEAR(v, c.expected, 1e-12) << c.name;
  }
}

// Bisection over a long table finds the interval that holds x: compare with
// the chord of y = x^2 between the neighbouring grid points.
TEST(GetValueTest, FindsTheRightIntervalInALongTable)
{
  Table t;
  for (int i = 0; i <= 1000; ++i)
    t.emplace_back(i * 0.1, (i * 0.1) * (i * 0.1));
  for (double x : {0.05, 0.1, 3.33, 49.95, 50.0, 77.77, 99.99})
  {
    int const lo = static_cast<int>(std::floor(x / 0.1));
    double const xa = lo * 0.1, xb = (lo + 1) * 0.1;
    double const chord = xa * xa + (xb * xb - xa * xa) * (x - xa) / (xb - xa);
    EXPECT_NEAR(GetValue(t, x), chord, 1e-9) << x;
  }
}

TEST(GetValueTest, TableOfFewerThanTwoPointsIsFatal)
{
  for (Table const& t : {Table{}, Table{{1.0, 2.0}}})
  {
    auto const o = testutil::run_captured([&]() { GetValue(t, 0.5); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_NE(testutil::first_line(o.output).find("at least two are needed"), std::string::npos)
        << o.output;
  }
}

TEST(MyDiscreteFunctionTest, ReshapingOperations)
{
  MyDiscreteFunction f(Table{{-2, 1}, {-0.0, 2}, {0.0, 3}, {1, 4}}, 4.0);
  Table left{{9, 9}}, right{{9, 9}};
  f.DevideFunction(left, right);
  // -0.0 is not below 0.0: it goes to the right-hand part.
  EXPECT_EQ(left, (Table{{-2, 1}}));
  ASSERT_EQ(right.size(), 3u);
  EXPECT_TRUE(std::signbit(right[0].first));

  Table v{{1, 2}, {3, 4}, {5, 6}};
  MyDiscreteFunction::VectorTurn(v);
  EXPECT_EQ(v, (Table{{5, 6}, {3, 4}, {1, 2}}));
  MyDiscreteFunction::MinusX(v);
  MyDiscreteFunction::MinusY(v);
  EXPECT_EQ(v, (Table{{-5, -6}, {-3, -4}, {-1, -2}}));
}

TEST(MyDiscreteFunctionTest, ReadsAndPrintsPointFiles)
{
  testutil::TempDir dir;
  testutil::write_file("points.dat", "0 1\n0.5 2.5\n1 4 x\n2 8\n");
  MyDiscreteFunction f(std::string("points.dat"), 4.0);
  // Reading stops at the first token that is not a number.
  EXPECT_EQ(f.GetTable(), (Table{{0, 1}, {0.5, 2.5}, {1, 4}}));
  EXPECT_DOUBLE_EQ(f.GetY(0.75), 3.25);

  MyDiscreteFunction missing(std::string("absent.dat"), 4.0);
  EXPECT_TRUE(missing.GetTable().empty());

  MyDiscreteFunction p(4.0);
  p.SetFunction(Table{{0.5, 1.0 / 3.0}, {-2, 1e-7}, {123456789.0, -0.0}});
  p.PrintFunctionAtFile("out.dat");
  EXPECT_EQ(testutil::read_file("out.dat"), "0.5 0.333333\n-2 1e-07\n1.23457e+08 -0\n");
}

TEST(MakeIntegralFunctionTest, ZeroEnergyGivesTheDistanceFromZero)
{
  MyDiscreteFunction f(4.0);
  Table out;
  f.MakeIntegralFunction(Table{{0, 0}, {1, 0}}, out);
  ASSERT_GE(out.size(), 10001u);
  EXPECT_EQ(out.front(), std::make_pair(0.0, 0.0));
  for (std::size_t i = 1; i < out.size(); ++i)
  {
    ASSERT_NEAR(out[i].first - out[i - 1].first, 0.0001, 1e-12) << i;
    ASSERT_NEAR(out[i].second, out[i].first, 1e-9) << i;
  }
  EXPECT_GE(out.back().first, 1.0);
  EXPECT_LT(out.back().first, 1.0 + 0.0001 + 1e-12);
}

// The plain product exp(-E/kT) * sum exp(E/kT) h, as the rule is written.
Table plain_integral(Table const& in, double kT)
{
  Table out{{0.0, 0.0}};
  double x = 0.0, I = 0.0;
  while (in.back().first >= x)
  {
    x = x + 0.0001;
    double const E = GetValue(in, x);
    I = I + std::exp(E / kT) * 0.0001;
    out.emplace_back(x, std::exp(-E / kT) * I);
  }
  return out;
}

TEST(MakeIntegralFunctionTest, OrdinaryEnergiesGiveThePlainRuleExactly)
{
  Table energy;
  for (int i = 0; i <= 50; ++i)
  {
    double const x = i * 0.1;
    energy.emplace_back(x, 0.625 * x * x);
  }
  MyDiscreteFunction f(4.0);
  Table out;
  f.MakeIntegralFunction(energy, out);
  EXPECT_EQ(out, plain_integral(energy, 4.0));
}

// E = c x reaches 1000 kT: exp(E/kT) overflows, yet the integral is moderate,
// h * sum of r^m over the steps behind, r = exp(-c h / kT).
TEST(MakeIntegralFunctionTest, StaysFiniteWhereTheExponentialOverflows)
{
  double const c = 2000.0, kT = 4.0, h = 0.0001;
  MyDiscreteFunction f(kT);
  Table out;
  f.MakeIntegralFunction(Table{{0, 0}, {2, 2 * c}}, out);
  double const r = std::exp(-c * h / kT);
  for (std::size_t n : {std::size_t(1), std::size_t(10), std::size_t(100), std::size_t(15000),
                        out.size() - 1})
  {
    ASSERT_TRUE(std::isfinite(out[n].second)) << n;
    double const expected = h * (1 - std::pow(r, double(n))) / (1 - r);
    EXPECT_NEAR(out[n].second / expected, 1.0, 1e-9) << n;
  }
  for (auto const& p : out)
    ASSERT_TRUE(std::isfinite(p.second)) << p.first;
}

// The energy is linear on each side, so the positive branch, whose table
// starts at the first point above 0, extends its first segment back to the
// same value at 0 that the negative branch starts from.
TEST(MakeIntegralTableTest, SymmetricEnergyGivesAnAntisymmetricTable)
{
  Table energy;
  for (int i = -40; i <= 40; ++i)
    energy.emplace_back(i * 0.05, 3.0 * std::fabs(i * 0.05));
  MyDiscreteFunction f(Table(energy), 4.0);
  Table out;
  f.MakeIntegralTable(out);

  // Two points at 0, -0.0 then 0.0, both 0; the lookup reads 0 there.
  std::size_t zero = 0;
  while (zero < out.size() && out[zero].first < 0.0)
    ++zero;
  ASSERT_LT(zero + 1, out.size());
  EXPECT_TRUE(std::signbit(out[zero].first));
  EXPECT_FALSE(std::signbit(out[zero + 1].first));
  EXPECT_EQ(out[zero].first, 0.0);
  EXPECT_EQ(out[zero + 1].first, 0.0);
  EXPECT_EQ(out[zero].second, 0.0);
  EXPECT_EQ(out[zero + 1].second, 0.0);
  EXPECT_NEAR(GetValue(out, 0.0), 0.0, 1e-15);

  for (std::size_t i = 1; i < out.size(); ++i)
    ASSERT_LE(out[i - 1].first, out[i].first) << i;
  for (double x : {0.01, 0.3, 1.0, 1.7, 1.99})
  {
    EXPECT_GT(GetValue(out, x), 0.0);
    EXPECT_NEAR(GetValue(out, -x), -GetValue(out, x), 1e-9) << x;
  }
  EXPECT_LE(out.front().first, -2.0);
  EXPECT_GE(out.back().first, 2.0);
}

// Without a point at 0, the nearest points -1 and 1 at equal distance: the
// negative branch starts at the energy interpolated at 0 instead of taking a
// point of the same abscissa, so no value is NaN and the order holds.
TEST(MakeIntegralTableTest, EnergyWithoutAPointAtZeroStaysOrderedAndFinite)
{
  MyDiscreteFunction f(Table{{-2, 1}, {-1, 0.5}, {1, 0.5}, {2, 1}, {3, 2}}, 4.0);
  Table out;
  f.MakeIntegralTable(out);
  for (std::size_t i = 0; i < out.size(); ++i)
  {
    ASSERT_TRUE(std::isfinite(out[i].second)) << out[i].first;
    if (i > 0)
    {
      ASSERT_LE(out[i - 1].first, out[i].first) << i;
    }
  }
  // Symmetric energy on [-2, 2]: antisymmetric table there.
  EXPECT_NEAR(GetValue(out, -1.5), -GetValue(out, 1.5), 1e-9);
}

TEST(MakeIntegralTableTest, TooFewPointsOnASideIsFatal)
{
  for (Table const& t : {Table{{0, 0}, {1, 1}, {2, 4}}, Table{{-1, 1}, {0, 0}, {1, 1}}})
  {
    auto const o = testutil::run_captured([&]() {
      MyDiscreteFunction f(t, 4.0);
      Table out;
      f.MakeIntegralTable(out);
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output).rfind("Integral table: ", 0), 0u) << o.output;
  }
}
} // namespace
