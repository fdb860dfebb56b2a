#ifndef TOLVEK_KINETICS_XTENSC_H
#define TOLVEK_KINETICS_XTENSC_H

// Tension routines of the nine-state rate kernels: tension t, stiffness s and
// energy e of the head's linear spring in every attached state, t(1..n),
// s(1..n), e(1..n) (0.0 for the detached states), and the extra energies of
// the cycle's end beyond them. The stiffness and the stroke distances come
// from the variant's parameter block; of the arguments only x and n are read.

#include "kinetics/xratesc.h"

#include <cstdint>

// The spring states of the cycles "C3", "C4" and "C6": states 4 to 9 at
// offsets 0, h, h, h + hd, h + hd, 0; e(10) at h + hd + ht.
template <class Block>
varsk_kernel::SpringStates c3_spring_states(Block const& b)
{
  double const hh = b.h + b.hd;
  return varsk_kernel::SpringStates{{false, false, false, true, true, true, true, true, true},
                                    {0.0, 0.0, 0.0, 0.0, b.h, b.h, hh, hh, 0.0},
                                    1,
                                    {hh + b.ht, 0.0}};
}

// "C3" on bk1_: states 4 to 9 at offsets 0, h, h, h + hd, h + hd, 0;
// e(10) at h + hd + ht.
int xtensc_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
            std::int64_t const& n, std::int64_t const& ld);

#endif
