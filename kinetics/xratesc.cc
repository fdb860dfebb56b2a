/*
 * Replaces the constants in k by rates at strain x, reading them from the copy KernelCall takes
 * first.
 */
#include "kinetics/xratesc.h"

#include "kinetics/rate_kernel_parts.h"
#include "kinetics/xtensc.h"

int xratesc_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld)
{
  using namespace varsk_kernel;
  KernelCall w(x, k, n);
  Bk1 const& b = bk1_;
  write_g(g, n, [&w](int i, int j) { return w.c(i, j); });

  xtensc_(x, w.t, w.s, w.e, m, n, ld);
  c3_binding_and_strokes(w, b, xmax);
  // End of the cycle, 8 to 1; the rate 1 to 8 keeps its constant.
  w.K(8, 1) = end_of_cycle_stroke(w, b, b.h + b.hd).forward(w.c(8, 1));
  // Before c3_limits, whose limit rates in K(5,3) and K(7,3) it would overwrite.
  c3_unbinding_to_3(w);
  c3_limits(w, b);
  // Last, so that a gmax above kmax is capped too.
  cap_rates(w, b.kmax);
  return 0;
}
