#include "kinetics/xratesc_c6.h"

#include "kinetics/xtensc_c6.h"

#include <cmath>
#include <limits>

namespace varsk_kernel
{
void c6_rates(KernelCall& w, Bk4 const& b, double kT, double xmax, StrokeLookup const& L,
              double stroke_cap)
{
  double const x = w.x;
  double const hh = b.h + b.hd;
  // Factors A (unbinding) and B (binding) from the force and the energy.
  boltzmann_factors(w, 4, b.cc, b.ccm, kT);

  // K(3,5) and K(3,7) multiply k_35 and k_37, which no key of this variant
  // sets: only their reverse rates are not 0.0.
  binding_pair(w, 1, 9, window(x, xmax), b.eta1);
  binding_pair(w, 3, 4, window(x, xmax), b.eta3);
  binding_pair(w, 2, 6, window(x + b.h, xmax), b.eta2);
  binding_pair(w, 3, 5, window(x + b.h, xmax), b.eta3);
  binding_pair(w, 2, 8, window(x + hh, xmax), b.eta2);
  binding_pair(w, 3, 7, window(x + hh, xmax), b.eta3);

  // Strokes, scaled by sigma = sqrt(kappa / (2 kT)); the lookup takes the
  // sigma-scaled strains as the model has always done.
  double const sigma = std::sqrt(b.stiffness / (2.0 * kT));
  auto stroke = [&](double start, double distance, int from, int to) {
    double const u = (x + start) * sigma;
    double const v = distance * sigma;
    double const r = exprot_((w.E(to) - w.E(from)) / kT);
    double const zero = v == 0.0 ? L.zero_distance_ratio(u, sigma, w.T(from), kT) : 1.0;
    return make_stroke(u, v, r, L, zero);
  };
  stroke_pair(w, stroke(0.0, b.h, 4, 5), 4, 5);
  // 6 to 8 runs over the same strains and energies as 5 to 7.
  Stroke const s57 = stroke(b.h, b.hd, 5, 7);
  stroke_pair(w, s57, 5, 7);
  stroke_pair(w, s57, 6, 8);
  for (double* forward : {&w.K(4, 5), &w.K(5, 7), &w.K(6, 8)})
    if (*forward > stroke_cap)
      *forward = stroke_cap;

  // End of the cycle from 8, saturated by kkstar; phod scales the exchanges
  // of state 8 towards 7, 6 and 2.
  double const d = exprot_((w.E(8) - w.e[9]) / kT);
  w.K(8, 1) = (b.kkstar + 1.0) * w.c(8, 1) * d / (d * b.kkstar + 1.0);
  w.K(8, 7) = w.c(8, 7) * b.phod;
  w.K(8, 6) *= b.phod;
  w.K(8, 2) *= b.phod;

  limit_unbindings(w, {{4, 3, x}, {5, 3, x + b.h}, {6, 2, x + b.h}, {7, 3, x + hh}, {8, 2, x + hh},
                       {9, 1, x}},
                   b.dm, b.dp, b.gm, b.gp, LimitOrder::low_then_high);
}
} // namespace varsk_kernel

int xratesc6_(double const& x, double* k, double* g, double const& xmax, std::int32_t const& m,
              std::int32_t const& n, std::int32_t const& ld)
{
  using namespace varsk_kernel;
  KernelCall w(x, k, n);
  std::int64_t const m64 = m, n64 = n, ld64 = ld;
  xtensc6_(x, w.t, w.s, w.e, m64, n64, ld64);
  c6_rates(w, bk4_, 4.0, xmax, Dawson(), std::numeric_limits<double>::infinity());
  write_g(g, n, [&w](int i, int j) { return w.K(i, j); });
  cap_rates(w, bk4_.kmax);
  return 0;
}
