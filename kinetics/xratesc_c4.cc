#include "kinetics/xratesc_c4.h"

#include "kinetics/rate_kernel_parts.h"
#include "kinetics/xtensc_c4.h"

int xratesc4_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
              std::int64_t const& n, std::int64_t const& ld)
{
  using namespace varsk_kernel;
  KernelCall w(x, k, n);
  Bk2 const& b = bk2_;
  write_g(g, n, [&w](int i, int j) { return w.c(i, j); });

  xtensc4_(x, w.t, w.s, w.e, m, n, ld);
  c3_binding_and_strokes(w, b, xmax);

  // End of the cycle: the relaxation 8 to 1 (ks3x) and its reverse (kms3x)
  // compete with the exchanges of state 8 towards 7 and 6.
  Stroke const end = end_of_cycle_stroke(w, b, b.h + b.hd);
  double const ks3x = end.forward(w.c(8, 1));
  double const kms3x = end.backward(w.c(1, 8));
  double const busy = ks3x / b.g1 + 1.0 + kms3x / b.g2;
  w.K(1, 8) = 0.0;
  w.K(8, 1) = ks3x / busy;
  double const facx = (ks3x / b.g3 + 1.0 + kms3x / b.g2) * b.lambda / busy;
  w.K(8, 7) = facx * w.c(8, 7);
  w.K(8, 6) = facx * w.K(8, 6);

  c3_unbinding_to_3(w);
  c3_limits(w, b);
  cap_rates(w, b.kmax);
  return 0;
}
