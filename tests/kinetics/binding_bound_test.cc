// The bounds that let the stepper settle free heads without their candidates,
// held against the rates they bound, for every registered crossbridge model:
// built from every fixture set's run parameters (slow, fast and protein-C
// model) and, so that a model that no fixture uses is covered too, from the
// defaults of its parameter file. A model without a bound passes trivially.

#include "core/XB_Models.h"
#include "core/generic_factory.h"
#include "core/sim_parameter.h"
#include "geometry/geometry.h"
#include "kinetics/active_model.h"
#include "kinetics/fixed_dt_mc.h"

#include "force_laws.h"
#include "model_test_support.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// The fixture sets whose run parameters name crossbridge models.
std::vector<std::string> run_fixture_sets()
{
  std::vector<std::string> sets;
  for (std::string const& name : testutil::fixture_sets())
    if (testutil::file_exists(std::string(TOLVEK_FIXTURES) + "/" + name + "/simulation.prm"))
      sets.push_back(name);
  return sets;
}

// A lattice that offers one candidate of weight 1.0 and bounds it so.
class OneCandidate : public Geometry
{
public:
  bool is_actin(unsigned fibre) const override { return fibre == 1; }
  bool candidate_weight_bound(FilamentData const&, MyosinHead_s const&, double, double,
                              double& bound) const override
  {
    bound = 1.0;
    return true;
  }
  void initialize_filament(FilamentData&) const override {}
  void get_fibre_stiffness(unsigned, double& E, double& A) const override { E = A = 1.0; }
};

// Strains across and beyond every binding window, the edges of the bound's
// range and their neighbours, and the strains no rate law should see.
std::vector<double> strains(double low, double high)
{
  double const inf = std::numeric_limits<double>::infinity();
  std::vector<double> x = {0.0, -0.0, low, high, std::nextafter(low, -inf),
                           std::nextafter(low, inf), std::nextafter(high, -inf),
                           std::nextafter(high, inf), 1e300, -1e300, inf, -inf,
                           std::nan("")};
  for (double v = -40.0; v <= 40.0; v += 0.37)
    x.push_back(v);
  return x;
}

// Open and regulated sites: open, blocked, closed, with binding factors above,
// below and at 0.
std::vector<ActinSite_s> const sites = {
  model_test::site(0, 1.0, 1.0, 1.0), model_test::site(0, 2.0, 1.0, 1.0),
  model_test::site(1, 1.0, 1.0, 1.0), model_test::site(2, 0.5, 1.5, 0.7),
  model_test::site(0, 0.0, 1.0, 1.0), model_test::site(0, 3.0, 0.2, 4.0)};

HeadKind const head_kinds[] = {SLOW_HEAD, FAST_HEAD, PROTEIN_C_HEAD};

bool inside(double x, double low, double high)
{
  return x >= low && x <= high;
}

// The rates k[c] at strains x[c] keep to the bound: 0.0 outside [low, high],
// at most k_max (but for rounding) inside.
void expect_bounded(std::vector<double> const& x, std::vector<double> const& k, double low,
                    double high, double k_max, std::string const& what)
{
  for (std::size_t c = 0; c < x.size(); ++c)
  {
    if (inside(x[c], low, high))
      EXPECT_LE(k[c], k_max * (1.0 + 1e-12)) << what << ", strain " << x[c];
    else
      EXPECT_EQ(k[c], 0.0) << what << ", strain " << x[c] << " outside [" << low << ", "
                           << high << "]";
  }
}

class BindingBound : public model_test::ModelFixture
{
protected:
  // Every bound that the model and the two steppers over it give, held
  // against the rates of every detached state's bindings; counts the bounds.
  void check_model(Model const& model, std::string const& what)
  {
    ActiveModel const* active = dynamic_cast<ActiveModel const*>(&model);
    ASSERT_NE(active, nullptr) << what;
    double const dt = 1e-5;
    FixedTimeStepMC const plain(model, model, dt, &model);
    FixedTimeStepMCActiv const regulated(*active, *active, dt, active);
    FixedTimeStepMC const* const steppers[] = {&plain, &regulated};
    unsigned const n = model.n_states();
    for (unsigned from = 0; from < n; ++from)
    {
      if (model.attached[from])
        continue;
      for (unsigned to = 0; to < n; ++to)
      {
        if (!model.allowed[from][to] || !model.attached[to])
          continue;
        std::string const move = what + ", " + std::to_string(from) + " -> " + std::to_string(to);
        double low = 0.0, high = 0.0, k_max = 0.0;
        if (model.binding_rate_bound(from, to, low, high, k_max))
        {
          ++bounds;
          ASSERT_TRUE(low <= high && k_max >= 0.0 &&
                      k_max <= std::numeric_limits<double>::max())
            << move;
          std::vector<double> const x = strains(low, high);
          std::vector<double> k(x.size());
          for (std::size_t c = 0; c < x.size(); ++c)
            k[c] = model.get_k(x[c], from, to);
          expect_bounded(x, k, low, high, k_max, move + " (get_k)");
          model.get_k_strains(from, to, x.size(), x.data(), k.data());
          expect_bounded(x, k, low, high, k_max, move + " (get_k_strains)");
        }
        for (FixedTimeStepMC const* stepper : steppers)
          for (HeadKind kind : head_kinds)
          {
            if (!stepper->binding_rate_bound(kind, from, to, low, high, k_max))
              continue;
            ++bounds;
            std::vector<double> const x = strains(low, high);
            std::vector<double> k(x.size());
            for (ActinSite_s const& site : sites)
            {
              std::vector<ActinSite_s const*> const at(x.size(), &site);
              stepper->get_k_sites(kind, from, to, x.size(), x.data(), at.data(), k.data());
              expect_bounded(x, k, low, high, k_max,
                             move + ", kind " + std::to_string(kind) + ", site state " +
                               std::to_string(site.state) + " binding factor " +
                               std::to_string(site.binding_factor) +
                               (stepper == &regulated ? ", regulated stepper" : ""));
            }
          }
      }
      for (FixedTimeStepMC const* stepper : steppers)
        for (HeadKind kind : head_kinds)
          check_free_head(*stepper, model, kind, from, what);
    }
  }

  // A free head of the kind (driven by model) in state from with one
  // candidate of weight 1.0
  // at each strain: outside the head's strain range it cannot bind, and
  // where the shortcut says it stays at a draw the full step keeps it.
  void check_free_head(FixedTimeStepMC const& stepper, Model const& model, HeadKind kind,
                       unsigned from, std::string const& what)
  {
    MyosinHead_s head{1, 0, from, NO_SITE, NO_SITE, 0, kind, 0, 0.0, 0.0};
    double low = 0.0, high = 0.0;
    if (!stepper.binding_strain_range(head, low, high))
      return;
    ++bounds;
    std::string const move = what + ", kind " + std::to_string(kind) + ", from " +
                             std::to_string(from);
    OneCandidate const lattice;
    std::vector<unsigned> nodes = {2, 1};
    FilamentData data;
    data.initialize(nodes);
    for (double x : strains(low, high))
    {
      data.positions[1][0] = x;
      std::vector<BindingSite_s> candidates = {BindingSite_s{1.0, 0, 1}};
      // The head's chance to move, summed as the step sums it.
      double chance = 0.0;
      for (unsigned to = 0; to < model.n_states(); ++to)
        if (model.allowed[from][to] && model.attached[to])
        {
          ActinSite_s const* const site = &data.actin_sites[1][0];
          double k = 0.0;
          stepper.get_k_sites(kind, from, to, 1, &x, &site, &k);
          chance = k > 0.0 ? chance + (k * stepper.dt) * 1.0 : chance;
        }
      if (!inside(x, low, high))
      {
        EXPECT_EQ(chance, 0.0) << move << ", strain " << x << " outside [" << low << ", "
                               << high << "]";
      }
      // Draws at the chance and across [0, 1].
      std::vector<double> draws = {chance};
      for (double r = 1e-12; r < 1.0; r *= 1.5)
        draws.push_back(r);
      for (double r : draws)
      {
        if (!stepper.free_head_stays(data, head, lattice, r))
          continue;
        FilamentData copy(data);
        MyosinHead_s stepped = head;
        stepper.state_change(copy, stepped, candidates, r);
        EXPECT_EQ(stepped.state, from) << move << ", strain " << x << ", draw " << r;
        ++settled;
      }
    }
  }

  unsigned bounds = 0;
  unsigned settled = 0;
};
} // namespace

TEST_F(BindingBound, EveryModelOfEveryFixtureKeepsToItsBounds)
{
  std::set<std::string> covered;
  for (std::string const& set : run_fixture_sets())
  {
    testutil::TempDir dir;
    testutil::copy_fixture(set);
    SimParameter const run("simulation.prm");
    std::unique_ptr<XB_Model> const law =
      testutil::make_force_law(run.xb_model, "xb_" + run.xb_model + ".prm");
    ASSERT_NE(law, nullptr) << set;
    XB_ConstantStiffness protein_c_law("proteinC_ConstantStiffness.prm");
    struct Built
    {
      std::string key;
      ModelParameter_s p;
    };
    Built const built[] = {
      {run.model, ModelParameter_s{law.get(), run.model_slow_fileName, run.model}},
      {run.model, ModelParameter_s{law.get(), run.model_fast_fileName, run.model}},
      {run.modelMyBPC, ModelParameter_s{&protein_c_law, run.model_slow_fileName, run.modelMyBPC}}};
    for (Built const& b : built)
    {
      std::unique_ptr<Model> const model(
        Factory<Model, ModelParameter_s>::instance().create_type(b.key, b.p));
      ASSERT_NE(model, nullptr) << set << ": " << b.key;
      check_model(*model, set + ": " + b.key + " from " + b.p.file_name);
      covered.insert(b.key);
    }
  }
  // The fixtures drive the model with a bound.
  EXPECT_EQ(covered.count("Huxley"), 1u);
  EXPECT_GT(bounds, 0u);
  EXPECT_GT(settled, 0u);
}

TEST_F(BindingBound, EveryRegisteredModelKeepsToItsBoundsWithItsDefaults)
{
  // The files that some models read besides their own: a calcium protocol,
  // the force law and the protein-C files.
  testutil::copy_fixture("e2e_six_eight_state");
  testutil::copy_fixture("e2e_three_state");
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  std::vector<std::string> const keys = Factory<Model, ModelParameter_s>::instance().keys();
  for (std::string const& key : keys)
  {
    std::unique_ptr<Model> const model(Factory<Model, ModelParameter_s>::instance().create_type(
      key, ModelParameter_s{&law, "defaults.prm", key}));
    ASSERT_NE(model, nullptr) << key;
    check_model(*model, key + " with its defaults");
  }
  EXPECT_GT(bounds, 0u);
  EXPECT_GT(settled, 0u);
}
