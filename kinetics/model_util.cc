#include "kinetics/model_util.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "kinetics/model.h"
#include "kinetics/model_3state.h"

#include <deal.II/base/exceptions.h>
#include <deal.II/lac/full_matrix.h>
#include <deal.II/lac/vector.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace
{
// The class name of the model, for messages.
std::string model_name(Model const& model)
{
  char const* mangled = typeid(model).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
    abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return (status == 0 && demangled) ? std::string(demangled.get()) : std::string(mangled);
}

// Whether Gauss-Jordan elimination with partial pivoting finds a pivot of
// usable size in every column. The library's own test of the pivots ends the
// process in the debug build and is absent in the release build, where a
// singular matrix yields infinities; so the matrix is tried on a copy first.
// The tolerance is a little stricter than the library's, so that rounding in
// the copy never lets through a matrix that the library would reject.
bool is_regular(dealii::FullMatrix<double> const& a)
{
  unsigned const n = a.m();
  std::vector<double> w(n * n);
  double diagonal_sum = 0.0;
  for (unsigned i = 0; i < n; ++i)
  {
    for (unsigned j = 0; j < n; ++j)
    {
      double const v = a(i, j);
      if (!std::isfinite(v))
        return false;
      w[i * n + j] = v;
    }
    diagonal_sum += std::abs(a(i, i));
  }
  double const tolerance = 1e-13 * diagonal_sum / n;
  for (unsigned j = 0; j < n; ++j)
  {
    unsigned r = j;
    double max = std::abs(w[j * n + j]);
    for (unsigned i = j + 1; i < n; ++i)
      if (std::abs(w[i * n + j]) > max)
      {
        max = std::abs(w[i * n + j]);
        r = i;
      }
    if (!(max > tolerance) || !(max > 0.0))
      return false;
    if (r != j)
      for (unsigned k = 0; k < n; ++k)
        std::swap(w[j * n + k], w[r * n + k]);
    for (unsigned i = j + 1; i < n; ++i)
    {
      double const factor = w[i * n + j] / w[j * n + j];
      for (unsigned k = j; k < n; ++k)
        w[i * n + k] -= factor * w[j * n + k];
    }
  }
  return true;
}

// Inverts a in place, fatal with the given message when it is singular.
// cause gives the lines that follow the message (built only on failure).
void invert_or_die(dealii::FullMatrix<double>& a, std::string const& message,
                   std::function<std::string()> const& cause)
{
  if (!is_regular(a))
    fatal(message + cause());
  try
  {
    a.gauss_jordan();
  }
  catch (dealii::ExceptionBase const&)
  {
    fatal(message + cause());
  }
}

// The rates among the given states at strain x, with the entries that give
// each: the lines that follow a message about their balance.
std::string rates_among(Model const& model, std::vector<unsigned> const& states, double x)
{
  std::string text;
  for (unsigned i : states)
    for (unsigned j : states)
    {
      if (i == j)
        continue;
      double const k = model.get_k(x, i, j);
      if (k == 0.0)
        continue;
      std::string const entries = model.rate_entries(i, j);
      char rate[96];
      std::snprintf(rate, sizeof rate, "%u -> %u: %g", i, j, k);
      text += (text.empty() ? "" : "; ") + std::string(rate) +
              (entries.empty() ? "" : " (" + entries + ")");
    }
  char at[64];
  std::snprintf(at, sizeof at, "%g", x);
  return "\nThe rates among them at strain " + std::string(at) + " nm: " +
         (text.empty() ? std::string("none") : text) + rate_cause_text(model);
}

// The rate from i to j on an open site, fatal when it is not finite.
double finite_rate(Model const& model, double x, unsigned i, unsigned j)
{
  double const k = model.get_k(x, i, j);
  if (!std::isfinite(k))
    fatalf("Model %s: rate from state %u to state %u at strain %g is not finite%s",
           model_name(model).c_str(), i, j, x, rate_cause_text(model, i, j).c_str());
  return k;
}
} // namespace

void check_thermal_energy(char const* model, std::string const& file, char const* entry, double kBT)
{
  if (!(kBT > 0.0))
    fatalf("%s model file %s: %s = %g must be greater than 0", model, file_name_shown(file).c_str(),
           entry, kBT);
}

void ModelUtil::get_detached_states(Model const& model, std::vector<double>& out)
{
  unsigned const n = model.n_states();
  if (out.size() < n)
    out.resize(n, 0.0);

  std::vector<unsigned> detached;
  for (unsigned i = 0; i < n; ++i)
  {
    out[i] = 0.0;
    if (!model.is_attached(i))
      detached.push_back(i);
  }
  unsigned const m = detached.size();
  if (m == 0)
    return;
  if (m == 1)
  {
    out[detached[0]] = 1.0;
    return;
  }

  // Balance of the detached states among themselves at zero strain: row a
  // holds the inflow into d_a from every other detached state and, on the
  // diagonal, the outflow from d_a. The last balance is replaced by the
  // normalisation.
  dealii::FullMatrix<double> a(m, m);
  for (unsigned i = 0; i < m; ++i)
    for (unsigned j = 0; j < m; ++j)
    {
      if (i == j)
        continue;
      double const q = finite_rate(model, 0.0, detached[i], detached[j]);
      a(j, i) += q;
      a(i, i) -= q;
    }
  for (unsigned j = 0; j < m; ++j)
    a(m - 1, j) = 1.0;

  std::string const name = model_name(model);
  invert_or_die(a,
                "Model " + name +
                  ": the detached states have no unique stationary occupancy at zero strain "
                  "(singular balance system)",
                [&]() { return rates_among(model, detached, 0.0); });

  dealii::Vector<double> e(m), p(m);
  e(m - 1) = 1.0;
  a.vmult(p, e);

  for (unsigned k = 0; k < m; ++k)
  {
    double v = p(k);
    // An occupancy that is 0 in exact arithmetic may come out a rounding error
    // below it.
    if (!std::isfinite(v) || v < -1e-12)
      fatalf("Model %s: occupancy %g of detached state %u is not a probability", name.c_str(), v,
             detached[k]);
    if (v < 0.0)
      v = 0.0;
    out[detached[k]] = v;
  }
}

void ModelUtil::get_states(Model const& model, double x, std::vector<double>& out)
{
  unsigned const n = model.n_states();
  out.assign(n, 0.0);

  // k(i, j): rate from j into i; inflow(i): total rate into i.
  dealii::FullMatrix<double> k(n, n);
  std::vector<unsigned> kept;
  for (unsigned i = 0; i < n; ++i)
  {
    double inflow = 0.0;
    for (unsigned j = 0; j < n; ++j)
      if (j != i)
      {
        k(i, j) = finite_rate(model, x, j, i);
        inflow += k(i, j);
      }
    if (std::abs(inflow) > 1e-9)
      kept.push_back(i);
  }
  unsigned const m = kept.size();
  if (m == 0)
    return;
  if (m == 1)
  {
    out[kept[0]] = 1.0;
    return;
  }

  dealii::FullMatrix<double> a(m, m);
  for (unsigned r = 0; r < m; ++r)
    for (unsigned c = 0; c < m; ++c)
      if (r != c)
        a(r, c) = k(kept[r], kept[c]);
  for (unsigned c = 0; c < m; ++c)
  {
    double out_rate = 0.0;
    for (unsigned r = 0; r < m; ++r)
      if (r != c)
        out_rate += a(r, c);
    a(c, c) = -out_rate;
  }

  // The first kept state is eliminated through the normalisation.
  dealii::FullMatrix<double> mm(m - 1, m - 1);
  dealii::Vector<double> h(m - 1), p(m - 1);
  for (unsigned r = 0; r + 1 < m; ++r)
  {
    for (unsigned c = 0; c + 1 < m; ++c)
      mm(r, c) = a(r + 1, c + 1) - a(r + 1, 0);
    h(r) = -a(r + 1, 0);
  }
  char strain[64];
  std::snprintf(strain, sizeof(strain), "%g", x);
  invert_or_die(mm,
                "Model " + model_name(model) + ": the states have no unique stationary "
                  "occupancy at strain " + strain + " (singular balance system)",
                [&]() { return rates_among(model, kept, x); });
  mm.vmult(p, h);

  double sum = 0.0;
  for (unsigned r = 0; r + 1 < m; ++r)
  {
    out[kept[r + 1]] = p(r);
    sum += p(r);
  }
  out[kept[0]] = 1.0 - sum;
}

namespace
{
// The next strain of a table; fatal when adding dx does not move the strain
// forward, which would never reach x1.
double next_strain(double x, double dx)
{
  double const next = x + dx;
  if (!(next > x))
    fatalf("Strain step %g does not advance the strain from %g", dx, x);
  return next;
}
} // namespace

void ModelUtil::print_rates(Model const& model, double x0, double x1, double dx)
{
  FILE* file = create_or_fatal("rates.dat", "w");
  unsigned const n = model.n_states();
  for (double x = x0; x < x1; x = next_strain(x, dx))
  {
    std::fprintf(file, "%e ", x);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        if (j != i)
          std::fprintf(file, "%e ", model.get_k(x, i, j));
    std::fprintf(file, "\n");
  }
  close_or_die(file, "rates.dat");
}

void ModelUtil::print_states(Model const& model, double x0, double x1, double dx)
{
  FILE* file = create_or_fatal("states.dat", "w");
  std::vector<double> occupancy;
  for (double x = x0; x < x1; x = next_strain(x, dx))
  {
    get_states(model, x, occupancy);
    std::fprintf(file, "%e ", x);
    for (double v : occupancy)
      std::fprintf(file, "%e ", v);
    std::fprintf(file, "\n");
  }
  close_or_die(file, "states.dat");
}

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
    fatalf("%s: the stroke threshold strain is not finite (%g) with k_12 = %g, "
           "k_21_cap = %g, kBT = %g",
           model, x0, k_12, k_21_cap, kBT);
  return x0;
}

double rescaled_binding_constant(std::function<double(double)> const& f, double k_bind,
                                 double GBind, Model const& owner, char const* model)
{
  // Binding switched off: nothing to spread over the sites.
  if (k_bind == 0.0)
    return 0.0;

  // Every refusal names the entries that give the binding rate.
  auto const cause = [&owner]() { return rate_cause_text(owner, 0, 1); };
  double const f0 = f(0.0);
  if (!(f0 > 0.0))
    fatalf("%s: the binding rate at zero strain is %g with k_bind = %g: no binding range "
           "for the rescaling of k_bind%s",
           model, f0, k_bind, cause().c_str());

  // Half-range X (nm) beyond which binding is negligible.
  unsigned X = 0;
  if (f0 > 1e-8)
  {
    X = 1;
    while (!(f(X) <= 1e-8))
    {
      if (X >= max_binding_half_width)
        fatalf("%s: the binding rate does not fall to 1e-8 within %u nm of zero strain "
               "(%g at %u nm): no binding range for the rescaling of k_bind%s",
               model, max_binding_half_width, f(X), X, cause().c_str());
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
    fatalf("%s: the rescaling of k_bind has a zero normalisation (bound fraction %g at "
           "zero strain)%s",
           model, w, cause().c_str());
  if (h > max_binding_half_width)
    fatalf("%s: the binding range of the rescaling of k_bind is %g nm wide, beyond %u nm "
           "(bound fraction %g at zero strain)%s",
           model, h, max_binding_half_width, w, cause().c_str());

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
  if (!(B > 0.0))
    fatalf("%s: the rescaling of k_bind has a zero normalisation (binding range %g nm, "
           "summed binding rate %g)%s",
           model, h, B, cause().c_str());
  if (!std::isfinite(rescaled))
    fatalf("%s: the rescaled k_bind is not finite (%g, from k_bind = %g)%s", model, rescaled,
           k_bind, cause().c_str());
  return rescaled;
}

void bad_rate(Model const& owner, char const* model, unsigned from, unsigned to, double x,
              double k)
{
  fatalf("%s: the rate from state %u to state %u at strain %g nm is %g; a rate must be "
         "finite and not negative%s",
         model, from, to, x, k, rate_cause_text(owner, from, to).c_str());
}
} // namespace free_energy_laws
