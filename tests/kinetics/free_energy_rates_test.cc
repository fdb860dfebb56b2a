// Rates of the six- and eight-state models over strains far beyond the
// binding range: every rate stays finite, and the reverse rates that detailed
// balance makes constant keep their closed forms where the forward rate and
// the Boltzmann factor each underflow or overflow. The rate look-ups of the
// Monte Carlo step allocate nothing.

#include "kinetics/model_tesk_atpase_fiber.h"
#include "kinetics/model_vrel.h"

#include "free_energy_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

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
// A model's parameters that fix the closed forms of its constant reverse
// rates: unbinding k_bind exp(-GBind), reverse ADP release k_adp exp(-G_ADP),
// reverse stroke k_21_cap beyond the threshold.
struct LargeStrainCase
{
  char const* name;
  double k_bind, GBind, k_adp, G_ADP, k_21_cap;
};

class FreeEnergyRates : public model_test::ModelFixture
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

  // Every allowed rate of the model is finite at every strain from -100 nm to
  // 100 nm; 1 -> 0, 3 -> 2 and 2 -> 1 beyond x0 equal their closed forms.
  void check_table(ActiveModel const& m, double x0, LargeStrainCase const& c)
  {
    unsigned const n = m.n_states();
    unsigned checked = 0;
    for (double x = -100.0; x <= 100.0; x += 0.5)
    {
      for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j)
          if (m.allowed[i][j])
          {
            double const r = m.get_k(x, i, j);
            EXPECT_TRUE(std::isfinite(r) && r >= 0.0) << c.name << " " << i << "->" << j << " x " << x
                                                      << ": " << r;
          }
      double const unbind = c.k_bind * std::exp(-c.GBind);
      EXPECT_NEAR(m.get_k(x, 1, 0), unbind, 1e-9 * unbind) << c.name << " x " << x;
      double const adp = c.k_adp * std::exp(-c.G_ADP);
      EXPECT_NEAR(m.get_k(x, 3, 2), adp, 1e-9 * adp) << c.name << " x " << x;
      if (x >= x0)
      {
        EXPECT_NEAR(m.get_k(x, 2, 1), c.k_21_cap, 1e-9 * c.k_21_cap) << c.name << " x " << x;
      }
      ++checked;
    }
    EXPECT_EQ(checked, 401u);
  }
};

TEST_F(FreeEnergyRates, EveryRateFiniteFromMinusToPlusHundredNanometres)
{
  ModelVrel vrel(params("model_vrel.prm"));
  check_table(vrel, vrel.x0, {"Vrel", 170.0, 3.63, 51.0, 24.0, 100.0});
  ModelTeskAtpaseFiber tesk(params("model_tesk.prm"));
  check_table(tesk, tesk.x0, {"TeskAtpaseFiber", 170.0, 3.63, 51.0, 24.0, 1000.0});
}

// A stiffer spring and other levels: the closed forms hold whatever the
// parameters, as long as the detachment multiplier is 1.
TEST_F(FreeEnergyRates, ClosedFormsHoldForOtherParameters)
{
  testutil::write_file("vrel.prm", "subsection vrel\n  set k_bind = 300.0\n  set GBind = 1.5\n"
                                   "  set k_adp = 80.0\n  set G_ADP = 2.0\nend\n");
  testutil::write_file("tesk.prm", "subsection tesk_atpase_fiber\n  set k_bind = 300.0\n"
                                   "  set GBind = 1.5\n  set k_adp = 80.0\n  set G_ADP = 2.0\n"
                                   "  set k_21_cap = 50.0\nend\n");
  model_test::Spring stiff(4.0);
  ModelVrel vrel(ModelParameter_s{&stiff, "vrel.prm"});
  check_table(vrel, vrel.x0, {"Vrel", 300.0, 1.5, 80.0, 2.0, 100.0});
  ModelTeskAtpaseFiber tesk(ModelParameter_s{&stiff, "tesk.prm"});
  check_table(tesk, tesk.x0, {"TeskAtpaseFiber", 300.0, 1.5, 80.0, 2.0, 50.0});
}

TEST_F(FreeEnergyRates, RateLookUpsDoNotAllocate)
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
} // namespace
