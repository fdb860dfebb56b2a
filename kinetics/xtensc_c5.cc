/*
 * Spells out its own state table from bk3_ and passes it to the shared spring_tensions.
 */
#include "kinetics/xtensc_c5.h"

#include "kinetics/rate_kernel_parts.h"

int xtensc5_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld)
{
  Bk3 const& b = bk3_;
  double const hh = b.h + b.hd;
  // Entry i describes state i + 1; one extra energy offset is in use.
  varsk_kernel::SpringStates const states = {
    {false, false, false, true, true, true, true, true, true},
    {0.0, 0.0, 0.0, 0.0, b.h, b.h + b.ha, hh, hh + b.hb, 0.0},
    1,
    {hh + b.hb + b.ht, 0.0}};
  varsk_kernel::spring_tensions(x, b.stiffness, states, n, t, s, e);
  return 0;
}
