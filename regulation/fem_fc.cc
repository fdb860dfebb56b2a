#include "regulation/fem_fc.h"

#include <cstddef>

namespace
{
// Free nodes added before and after the chain.
unsigned const extra_nodes = 20;
} // namespace

FEMFlexChainModel::FEMFlexChainModel(FlexChainParameter_s const& p) : parameters(p) {}

void FEMFlexChainModel::compute_chain(std::vector<PinningSite_s> const& pins, unsigned n,
                                      std::valarray<double>& mean)
{
  double const h = parameters.actin_distance;
  unsigned const N = n + 2 * extra_nodes;
  double const h3 = h * h * h;
  double const xi2 = parameters.xi * parameters.xi;
  double const kf = -(2.0 / 3.0) * xi2 * xi2 * h;
  double const d = 4.0 * kf - 6.0 / h3;

  e_.assign(N - 1, kf + 4.0 / h3);
  f_.assign(N - 2, -1.0 / h3);
  b_.assign(N, 0.0);
  x_.resize(N);

  // Prescribed nodes: node 0 at 0.0 and every pin at its height. Each moves
  // its couplings to the right-hand side of its neighbours and is decoupled.
  held_.clear();
  held_.push_back(0);
  for (PinningSite_s const& pin : pins)
    held_.push_back(pin.position + extra_nodes);
  for (std::size_t k = 0; k < held_.size(); ++k)
  {
    unsigned const a = held_[k];
    double const y = k == 0 ? 0.0 : pin_height(pins[k - 1].kind, parameters);
    if (a >= 1)
    {
      b_[a - 1] -= e_[a - 1] * y;
      e_[a - 1] = 0.0;
    }
    if (a + 1 < N)
    {
      b_[a + 1] -= e_[a] * y;
      e_[a] = 0.0;
    }
    if (a >= 2)
    {
      b_[a - 2] -= f_[a - 2] * y;
      f_[a - 2] = 0.0;
    }
    if (a + 2 < N)
    {
      b_[a + 2] -= f_[a] * y;
      f_[a] = 0.0;
    }
  }
  for (std::size_t k = 0; k < held_.size(); ++k)
    b_[held_[k]] = d * (k == 0 ? 0.0 : pin_height(pins[k - 1].kind, parameters));

  p_solve_sym(N, d, e_.data(), f_.data(), b_.data(), x_.data());

  // A decoupled row is solved to within rounding by the factorisation; a pin
  // holds its height exactly.
  for (PinningSite_s const& pin : pins)
    x_[pin.position + extra_nodes] = pin_height(pin.kind, parameters);

  if (mean.size() != n)
    mean.resize(n);
  for (unsigned p = 0; p < n; ++p)
    mean[p] = x_[p + extra_nodes];
}

void FEMFlexChainModel::p_solve_sym(unsigned N, double d, double* e, double* f, double* b, double* x)
{
  // LDL^T factorisation without pivoting: D the pivots, alpha and beta the
  // first and second sub-diagonals of L; then L z = b, D c = z, L^T x = c.
  D_.resize(N);
  alpha_.resize(N);
  beta_.resize(N);
  z_.resize(N);
  c_.resize(N);
  double* const D = D_.data();
  double* const alpha = alpha_.data();
  double* const beta = beta_.data();
  double* const z = z_.data();
  double* const c = c_.data();

  D[0] = d;
  alpha[0] = e[0] / d;
  beta[0] = f[0] / d;
  D[1] = d - e[0] * alpha[0];
  alpha[1] = (e[1] - f[0] * alpha[0]) / D[1];
  beta[1] = f[1] / D[1];
  for (unsigned i = 2; i + 3 <= N; ++i)
  {
    D[i] = d - f[i - 2] * beta[i - 2] - D[i - 1] * alpha[i - 1] * alpha[i - 1];
    alpha[i] = (e[i] - f[i - 1] * alpha[i - 1]) / D[i];
    beta[i] = f[i] / D[i];
  }
  D[N - 2] = d - f[N - 4] * beta[N - 4] - D[N - 3] * alpha[N - 3] * alpha[N - 3];
  alpha[N - 2] = (e[N - 2] - f[N - 3] * alpha[N - 3]) / D[N - 2];
  D[N - 1] = d - f[N - 3] * beta[N - 3] - D[N - 2] * alpha[N - 2] * alpha[N - 2];

  z[0] = b[0];
  z[1] = b[1] - alpha[0] * z[0];
  for (unsigned i = 2; i < N; ++i)
    z[i] = b[i] - alpha[i - 1] * z[i - 1] - beta[i - 2] * z[i - 2];
  for (unsigned i = 0; i < N; ++i)
    c[i] = z[i] / D[i];

  x[N - 1] = c[N - 1];
  x[N - 2] = c[N - 2] - alpha[N - 2] * x[N - 1];
  for (unsigned i = N - 2; i-- > 0;)
    x[i] = c[i] - alpha[i] * x[i + 1] - beta[i] * x[i + 2];
}
