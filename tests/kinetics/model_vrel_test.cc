/*
 * Checks the six-state crossbridge model ModelVrel against rates worked out independently from its
 * default parameters. Its reverse rates are held to detailed balance, and its calcium-dependent
 * release, site factors, parameter file, listing and rate log are compared with expected values or
 * text. A test writes its parameter or calcium file first and constructs the model afterwards,
 * since the model takes its settings from those files. Tests that need the console output or the
 * exit code run the model inside run_captured and read the printed numbers back from the captured
 * text.
 */
#include "kinetics/model_vrel.h"

#include "core/generic_factory.h"
#include "core/run_state.h"
#include "kinetics/model_util.h"

#include "free_energy_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using model_test::site;

namespace
{
// Default parameters of the model.
double const kBT = 4.14;
// The constant as read from the parameter file. The model binds with a rescaled copy,
// m.k_bind_rescaled, but derives the unbinding from this value, so the two must not be
// interchanged in the expectations.
double const k_bind = 170.0;
double const GBind = 3.63;
double const GStroke = 15.0;
double const G_ADP = 24.0;
double const D = 10.5;
double const delta = 1.0;
double const k12 = 1000.0;
double const kcap = 100.0;
double const kadp = 51.0;
double const k = 1.25; // the fixture's spring

// The free energy of state s at strain x, from the defaults (the tests
// compare states 0 to 3; the model's state 4 is not among them).
free_energy_test::HarmonicLevels const level{k, kBT, GBind, GStroke, G_ADP, 0.0, D, delta};

// Gives each test a constant calcium concentration of 0 and a rate log that no earlier test has
// opened. A test that needs other calcium overwrites the protocol before it constructs its model.
class VrelModel : public model_test::ModelFixture
{
protected:
  void SetUp() override
  {
    model_test::ModelFixture::SetUp();
    // The rate log is opened once per run, so the state left by an earlier test has to be dropped
    // before a model here can open its own.
    free_energy_test::forget_rate_log();
    calcium("0.0 0.0001 0 0 0.0\n");
  }
  void TearDown() override
  {
    free_energy_test::forget_rate_log();
    model_test::ModelFixture::TearDown();
  }
  // Replaces the whole protocol. As used here, a record whose fourth field is 0 ends with a
  // constant concentration, and one whose fourth field is 1 ends with a slope per second and an
  // offset.
  static void calcium(std::string const& records) { testutil::write_file("ca_protocol.dat", records); }
};

TEST_F(VrelModel, ReversiblePairsObeyDetailedBalance)
{
  ModelVrel m(params("model_vrel.prm"));
  for (double x : {-6.0, -1.0, 0.0, 0.5, 3.0, 8.0})
  {
    // Binding uses the rescaled constant, its reverse the constant as read.
    double const bind = std::log(m.get_k(x, 0, 1) * k_bind / m.k_bind_rescaled);
    // Detailed balance: ln(k_ij / k_ji) = -(G_j - G_i) / kBT. Comparing logarithms keeps the
    // tolerance meaningful although the rates span many orders of magnitude.
    EXPECT_NEAR(bind - std::log(m.get_k(x, 1, 0)), -(level(1, x) - level(0, x)) / kBT, 1e-9) << x;
    for (unsigned i : {1u, 2u})
      EXPECT_NEAR(std::log(m.get_k(x, i, i + 1)) - std::log(m.get_k(x, i + 1, i)),
                  -(level(i + 1, x) - level(i, x)) / kBT, 1e-9)
        << x << " pair " << i;
    // Closed forms of the reverses with a linear spring.
    EXPECT_NEAR(m.get_k(x, 1, 0), k_bind * std::exp(-GBind), 1e-12) << x;
    // 51 exp(-24) is about 1.9e-9, so the tolerance has to be as small as 1e-20 to test any digits
    // of it.
    EXPECT_NEAR(m.get_k(x, 3, 2), kadp * std::exp(-G_ADP), 1e-20) << x;
  }
}

TEST_F(VrelModel, StrokeThresholdAndTheRatesAtAndJustBelowIt)
{
  ModelVrel m(params("model_vrel.prm"));
  // At x0 the stroke runs at k12 = 1000 and its reverse at kcap = 100. By detailed balance state 2
  // then lies kBT ln 10, about 9.5, below state 1, and this fixes the strain.
  double const x0 = free_energy_test::linear_x0(k, D, kBT, GStroke, k12, kcap);
  EXPECT_NEAR(m.x0, x0, 1e-9);
  EXPECT_EQ(m.get_k(m.x0, 1, 2), k12);
  // The next double below the threshold must give exactly k12 as well: the rate is constant up to
  // and including x0, with no jump where the branches meet.
  EXPECT_EQ(m.get_k(std::nextafter(m.x0, -1e9), 1, 2), k12);
  EXPECT_EQ(m.get_k(m.x0 - 1e-6, 1, 2), k12);
  EXPECT_EQ(m.get_k(-20.0, 1, 2), k12);
  EXPECT_NEAR(m.get_k(m.x0, 2, 1), kcap, 1e-7);
  // Beyond the threshold the stroke slows down and its reverse keeps the cap.
  EXPECT_NEAR(m.get_k(m.x0 + 2.0, 1, 2), k12 * std::exp(-k * D * 2.0 / kBT), 1e-9);
  for (double x : {m.x0 + 0.5, 4.0, 12.0})
    EXPECT_NEAR(m.get_k(x, 2, 1), kcap, 1e-7) << x;
}

TEST_F(VrelModel, ReleaseFromTheOffStateFollowsTheHillLaw)
{
  // Calcium rising linearly with time, 1 per second: the model evaluates its
  // first record at its own time.
  calcium("0.0 0.0001 0 1 1.0 0.0\n");
  ModelVrel m(params("model_vrel.prm"));
  struct
  {
    // With a slope of 1 per second and no offset, the time is also the calcium concentration.
    double t;
    double rate;
  } const cases[] = {{0.0, 10.0},                 // no calcium: k_ps_0
                     {1e-6, (10.0 + 500.0) / 2},  // ca_50: half the rise
                     {2e-6, 10.0 + 490.0 * 0.8},  // 4 / (4 + 1)
                     {1.0, 500.0}};               // saturating
  for (auto const& c : cases)
  {
    m.set_time_step(c.t);
    EXPECT_NEAR(m.get_k(0.0, 5, 0), c.rate, 1e-9 * c.rate) << c.t;
    // The same rate at another strain: the release depends on calcium alone.
    EXPECT_NEAR(m.get_k(7.0, 5, 0), c.rate, 1e-9 * c.rate) << c.t;
  }
}

TEST_F(VrelModel, InitialDetachedStatesFromTheRatesAmongTheFreeStates)
{
  struct
  {
    char const* calcium;
    double k50;
  } const cases[] = {{"0.0 0.0001 0 0 0.0\n", 10.0}, {"0.0 0.0001 0 0 1.0E-6\n", 255.0}};
  // The constant calcium of each case sets the release 5 -> 0: 10 without calcium, 255 at the
  // half-rise concentration. The weight of state 5 is therefore 1 or about 0.039.
  for (auto const& c : cases)
  {
    calcium(c.calcium);
    ModelVrel m(params("model_vrel.prm"));
    std::vector<double> p;
    ModelUtil::get_detached_states(m, p);
    // Weights 1 : k_15 / k_51 : k_16 / k50.
    double const w4 = 10.0 / 100.0;
    double const w5 = 10.0 / c.k50;
    double const sum = 1.0 + w4 + w5;
    // The attached states 1 to 3 start empty. Without calcium the sum is 1 + 0.1 + 1 = 2.1, which
    // puts about 0.476 in each of states 0 and 5 and 0.048 in state 4.
    std::vector<double> const expected = {1.0 / sum, 0.0, 0.0, 0.0, w4 / sum, w5 / sum};
    ASSERT_EQ(p.size(), 6u);
    for (unsigned s = 0; s < 6; ++s)
      EXPECT_NEAR(p[s], expected[s], 1e-12) << c.calcium << " state " << s;
  }
}

TEST_F(VrelModel, BindingConstantRescaledWithTheDefaultFiles)
{
  // The project's constant-stiffness law and the model from their defaults.
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  ModelVrel m(ModelParameter_s{&law, "model_vrel.prm"});
  // The reference treats strain as continuous; the model's own rescaling may differ from it by up
  // to 2 percent.
  double const expected = free_energy_test::continuous_rescaled_k_bind(k_bind, 1.25, kBT, GBind);
  EXPECT_NEAR(m.k_bind_rescaled, expected, 0.02 * expected);
  EXPECT_EQ(m.k_bind, k_bind);
  // At zero strain the spring energy is 0 and the exponential is 1, so the binding rate is the
  // rescaled constant itself.
  EXPECT_NEAR(m.get_k(0.0, 0, 1), m.k_bind_rescaled, 1e-9);
}

TEST_F(VrelModel, SiteFactorsAndTheBlockedSite)
{
  ModelVrel m(params("model_vrel.prm"));
  // The three factors scale binding (2), the stroke 1 -> 2 (3) and, with one shared factor (5),
  // the detaching or reversing steps 1 -> 0, 2 -> 1 and 3 -> 4. Distinct values reveal a factor
  // applied to the wrong transition.
  ActinSite_s const scaled = site(0, 2.0, 3.0, 5.0);
  // Its factors are all 1, so a zero rate can come only from the first argument, which marks the
  // site as blocked.
  ActinSite_s const blocked = site(1, 1.0, 1.0, 1.0);
  struct
  {
    unsigned from, to;
    double factor;
  } const cases[] = {{0, 1, 2.0}, {1, 2, 3.0}, {1, 0, 5.0}, {2, 1, 5.0}, {3, 4, 5.0},
                     {2, 3, 1.0}, {3, 2, 1.0}, {4, 0, 1.0}, {0, 4, 1.0}, {0, 5, 1.0},
                     {5, 0, 1.0}};
  for (auto const& c : cases)
  {
    // The rate without a site is the reference. It must be positive, or the comparison with the
    // factor would hold trivially as 0 = 0.
    double const open = m.get_k(0.5, c.from, c.to);
    EXPECT_GT(open, 0.0) << c.from << "->" << c.to;
    EXPECT_NEAR(m.get_k(0.5, c.from, c.to, scaled), c.factor * open, 1e-12 * open)
      << c.from << "->" << c.to;
    // A blocked site stops every transition of the table, including those among the detached
    // states such as 0 -> 5.
    EXPECT_EQ(m.get_k(0.5, c.from, c.to, blocked), 0.0) << c.from << "->" << c.to;
  }
  // Transitions outside the table have no rate.
  EXPECT_EQ(m.get_k(0.5, 0, 2), 0.0);
  EXPECT_EQ(m.get_k(0.5, 5, 4), 0.0);
  // The step 3 -> 4 has no reverse, unlike the other steps between neighbouring states up to state
  // 3.
  EXPECT_EQ(m.get_k(0.5, 4, 3), 0.0);
}

TEST_F(VrelModel, RegisteredWithItsStatesAndTransitions)
{
  // The factory hands back a raw pointer that this test owns and deletes at its end.
  Model* m = create_or_die<Model, ModelParameter_s>("Vrel", params("model_vrel.prm"));
  ASSERT_NE(dynamic_cast<ModelVrel*>(m), nullptr);
  EXPECT_EQ(m->n_states(), 6u);
  EXPECT_EQ(m->attached, (std::vector<bool>{false, true, true, true, false, false}));
  unsigned allowed = 0;
  for (unsigned i = 0; i < 6; ++i)
    for (unsigned j = 0; j < 6; ++j)
      allowed += m->allowed[i][j] ? 1u : 0u;
  // The same 11 transitions that the site-factor test lists. A transition added to the model has
  // to be added there too.
  EXPECT_EQ(allowed, 11u);
  EXPECT_TRUE(m->allowed[5][0]);
  EXPECT_FALSE(m->allowed[0][2]);
  EXPECT_EQ(m->power_stroke(1), 0.0);
  EXPECT_EQ(m->power_stroke(2), D);
  // The displacements add up along the cycle: 0 before the stroke, 10.5 after it, and 10.5 + 1 =
  // 11.5 in state 3.
  EXPECT_EQ(m->power_stroke(3), D + delta);
  EXPECT_FALSE(m->IsPowerStrokeState(1));
  EXPECT_TRUE(m->IsPowerStrokeState(2));
  EXPECT_TRUE(m->IsPowerStrokeState(3));
  EXPECT_FALSE(m->IsPowerStrokeState(4));
  delete m;
}

// Keys count states from 1; the listing shows the constant as read, standard
// output the rescaled one.
TEST_F(VrelModel, ReadsItsSectionListsItsBlockAndPrintsTheRescaledConstant)
{
  // Parameters not set here keep their defaults, which the listing below shows for k_adp, D, k12
  // and others.
  testutil::write_file("fast.prm", "subsection vrel\n"
                                   "  set kBT = 4.0\n"
                                   "  set GBind = 3.0\n"
                                   "  set GStroke = 12.0\n"
                                   "  set G_ADP = 20.0\n"
                                   "  set k_45 = 321.0\n"
                                   "  set k_51 = 77.0\n"
                                   "  set k_15 = 5.0\n"
                                   "  set k_16 = 6.0\n"
                                   "  set k_61 = 999.0\n"
                                   "  set ener_cycle = 10.0\n"
                                   "  set eta = 1.0\n"
                                   "end\n");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelVrel m(params("fast.prm"));
    // Seventeen significant digits let the reader below recover exactly the same double, so the
    // rates can be compared for equality.
    std::printf("%.17g %.17g %.17g\n", m.k_bind_rescaled, m.get_k(0.0, 3, 4), m.get_k(0.0, 4, 0));
    std::printf("%.17g %.17g %.17g\n", m.get_k(0.0, 0, 4), m.get_k(0.0, 0, 5), m.get_k(2.0, 0, 1));
    std::printf("%.17g %.17g %.17g\n", m.G1, m.G2, m.G3);
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  double kr = 0, k34 = 0, k40 = 0, k04 = 0, k05 = 0, bind = 0, G1 = 0, G2 = 0, G3 = 0;
  // The suppressed %*s skips the model's own rounded print of the constant and does not count
  // towards the 9 conversions; kr comes from the full-precision line after it.
  ASSERT_EQ(std::sscanf(o.output.c_str(), "MODEL VREL C_ = %*s\n%lf %lf %lf\n%lf %lf %lf\n%lf %lf %lf",
                        &kr, &k34, &k40, &k04, &k05, &bind, &G1, &G2, &G3),
            9)
    << o.output;
  std::ostringstream line;
  // A stream with default settings rounds kr to six significant digits, the form in which the
  // model prints it.
  line << "MODEL VREL C_ = " << kr << "\n";
  EXPECT_EQ(o.output.substr(0, line.str().size()), line.str());
  EXPECT_EQ(k34, 321.0);
  EXPECT_EQ(k40, 77.0);
  EXPECT_EQ(k04, 5.0);
  EXPECT_EQ(k05, 6.0);
  // The energies are read in units of kBT and accumulate: -3 * 4 = -12, then -12 - 12 * 4 = -60,
  // then -60 - 20 * 4 = -140.
  EXPECT_DOUBLE_EQ(G1, -12.0);
  EXPECT_DOUBLE_EQ(G2, -60.0);
  EXPECT_DOUBLE_EQ(G3, -140.0);
  // The Boltzmann factor at strain 2 with kBT = 4: exp(-0.625), about 0.535. With eta = 1 the
  // saturating law gives kr * 2e / (1 + e), about 0.70 kr.
  double const e = std::exp(-0.5 * k * 4.0 / 4.0);
  EXPECT_NEAR(bind, 2.0 * kr * e / (1.0 + e), 1e-12 * kr);

  char value[64];
  auto entry = [&](char const* format, double v) {
    std::snprintf(value, sizeof value, format, v);
    return std::string(value);
  };
  std::string const expected = std::string("\t*** VREL MODEL ***********************\n\n") +
                               entry("\tk_adp:\t\t%15.8lf\n", 51.0) +
                               entry("\tD:\t\t\t%15.8lf\n", 10.5) +
                               entry("\tRT:\t\t\t%15.8lf\n", 4.0) +
                               entry("\tdGStroke:\t%15.8lf\n", -48.0) +
                               entry("\tc_1:\t\t%15.8lf\n", -12.0) +
                               entry("\tc_2:\t\t%15.8lf\n", -60.0) +
                               entry("\tc_3:\t\t%15.8lf\n", 170.0) +
                               entry("\tc_4:\t\t%15.8lf\n", -40.0) +
                               entry("\tk12:\t\t%15.8lf\n", 1000.0) +
                               entry("\tk_cap:\t\t%15.8lf\n", 100.0) +
                               entry("\tdelta:\t\t%15.8lf\n", 1.0) +
                               entry("\teta:\t\t%15.8lf\n\n", 1.0);
  // The whole file is compared, so the order, the tabs and the blank lines of the listing count,
  // and nothing else may be written to it.
  EXPECT_EQ(testutil::read_file("TolvekOutput.lst"), expected);
}

// Log 0 is opened once per run: the first model's 2001 rows, then the next
// model's. A huge rate keeps its whole row.
TEST_F(VrelModel, RateLogHoldsTheRowsOfEveryInstanceInOrder)
{
  testutil::write_file("fast.prm", "subsection vrel\n  set k_bind = 1.0e300\nend\n");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelVrel fast(params("fast.prm"));
    ModelVrel slow(params("slow.prm"));
    std::printf("%.17g %.17g %.17g %.17g\n", fast.get_k(-10.0, 0, 1), fast.get_k(-10.0, 1, 0),
                slow.get_k(-10.0, 0, 1), slow.get_k(-10.0, 1, 2));
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  double fast_bind = 0, fast_unbind = 0, slow_bind = 0, slow_stroke = 0;
  // Keeps the last line only, since the constructors print before it. Starting the search at size
  // - 2 steps over the final newline and finds the one that ends the previous line.
  std::string const values = o.output.substr(o.output.rfind('\n', o.output.size() - 2) + 1);
  ASSERT_EQ(std::sscanf(values.c_str(), "%lf %lf %lf %lf", &fast_bind, &fast_unbind, &slow_bind,
                        &slow_stroke),
            4)
    << o.output;

  std::vector<std::string> const rows = testutil::read_lines("model_vrel_rates.csv");
  ASSERT_EQ(rows.size(), 4002u);
  std::regex const format(
    "-?[0-9]+\\.[0-9]{8},[0-9]+\\.[0-9]{8},[0-9]+\\.[0-9]{8}, [0-9]+\\.[0-9]{8},[0-9]+\\.[0-9]{8}");
  // The first, middle and last row of the first model, then the first and last row of the second.
  for (std::size_t i : {std::size_t(0), std::size_t(1000), std::size_t(2000), std::size_t(2001),
                        std::size_t(4001)})
    EXPECT_TRUE(std::regex_match(rows[i], format)) << i << ": " << rows[i].substr(0, 80);
  double x = 0, bind = 0, unbind = 0;
  ASSERT_EQ(std::sscanf(rows[0].c_str(), "%lf,%lf,%lf", &x, &bind, &unbind), 3);
  EXPECT_EQ(x, -10.0);
  // Printed in fixed notation, rates near 1e300 take some 300 digits, so a row shortened to a
  // small buffer would fail here.
  EXPECT_GT(rows[0].size(), 300u);
  EXPECT_NEAR(bind, fast_bind, 1e-8 * fast_bind);
  EXPECT_NEAR(unbind, fast_unbind, 1e-8 * fast_unbind);
  EXPECT_EQ(rows[2001].substr(0, 12), "-10.00000000");
  double stroke = 0;
  ASSERT_EQ(std::sscanf(rows[2001].c_str(), "%lf,%lf,%*f, %lf", &x, &bind, &stroke), 3);
  // The slow rates are small enough for an absolute tolerance that matches the eight printed
  // decimals; the huge ones above need a relative one.
  EXPECT_NEAR(bind, slow_bind, 1e-8);
  EXPECT_NEAR(stroke, slow_stroke, 1e-8);
  // The last strain of each instance lies just below 10 nm.
  ASSERT_EQ(std::sscanf(rows[2000].c_str(), "%lf", &x), 1);
  EXPECT_NEAR(x, 10.0, 1e-6);
  ASSERT_EQ(std::sscanf(rows[4001].c_str(), "%lf", &x), 1);
  EXPECT_NEAR(x, 10.0, 1e-6);
  EXPECT_LE(x, 10.0);
}

// The binding constant 0 switches binding off and keeps its rescaled value at
// 0; the unbinding, derived from the constant as read, is 0 too.
TEST_F(VrelModel, BindingConstantZeroKeepsBindingOff)
{
  testutil::write_file("off.prm", "subsection vrel\n  set k_bind = 0.0\nend\n");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelVrel m(params("off.prm"));
    std::printf("%g %g %g\n", m.k_bind_rescaled, m.get_k(0.0, 0, 1), m.get_k(3.0, 1, 0));
  });
  // A binding rate of 0 at zero strain is fatal when k_bind is positive, as the next test shows;
  // with k_bind itself 0 the model must still be constructed.
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(o.output, "MODEL VREL C_ = 0\n0 0 0\n");
}

struct FatalCase
{
  char const* name;
  char const* file;       // the model file's section body
  char const* calcium;    // "ca_protocol.dat"
  // With a stiffness of 0 the energy vanishes at every strain, so binding stays at 170 and never
  // falls off.
  double stiffness;       // of the spring, at rest at rest_strain
  // At a rest strain of 80 the exponent at zero strain is 0.5 * 1.25 * 6400 / 4.14, about 966, and
  // exp(-966) underflows to 0.
  double rest_strain;
  // Matters for the falling calcium ramp: 1e-6 - 1.0 * 0.25 = -0.249999, the concentration its
  // message quotes.
  double time;            // model time at which 5 -> 0 is asked for
  std::string message;    // first line of the output
  std::string model_file = "bad.prm";  // the name under which bad.prm is read
};

TEST_F(VrelModel, ConditionsWithoutARateLawAreFatal)
{
  FatalCase const cases[] = {
    {"half-rise calcium zero", "  set ca_50 = 0.0\n", "0.0 0.0001 0 0 0.0\n", 1.25, 0.0, 0.0,
     "Vrel model file bad.prm: ca_50 = 0 must be greater than 0"},
    {"half-rise calcium negative", "  set ca_50 = -1e-6\n", "0.0 0.0001 0 0 0.0\n", 1.25, 0.0, 0.0,
     "Vrel model file bad.prm: ca_50 = -1e-06 must be greater than 0"},
    {"negative Hill exponent", "  set b_param = -1.0\n", "0.0 0.0001 0 0 0.0\n", 1.25, 0.0, 0.0,
     "Vrel model file bad.prm: b_param = -1 must not be negative"},
    // A name of more than 80 characters is shown whole.
    {"negative Hill exponent, a long file name", "  set b_param = -1.0\n",
     "0.0 0.0001 0 0 0.0\n", 1.25, 0.0, 0.0,
     "Vrel model file " + testutil::long_name("bad.prm") + ": b_param = -1 must not be "
     "negative",
     testutil::long_name("bad.prm")},
    {"negative calcium when the law is evaluated", "", "0.0 0.0001 0 1 -1.0 1.0E-6\n", 1.25, 0.0,
     0.25,
     "Vrel: the calcium concentration of \"ca_protocol.dat\" at time 0.25 is -0.249999; the "
     "release from the OFF state needs a finite concentration of 0 or more"},
    {"no binding at zero strain", "", "0.0 0.0001 0 0 0.0\n", 1.25, 80.0, 0.0,
     "Vrel: the binding rate at zero strain is 0 with k_bind = 170: no binding range for the "
     "rescaling of k_bind"},
    {"binding that never falls off", "", "0.0 0.0001 0 0 0.0\n", 0.0, 0.0, 0.0,
     "Vrel: the binding rate does not fall to 1e-8 within 1000 nm of zero strain (170 at 1000 "
     "nm): no binding range for the rescaling of k_bind"},
    {"negative constant rate", "  set k_51 = -5.0\n", "0.0 0.0001 0 0 0.0\n", 1.25, 0.0, 0.0,
     "Vrel: the rate from state 4 to state 0 at strain 0 nm is -5; a rate must be finite and not "
     "negative"},
  };
  for (FatalCase const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::write_file("bad.prm", std::string("subsection vrel\n") + c.file + "end\n");
    calcium(c.calcium);
    free_energy_test::ShiftedSpring law(c.stiffness, c.rest_strain);
    // The body passes through construction, the release at the case's time and the detached
    // states, so a condition met at any of these stages ends the run.
    testutil::Outcome o = testutil::run_captured([&]() {
      ModelVrel m(ModelParameter_s{&law, c.model_file});
      m.set_time_step(c.time);
      m.get_k(0.0, 5, 0);
      std::vector<double> p;
      ModelUtil::get_detached_states(m, p);
    });
    EXPECT_EQ(o.exit_code, 1) << o.output;
    // The appended newline makes the message run to the end of its line, so a message with extra
    // text behind it does not pass.
    EXPECT_NE(o.output.find(c.message + "\n"), std::string::npos) << o.output;
  }
}

// Only the first record of the calcium protocol is evaluated, and a file with
// more records says so once per instance.
TEST_F(VrelModel, EvaluatesOnlyTheFirstCalciumRecordAndSaysSo)
{
  calcium("0.0 0.0001 0 0 0.0\n0.001 0.0001 0 0 1.0\n");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelVrel m(params("model_vrel.prm"));
    // Well after the second record's start at 0.001. Its calcium of 1.0 would give a rate of about
    // 500, while the first record gives 10.
    m.set_time_step(0.5);
    std::printf("%.17g\n", m.get_k(0.0, 5, 0));
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(testutil::first_line(o.output),
            "Vrel uses the first record of ca_protocol.dat only; the file holds 2 records");
  EXPECT_NE(o.output.find("\n10\n"), std::string::npos) << o.output;

  calcium("0.0 0.0001 0 0 0.0\n");
  testutil::Outcome one = testutil::run_captured([&]() { ModelVrel m(params("model_vrel.prm")); });
  ASSERT_EQ(one.exit_code, 0) << one.output;
  EXPECT_EQ(one.output.find("first record"), std::string::npos) << one.output;
}

// The detachment multiplier divides the binding exponent for x > 0 only; eta
// of 1e-10 or more selects the saturating form.
TEST_F(VrelModel, BindingLawOnBothSidesOfZeroStrain)
{
  // The two values of eta sit on either side of the 1e-10 switch: 0.9e-10 must behave exactly like
  // 0, hence the expected eta of 0.0.
  struct
  {
    char const* file;
    double multiplier, eta;
  } const cases[] = {{"  set detachment_multiplier = 2.0\n", 2.0, 0.0},
                     {"  set eta = 1e-10\n", 1.0, 1e-10},
                     {"  set eta = 0.9e-10\n", 1.0, 0.0}};
  for (auto const& c : cases)
  {
    testutil::write_file("law.prm", std::string("subsection vrel\n") + c.file + "end\n");
    ModelVrel m(params("law.prm"));
    for (double x : {-3.0, 0.0, 3.0})
    {
      double const e = 0.5 * k * x * x / (kBT * (x > 0.0 ? c.multiplier : 1.0));
      double const b = std::exp(-e);
      double const expected = c.eta == 0.0 ? m.k_bind_rescaled * b
                                           : m.k_bind_rescaled * (1.0 + c.eta) * b / (1.0 + c.eta * b);
      // At strain 3 the two laws differ by a relative 1e-10 * (1 - exp(-1.36)), about 7e-11, so a
      // tolerance of 1e-12 can still tell them apart.
      EXPECT_NEAR(m.get_k(x, 0, 1), expected, 1e-12 * expected) << c.file << " x " << x;
    }
    if (c.eta != 0.0)
    {
      // The saturating form lies a relative eta (1 - exp(-e)) below the plain one.
      EXPECT_NE(m.get_k(3.0, 0, 1), m.k_bind_rescaled * std::exp(-0.5 * k * 9.0 / kBT));
    }
  }
}

TEST_F(VrelModel, ParametersThatNoRateUsesChangeNoRate)
{
  testutil::write_file("other.prm", "subsection vrel\n  set k_61 = 1234.0\n  set ener_cycle = 3.0\n"
                                    "  set G_ATP = 2.0\nend\n");
  ModelVrel base(params("model_vrel.prm"));
  ModelVrel other(params("other.prm"));
  for (double x : {-8.0, -1.0, 0.0, 2.5, 9.0})
    for (unsigned i = 0; i < 6; ++i)
      for (unsigned j = 0; j < 6; ++j)
        EXPECT_EQ(base.get_k(x, i, j), other.get_k(x, i, j)) << i << "->" << j << " x " << x;
  // Shows that the second file really took effect: the free energy of state 4 moves although no
  // rate does.
  EXPECT_NE(base.get_G(1.0, 4), other.get_G(1.0, 4));
}
} // namespace
