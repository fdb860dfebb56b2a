#include "regulation/fem_fc.h"

#include "core/error.h"

#include <cstddef>
#include <cstdio>

// LAPACK: Cholesky factorisation and solve of a symmetric positive definite
// band matrix (upper triangle in band storage).
extern "C" {
void dpbtrf_(char const* uplo, int const* n, int const* kd, double* ab, int const* ldab, int* info,
             std::size_t uplo_len);
void dpbtrs_(char const* uplo, int const* n, int const* kd, int const* nrhs, double const* ab,
             int const* ldab, double* b, int const* ldb, int* info, std::size_t uplo_len);
}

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
  // -K is symmetric positive definite: band storage of its upper triangle,
  // column j holding K(j-2, j), K(j-1, j), K(j, j).
  int const n = static_cast<int>(N);
  int const kd = 2;
  int const ldab = kd + 1;
  band_.resize(static_cast<std::size_t>(ldab) * N);
  for (unsigned j = 0; j < N; ++j)
  {
    double* column = &band_[static_cast<std::size_t>(ldab) * j];
    column[0] = j >= 2 ? -f[j - 2] : 0.0;
    column[1] = j >= 1 ? -e[j - 1] : 0.0;
    column[2] = -d;
    x[j] = -b[j];
  }
  int info = 0;
  dpbtrf_("U", &n, &kd, band_.data(), &ldab, &info, 1);
  if (info != 0)
  {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "Flexible chain: the beam system of %u nodes is not definite (LAPACK dpbtrf info %d); "
                  "check xi and actin_distance in kq_old.prm",
                  N, info);
    fatal(text);
  }
  int const nrhs = 1;
  dpbtrs_("U", &n, &kd, &nrhs, band_.data(), &ldab, x, &n, &info, 1);
}
