/*
 * Passes the stiffness and state table built from bk1_ to the shared spring routine, which fills
 * the caller's arrays.
 */
#include "kinetics/xtensc.h"

#include "kinetics/rate_kernel_parts.h"

int xtensc_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
            std::int64_t const& n, std::int64_t const& ld)
{
  varsk_kernel::spring_tensions(x, bk1_.stiffness, varsk_kernel::c3_spring_states(bk1_), n, t, s,
                                e);
  return 0;
}
