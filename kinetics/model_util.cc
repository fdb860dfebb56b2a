#include "kinetics/model_util.h"

#include "core/error.h"
#include "kinetics/model.h"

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
void invert_or_die(dealii::FullMatrix<double>& a, std::string const& message)
{
  if (!is_regular(a))
    fatal(message);
  try
  {
    a.gauss_jordan();
  }
  catch (dealii::ExceptionBase const&)
  {
    fatal(message);
  }
}

// The rate from i to j on an open site, fatal when it is not finite.
double finite_rate(Model const& model, double x, unsigned i, unsigned j)
{
  double const k = model.get_k(x, i, j);
  if (!std::isfinite(k))
  {
    char text[160];
    std::snprintf(text, sizeof(text), "rate from state %u to state %u at strain %g is not finite",
                  i, j, x);
    fatal("Model " + model_name(model) + ": " + text);
  }
  return k;
}
} // namespace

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
  invert_or_die(a, "Model " + name +
                     ": the detached states have no unique stationary occupancy at zero strain "
                     "(singular balance system)");

  dealii::Vector<double> e(m), p(m);
  e(m - 1) = 1.0;
  a.vmult(p, e);

  for (unsigned k = 0; k < m; ++k)
  {
    double v = p(k);
    // An occupancy that is 0 in exact arithmetic may come out a rounding error
    // below it.
    if (!std::isfinite(v) || v < -1e-12)
    {
      char text[160];
      std::snprintf(text, sizeof(text), "occupancy %g of detached state %u is not a probability",
                    v, detached[k]);
      fatal("Model " + name + ": " + text);
    }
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
  invert_or_die(mm, "Model " + model_name(model) + ": the states have no unique stationary "
                      "occupancy at strain " + strain + " (singular balance system)");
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
  {
    char text[160];
    std::snprintf(text, sizeof(text), "Strain step %g does not advance the strain from %g", dx, x);
    fatal(text);
  }
  return next;
}
} // namespace

void ModelUtil::print_rates(Model const& model, double x0, double x1, double dx)
{
  FILE* file = std::fopen("rates.dat", "w");
  if (file == nullptr)
    return;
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
  FILE* file = std::fopen("states.dat", "w");
  if (file == nullptr)
    return;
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
