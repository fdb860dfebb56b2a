#include "kinetics/model_varsk9_C3.h"

#include "core/XB_Models.h"
#include "core/generic_factory.h"
#include "kinetics/model_util.h"

#include "model_test_support.h"
#include "test_util.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using model_test::site;

double const kappa = 1.25;

// A linear spring of stiffness 1.25 pN/nm with the integral table that the
// constant-stiffness law builds, T(x) = D(s x) / s with s = sqrt(k / (2 kT))
// and kT = 4, tabulated finely on [-3, 3] (where the tests look it up) and
// coarsely beyond, so that the model's copy and its file stay small.
class TabulatedSpring : public XB_Model
{
public:
  double GetStiffness(double) const override { return kappa; }
  double GetForce(double x) const override { return kappa * x; }
  double GetEnergy(double x) const override { return 0.5 * kappa * x * x; }
  bool IsNonLinear() const override { return false; }

protected:
  void BuildIntegralTable(Table& t) const override
  {
    double const s = std::sqrt(kappa / 8.0);
    double x = -30.0;
    while (x < 30.0)
    {
      t.push_back({x, dawson_(s * x) / s});
      x += (x >= -3.0 && x < 3.0) ? 1e-4 : 0.01;
    }
  }
};

// A working directory with the listing open and the tabulated spring.
class Varsk9 : public model_test::ModelFixture
{
protected:
  ModelParameter_s law_params(std::string const& file) { return ModelParameter_s{&law_, file}; }
  TabulatedSpring law_;
};

double E(double y) { return 0.5 * kappa * y * y; }

// A parameter file: the variant and mode, then further sections as text.
std::string varsk_file(std::string const& variant, std::string const& mode, std::string const& more = "")
{
  return "subsection numerics\n  set interpolation = " + mode + "\nend\n"
         "subsection varsk\n  set model = " + variant + "\nend\n" + more;
}

// Every state's strain range wide open, coefficients on the tension, every
// constant of the cycle set, no cap, a window wide enough for all strains
// used: the rates as the pair formulas make them.
std::string open_cycle(std::string const& misc = "")
{
  std::string text;
  for (int s = 4; s <= 9; ++s)
    text += "subsection state" + std::to_string(s) +
            "\n  set cc = 0.3\n  set ccm = 0.2\n  set dm = 1000\n  set dp = 1000\nend\n";
  text += "subsection misc\n  set kmax = 1e30\n  set dco = 30.0\n" + misc + "end\n";
  text += "subsection rates\n";
  char const* const rates[] = {"k_28 = 30", "k_82 = 0.5", "k_53 = 2",  "k_73 = 3",  "k_14 = 4",
                               "k_41 = 6",  "k_36 = 7",  "k_63 = 0.7", "k_37 = 9", "k_67 = 11",
                               "k_76 = 1.3", "k_45 = 50", "k_54 = 20", "k_57 = 60", "k_75 = 12",
                               "k_68 = 70", "k_86 = 14", "k_56 = 15", "k_65 = 3"};
  for (char const* r : rates)
    text += std::string("  set ") + r + "\n";
  return text + "end\n";
}

// The strain offsets of states 1 to 9 (detached: no value used).
std::vector<double> offsets(std::string const& variant, double h, double hd, double ha = 0.0,
                            double hb = 0.0)
{
  double const hh = h + hd;
  if (variant == "C5")
    return {0, 0, 0, 0, h, h + ha, hh, hh + hb, 0};
  if (variant == "C7")
    return {0, 0, 0, 0, 0, h, hh, hh, 0};
  return {0, 0, 0, 0, h, h, hh, hh, 0};
}

struct Pair
{
  int from, to; // states from 1; "from" is the detached state of a binding
  bool binding;
};
} // namespace

// Every binding pair balances its two rates by the elastic energy of the
// bound state, every stroke by the energy difference of its two states, for
// each variant, at strains across the window. Pairs whose reverse rate the
// variant rescales afterwards (the end of the cycle acting on state 8) are
// not reversible pairs and are left out.
TEST_F(Varsk9, DetailedBalanceOfEveryReversiblePair)
{
  std::map<std::string, std::vector<Pair>> const pairs = {
    {"C3", {{1, 9, true}, {3, 4, true}, {2, 6, true}, {2, 8, true}, {4, 5, false}, {5, 7, false}, {6, 8, false}}},
    {"C4", {{1, 9, true}, {3, 4, true}, {2, 6, true}, {2, 8, true}, {4, 5, false}, {5, 7, false}}},
    {"C5", {{1, 9, true}, {3, 4, true}, {2, 6, true}, {4, 5, false}, {5, 7, false}, {5, 6, false}}},
    {"C6", {{1, 9, true}, {3, 4, true}, {2, 6, true}, {2, 8, true}, {4, 5, false}, {5, 7, false}, {6, 8, false}}},
    {"C7", {{1, 9, true}, {4, 5, true}, {3, 6, true}, {3, 7, true}, {2, 8, true}, {5, 6, false}, {6, 7, false}}}};
  std::string const strokes = "subsection powerstroke\n  set ha = 1.5\n  set hb = 0.5\nend\n"
                              "subsection varsk\n  set KbT = 4.3\nend\n";
  for (auto const& v : pairs)
  {
    SCOPED_TRACE(v.first);
    testutil::write_file("v.prm", varsk_file(v.first, "Exact", open_cycle() + strokes));
    ModelVarsk9_C3 m(law_params("v.prm"));
    double const kT = v.first == "C6" ? 4.3 : 4.0;
    std::vector<double> const off = offsets(v.first, 4.0, 4.0, 1.5, 0.5);
    for (double x : {-2.5, 0.3, 3.1})
      for (Pair const& p : v.second)
      {
        double const forward = m.get_k_exact(x, p.from - 1, p.to - 1);
        double const backward = m.get_k_exact(x, p.to - 1, p.from - 1);
        ASSERT_GT(forward, 0.0) << x << " " << p.from << p.to;
        ASSERT_GT(backward, 0.0) << x << " " << p.from << p.to;
        double const rise = p.binding ? E(x + off[p.to - 1]) : E(x + off[p.to - 1]) - E(x + off[p.from - 1]);
        double const expected = m.k[p.from][p.to] / m.k[p.to][p.from] * std::exp(-rise / kT);
        EXPECT_NEAR(forward / backward, expected, 1e-12 * expected) << x << " " << p.from << p.to;
      }
    if (v.first == "C7")
      for (double x : {-2.5, 0.3, 3.1})
      {
        // The exchange of 7 and 8 keeps the ratio of its constants; the pair
        // 8 and 1 balances like a binding into 8.
        EXPECT_NEAR(m.get_k_exact(x, 6, 7) / m.get_k_exact(x, 7, 6), m.k[7][8] / m.k[8][7], 1e-12);
        double const expected = m.k[1][8] / m.k[8][1] * std::exp(-E(x + 8.0) / 4.0);
        EXPECT_NEAR(m.get_k_exact(x, 0, 7) / m.get_k_exact(x, 7, 0), expected, 1e-12 * expected);
      }
  }
}

// The stroke 4 to 5 of "C3" is the constant over the mean of exp(u^2 - xt^2)
// on [xt, xt + ht] (forward), and its reverse carries the Boltzmann factor of
// the stroke: computed here by adaptive quadrature instead of Dawson's integral.
TEST_F(Varsk9, StrokeRatesAgreeWithAQuadratureOfTheirIntegral)
{
  testutil::write_file("v.prm", varsk_file("C3", "Exact", open_cycle()));
  ModelVarsk9_C3 m(law_params("v.prm"));
  double const fac = std::sqrt(kappa / 8.0);
  for (double x : {-6.0, 0.5, 5.0})
  {
    double const xt = x * fac;
    double const ht = 4.0 * fac;
    auto f = [xt](double u) { return std::exp(u * u - xt * xt); };
    double const integral = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(f, xt, xt + ht, 10, 1e-14);
    double const efac = std::exp(E(x + 4.0) / 4.0 - E(x) / 4.0);
    double const forward = 50.0 * ht / integral;
    double const backward = 20.0 * ht * efac / integral;
    EXPECT_NEAR(m.get_k_exact(x, 3, 4), forward, 1e-6 * forward) << x;
    EXPECT_NEAR(m.get_k_exact(x, 4, 3), backward, 1e-6 * backward) << x;
  }
}

// Default grid: 2001 strains from -20 by repeated addition of 0.02, the last
// just below 20; each table point holds the kernel's rates at its strain.
TEST_F(Varsk9, DefaultGridAndTable)
{
  ModelVarsk9_C3 m(law_params("none.prm"));
  ASSERT_EQ(m.grid.size(), 2001u);
  ASSERT_EQ(m.rate_table.size(), 2001u * 81u);
  EXPECT_EQ(m.grid[0], -20.0);
  double x = -20.0;
  for (std::size_t i = 1; i < m.grid.size(); ++i)
  {
    x += 0.02;
    ASSERT_EQ(m.grid[i], x) << i;
  }
  EXPECT_LT(m.grid.back(), 20.0);
  EXPECT_GE(m.grid.back() + 0.02, 20.0);
  for (std::size_t p : {0u, 1000u, 2000u})
    for (unsigned from = 0; from < 9; ++from)
      for (unsigned to = 0; to < 9; ++to)
        ASSERT_EQ(m.rate_table[p * 81 + 9 * to + from], m.get_k_exact(m.grid[p], from, to));
}

// Between points "Linear" interpolates and "Step" takes the lower point; below
// xs - dx both take the first entry, between xs - dx and xs "Linear" follows
// the line through the first two points; at and beyond the last point both
// take the last entry.
TEST_F(Varsk9, LinearAndStepLookUp)
{
  std::string const grid = "subsection numerics\n  set dx = 0.5\n  set xs = -10\n  set xe = 10\nend\n";
  testutil::write_file("lin.prm", varsk_file("C3", "Linear", open_cycle() + grid));
  testutil::write_file("step.prm", varsk_file("C3", "Step", open_cycle() + grid));
  ModelVarsk9_C3 lin(law_params("lin.prm"));
  ModelVarsk9_C3 step(law_params("step.prm"));
  ASSERT_EQ(lin.grid.size(), 40u);
  std::size_t const last = 39;
  unsigned const from = 3, to = 4; // the stroke 4 to 5
  auto t = [&](std::size_t m) { return lin.rate_table[m * 81 + 9 * to + from]; };
  auto line = [&](std::size_t m, double x) {
    return t(m) + (x - lin.grid[m]) * (t(m + 1) - t(m)) / (lin.grid[m + 1] - lin.grid[m]);
  };
  struct Case { double x; double linear; double step; };
  Case const cases[] = {{-12.0, t(0), t(0)},
                        {-10.5, t(0), t(0)},
                        {-10.2, line(0, -10.2), t(0)},
                        {-10.0, t(0), t(0)},
                        {-3.3, line(13, -3.3), t(13)},
                        {2.0, t(24), t(24)},
                        {9.2, line(38, 9.2), t(38)},
                        {9.5, t(last), t(last)},
                        {9.9, t(last), t(last)},
                        {1e300, t(last), t(last)},
                        {-1e300, t(0), t(0)}};
  for (Case const& c : cases)
  {
    EXPECT_DOUBLE_EQ(lin.get_k(c.x, from, to), c.linear) << c.x;
    EXPECT_DOUBLE_EQ(step.get_k(c.x, from, to), c.step) << c.x;
  }
  EXPECT_NE(line(13, -3.3), t(13));
}

// The four binding transitions scale with the site's binding factor in every
// mode of computing a rate; no other transition takes a factor.
TEST_F(Varsk9, BindingFactorOfTheSite)
{
  ActinSite_s const half = site(1, 0.5, 3.0, 3.0);
  ActinSite_s const off = site(0, 0.0, 1.0, 1.0);
  for (char const* mode : {"Linear", "Step", "Exact"})
  {
    SCOPED_TRACE(mode);
    testutil::write_file("v.prm", varsk_file("C3", mode, open_cycle()));
    ModelVarsk9_C3 model(law_params("v.prm"));
    for (unsigned from = 0; from < 9; ++from)
      for (unsigned to = 0; to < 9; ++to)
      {
        bool const binding = (from == 0 && to == 8) || (from == 1 && (to == 5 || to == 7)) ||
                             (from == 2 && to == 3);
        double const open = model.get_k(0.7, from, to);
        EXPECT_EQ(model.get_k(0.7, from, to, half), binding ? 0.5 * open : open) << from << to;
        EXPECT_EQ(model.get_k(0.7, from, to, off), binding ? 0.0 : open) << from << to;
      }
    EXPECT_GT(model.get_k(0.7, 2, 3), 0.0);
  }
}

// kmax caps every rate, the constant ones among detached states too.
TEST_F(Varsk9, CapAtKmax)
{
  testutil::write_file("v.prm", varsk_file("C3", "Exact", "subsection misc\n  set kmax = 50\nend\n"));
  ModelVarsk9_C3 m(law_params("v.prm"));
  EXPECT_EQ(m.get_k(0.0, 0, 2), 50.0);  // k_13 = 100
  EXPECT_EQ(m.get_k(0.0, 2, 0), 10.0);  // k_31 = 10
  EXPECT_EQ(m.get_k(0.0, 3, 4), 50.0);  // the stroke 4 to 5 (k_45 = 10000)
  EXPECT_EQ(m.get_k(0.0, 7, 0), 50.0);  // the end of the cycle
  for (unsigned from = 0; from < 9; ++from)
    for (unsigned to = 0; to < 9; ++to)
      EXPECT_LE(m.get_k(2.3, from, to), 50.0);
}

// With the defaults ("C7") the rate 3 to 4 is the constant k_34 against
// k_43: r = 100/110 over all 141 samples of [-7, 7], so the width is 14.1 nm
// and its 282 samples see the sites 5.5 m - 14.1 nm, m = 1..5, from samples
// 227, 172, 117, 62 and 7 on: f = 1 + 2 (227 + 172 + 117 + 62 + 7) / 282.
TEST_F(Varsk9, DefaultRescalingFactor)
{
  testutil::Outcome const o = testutil::run_captured([&]() {
    ModelVarsk9_C3 m(law_params("none.prm"));
    std::printf("%.17g %.17g %.17g %.17g %.17g\n", m.bind_rescaling_factor, m.k[3][4], m.k[2][6],
                m.k[2][8], m.k[1][9]);
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  double const f = 1.0 + 2.0 * 585.0 / 282.0;
  EXPECT_NE(o.output.find("bind_rescaling_factor = 5.14894\n"), std::string::npos) << o.output;
  std::vector<double> v(5);
  std::string const last = o.output.substr(o.output.rfind('\n', o.output.size() - 2) + 1);
  ASSERT_EQ(std::sscanf(last.c_str(), "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]), 5);
  EXPECT_DOUBLE_EQ(v[0], f);
  EXPECT_DOUBLE_EQ(v[1], 100.0 / f);
  EXPECT_DOUBLE_EQ(v[2], 5.0 / f);
  EXPECT_EQ(v[3], 0.0);
  EXPECT_DOUBLE_EQ(v[4], 100.0 / f);
}

// The rebuilt table holds the rescaled binding rates even where the last
// exact evaluation before the rescaling was at the same strain: a one-point
// grid at 0 ("C7": the rate 3 to 4 is its constant).
TEST_F(Varsk9, RescaledRatesAreNotServedFromTheUnscaledCache)
{
  testutil::write_file("v.prm", varsk_file("C7", "Linear",
                                           "subsection numerics\n  set xs = 0\n  set xe = 0.01\nend\n"));
  ModelVarsk9_C3 m(law_params("v.prm"));
  ASSERT_EQ(m.grid.size(), 1u);
  EXPECT_DOUBLE_EQ(m.get_k(0.0, 2, 3), 100.0 / m.bind_rescaling_factor);
  EXPECT_DOUBLE_EQ(m.get_k(3.0, 2, 3), 100.0 / m.bind_rescaling_factor);
  EXPECT_DOUBLE_EQ(m.get_k_exact(0.0, 2, 3), 100.0 / m.bind_rescaling_factor);
}

// Two models of one variant with different files: each computes with its
// own values, in the table and in "Exact", built alone or after the other.
TEST_F(Varsk9, TwoModelsOfOneVariantKeepTheirOwnValues)
{
  for (std::string const mode : {"Exact", "Linear"})
    for (std::string const variant : {"C3", "C5", "C6", "C7"})
    {
      SCOPED_TRACE(variant + " " + mode);
      testutil::write_file("a.prm", varsk_file(variant, mode, open_cycle()));
      testutil::write_file("b.prm", varsk_file(variant, mode,
                                               open_cycle("  set eta1 = 2\n  set eta2 = 3\n  set eta3 = 4\n") +
                                                 "subsection powerstroke\n  set h = 6.0\n  set hd = 2.5\n  set ha = 1\nend\n"));
      std::vector<double> alone;
      double const strains[] = {-3.7, 0.21, 2.9};
      {
        ModelVarsk9_C3 a(law_params("a.prm"));
        for (double x : strains)
          for (unsigned i = 0; i < 81; ++i)
            alone.push_back(a.get_k(x, i % 9, i / 9));
      }
      ModelVarsk9_C3 a(law_params("a.prm"));
      ModelVarsk9_C3 b(law_params("b.prm"));
      std::size_t n = 0;
      bool differ = false;
      for (double x : strains)
        for (unsigned i = 0; i < 81; ++i)
        {
          EXPECT_EQ(a.get_k(x, i % 9, i / 9), alone[n]) << x << " " << i;
          differ = differ || b.get_k(x, i % 9, i / 9) != alone[n];
          ++n;
        }
      EXPECT_TRUE(differ);
    }
}

// A stroke of distance 0 takes the limit of its rates: no NaN, and close to
// the rates at a small distance. "C5" with its default ha = hb = 0, an end
// step ht = 0 under "C3" and "C4", a second stroke hd = 0 under "C6".
TEST_F(Varsk9, ZeroStrokeDistanceIsTheLimitOfASmallOne)
{
  struct Case { char const* variant; char const* zero; char const* small; };
  Case const cases[] = {{"C5", "set ha = 0\n  set hb = 0", "set ha = 1e-7\n  set hb = 1e-7"},
                        {"C3", "set ht = 0", "set ht = 1e-7"},
                        {"C4", "set ht = 0", "set ht = 1e-7"},
                        {"C6", "set hd = 0", "set hd = 1e-7"},
                        {"C7", "set h = 0", "set h = 1e-7"}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.variant);
    testutil::write_file("zero.prm", varsk_file(c.variant, "Exact",
                                                open_cycle() + "subsection powerstroke\n  " + c.zero + "\nend\n"));
    testutil::write_file("small.prm", varsk_file(c.variant, "Exact",
                                                 open_cycle() + "subsection powerstroke\n  " + c.small + "\nend\n"));
    ModelVarsk9_C3 zero(law_params("zero.prm"));
    ModelVarsk9_C3 small(law_params("small.prm"));
    for (double x : {-2.0, 0.0, 1.3})
      for (unsigned i = 0; i < 81; ++i)
      {
        double const a = zero.get_k_exact(x, i % 9, i / 9);
        double const b = small.get_k_exact(x, i % 9, i / 9);
        ASSERT_FALSE(std::isnan(a)) << x << " " << i;
        EXPECT_NEAR(a, b, 1e-5 * std::fabs(b) + 1e-12) << x << " from " << i % 9 + 1 << " to " << i / 9 + 1;
      }
  }
}

// The model's own data: states, attached flags, allowed transitions, stroke
// offsets, listing, the integral table file and the initial detached states.
TEST_F(Varsk9, StatesStrokesAndListing)
{
  for (std::string const variant : {"C3", "C5", "C6", "C7"})
  {
    SCOPED_TRACE(variant);
    testutil::write_file("v.prm", varsk_file(variant, "Linear",
                                             "subsection powerstroke\n  set ha = 1.5\n  set hb = 0.5\nend\n"));
    ModelVarsk9_C3 m(law_params("v.prm"));
    ASSERT_EQ(m.n_states(), 9u);
    for (unsigned s = 0; s < 9; ++s)
    {
      EXPECT_EQ(m.attached[s], s >= 4 || (s == 3 && variant != "C7")) << s;
      EXPECT_EQ(m.IsPowerStrokeState(static_cast<int>(s)), s >= 4 && s <= 7) << s;
      EXPECT_FALSE(m.allowed[s][s]);
    }
    EXPECT_FALSE(m.IsPowerStrokeState(-1));
    // k_28 and k_82 default to 0.0: not allowed; 5 to 3 and 7 to 3 always are.
    EXPECT_FALSE(m.allowed[1][7]);
    EXPECT_FALSE(m.allowed[7][1]);
    EXPECT_TRUE(m.allowed[4][2]);
    EXPECT_TRUE(m.allowed[6][2]);
    EXPECT_EQ(m.allowed[5][3], variant == "C6");
    EXPECT_TRUE(m.allowed[0][2]);
    std::vector<double> const off = offsets(variant, 4.0, 4.0, 1.5, 0.5);
    for (unsigned s = 0; s < 8; ++s)
      EXPECT_EQ(m.power_stroke(s), off[s]) << s;
    // State 9 bound at the plain strain, but carrying h + hd + ht under "C5".
    EXPECT_EQ(m.power_stroke(8), variant == "C5" ? 9.0 : 0.0);

    std::vector<double> occupancy;
    ModelUtil::get_detached_states(m, occupancy);
    double sum = 0.0;
    for (unsigned s = 0; s < 9; ++s)
      sum += occupancy[s];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(occupancy[4], 0.0);
  }
  std::string const title = "\t*** tVARSK9 MODEL ********************\n\n";
  EXPECT_EQ(title.size(), 41u);
  EXPECT_EQ(listing(), title + title + title + title);

  // Written from the law's table at every construction.
  std::vector<std::string> const lines = testutil::read_lines("model_varsk_integral.dat");
  EXPECT_EQ(lines.size(), law_.get_integral_table().GetTable().size());

  ModelVarsk9_C3 ten(law_params("v.prm"), true);
  EXPECT_EQ(ten.n_states(), 10u);
  EXPECT_EQ(ten.get_k(1.0, 5, 9), 18.0);
  EXPECT_EQ(ten.get_k(1.0, 9, 7), 60.0);
  EXPECT_EQ(ten.get_k(1.0, 5, 7), 0.0);
  EXPECT_TRUE(ten.attached[9]);
}

TEST_F(Varsk9, RegisteredUnderItsKey)
{
  std::unique_ptr<Model> m(create_or_die<Model, ModelParameter_s>("Varsk9", law_params("none.prm")));
  EXPECT_EQ(m->n_states(), 9u);
  EXPECT_NE(dynamic_cast<ModelVarsk9_C3*>(m.get()), nullptr);
}

// Files that cannot give a model: fatal, naming the file and the key.
TEST_F(Varsk9, FatalParameterCases)
{
  struct Case
  {
    std::string text;
    std::string message;
    std::string file = "bad.prm";  // the name under which bad.prm is read
  };
  Case const cases[] = {
    {"subsection numerics\n set dx = 0\nend\n", "Varsk9 model file bad.prm: numerics dx = 0 must be greater than 0"},
    {"subsection numerics\n set dx = -0.1\nend\n", "Varsk9 model file bad.prm: numerics dx = -0.1 must be greater than 0"},
    {"subsection numerics\n set xe = -20\nend\n", "Varsk9 model file bad.prm: numerics xe = -20 must be greater than xs = -20"},
    {"subsection numerics\n set dx = 1e-9\nend\n", "Varsk9 model file bad.prm: numerics xs = -20, xe = 20, dx = 1e-09 give a rate table of more than 1e+06 points"},
    {"subsection numerics\n set xs = 1e20\n set xe = 1.0000000000000002e20\nend\n", "Varsk9 model file bad.prm: numerics dx = 0.02 is too small to advance the rate grid from xs = 1e+20 to xe = 1e+20"},
    {"subsection misc\n set dco = 7.05\nend\n", "Varsk9 model file bad.prm: misc dco = 7.05 gives no binding sample at zero strain (dco must be a positive multiple of 0.1): no binding rescaling factor"},
    {"subsection misc\n set dco = -1\nend\n", "Varsk9 model file bad.prm: misc dco = -1 gives no binding sample at zero strain (dco must be a positive multiple of 0.1): no binding rescaling factor"},
    {"subsection rates\n set k_34 = 0\nend\n", "Varsk9 model file bad.prm: the binding rate from state 3 to 4 is 0 at zero strain (dco = 7): no binding rescaling factor"},
    {"subsection varsk\n set model = C3\nend\nsubsection rates\n set k_34 = 0\nend\n", "Varsk9 model file bad.prm: the binding rate from state 3 to 4 is 0 at zero strain (dco = 7): no binding rescaling factor"},
    // A name of more than 80 characters is shown whole.
    {"subsection numerics\n set dx = 0\nend\n", "Varsk9 model file " + testutil::long_name("bad.prm") + ": numerics dx = 0 must be greater than 0", testutil::long_name("bad.prm")},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("bad.prm", c.text);
    testutil::Outcome const o = testutil::run_captured([&]() { ModelVarsk9_C3 m(law_params(c.file)); });
    EXPECT_EQ(o.exit_code, 1) << c.text << o.output;
    EXPECT_EQ(testutil::last_line(o.output), c.message) << c.text;
  }

  // "C6" with a law that builds no integral table.
  testutil::write_file("bad.prm", varsk_file("C6", "Linear"));
  testutil::Outcome const o = testutil::run_captured([&]() {
    XB_SigmoidalStiffness law("xb_SigmoidalStiffness.prm");
    ModelVarsk9_C3 m(ModelParameter_s{&law, "bad.prm"});
  });
  EXPECT_EQ(o.exit_code, 1) << o.output;
  EXPECT_NE(o.output.find("Varsk9 model file bad.prm: variant C6 needs a crossbridge force law with an "
                          "integral table (ConstantStiffness or StiffnessFunction); the law "
                          "SigmoidalStiffness has none\n"),
            std::string::npos)
    << o.output;

  // A strain that is not a number, in the table and in "Exact".
  for (char const* mode : {"Linear", "Exact"})
  {
    testutil::write_file("v.prm", varsk_file("C3", mode));
    testutil::Outcome const n = testutil::run_captured([&]() {
      ModelVarsk9_C3 m(law_params("v.prm"));
      m.get_k(std::nan(""), 3, 4);
    });
    EXPECT_EQ(n.exit_code, 1) << n.output;
    EXPECT_NE(n.output.find("Varsk9 model file v.prm: the rate from state 4 to 5 was asked at a "
                            "strain that is not a number\n"),
              std::string::npos)
      << n.output;
  }
}

// The kernels report nothing but a rate that is not a number: a negative
// limit rate or constant from the file, or a negative result of a kernel's
// formula, reaches the stepper as computed (which ends the run naming the
// model when a head meets it) and ends no construction.
TEST_F(Varsk9, NegativeRatesPassAsComputed)
{
  struct Case
  {
    std::string text;
    double x;
    unsigned from, to;
    double rate; // NAN: any value below 0.0
  };
  std::string const state9 = "subsection state9\n  set dm = 1\n  set dp = 1\nend\n";
  std::string const state5 = "subsection state5\n  set dm = 1\n  set dp = 1\n  set gm = -3\n  set gp = -4\nend\n";
  Case const cases[] = {
    // gmax below 0: the unbinding 9 to 1 beyond the strain range of state 9.
    {varsk_file("C3", "Exact", state9 + "subsection misc\n  set gmax = -1\nend\n"), 2.0, 8, 0, -1.0},
    {varsk_file("C5", "Linear", state9 + "subsection misc\n  set gmax = -1\nend\n"), -2.0, 8, 0, -1.0},
    // "C7": the state's own limit rates, below -dm and above dp.
    {varsk_file("C7", "Exact", state5), -2.0, 4, 3, -3.0},
    {varsk_file("C7", "Step", state5), 2.0, 4, 3, -4.0},
    // A negative constant among the detached states.
    {varsk_file("C3", "Exact", "subsection rates\n  set k_13 = -5\nend\n"), 0.3, 0, 2, -5.0},
    // "C4" with lambda below 0 turns the exchange 8 to 7 negative.
    {varsk_file("C4", "Exact", "subsection misc\n  set lambda = -1\nend\n"), 0.0, 7, 6, NAN},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("v.prm", c.text);
    testutil::Outcome const o = testutil::run_captured([&]() {
      ModelVarsk9_C3 m(law_params("v.prm"));
      std::printf("rate %.17g\n", m.get_k(c.x, c.from, c.to));
    });
    ASSERT_EQ(o.exit_code, 0) << c.text << o.output;
    double rate = 0.0;
    ASSERT_EQ(std::sscanf(testutil::last_line(o.output).c_str(), "rate %lf", &rate), 1) << o.output;
    if (std::isnan(c.rate))
      EXPECT_LT(rate, 0.0) << c.text;
    else
      EXPECT_EQ(rate, c.rate) << c.text;
  }
}
