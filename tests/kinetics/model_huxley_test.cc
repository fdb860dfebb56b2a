#include "kinetics/model_huxley.h"
#include "kinetics/model_huxleyMyBPC.h"
#include "kinetics/model_util.h"

#include "core/XB_Models.h"
#include "core/generic_factory.h"
#include "core/simulation.h"

#include "model_test_support.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using model_test::site;

// A fresh working directory with the listing open, as in a run, and a linear
// crossbridge spring of stiffness 2 pN/nm.
class TwoStateModel : public model_test::ModelFixture
{
protected:
  TwoStateModel() : model_test::ModelFixture(2.0) {}
  static void write_huxley(std::string const& file, std::string const& entries)
  {
    testutil::write_file(file, "subsection huxley\n" + entries + "end\n");
  }
};

// Default window and constants of the Huxley model.
double const h = 15.6;
double const g1 = 11.2;
double const g2 = 208.0;

// Continuous counterpart of the rescaling with the defaults: the binding rate
// rises linearly over [0, h); the sites 5.5 and 11 nm away on either side lie
// in the window over part of it. Mean number of sites = 1 + (sum of the
// partial integrals of x) / (integral of x over the window).
double continuous_rescaled_f1(double f1)
{
  auto integral = [](double a, double b) { return (b * b - a * a) / 2.0; };
  double extra = 0.0;
  for (double d : {5.5, 11.0})
    extra += integral(d, h) + integral(0.0, h - d);
  return f1 / (1.0 + extra / integral(0.0, h));
}

TEST_F(TwoStateModel, HuxleyDefaultsRescaleTheBindingConstantAndListIt)
{
  ModelHuxley m(params("model_huxley.prm"));  // no file: the defaults stand
  // The sampled rescaling stays close to its continuous counterpart (16.81).
  EXPECT_NEAR(m.f1, continuous_rescaled_f1(48.5), 0.02);
  EXPECT_LT(m.f1, 0.5 * 48.5);
  EXPECT_EQ(listing(), "\t*** HUXLEY MODEL *********************\n\n"
                       "\tf1:\t\t    16.80477039\n"
                       "\tg1:\t\t    11.20000000\n"
                       "\tg2:\t\t   208.00000000\n"
                       "\tg3(Kvernel fac):\t\t     1.00000000\n"
                       "\th:\t\t    15.60000000\n\n");
}

TEST_F(TwoStateModel, HuxleyRescalingWithoutOtherSitesOrWithoutBinding)
{
  // A window narrower than the site spacing holds one site: f1 is kept.
  write_huxley("narrow.prm", "set f1 = 30.0\nset h = 5.0\n");
  ModelHuxley narrow(params("narrow.prm"));
  EXPECT_DOUBLE_EQ(narrow.f1, 30.0);

  // f1 = 0 switches binding off: no division by the zero sum, no NaN.
  write_huxley("off.prm", "set f1 = 0.0\n");
  ModelHuxley off(params("off.prm"));
  EXPECT_EQ(off.f1, 0.0);
  for (double x : {0.0, 3.0, 15.0})
    EXPECT_EQ(off.get_k(x, 0, 1), 0.0) << x;
  EXPECT_NE(listing().find("\tf1:\t\t     0.00000000\n"), std::string::npos);
}

TEST_F(TwoStateModel, HuxleyRatesAtTheirWindowEdges)
{
  ModelHuxley m(params("model_huxley.prm"));
  double const f1 = m.f1;
  double const below_h = std::nextafter(h, 0.0);
  struct Case
  {
    double x;
    double bind;
    double detach;
  };
  Case const cases[] = {
    {-50.0, 0.0, g2},
    {-1e-12, 0.0, g2},
    {0.0, 0.0, 0.0},
    {h / 2.0, f1 / 2.0, g1 / 2.0},
    {below_h, f1, g1},
    {h, 0.0, g1},        // g3 = 1: continuous at the window's edge
    {2.0 * h, 0.0, 2.0 * g1},
  };
  for (Case const& c : cases)
  {
    EXPECT_NEAR(m.get_k(c.x, 0, 1), c.bind, 1e-12) << c.x;
    EXPECT_NEAR(m.get_k(c.x, 1, 0), c.detach, 1e-12) << c.x;
    EXPECT_EQ(m.get_k(c.x, 0, 0), 0.0) << c.x;
    EXPECT_EQ(m.get_k(c.x, 1, 1), 0.0) << c.x;
  }
}

TEST_F(TwoStateModel, HuxleyDetachmentJumpsByG3AtTheWindowEdge)
{
  write_huxley("g3.prm", "set g3 = 2.5\n");
  ModelHuxley m(params("g3.prm"));
  EXPECT_NEAR(m.get_k(std::nextafter(h, 0.0), 1, 0), g1, 1e-12);
  EXPECT_NEAR(m.get_k(h, 1, 0), 2.5 * g1, 1e-12);
  EXPECT_NEAR(m.get_k(20.0, 1, 0), 2.5 * g1 / h * 20.0, 1e-12);
  EXPECT_EQ(m.get_k(-3.0, 1, 0), g2);
}

TEST_F(TwoStateModel, SiteFactorsScaleBindingAndDetachmentOnly)
{
  write_huxley("model_huxley.prm", "");
  ModelHuxley huxley(params("model_huxley.prm"));
  ModelHuxleyMyBPC mybpc(params("ignored.prm"));
  for (ActiveModel const* m : {static_cast<ActiveModel const*>(&huxley),
                               static_cast<ActiveModel const*>(&mybpc)})
    for (double x : {-4.0, 0.0, 6.0, 12.0, 20.0})
    {
      double const bind = m->get_k(x, 0, 1);
      double const detach = m->get_k(x, 1, 0);
      EXPECT_EQ(m->get_k(x, 0, 1, site(0, 1.0, 1.0, 1.0)), bind) << x;
      EXPECT_EQ(m->get_k(x, 1, 0, site(0, 1.0, 1.0, 1.0)), detach) << x;
      EXPECT_EQ(m->get_k(x, 0, 1, site(0, 0.0, 1.0, 1.0)), 0.0) << x;
      EXPECT_DOUBLE_EQ(m->get_k(x, 0, 1, site(0, 0.5, 1.0, 1.0)), 0.5 * bind) << x;
      EXPECT_DOUBLE_EQ(m->get_k(x, 1, 0, site(0, 1.0, 1.0, 2.0)), 2.0 * detach) << x;
      EXPECT_EQ(m->get_k(x, 1, 0, site(0, 0.0, 1.0, 1.0)), detach) << x;
      EXPECT_EQ(m->get_k(x, 0, 1, site(0, 1.0, 1.0, 2.0)), bind) << x;
      // Neither the stroke factor nor the regulatory state enters.
      for (unsigned state : {1u, 2u})
      {
        EXPECT_EQ(m->get_k(x, 0, 1, site(state, 1.0, 3.0, 1.0)), bind) << x;
        EXPECT_EQ(m->get_k(x, 1, 0, site(state, 1.0, 3.0, 1.0)), detach) << x;
      }
    }
}

TEST_F(TwoStateModel, InterfaceOfBothModelsFromTheRegistry)
{
  testutil::write_file("model_huxleyMyBPC.prm", "");
  for (char const* key : {"Huxley", "HuxleyMyBPC"})
  {
    std::unique_ptr<Model> m(
      create_or_die<Model, ModelParameter_s>(key, params("model_huxley.prm")));
    if (std::string(key) == "Huxley")
      EXPECT_NE(dynamic_cast<ModelHuxley*>(m.get()), nullptr);
    else
      EXPECT_NE(dynamic_cast<ModelHuxleyMyBPC*>(m.get()), nullptr);
    EXPECT_EQ(m->n_states(), 2u) << key;
    EXPECT_FALSE(m->is_attached(0)) << key;
    EXPECT_TRUE(m->is_attached(1)) << key;
    EXPECT_EQ(m->force_law, &spring_) << key;
    EXPECT_EQ(m->get_time_step(), 0.0) << key;
    EXPECT_TRUE(m->allowed[0][1] && m->allowed[1][0]) << key;
    EXPECT_FALSE(m->allowed[0][0] || m->allowed[1][1]) << key;
    for (int s : {-1, 0, 1})
      EXPECT_FALSE(m->IsPowerStrokeState(s)) << key << " " << s;
    EXPECT_EQ(m->power_stroke(0), 0.0) << key;
    EXPECT_EQ(m->power_stroke(1), 0.0) << key;
    std::vector<double> occupancy;
    ModelUtil::get_detached_states(*m, occupancy);
    ASSERT_EQ(occupancy.size(), 2u) << key;
    EXPECT_EQ(occupancy[0], 1.0) << key;
    EXPECT_EQ(occupancy[1], 0.0) << key;
  }
}

TEST_F(TwoStateModel, ConstructionMessagesOnStandardOutput)
{
  testutil::Outcome const o = testutil::run_captured([&]() {
    ModelHuxley fast(params("model_fast.prm"));
    ModelHuxley slow(params("model_slow.prm"));
    ModelHuxleyMyBPC mybpc(params("model_slow.prm"));
  });
  EXPECT_EQ(o.exit_code, 0) << o.output;
  std::vector<std::string> lines;
  std::string line;
  for (char c : o.output)
    if (c == '\n')
    {
      lines.push_back(line);
      line.clear();
    }
    else
      line += c;
  // Each name precedes the reader's own line on the missing file.
  std::vector<std::string> names;
  for (std::string const& l : lines)
    if (l == "model_fast.prm" || l == "model_slow.prm" ||
        l == "<<<<<<<<<<<<<<<<<<<<<<HuxleyMyBPC>>>>>>>>>>>>>>>>>>>>>>>> ")
      names.push_back(l);
  ASSERT_EQ(names.size(), 3u) << o.output;
  EXPECT_EQ(names[0], "model_fast.prm");
  EXPECT_EQ(names[1], "model_slow.prm");
  EXPECT_EQ(lines[0], "model_fast.prm") << o.output;
}

TEST_F(TwoStateModel, WindowThatIsNotPositiveIsFatal)
{
  struct Case
  {
    char const* value;
    std::string file;   // the name under which bad.prm is read
    std::string shown;  // as the lines show it
  };
  // A name of more than 80 characters is shown whole.
  Case const cases[] = {
    {"0.0", "bad.prm", "bad.prm"},
    {"-2.0", "bad.prm", "bad.prm"},
    {"0.0", testutil::long_name("bad.prm"), testutil::long_name("bad.prm")},
  };
  for (Case const& c : cases)
  {
    char const* const value = c.value;
    write_huxley("bad.prm", std::string("set h = ") + value + "\n");
    testutil::write_file("model_huxleyMyBPC.prm",
                         std::string("subsection huxley\nset h = ") + value + "\nend\n");
    testutil::Outcome const o = testutil::run_captured([&]() { ModelHuxley m(params(c.file)); });
    EXPECT_EQ(o.exit_code, 1) << o.output;
    // The file name is printed first, then the reader reads it.
    EXPECT_EQ(testutil::first_line(o.output), c.shown);
    EXPECT_NE(o.output.find("Huxley model file " + c.shown + ": binding window h = "),
              std::string::npos)
      << o.output;
    testutil::Outcome const p =
      testutil::run_captured([&]() { ModelHuxleyMyBPC m(params(c.file)); });
    EXPECT_EQ(p.exit_code, 1) << p.output;
    EXPECT_NE(p.output.find("HuxleyMyBPC model file model_huxleyMyBPC.prm: binding window h = "),
              std::string::npos)
      << p.output;
  }
}

TEST_F(TwoStateModel, MyBPCReadsItsOwnFileAndListsItsTitle)
{
  testutil::write_file("model_huxleyMyBPC.prm",
                       "subsection huxley\nset f = 10.0\nset g0 = 4.0\nset g1 = 6.0\nset h = 3.0\nend\n");
  testutil::write_file("named.prm", "subsection huxley\nset f = 99.0\nend\n");
  ModelHuxleyMyBPC m(params("named.prm"));
  EXPECT_EQ(m.f, 10.0);
  EXPECT_EQ(listing(), "\t*** MyBPC HUXLEY MODEL ***************\n\n");
  struct Case
  {
    double x;
    double bind;
    double detach;
  };
  Case const cases[] = {
    {0.0, 10.0, 4.0},
    {std::nextafter(3.0, 0.0), 10.0, 4.0 + std::nextafter(3.0, 0.0) * 2.0},
    {3.0, 0.0, 10.0},
    {-3.0, 0.0, 10.0},
    {-1.5, 10.0, 7.0},
    {9.0, 0.0, 22.0},
  };
  for (Case const& c : cases)
  {
    EXPECT_EQ(m.get_k(c.x, 0, 1), c.bind) << c.x;
    EXPECT_NEAR(m.get_k(c.x, 1, 0), c.detach, 1e-12) << c.x;
    EXPECT_EQ(m.get_k(c.x, 0, 0), 0.0) << c.x;
    EXPECT_EQ(m.get_k(c.x, 1, 1), 0.0) << c.x;
  }
}
} // namespace
