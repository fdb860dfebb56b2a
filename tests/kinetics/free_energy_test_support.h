#ifndef TOLVEK_TESTS_KINETICS_FREE_ENERGY_TEST_SUPPORT_H
#define TOLVEK_TESTS_KINETICS_FREE_ENERGY_TEST_SUPPORT_H

// Shared pieces of the six- and eight-state model tests: closed forms of a
// harmonic head on a linear spring and an independent estimate of the
// rescaled binding constant.

#include "core/XB_Models.h"
#include "core/logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace free_energy_test
{
// The process-wide log handles point into an earlier test's directory: close
// them, so that the next write starts the file afresh in the current one.
inline void forget_rate_log()
{
  if (Logger::model_vrel_rates != nullptr)
    std::fclose(Logger::model_vrel_rates);
  Logger::model_vrel_rates = nullptr;
}

// Free energy of a harmonic head: k (x + offset)^2 / 2 + level.
inline double G(double k, double x, double offset, double level)
{
  return 0.5 * k * (x + offset) * (x + offset) + level;
}

// The free energy of state s at strain x of a harmonic head of stiffness k,
// from levels in units of kBT as the files give them: state 1 bound at
// G1 = -GBind kBT, 2 after the stroke at G2 = G1 - GStroke kBT, 3 after ADP
// release at G3 = G2 - G_ADP kBT, 4 (the eight-state model's) at
// G3 + G_ATP kBT, each with the elastic energy at its stroke offset (0, D,
// D + delta, D + delta); 0.0 for every other state.
struct HarmonicLevels
{
  double k, kBT, GBind, GStroke, G_ADP, G_ATP, D, delta;

  double operator()(unsigned s, double x) const
  {
    double const G1 = -GBind * kBT;
    double const G2 = G1 - GStroke * kBT;
    double const G3 = G2 - G_ADP * kBT;
    switch (s)
    {
    case 1:
      return G(k, x, 0.0, G1);
    case 2:
      return G(k, x, D, G2);
    case 3:
      return G(k, x, D + delta, G3);
    case 4:
      return G(k, x, D + delta, G3 + G_ATP * kBT);
    default:
      return 0.0;
    }
  }
};

// The stroke threshold of a linear spring: E(x + D) - E(x) = k D x + k D^2 / 2
// equals GStroke kBT - kBT ln(k_12 / k_21_cap).
inline double linear_x0(double k, double D, double kBT, double GStroke, double k12, double kcap)
{
  double const rise = GStroke * kBT - kBT * std::log(k12 / kcap);
  return rise / (k * D) - D / 2.0;
}

// Independent estimate of the rescaled binding constant for the Gaussian
// binding law k_bind exp(-k x^2 / (2 kBT)): the continuous counterpart of the
// sampled sums, the binding rate integrated in closed form.
inline double continuous_rescaled_k_bind(double k_bind, double stiffness, double kBT, double GBind)
{
  double const a = stiffness / (2.0 * kBT);
  auto f = [&](double x) { return k_bind * std::exp(-a * x * x); };
  double const c = k_bind / std::exp(GBind);
  double bound = 0.0;
  double const h = 1e-4;
  for (int i = 0; i < 400000; ++i)
  {
    double const x = -20.0 + (i + 0.5) * h;
    bound += f(x) / (c + f(x)) * h;
  }
  double const w = bound / (1.0 / (std::exp(-GBind) + 1.0));
  auto integral = [&](double lo, double hi) {
    double const s = std::sqrt(a);
    return k_bind * std::sqrt(M_PI) / (2.0 * s) * (std::erf(s * hi) - std::erf(s * lo));
  };
  double const T = integral(-w, w);
  double E = 0.0;
  for (double t = 5.5 - w; t < w; t += 5.5)
    E += 2.0 * integral(std::max(t - 0.1, -w), w);
  return k_bind / ((E + T) / T);
}

// A spring at rest at strain a.
class ShiftedSpring : public XB_Model
{
public:
  ShiftedSpring(double k, double a) : k_(k), a_(a) {}
  double GetStiffness(double) const override { return k_; }
  double GetForce(double x) const override { return k_ * (x - a_); }
  double GetEnergy(double x) const override { return 0.5 * k_ * (x - a_) * (x - a_); }
  bool IsNonLinear() const override { return false; }

private:
  double k_, a_;
};
} // namespace free_energy_test

#endif
