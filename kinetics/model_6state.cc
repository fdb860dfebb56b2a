#include "kinetics/model_6state.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "kinetics/model_3state.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace
{
// Farthest strain (nm) at which the binding rate is still looked for to have
// fallen off, and the widest binding range accepted by the rescaling; a law
// whose rate is not negligible within a micrometre of zero strain gives no
// binding range.
unsigned const max_binding_half_width = 1000;

// Spacing (nm) of the actin sites of a row, and the strain step of the
// rescaling's samples.
double const site_spacing = 5.5;
double const sample_step = 0.1;
} // namespace

namespace free_energy_laws
{
double harmonic_energy(XB_Model const& law, double x, double offset)
{
  double const y = x + offset;
  return 0.5 * law.GetStiffness(x) * y * y;
}

double attached_state_energy(XB_Model const& law, double x, unsigned state, double D, double delta,
                             double G1, double G2, double G3, double G_ATP)
{
  switch (state)
  {
  case 1:
    return harmonic_energy(law, x, 0.0) + G1;
  case 2:
    return harmonic_energy(law, x, D) + G2;
  case 3:
    return harmonic_energy(law, x, D + delta) + G3;
  case 4:
    return harmonic_energy(law, x, D + delta) + G3 + G_ATP;
  default:
    return 0.0;
  }
}

BoltzmannRate binding(XB_Model const& law, double x, double kb, double kBT, double multiplier,
                      double eta)
{
  double const E = law.GetEnergy(x);
  double const e = x > 0.0 ? E / (kBT * multiplier) : E / kBT;
  if (std::fabs(eta) < 1e-10)
    return {kb, -e};
  // The saturating form with its Boltzmann factor kept apart; where e is
  // negative exp(-e) could overflow, so the factor is written with exp(e).
  if (e >= 0.0)
    return {kb * (1.0 + eta) / (1.0 + eta * std::exp(-e)), -e};
  return {kb * (1.0 + eta) / (std::exp(e) + eta), 0.0};
}

BoltzmannRate stroke(XB_Model const& law, double x, double k_12, double x0, double D, double kBT)
{
  if (x0 > x)
    return {k_12, 0.0};
  // Beyond the threshold the stroke stretches the spring further; with a
  // constant stiffness the reverse stroke then stays at its cap.
  return {k_12, -law.GetStiffness(x) * D * (x - x0) / kBT};
}

BoltzmannRate adp_release(XB_Model const& law, double x, double k_adp, double D, double delta,
                          double kBT)
{
  return {k_adp, -law.GetStiffness(x) * delta * D * (x / D + 1.0 + delta / (2.0 * D)) / kBT};
}

double stroke_threshold(XB_Model const& law, double D, double kBT, double k_12, double k_21_cap,
                        double stroke_energy, char const* model)
{
  std::vector<std::pair<double, double>> table;
  table.reserve(101);
  double x = -25.0;
  for (unsigned i = 0; i < 101; ++i)
  {
    table.emplace_back(x, law.GetEnergy(x + D) - law.GetEnergy(x));
    x += 0.29;
  }
  double const x0 = GetInverseValue(table, -(kBT * std::log(k_12 / k_21_cap) - stroke_energy));
  // A threshold at +infinity (k_12 = 0: the stroke switched off) keeps the
  // stroke at k_12 everywhere; NaN or -infinity would leave no stroke law.
  if (std::isnan(x0) || x0 == -std::numeric_limits<double>::infinity())
  {
    char msg[256];
    std::snprintf(msg, sizeof msg,
                  "%s: the stroke threshold strain is not finite (%g) with k_12 = %g, "
                  "k_21_cap = %g, kBT = %g",
                  model, x0, k_12, k_21_cap, kBT);
    fatal(msg);
  }
  return x0;
}

double rescaled_binding_constant(std::function<double(double)> const& f, double k_bind,
                                 double GBind, char const* model)
{
  // Binding switched off: nothing to spread over the sites.
  if (k_bind == 0.0)
    return 0.0;

  char msg[320];
  double const f0 = f(0.0);
  if (!(f0 > 0.0))
  {
    std::snprintf(msg, sizeof msg,
                  "%s: the binding rate at zero strain is %g with k_bind = %g: no binding range "
                  "for the rescaling of k_bind",
                  model, f0, k_bind);
    fatal(msg);
  }

  // Half-range X (nm) beyond which binding is negligible.
  unsigned X = 0;
  if (f0 > 1e-8)
  {
    X = 1;
    while (!(f(X) <= 1e-8))
    {
      if (X >= max_binding_half_width)
      {
        std::snprintf(msg, sizeof msg,
                      "%s: the binding rate does not fall to 1e-8 within %u nm of zero strain "
                      "(%g at %u nm): no binding range for the rescaling of k_bind",
                      model, max_binding_half_width, f(X), X);
        fatal(msg);
      }
      ++X;
    }
  }

  // Effective width of the bound fraction relative to its value at zero strain.
  double const c = k_bind / std::exp(GBind);
  unsigned const n = static_cast<unsigned>(2.0 * X / sample_step + 1.0);
  double S = 0.0;
  double w = 0.0;
  double x = -static_cast<double>(X);
  for (unsigned i = 0; i < n; ++i)
  {
    double const r = f(x);
    double const p = r / (c + r);
    S += p;
    if (std::fabs(x) < 1e-5)
      w = p;
    x += sample_step;
  }
  double const h = ((sample_step * S) / (0.5 * w)) * 0.5;
  if (!(w > 0.0) || !(h >= 0.0))
  {
    std::snprintf(msg, sizeof msg,
                  "%s: the rescaling of k_bind has a zero normalisation (bound fraction %g at "
                  "zero strain)",
                  model, w);
    fatal(msg);
  }
  if (h > max_binding_half_width)
  {
    std::snprintf(msg, sizeof msg,
                  "%s: the binding range of the rescaling of k_bind is %g nm wide, beyond %u nm "
                  "(bound fraction %g at zero strain)",
                  model, h, max_binding_half_width, w);
    fatal(msg);
  }

  // Binding rate summed over the window, B, and over the other sites of the
  // row that fall inside the window, A (both sides).
  double A = 0.0;
  double B = 0.0;
  unsigned const m = static_cast<unsigned>(2.0 * h / sample_step + 1.0);
  x = -h;
  for (unsigned i = 0; i < m; ++i)
  {
    double const r = f(x);
    B += r;
    double const next = x + sample_step;
    if (h > site_spacing - h)
      for (double y = site_spacing - h; y < h; y += site_spacing)
        if (next >= y)
          A += 2.0 * r;
    x = next;
  }

  double const rescaled = k_bind / ((A + B) / B);
  if (!(B > 0.0) || !std::isfinite(rescaled))
  {
    std::snprintf(msg, sizeof msg,
                  "%s: the rescaling of k_bind has a zero normalisation (binding range %g nm, "
                  "summed binding rate %g)",
                  model, h, B);
    fatal(msg);
  }
  return rescaled;
}

void bad_rate(char const* model, unsigned from, unsigned to, double x, double k)
{
  char msg[256];
  std::snprintf(msg, sizeof msg,
                "%s: the rate from state %u to state %u at strain %g nm is %g; a rate must be "
                "finite and not negative",
                model, from, to, x, k);
  fatal(msg);
}
} // namespace free_energy_laws

Model6State::Model6State(ModelParameter_s const& p, char const* name)
  : ActiveModel(p, 6), G1(0.0), G2(0.0), G3(0.0), k_bind(0.0), k_bind_rescaled(0.0),
    neg_ener_cycle(0.0), D(0.0), delta(0.0), kBT(0.0), G_ADP(0.0), G_ATP(0.0), k_45(0.0),
    k_51(0.0), k_15(0.0), k_16(0.0), k_61(0.0), k_ps_0(0.0), k_ps_max(0.0), ca_50(0.0),
    b_param(0.0), name_(name)
{
  static bool const flags[6] = {false, true, true, true, false, false};
  for (unsigned s = 0; s < 6; ++s)
    attached[s] = flags[s];
  for (unsigned i = 0; i < 6; ++i)
    for (unsigned j = 0; j < 6; ++j)
      rate_type[i][j] = NO_TRANSITION;
}

Model6State::~Model6State() {}

void Model6State::set_rate_types(unsigned const (&types)[6][6])
{
  for (unsigned i = 0; i < 6; ++i)
    for (unsigned j = 0; j < 6; ++j)
    {
      rate_type[i][j] = types[i][j];
      allowed[i][j] = types[i][j] != NO_TRANSITION;
    }
}

double Model6State::power_stroke(unsigned state) const
{
  if (state == 2)
    return D;
  if (state == 3)
    return D + delta;
  return 0.0;
}

double Model6State::get_G(double x, unsigned state) const
{
  return free_energy_laws::attached_state_energy(*force_law, x, state, D, delta, G1, G2, G3, G_ATP);
}

double Model6State::get_reverse_rate(double x, unsigned a, unsigned b, BoltzmannRate const& kf) const
{
  return kf.times_boltzmann(get_G(x, a) - get_G(x, b), kBT);
}

double Model6State::get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const
{
  // A blocked site stops every transition of a head on it.
  if (site.state == 1)
    return 0.0;
  if (from > 5 || to > 5)
    return 0.0;

  double k = 0.0;
  switch (rate_type[from][to])
  {
  case FORWARD:
    k = get_forward_rate(x, from, to, k_bind_rescaled);
    break;
  case REVERSE:
    if (from == 0 && to == 4)
      k = k_15;
    else if (from == 0 && to == 5)
      k = k_16;
    else
      // Detailed balance against the forward law at the binding constant as
      // read, also for the reverse of binding.
      k = get_reverse_rate(x, to, from, forward_rate(x, to, from, k_bind));
    break;
  default:
    return 0.0;
  }

  if (from == 0 && to == 1)
    k *= site.binding_factor;
  else if (from == 1 && to == 2)
    k *= site.stroke_factor;
  else if ((from == 1 && to == 0) || (from == 2 && to == 1) || (from == 3 && to == 4))
    k *= site.detach_factor;
  return free_energy_laws::checked_rate(name_, from, to, x, k);
}

void Model6State::print_energy(double from, double to, double step) const
{
  if (from < to && !(step > 0.0))
  {
    char msg[160];
    std::snprintf(msg, sizeof msg,
                  "Free-energy table: the strain step %g does not advance from %g to %g", step,
                  from, to);
    fatal(msg);
  }
  FILE* f = std::fopen("energy.dat", "wb");
  if (f == nullptr)
    return;
  for (double x = from; x < to; x += step)
  {
    std::fprintf(f, "%e ", x);
    for (unsigned s = 0; s < n_states(); ++s)
      std::fprintf(f, "%e ", get_G(x, s));
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}
