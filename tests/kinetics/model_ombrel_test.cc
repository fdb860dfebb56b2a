/*
 * Checks the three-state ModelOmbrel through get_k, get_G and a few public fields, against closed
 * formulas worked out in the tests. State 0 is the free state, 0->1 binds, 1->2 is the stroke and
 * 2->0 detaches; the reverse rates are tied to these by detailed balance. The fixture's params()
 * joins a force law to a parameter file name, and runs whose output or exit code matters go
 * through run_captured.
 */
#include "kinetics/model_ombrel.h"

#include "core/generic_factory.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using model_test::site;
using model_test::Spring;

namespace
{
class OmbrelModel : public model_test::ModelFixture
{
};

double const kBT = 4.14;
double const k_bind = 1000.0;
// In units of kBT: the unbinding rate below takes exp(-GBind) without dividing by kBT.
double const GBind = 4.3;
double const D = 7.0;

TEST_F(OmbrelModel, FixedStrokeAndDetachmentLaws)
{
  ModelOmbrel m(params("model_ombrel.prm"));
  struct Case
  {
    double x, stroke, detach;
  };
  std::vector<Case> const cases = {
    {0.0, 6000.0, 0.0}, {-1.0, 1000.0 + 5000.0 * std::exp(1.0), 100.0}, {1.0, 1000.0 + 5000.0 / std::exp(1.0), 2.0},
  };
  for (Case const& c : cases)
  {
    EXPECT_NEAR(m.get_k(c.x, 1, 2), c.stroke, 1e-9) << c.x;
    EXPECT_NEAR(m.get_k(c.x, 2, 0), c.detach, 1e-12) << c.x;
  }
  // Far out the exponential part has died away: 5000 * exp(-40) is about 2e-14, so only the
  // constant 1000 is left within the tolerance.
  EXPECT_NEAR(m.get_k(40.0, 1, 2), 1000.0, 1e-9);
}

TEST_F(OmbrelModel, GaussianBindingIntegratesToItsConstant)
{
  ModelOmbrel m(params("model_ombrel.prm"));
  double const k = 1.25;
  // The peak of a normal density of variance kBT / k = 3.312, scaled by k_bind: 1000 * 0.219 = 219
  // at zero strain.
  EXPECT_NEAR(m.get_k(0.0, 0, 1), k_bind * std::sqrt(k / (2.0 * M_PI * kBT)), 1e-9);
  double integral = 0.0;
  double const h = 1e-3;
  // Midpoint rule over -30 to 30. The standard deviation is about 1.82, so the tails cut off
  // beyond 16 deviations do not count.
  for (int i = 0; i < 60000; ++i)
    integral += m.get_k(-30.0 + (i + 0.5) * h, 0, 1) * h;
  EXPECT_NEAR(integral, k_bind, 1e-6 * k_bind);
}

TEST_F(OmbrelModel, ReverseRatesByDetailedBalance)
{
  ModelOmbrel m(params("model_ombrel.prm"));
  // Unbinding is the peak binding rate times exp(-GBind), about 219 * 0.0136 = 2.97, and is the
  // same at every strain tested.
  double const unbind = k_bind * std::sqrt(1.25 / (2.0 * M_PI * kBT)) * std::exp(-GBind);
  for (double x : {-4.0, -1.0, 0.0, 0.5, 3.0})
  {
    EXPECT_NEAR(m.get_k(x, 1, 0), unbind, 1e-9 * unbind) << x;
    double const stroke_balance = std::exp((m.get_G(x, 2) - m.get_G(x, 1)) / kBT);
    EXPECT_NEAR(m.get_k(x, 2, 1), m.get_k(x, 1, 2) * stroke_balance, 1e-9 * m.get_k(x, 2, 1)) << x;
    // The cycle closes at G3, not at zero. At x = 0 detachment is 0, so the expected rate is 0 too
    // and the relative tolerance vanishes; 1e-300 is all that remains.
    double const cycle = m.get_k(x, 2, 0) * std::exp((m.G3 - m.get_G(x, 2)) / kBT);
    EXPECT_NEAR(m.get_k(x, 0, 2), cycle, 1e-12 * cycle + 1e-300) << x;
  }
  // Entering state 2 from the free state carries no site factor; binding does.
  ActinSite_s const unbindable = site(0, 0.0, 1.0, 1.0);
  EXPECT_EQ(m.get_k(1.0, 0, 1, unbindable), 0.0);
  EXPECT_EQ(m.get_k(1.0, 0, 2, unbindable), m.get_k(1.0, 0, 2));
  EXPECT_GT(m.get_k(1.0, 0, 2), 0.0);
  EXPECT_EQ(m.get_k(1.0, 0, 2, site(1, 1.0, 1.0, 1.0)), 0.0);
}

TEST_F(OmbrelModel, ReadsItsSectionAndWritesNothing)
{
  // Energies are read in units of kBT: G1 = -3 * 4 = -12, G2 = -12 - 2 * 4 = -20 and G3 = -20 * 4
  // = -80. k_bind is not set and keeps its default of 1000.
  testutil::write_file("model_ombrel.prm", "subsection ombrel\n"
                                           "  set D = 5.0\n"
                                           "  set kBT = 4.0\n"
                                           "  set GStroke = 2.0\n"
                                           "  set GBind = 3.0\n"
                                           "  set ener_cycle = 20.0\n"
                                           "end\n");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelOmbrel m(params("model_ombrel.prm"));
    std::printf("%g %g %g %g %g\n", m.power_stroke(2), m.G1, m.G2, m.G3, m.k_bind);
  });
  EXPECT_EQ(o.output, "5 -12 -20 -80 1000\n");
  EXPECT_EQ(listing(), "");
}

TEST_F(OmbrelModel, RegisteredUnderItsKey)
{
  Model* m = create_or_die<Model, ModelParameter_s>("Ombrel", params("model_ombrel.prm"));
  EXPECT_NE(dynamic_cast<ModelOmbrel*>(m), nullptr);
  EXPECT_EQ(m->power_stroke(2), D);
  delete m;
}

// A thermal energy that is not positive is refused where the file is read,
// before the binding rate is formed from it.
TEST_F(OmbrelModel, RatesThatWouldNotBeNumbersAreFatalAtConstruction)
{
  struct Case
  {
    char const* name;
    double stiffness;
    char const* file;
    char const* message;  // what the first line starts with
  };
  std::vector<Case> const cases = {
    {"negative stiffness", -1.25, "", "Ombrel: the binding rate is not a number"},
    {"zero thermal energy", 1.25, "set kBT = 0.0\n",
     "Ombrel model file bad.prm: kBT = 0 must be greater than 0"},
    {"negative thermal energy", 1.25, "set kBT = -4.14\n",
     "Ombrel model file bad.prm: kBT = -4.14 must be greater than 0"},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("bad.prm", std::string("subsection ombrel\n") + c.file + "end\n");
    testutil::Outcome o = testutil::run_captured([&]() {
      Spring law(c.stiffness);
      ModelOmbrel m(ModelParameter_s{&law, "bad.prm"});
    });
    EXPECT_EQ(o.exit_code, 1) << c.name;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(testutil::first_line(o.output).rfind(c.message, 0), 0u) << c.name << ": " << o.output;
  }
}
} // namespace
