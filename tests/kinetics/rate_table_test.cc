// The rates of the crossbridge models over a wide range of strain, -100 to
// 100 nm on a stiff spring: every rate is a finite number, 0 or more, and the
// unbinding 1 -> 0, a reverse rate by detailed balance, equals its closed
// form also where its forward rate and the balance factor both underflow (the
// plain quotient there is 0/0). A model joins the table by one row.

#include "core/generic_factory.h"
#include "kinetics/model_3state.h"
#include "kinetics/model_ralm.h"

#include "model_test_support.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{
struct RateTableCase
{
  char const* key;        // registry key of the model
  char const* file;       // the parameter file it reads
  char const* contents;   // written to that file ("" keeps the defaults)
  double stiffness;       // of the linear crossbridge spring (pN/nm)
  // Closed form of the unbinding rate from state 1 at strain x.
  std::function<double(Model const& m, double x)> unbinding;
};

// Ralm's binding k_bind exp(-E/kBT) (saturated by eta), divided by
// exp((G0 - G1) / kBT) = exp(-(G1 + E) / kBT): the energy cancels.
double ralm_unbinding(Model const& m, double x)
{
  ModelRalm const& r = dynamic_cast<ModelRalm const&>(m);
  double const e = r.force_law->GetEnergy(x) / r.kBT;
  double const saturation =
    std::fabs(r.eta) < 1e-10 ? 1.0 : (1.0 + r.eta) / (1.0 + r.eta * std::exp(-e));
  return r.k_bind * saturation * std::exp(r.G1 / r.kBT);
}

// Ombrel's binding carries the spring's normalisation sqrt(k / (2 pi kBT)).
double ombrel_unbinding(Model const& m, double x)
{
  Model3State const& o = dynamic_cast<Model3State const&>(m);
  return o.k_bind * std::sqrt(o.force_law->GetStiffness(x) / (2.0 * M_PI * o.kBT)) *
         std::exp(o.G1 / o.kBT);
}

class RateTable : public ::testing::Test
{
protected:
  void SetUp() override { dir_.reset(new testutil::TempDir()); }
  void TearDown() override { dir_.reset(); }
  std::unique_ptr<testutil::TempDir> dir_;
};
} // namespace

TEST_F(RateTable, EveryRateIsFiniteAndUnbindingKeepsItsClosedForm)
{
  RateTableCase const cases[] = {
    {"Ralm", "model_ralm.prm", "", 5.0, ralm_unbinding},
    {"Ralm", "model_ralm.prm", "subsection ralm\n  set eta = 0.5\nend\n", 5.0, ralm_unbinding},
    {"RalmMyBPC", "model_ralmMyBPC.prm", "", 5.0, ralm_unbinding},
    // At 5 pN/nm Ombrel's reverse stroke 2 -> 1 itself passes the largest
    // double beyond about 80 nm; 2.5 pN/nm keeps it finite up to 100 nm and
    // still underflows both factors of 1 -> 0 beyond about 50 nm.
    {"Ombrel", "model_ombrel.prm", "", 2.5, ombrel_unbinding},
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
    for (double x = -100.0; x <= 100.0; x += 0.25)
    {
      for (unsigned from = 0; from < n; ++from)
        for (unsigned to = 0; to < n; ++to)
        {
          double const k = model->get_k(x, from, to);
          ASSERT_TRUE(std::isfinite(k) && k >= 0.0)
            << from << " -> " << to << " at " << x << " nm: " << k;
        }
      double const closed = c.unbinding(*model, x);
      ASSERT_GT(closed, 0.0) << x;
      // The energies cancel in the exponent; what they leave of rounding
      // grows with them (about 6000 kBT at 100 nm).
      ASSERT_NEAR(model->get_k(x, 1, 0), closed, 1e-9 * closed) << "1 -> 0 at " << x << " nm";
    }
  }
}
