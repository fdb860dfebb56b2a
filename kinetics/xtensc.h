#ifndef TOLVEK_KINETICS_XTENSC_H
#define TOLVEK_KINETICS_XTENSC_H

// Tension routines of the nine-state rate kernels: tension t, stiffness s and
// energy e of the head's linear spring in every attached state, t(1..n),
// s(1..n), e(1..n) (0.0 for the detached states), and the extra energies of
// the cycle's end beyond them. The stiffness and the stroke distances come
// from the variant's parameter block; of the arguments only x and n are read.

#include <cstdint>

// "C3" on bk1_: states 4 to 9 at offsets 0, h, h, h + hd, h + hd, 0;
// e(10) at h + hd + ht.
int xtensc_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
            std::int64_t const& n, std::int64_t const& ld);

#endif
