#include "kinetics/xratesc_c7.h"

#include "kinetics/rate_kernel_parts.h"
#include "kinetics/xtensc_c7.h"

int xratesc7_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
              std::int64_t const& n, std::int64_t const& ld)
{
  using namespace varsk_kernel;
  KernelCall w(x, k, n);
  Bk5 const& b = bk5_;
  double const hh = b.h + b.hd;

  xtensc7_(x, w.t, w.s, w.e, m, n, ld);
  boltzmann_factors(w, 5, b.cc, b.ccm, 4.0);

  binding_pair(w, 1, 9, window(x, xmax), b.eta1);
  binding_pair(w, 4, 5, window(x, xmax), b.eta4);
  binding_pair(w, 3, 6, window(x + b.h, xmax), b.eta3);
  binding_pair(w, 3, 7, window(x + hh, xmax), b.eta3);
  binding_pair(w, 2, 8, window(x + hh, xmax), b.eta2);

  stroke_pair(w, spring_stroke(w, b.stiffness, 0.0, b.h, 5, 6), 5, 6);
  stroke_pair(w, spring_stroke(w, b.stiffness, b.h, b.hd, 6, 7), 6, 7);

  // Exchange of 7 and 8, scaled by the energy of 7 against the end e(10).
  double const f78 = exprot_((w.E(7) - w.e[9]) / 4.0);
  w.K(7, 8) = f78 * w.c(7, 8);
  w.K(8, 7) = f78 * w.c(8, 7);

  // State 8 and the detached state 1: binding into 8 (e1t) and unbinding
  // from it (et1) as a binding pair with eta1, saturated by eta5 against the
  // energy e(11) at the end of the exchange.
  double const bfac8 = w.bfac[8 - 1];
  double const e1t = window(x + hh, xmax) * bfac8 * (b.eta1 + 1.0) / (b.eta1 * bfac8 + 1.0);
  double const et1 = w.dfac[8 - 1] * (b.eta1 + 1.0) / (b.eta1 * bfac8 + 1.0);
  double const e8t = exprot_((w.E(8) - w.e[10]) / 4.0);
  w.K(8, 1) = (b.eta5 + 1.0) * w.c(8, 1) * et1 / (et1 * b.eta5 / e8t + 1.0);
  w.K(1, 8) = (b.eta5 + 1.0) * w.c(1, 8) * e1t / (b.eta5 * et1 / e8t + 1.0);

  limit_unbindings(w, {{5, 4, x}, {6, 3, x + b.h}, {7, 3, x + hh}, {8, 2, x + hh}, {9, 1, x}},
                   b.dm, b.dp, b.gm, b.gp, LimitOrder::high_then_low);

  write_g(g, n, [&w](int i, int j) { return w.K(i, j); }, false);
  cap_rates(w, b.kmax);
  return 0;
}
