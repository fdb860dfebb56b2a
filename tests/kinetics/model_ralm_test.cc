/*
 * Checks the three-state ModelRalm: binding 0<->1, the stroke 1<->2 and detachment 2->0, with 0->2
 * held at zero. Expected rates come from the harmonic spring energy and the default parameters
 * repeated here, so a changed default must be changed here as well. Construction rescales k_bind
 * and finds the threshold strain x0 at which the reverse stroke reaches its cap; both results are
 * compared with separate calculations. The last test feeds force laws and parameters for which one
 * of these steps has no usable result and expects exit code 1.
 */
#include "kinetics/model_ralm.h"

#include "core/generic_factory.h"

#include "free_energy_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using model_test::site;
using model_test::Spring;

namespace
{
class RalmModel : public model_test::ModelFixture
{
};

// Default parameters of the model.
double const kBT = 4.14;
// GBind and GStroke are in units of kBT, so the stroke releases GStroke * kBT = 62.1 in the units
// of the spring energy.
double const GBind = 3.63;
double const GStroke = 15.0;
double const D = 10.5;
double const k12 = 1000.0;
double const kcap = 100.0;
double const kadp = 51.0;
double const delta = 1.0;

double energy(double k, double x) { return 0.5 * k * x * x; }

TEST_F(RalmModel, BindingAndStrokePairsObeyDetailedBalance)
{
  ModelRalm m(params("model_ralm.prm"));
  for (double x : {-6.0, -1.0, 0.0, 0.5, 3.0, 8.0})
  {
    double const e = energy(1.25, x) / kBT;
    // At x = 3 the spring energy is 5.625, so e = 1.36 and binding runs at about 0.26 of k_bind.
    // Dividing by the ratio checked next leaves k_bind * exp(-GBind) for unbinding, which does not
    // depend on strain.
    EXPECT_NEAR(m.get_k(x, 0, 1), m.k_bind * std::exp(-e), 1e-12 * m.k_bind) << x;
    EXPECT_NEAR(m.get_k(x, 0, 1) / m.get_k(x, 1, 0), std::exp(GBind - e),
                1e-9 * std::exp(GBind - e)) << x;
    // The stroke stretches the spring from x to x + D, so the elastic energy gained is taken off
    // the energy the stroke releases. The ratio must hold on both sides of the threshold, and the
    // strains tested cover both.
    double const balance =
      std::exp((GStroke * kBT + energy(1.25, x) - energy(1.25, x + D)) / kBT);
    EXPECT_NEAR(m.get_k(x, 1, 2) / m.get_k(x, 2, 1), balance, 1e-9 * balance) << x;
    EXPECT_EQ(m.get_k(x, 0, 2), 0.0) << x;
  }
  // Detachment moves the spring a further delta. At zero strain the energy goes from 68.9 to 82.7,
  // which slows 51 by exp(-3.32) to about 1.84.
  EXPECT_NEAR(m.get_k(0.0, 2, 0), kadp * std::exp((energy(1.25, D) - energy(1.25, D + delta)) / kBT),
              1e-12);
}

TEST_F(RalmModel, StrokeThresholdWhereTheReverseStrokeIsCapped)
{
  ModelRalm m(params("model_ralm.prm"));
  // Linear spring: E(x + D) - E(x) = k D x + k D^2 / 2.
  double const rise = GStroke * kBT - kBT * std::log(k12 / kcap);
  // Solves k * D * x + k * D^2 / 2 = rise for x. With the defaults rise = 62.1 - 4.14 * ln(10) =
  // 52.57, so x0 = 52.57 / 13.125 - 5.25, about -1.245.
  double const x0 = rise / (1.25 * D) - D / 2.0;
  EXPECT_NEAR(m.x0, x0, 1e-9);
  EXPECT_NEAR(m.get_k(m.x0, 2, 1), kcap, 1e-7);
  // Below the threshold the forward rate is exactly k12 and the reverse rate follows from detailed
  // balance; at the threshold the two descriptions meet, within a tolerance.
  EXPECT_EQ(m.get_k(m.x0 - 1e-6, 1, 2), k12);
  EXPECT_EQ(m.get_k(-20.0, 1, 2), k12);
  EXPECT_NEAR(m.get_k(m.x0, 1, 2), k12, 1e-9);
  // Above the threshold the stroke slows down.
  EXPECT_LT(m.get_k(m.x0 + 2.0, 1, 2), 0.5 * k12);
}

TEST_F(RalmModel, BindingConstantRescaledForTheSitesInReach)
{
  ModelRalm m(params("model_ralm.prm"));
  double const expected = free_energy_test::continuous_rescaled_k_bind(170.0, 1.25, kBT, GBind);
  EXPECT_NEAR(m.k_bind, expected, 0.02 * expected);
  // Rescaling must lower the constant clearly: below 85 for the 170 that is read by default.
  EXPECT_LT(m.k_bind, 0.5 * 170.0);
}

TEST_F(RalmModel, ReadsItsSectionAndListsTheRescaledConstant)
{
  testutil::write_file("fast.prm", "subsection ralm\n"
                                   "  set k_adp = 60.0\n"
                                   "  set D = 8.0\n"
                                   "  set kBT = 4.0\n"
                                   "  set GStroke = 12.0\n"
                                   "  set GBind = 3.0\n"
                                   "  set eta = 1.0\n"
                                   "end\n");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelRalm m(params("fast.prm"));
    // 17 significant digits bring each double back unchanged through sscanf, so the comparisons
    // below lose nothing to printing.
    std::printf("%.17g %.17g %.17g %.17g %.17g\n", m.k_bind, m.G1, m.G2, m.G3, m.get_k(2.0, 0, 1));
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  double k_bind = 0, G1 = 0, G2 = 0, G3 = 0, bind = 0;
  ASSERT_EQ(std::sscanf(o.output.c_str(), "%lf %lf %lf %lf %lf", &k_bind, &G1, &G2, &G3, &bind), 5)
    << o.output;
  // The model itself prints nothing.
  EXPECT_EQ(o.output.find('\n'), o.output.size() - 1) << o.output;
  EXPECT_DOUBLE_EQ(G1, -3.0 * 4.0);
  EXPECT_DOUBLE_EQ(G2, -3.0 * 4.0 - 12.0 * 4.0);
  EXPECT_DOUBLE_EQ(G3, -24.155 * 4.0);
  // Saturating binding law with eta = 1.
  double const e = std::exp(-energy(1.25, 2.0) / 4.0);
  // At x = 2 the energy is 2.5 and e = exp(-0.625) = 0.535, giving about 0.70 * k_bind. At zero
  // strain e is 1 and the law gives k_bind itself.
  EXPECT_NEAR(bind, 2.0 * k_bind * e / (1.0 + e), 1e-12 * k_bind);

  char value[64];
  auto line = [&](char const* format, double v) {
    std::snprintf(value, sizeof value, format, v);
    return std::string(value);
  };
  // The listing is compared byte for byte, tabs and blank lines included. c_3 is the rescaled
  // k_bind, not the value read, and dGStroke is -12 * 4 = -48.
  std::string const expected = std::string("\t*** RALM MODEL ***********************\n\n") +
                               line("\tk_adp:\t\t%15.8lf\n", 60.0) +
                               line("\tD:\t\t\t%15.8lf\n", 8.0) +
                               line("\tRT:\t\t\t%15.8lf\n", 4.0) +
                               line("\tdGStroke:\t%15.8lf\n", -48.0) +
                               line("\tc_1:\t\t%15.8lf\n", -12.0) +
                               line("\tc_2:\t\t%15.8lf\n", -60.0) +
                               line("\tc_3:\t\t%15.8lf\n", k_bind) +
                               line("\tc_4:\t\t%15.8lf\n", -96.62) +
                               line("\tk12:\t\t%15.8lf\n", 1000.0) +
                               line("\tk_cap:\t\t%15.8lf\n", 100.0) +
                               line("\tdelta:\t\t%15.8lf\n", 1.0) +
                               line("\teta:\t\t%15.8lf\n\n", 1.0);
  EXPECT_EQ(listing(), expected);
  EXPECT_LT(k_bind, 170.0);
}

// k_12 = 0 switches the stroke off: the threshold lies at +infinity and the
// stroke and its reverse are 0.0 at every strain, binding still works.
TEST_F(RalmModel, StrokeSwitchedOffPutsTheThresholdAtInfinity)
{
  testutil::write_file("off.prm", "subsection ralm\n  set k_12 = 0.0\nend\n");
  ModelRalm m(params("off.prm"));
  EXPECT_EQ(m.x0, std::numeric_limits<double>::infinity());
  for (double x : {-20.0, 0.0, 5.0, 30.0})
  {
    EXPECT_EQ(m.get_k(x, 1, 2), 0.0) << x;
    EXPECT_EQ(m.get_k(x, 2, 1), 0.0) << x;
    EXPECT_GT(m.get_k(x, 2, 0), 0.0) << x;
  }
  // Binding and the rescaling of k_bind do not depend on the stroke, so both must stay usable.
  EXPECT_GT(m.get_k(0.0, 0, 1), 0.0);
  EXPECT_TRUE(std::isfinite(m.k_bind));
}

TEST_F(RalmModel, RegisteredUnderItsKey)
{
  Model* m = create_or_die<Model, ModelParameter_s>("Ralm", params("model_ralm.prm"));
  EXPECT_NE(dynamic_cast<ModelRalm*>(m), nullptr);
  EXPECT_EQ(m->n_states(), 3u);
  EXPECT_EQ(m->power_stroke(2), D);
  delete m;
}

// Energy with two minima, at -a and +a: the stroke's energy rise is not
// monotone in the strain.
class DoubleWell : public XB_Model
{
public:
  DoubleWell(double k, double a) : k_(k), a_(a) {}
  double GetStiffness(double) const override { return k_; }
  // The derivative of GetEnergy: it changes sign at -a and +a, and it jumps at zero, where the two
  // parabolas meet in a ridge of height k * a^2 / 2, or 62.5 for the values used below.
  double GetForce(double x) const override { return k_ * (std::fabs(x) - a_) * (x < 0 ? -1 : 1); }
  double GetEnergy(double x) const override { return 0.5 * k_ * (std::fabs(x) - a_) * (std::fabs(x) - a_); }
  bool IsNonLinear() const override { return true; }

private:
  double k_, a_;
};

// Force laws and parameters under which the model cannot be built.
struct FatalCase
{
  char const* name;
  // Not owned. It points to a law local to the test or to the fixture's spring_, and must stay
  // alive while a model is built from it.
  XB_Model* law;
  char const* file;
  char const* first_line_start;
};

TEST_F(RalmModel, ConstructionFailuresNameTheModel)
{
  Spring flat(0.0);
  // At rest at 10 nm: the binding rate peaks there and is small at zero strain.
  free_energy_test::ShiftedSpring shifted(1.25, 10.0);
  DoubleWell well(1.25, 10.0);
  std::vector<FatalCase> const cases = {
    // No elastic energy: the binding rate never falls off.
    {"stiffness 0", &flat, "", "Ralm: the binding rate does not fall to 1e-8 within 1000 nm"},
    {"binding rare at zero strain", &shifted, "", "Ralm: the binding range of the rescaling of k_bind is"},
    {"stroke energy not monotone", &well, "", "Inverse interpolation: the table is not monotone"},
    {"no binding", &spring_, "set k_bind = 0.0\n", "Ralm: the rescaling of k_bind has a zero normalisation"},
    {"overflowing binding", &spring_, "set k_bind = 1e308\n", "Ralm: the rescaled k_bind is not finite"},
    {"no reverse stroke", &spring_, "set k_21_cap = 0.0\n", "Ralm: the stroke threshold strain is not finite"},
  };
  for (FatalCase const& c : cases)
  {
    // The extra setting lands inside the subsection; where it is empty the section is empty and
    // the defaults apply, so the force law alone causes the failure.
    testutil::write_file("bad.prm", std::string("subsection ralm\n") + c.file + "end\n");
    testutil::Outcome o = testutil::run_captured([&]() { ModelRalm m(ModelParameter_s{c.law, "bad.prm"}); });
    EXPECT_EQ(o.exit_code, 1) << c.name;
    // This model prints nothing before failing, so the message must open the output. Only its
    // start is compared, as some messages go on with computed values.
    EXPECT_EQ(testutil::first_line(o.output).rfind(c.first_line_start, 0), 0u)
      << c.name << ": " << o.output;
  }
}
} // namespace
