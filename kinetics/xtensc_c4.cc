/*
 * Uses the same state layout as "C3" with bk2_'s distances, so a change to c3_spring_states
 * reaches this routine too.
 */
#include "kinetics/xtensc_c4.h"

#include "kinetics/rate_kernel_parts.h"

int xtensc4_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld)
{
  varsk_kernel::spring_tensions(x, bk2_.stiffness, varsk_kernel::c3_spring_states(bk2_), n, t, s,
                                e);
  return 0;
}
