// The active filament inside the numerics: regulated runs build the
// regulated stepper and one model per filament; the regulation of every
// filament runs between the heads of the one before and its own heads; the
// dump at time 0.7; the stops.

#include "regulation/active_filament.h"

#include "core/XB_Models.h"
#include "core/generic_factory.h"
#include "core/macro_model.h"
#include "core/mc_model.h"
#include "core/sarcomer.h"
#include "kinetics/active_model.h"
#include "kinetics/fixed_dt_mc.h"
#include "regulation/activation_2s.h"
#include "regulation/activation_fixed.h"
#include "regulation_fixtures.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using regulation_fixtures::Draws;

namespace
{
// Two states; binds at k_on times the site's binding factor and not at all
// on a blocked site; unbinds at k_off.
class SiteAwareModel : public ActiveModel
{
public:
  SiteAwareModel(ModelParameter_s const& p, double k_on, double k_off)
    : ActiveModel(p, 2), k_on(k_on), k_off(k_off)
  {
    attached[1] = true;
  }
  using ActiveModel::get_k;
  double get_k(double, unsigned from, unsigned to, ActinSite_s const& site) const override
  {
    if (site.state == 1)
      return 0.0;
    if (from == 0 && to == 1)
      return k_on * site.binding_factor;
    if (from == 1 && to == 0)
      return k_off;
    return 0.0;
  }
  bool IsPowerStrokeState(int) const override { return false; }
  double k_on, k_off;
};

// What a probe saw in one update: the draws taken before and after it, and
// the time step it was given.
struct Update
{
  ActivationModel const* model;
  int first_draw;
  int end_draw;
  double dt;
};
std::vector<Update>& updates()
{
  static std::vector<Update> u;
  return u;
}

// A real model that records its updates and writes one line per dump.
template <class Base>
class Probe : public Base
{
public:
  explicit Probe(ActivationModelParameter const& p) : Base(p) {}
  void state_change(FilamentData& data, double t, std::vector<int>& counts) override
  {
    int const first = Draws::taken();
    Base::state_change(data, t, counts);
    updates().push_back({this, first, Draws::taken(), this->dt});
  }
  void write_state_data(FilamentData const&, FILE* file, bool flag) const override
  {
    std::fprintf(file, "dump %d\n", flag ? 1 : 0);
  }
};

// Puts a probe under the model's own key while it lives, then the model back.
template <class Model_>
struct ProbeUnder
{
  explicit ProbeUnder(char const* key) : key(key)
  {
    ActivationFactory::instance().register_type(
      key, &FactoryHelper<Probe<Model_>, ActivationModel, ActivationModelParameter>::create);
    updates().clear();
  }
  ~ProbeUnder()
  {
    ActivationFactory::instance().register_type(
      key, &FactoryHelper<Model_, ActivationModel, ActivationModelParameter>::create);
  }
  char const* key;
};

void write_law(std::string const& file, double k)
{
  testutil::write_file(file, "subsection ConstantStiffness\n  set k = " + std::to_string(k) + "\nend\n");
}

// The numerics on the small vertebrate lattice in a fresh directory, with
// both head kinds driven by one site-aware model.
struct Numerics
{
  Numerics(char const* activation, int filaments, double k_on = 0.0, double k_off = 0.0)
  {
    write_law("see_ConstantStiffness.prm", 2.0);
    model.reset(new SiteAwareModel(ModelParameter_s{&law(), ""}, k_on, k_off));
    testutil::write_file("geom_vertebrae.prm", regulation_fixtures::small_vertebrate_file());
    testutil::write_file("numeric_mc.prm", std::string("subsection monte_carlo\n  set geometry = Vertebrae\n"
                                                       "  set activation = ") +
                                             activation + "\n  set filaments = " + std::to_string(filaments) +
                                             "\nend\n");
    testutil::write_file("activ_2s.prm", "subsection structure\n  set segment_length = 3\nend\n");
  }
  MCModel& build()
  {
    MacroModelParameter const p{model.get(), model.get(), model.get()};
    numerics.reset(Factory<MacroModel, MacroModelParameter>::instance().create_type("MonteCarlo", p));
    return dynamic_cast<MCModel&>(*numerics);
  }

  // The crossbridge law, tabulated once for all tests (it reads its file only
  // when it is built).
  static XB_Model& law()
  {
    static std::unique_ptr<XB_Model> shared;
    if (!shared)
    {
      write_law("xb_law.prm", 1.0);
      shared.reset(new XB_ConstantStiffness("xb_law.prm"));
    }
    return *shared;
  }

  testutil::TempDir dir;
  std::unique_ptr<SiteAwareModel> model;
  std::unique_ptr<MacroModel> numerics;
};
} // namespace

TEST(RegulatedNumerics, EveryFilamentGetsItsOwnModelAndTheStepperSeesRealSites)
{
  struct Case
  {
    char const* activation;
    bool regulated;
  };
  Case const cases[] = {{"None", false}, {"Fixed", true}, {"Lumped2S", true}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.activation);
    Numerics n(c.activation, 3);
    regulation_fixtures::write_ca_protocol("0.0 0.001 0 0 0.5\n");
    MCModel& mc = n.build();
    EXPECT_EQ(dynamic_cast<FixedTimeStepMCActiv*>(mc.stepper) != nullptr, c.regulated);
    ASSERT_EQ(mc.sarcomer->filament_list.size(), 3u);
    std::vector<ActivationModel const*> models;
    for (Filament* f : mc.sarcomer->filament_list)
    {
      ActiveFilament* active = dynamic_cast<ActiveFilament*>(f);
      EXPECT_EQ(active != nullptr, c.regulated);
      if (!active)
        continue;
      ASSERT_NE(active->activation_model, nullptr);
      models.push_back(active->activation_model.get());
      EXPECT_EQ(active->activation_model->geometry, mc.geometry);
      EXPECT_EQ(active->activation_model->model_slow, n.model.get());
      EXPECT_TRUE(std::string(c.activation) != "Fixed" ||
                  dynamic_cast<ActivationFixedModel const*>(models.back()));
      EXPECT_TRUE(std::string(c.activation) != "Lumped2S" ||
                  dynamic_cast<Activation2SModel const*>(models.back()));
    }
    if (c.regulated)
    {
      ASSERT_EQ(models.size(), 3u);
      EXPECT_NE(models[0], models[1]);
      EXPECT_NE(models[1], models[2]);
    }
  }
}

TEST(RegulatedNumerics, DrawsAlternateBetweenRegulationAndHeadsFilamentByFilament)
{
  struct Case
  {
    char const* activation;
    int regulation_draws;  // per filament in the first step
  };
  // 20 sites per filament under "Fixed"; 8 segments of 3 sites under "Lumped2S".
  Case const cases[] = {{"Fixed", 20}, {"Lumped2S", 8}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.activation);
    Numerics n(c.activation, 2);
    regulation_fixtures::write_ca_protocol("0.0 0.001 0 0 0.5\n");
    std::unique_ptr<ProbeUnder<ActivationFixedModel>> fixed;
    std::unique_ptr<ProbeUnder<Activation2SModel>> lumped;
    if (std::string(c.activation) == "Fixed")
      fixed.reset(new ProbeUnder<ActivationFixedModel>("Fixed"));
    else
      lumped.reset(new ProbeUnder<Activation2SModel>("Lumped2S"));

    // At construction, filament by filament: one draw per crown from the
    // lattice (slow when the draw is at most the slow share 0.5), then one
    // per head from the stepper; the models draw nothing.
    Draws draws(0.5);
    draws.push({0.1, 0.9, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.9, 0.1});
    MCModel& mc = n.build();
    ASSERT_EQ(Draws::taken(), 16);
    std::vector<unsigned> const kinds0{0, 0, 0, 1, 1, 1}, kinds1{1, 1, 1, 0, 0, 0};
    for (unsigned f = 0; f < 2; ++f)
    {
      std::vector<unsigned> kinds;
      for (MyosinHead_s const& h : mc.sarcomer->filament_list[f]->data.heads)
        kinds.push_back(h.kind);
      EXPECT_EQ(kinds, f == 0 ? kinds0 : kinds1);
    }

    currentTimeStep = 0.002;
    mc.set_dt(0.002);
    double out = 0.0;
    mc.displacement_iter(0.002, 0.0, out);
    int const R = c.regulation_draws, H = 6;
    ASSERT_EQ(updates().size(), 2u);
    for (unsigned f = 0; f < 2; ++f)
    {
      ActiveFilament const& active = dynamic_cast<ActiveFilament const&>(*mc.sarcomer->filament_list[f]);
      EXPECT_EQ(updates()[f].model, active.activation_model.get());
      EXPECT_EQ(updates()[f].first_draw, 16 + int(f) * (R + H));
      EXPECT_EQ(updates()[f].end_draw, 16 + int(f) * (R + H) + R);
      EXPECT_EQ(updates()[f].dt, 0.002);
    }
    EXPECT_EQ(Draws::taken(), 16 + 2 * (R + H));
  }
}

TEST(RegulatedNumerics, HeadsBindOnlyWhereTheRegulationOpenedTheSites)
{
  struct Case
  {
    char const* activation;
    char const* ca_protocol;
  };
  // "Fixed": half of the sites off (factor 0.0); "Lumped2S": segments that
  // are off are blocked.
  Case const cases[] = {{"Fixed", "0.0 0.001 0 0 0.5\n"}, {"Lumped2S", "0.0 0.001 0 0 -5.0\n"}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.activation);
    Numerics n(c.activation, 2, 10.0, 20.0);
    regulation_fixtures::write_ca_protocol(c.ca_protocol);
    MCModel& mc = n.build();
    mc.set_dt(0.002);
    std::srand(5);
    unsigned bound = 0, closed_sites = 0;
    double t = 0.0;
    for (int s = 0; s < 100; ++s)
    {
      t += 0.002;
      mc.sarcomer->state_change(t, 0.002);
      for (Filament const* f : mc.sarcomer->filament_list)
      {
        for (MyosinHead_s const* h : f->data.attached_heads)
        {
          if (h->detach_pending == 1)
            continue;
          ActinSite_s const& site = f->data.actin_sites[h->actin_fibre][h->site];
          EXPECT_EQ(site.state, 0u);
          EXPECT_EQ(site.binding_factor, 1.0);
          ++bound;
        }
        for (unsigned fibre = 1; fibre <= 2; ++fibre)
          for (ActinSite_s const& site : f->data.actin_sites[fibre])
            closed_sites += (site.state == 1 || site.binding_factor == 0.0) ? 1 : 0;
      }
    }
    // Not vacuous: heads did bind while some sites were shut.
    EXPECT_GT(bound, 100u);
    EXPECT_GT(closed_sites, 100u);
  }
}

TEST(RegulatedNumerics, StateIsDumpedOnlyAtTimeZeroPointSeven)
{
  struct Case
  {
    double t;
    bool dump;
  };
  Case const cases[] = {{0.69, false}, {0.7 - 5e-11, true}, {0.7, true}, {0.7 + 5e-11, true},
                        {0.7 + 2e-10, false}};
  Numerics n("Fixed", 2);
  regulation_fixtures::write_ca_protocol("0.0 0.001 0 0 0.5\n");
  ProbeUnder<ActivationFixedModel> probe("Fixed");
  MCModel& mc = n.build();
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.t);
    std::remove("TroponinAngles.csv");
    mc.sarcomer->state_change(c.t, 0.001);
    EXPECT_EQ(testutil::file_exists("TroponinAngles.csv"), c.dump);
    if (c.dump)
    {
      // Each filament opens, appends its block and closes.
      EXPECT_EQ(testutil::read_file("TroponinAngles.csv"), "dump 1\ndump 1\n");
    }
  }
}

TEST(RegulatedNumerics, StopsWithAMessage)
{
  {
    SCOPED_TRACE("activation key without a model");
    Numerics n("Fixed", 1);
    regulation_fixtures::write_ca_protocol("0.0 0.001 0 0 0.5\n");
    MCModel& mc = n.build();
    testutil::Outcome const o = testutil::run_captured([&] {
      ActiveFilament f(*mc.geometry, *n.model, *n.model, *mc.stepper, "Pontar7S", 0, 100, 1, nullptr);
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output), "Pontar7S is an unknown type");
  }
  // The numerics stop before the lattice for a key of numeric_mc.prm that no
  // model is registered under (none, once every model is built).
  for (char const* key : {"Pontar6S", "FChain"})
  {
    SCOPED_TRACE(key);
    if (testutil::run_captured([&] { std::exit(ActivationFactory::instance().check_type(key) ? 0 : 3); })
          .exit_code == 0)
      continue;
    Numerics n(key, 1);
    testutil::Outcome const o = testutil::run_captured([&] { n.build(); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output), std::string(key) + " is an unknown type");
    EXPECT_FALSE(testutil::file_exists("detached_states_init.csv"));
  }
  {
    SCOPED_TRACE("TroponinAngles.csv cannot be opened");
    Numerics n("Fixed", 1);
    regulation_fixtures::write_ca_protocol("0.0 0.001 0 0 0.5\n");
    MCModel& mc = n.build();
    ASSERT_EQ(mkdir("TroponinAngles.csv", 0755), 0);
    testutil::Outcome const o = testutil::run_captured([&] { mc.sarcomer->state_change(0.7, 0.001); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.output, "Cannot create the file TroponinAngles.csv\n"
                        "The system refuses to create it: Is a directory\n");
  }
  // A calcium value that is not a number, or so large that the off/on ratio
  // is NaN.
  for (char const* value : {"nan", "400.0"})
  {
    SCOPED_TRACE(value);
    Numerics n("Lumped2S", 1);
    regulation_fixtures::write_ca_protocol(std::string("0.0 0.001 0 0 ") + value + "\n");
    testutil::Outcome const o = testutil::run_captured([&] {
      MCModel& mc = n.build();
      mc.sarcomer->state_change(0.001, 0.001);
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_NE(o.output.find("ca_protocol.dat"), std::string::npos) << o.output;
  }
}
