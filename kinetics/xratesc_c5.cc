#include "kinetics/xratesc_c5.h"

#include "kinetics/rate_kernel_parts.h"
#include "kinetics/xtensc_c5.h"

int xratesc5_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
              std::int64_t const& n, std::int64_t const& ld)
{
  using namespace varsk_kernel;
  KernelCall w(x, k, n);
  Bk3 const& b = bk3_;
  double const hp = b.h + b.ha;
  double const hh = b.h + b.hd;
  double const hhp = hh + b.hb;

  xtensc5_(x, w.t, w.s, w.e, m, n, ld);
  boltzmann_factors(w, 4, b.cc, b.ccm, 4.0);

  // K(3,5) and K(3,7) multiply k_35 and k_37, which no key of this variant
  // sets: only their reverse rates are not 0.0.
  binding_pair(w, 1, 9, window(x, xmax), b.eta1);
  binding_pair(w, 3, 4, window(x, xmax), b.eta3);
  binding_pair(w, 2, 6, window(x + hp, xmax), b.eta2);
  binding_pair(w, 3, 5, window(x + b.h, xmax), b.eta3);
  binding_pair(w, 2, 8, window(x + hhp, xmax), b.eta2);
  binding_pair(w, 3, 7, window(x + hh, xmax), b.eta3);

  stroke_pair(w, spring_stroke(w, b.stiffness, 0.0, b.h, 4, 5), 4, 5);
  stroke_pair(w, spring_stroke(w, b.stiffness, b.h, b.hd, 5, 7), 5, 7);
  stroke_pair(w, spring_stroke(w, b.stiffness, hp, b.hd + b.hb - b.ha, 6, 8), 6, 8);
  stroke_pair(w, spring_stroke(w, b.stiffness, b.h, b.ha, 5, 6), 5, 6);
  stroke_pair(w, spring_stroke(w, b.stiffness, hh, b.hb, 7, 8), 7, 8);

  // End of the cycle: the relaxation 8 to 1 (kdx) and its reverse (kmdx)
  // slow the exchanges of state 8 towards 7, 6 and 2.
  Stroke const end = end_of_cycle_stroke(w, b, hhp);
  double const kdx = end.forward(w.c(8, 1));
  double const kmdx = end.backward(w.c(1, 8));
  double const busy = kdx / b.g1 + 1.0 + kmdx / b.g2;
  w.K(1, 8) = 0.0;
  w.K(8, 1) = kdx / busy;
  double const facx = (kmdx / b.g2 + 1.0) / busy;
  w.K(8, 7) *= facx;
  w.K(8, 6) *= facx;
  w.K(8, 2) *= facx;

  limit_unbindings(w, {{4, 3, x}, {5, 3, x + b.h}, {6, 2, x + hp}, {7, 3, x + hh}, {8, 2, x + hhp},
                       {9, 1, x}},
                   b.dm, b.dp, b.gmax);

  write_g(g, n, [&w](int i, int j) { return w.K(i, j); });
  cap_rates(w, b.kmax);
  return 0;
}
