/*
 * Builds its own state table from bk5_ for the shared spring_tensions.
 */
#include "kinetics/xtensc_c7.h"

#include "kinetics/rate_kernel_parts.h"

int xtensc7_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld)
{
  Bk5 const& b = bk5_;
  double const hh = b.h + b.hd;
  // With n = 9, e must hold 11 values: two extra offsets follow the nine states.
  varsk_kernel::SpringStates const states = {
    {false, false, false, false, true, true, true, true, true},
    {0.0, 0.0, 0.0, 0.0, 0.0, b.h, hh, hh, 0.0},
    2,
    {hh + b.ht, hh + b.ha}};
  varsk_kernel::spring_tensions(x, b.stiffness, states, n, t, s, e);
  return 0;
}
