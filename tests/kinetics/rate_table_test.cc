// The rates of the crossbridge models over a wide range of strain, -100 to
// 100 nm: every rate is a finite number, 0 or more, and the reverse rates that
// detailed balance makes keep their closed forms also where the forward rate
// and the balance factor both underflow or overflow (the plain quotient there
// is 0/0 or inf/inf). A model, or a model with other parameters, joins the
// table by one row. The rate look-ups of the Monte Carlo step allocate
// nothing.

#include "core/generic_factory.h"
#include "kinetics/model_3state.h"
#include "kinetics/model_ralm.h"
#include "kinetics/model_tesk_atpase_fiber.h"
#include "kinetics/model_vrel.h"

#include "free_energy_test_support.h"
#include "model_test_support.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The allocation count replaces the global operator new and delete of this
// test program. Under AddressSanitizer, whose runtime owns them, the count is
// not taken and its test is skipped.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVEK_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVEK_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef TOLVEK_COUNT_ALLOCATIONS
#define TOLVEK_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Counts the allocations made through operator new while armed.
bool counting = false;
unsigned long allocations = 0;
} // namespace

#if TOLVEK_COUNT_ALLOCATIONS
void* operator new(std::size_t size)
{
  if (counting)
    ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
  return operator new(size);
}
void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete[](void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}
#endif

namespace
{
// The closed form of the rate from -> to at strain x; NaN where it does not
// hold.
struct ClosedForm
{
  unsigned from, to;
  std::function<double(Model const& m, double x)> rate;
};

struct RateTableCase
{
  char const* key;        // registry key of the model
  char const* file;       // the parameter file it reads
  char const* contents;   // written to that file ("" keeps the defaults)
  double stiffness;       // of the linear crossbridge spring (pN/nm)
  std::vector<ClosedForm> closed;
};

// Ralm's unbinding 1 -> 0: its binding k_bind exp(-E/kBT) (saturated by eta),
// divided by exp((G0 - G1) / kBT) = exp(-(G1 + E) / kBT): the energy cancels.
ClosedForm ralm_unbinding()
{
  return {1, 0, [](Model const& m, double x) {
            ModelRalm const& r = dynamic_cast<ModelRalm const&>(m);
            double const e = r.force_law->GetEnergy(x) / r.kBT;
            double const saturation =
              std::fabs(r.eta) < 1e-10 ? 1.0 : (1.0 + r.eta) / (1.0 + r.eta * std::exp(-e));
            return r.k_bind * saturation * std::exp(r.G1 / r.kBT);
          }};
}

// Ombrel's binding carries the spring's normalisation sqrt(k / (2 pi kBT)).
ClosedForm ombrel_unbinding()
{
  return {1, 0, [](Model const& m, double x) {
            Model3State const& o = dynamic_cast<Model3State const&>(m);
            return o.k_bind * std::sqrt(o.force_law->GetStiffness(x) / (2.0 * M_PI * o.kBT)) *
                   std::exp(o.G1 / o.kBT);
          }};
}

// The six- and eight-state models (detachment multiplier 1): unbinding
// k_bind exp(-GBind), reverse ADP release k_adp exp(-G_ADP) at every strain,
// and the reverse stroke k_21_cap beyond the stroke threshold x0.
template <class M>
std::vector<ClosedForm> free_energy_forms(double k_bind, double GBind, double k_adp, double G_ADP,
                                          double k_21_cap)
{
  double const unbind = k_bind * std::exp(-GBind);
  double const adp = k_adp * std::exp(-G_ADP);
  return {{1, 0, [unbind](Model const&, double) { return unbind; }},
          {3, 2, [adp](Model const&, double) { return adp; }},
          {2, 1, [k_21_cap](Model const& m, double x) {
             return x >= dynamic_cast<M const&>(m).x0 ? k_21_cap
                                                       : std::numeric_limits<double>::quiet_NaN();
           }}};
}

char const* const other_vrel = "subsection vrel\n  set k_bind = 300.0\n  set GBind = 1.5\n"
                               "  set k_adp = 80.0\n  set G_ADP = 2.0\nend\n";
char const* const other_tesk = "subsection tesk_atpase_fiber\n  set k_bind = 300.0\n"
                               "  set GBind = 1.5\n  set k_adp = 80.0\n  set G_ADP = 2.0\n"
                               "  set k_21_cap = 50.0\nend\n";

// A working directory with the listing open and the calcium protocol that
// Vrel reads; the rate log of an earlier test forgotten.
class RateTable : public model_test::ModelFixture
{
protected:
  void SetUp() override
  {
    model_test::ModelFixture::SetUp();
    free_energy_test::forget_rate_log();
    testutil::write_file("ca_protocol.dat", "0.0 0.0001 0 0 1.0E-6\n");
  }
  void TearDown() override
  {
    free_energy_test::forget_rate_log();
    model_test::ModelFixture::TearDown();
  }
};
} // namespace

TEST_F(RateTable, EveryRateIsFiniteAndReverseRatesKeepTheirClosedForms)
{
  RateTableCase const cases[] = {
    {"Ralm", "model_ralm.prm", "", 5.0, {ralm_unbinding()}},
    {"Ralm", "model_ralm.prm", "subsection ralm\n  set eta = 0.5\nend\n", 5.0, {ralm_unbinding()}},
    {"RalmMyBPC", "model_ralmMyBPC.prm", "", 5.0, {ralm_unbinding()}},
    // At 5 pN/nm Ombrel's reverse stroke 2 -> 1 itself passes the largest
    // double beyond about 80 nm; 2.5 pN/nm keeps it finite up to 100 nm and
    // still underflows both factors of 1 -> 0 beyond about 50 nm.
    {"Ombrel", "model_ombrel.prm", "", 2.5, {ombrel_unbinding()}},
    {"Vrel", "model_vrel.prm", "", 1.25,
     free_energy_forms<ModelVrel>(170.0, 3.63, 51.0, 24.0, 100.0)},
    {"TeskAtpaseFiber", "model_tesk.prm", "", 1.25,
     free_energy_forms<ModelTeskAtpaseFiber>(170.0, 3.63, 51.0, 24.0, 1000.0)},
    // A stiffer spring and other levels: the closed forms hold whatever the
    // parameters.
    {"Vrel", "vrel.prm", other_vrel, 4.0,
     free_energy_forms<ModelVrel>(300.0, 1.5, 80.0, 2.0, 100.0)},
    {"TeskAtpaseFiber", "tesk.prm", other_tesk, 4.0,
     free_energy_forms<ModelTeskAtpaseFiber>(300.0, 1.5, 80.0, 2.0, 50.0)},
  };
  for (RateTableCase const& c : cases)
  {
    SCOPED_TRACE(std::string(c.key) + " " + c.contents);
    testutil::write_file(c.file, c.contents);
    model_test::Spring spring(c.stiffness);
    std::unique_ptr<Model> model(Factory<Model, ModelParameter_s>::instance().create_type(
      c.key, ModelParameter_s{&spring, c.file, c.key}));
    ASSERT_NE(model, nullptr);
    unsigned const n = model->n_states();
    unsigned strains = 0;
    for (double x = -100.0; x <= 100.0; x += 0.25)
    {
      for (unsigned from = 0; from < n; ++from)
        for (unsigned to = 0; to < n; ++to)
        {
          double const k = model->get_k(x, from, to);
          ASSERT_TRUE(std::isfinite(k) && k >= 0.0)
            << from << " -> " << to << " at " << x << " nm: " << k;
        }
      for (ClosedForm const& f : c.closed)
      {
        double const closed = f.rate(*model, x);
        if (std::isnan(closed))
          continue;
        ASSERT_GT(closed, 0.0) << f.from << " -> " << f.to << " at " << x << " nm";
        // The energies cancel in the exponent; what they leave of rounding
        // grows with them (about 6000 kBT at 100 nm).
        ASSERT_NEAR(model->get_k(x, f.from, f.to), closed, 1e-9 * closed)
          << f.from << " -> " << f.to << " at " << x << " nm";
      }
      ++strains;
    }
    EXPECT_EQ(strains, 801u);
  }
}

TEST_F(RateTable, LookUpsOfTheMonteCarloStepDoNotAllocate)
{
  if (!TOLVEK_COUNT_ALLOCATIONS)
    GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  ModelVrel vrel(params("model_vrel.prm"));
  ModelTeskAtpaseFiber tesk(params("model_tesk.prm"));
  ActinSite_s const site = model_test::site(0, 0.5, 2.0, 1.5);
  double sum = 0.0;
  allocations = 0;
  counting = true;
  for (double x = -20.0; x <= 20.0; x += 0.25)
  {
    for (ActiveModel const* m : {static_cast<ActiveModel const*>(&vrel),
                                 static_cast<ActiveModel const*>(&tesk)})
      for (unsigned i = 0; i < m->n_states(); ++i)
        for (unsigned j = 0; j < m->n_states(); ++j)
          if (m->allowed[i][j])
            sum += m->get_k(x, i, j, site) + m->get_k(x, i, j);
  }
  counting = false;
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(sum, 0.0);
}
