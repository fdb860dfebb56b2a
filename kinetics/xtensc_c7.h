#ifndef TOLVEK_KINETICS_XTENSC_C7_H
#define TOLVEK_KINETICS_XTENSC_C7_H

#include <cstdint>

// Tension routine of "C7" on bk5_: state 4 is detached; states 5 to 9 at
// offsets 0, h, h + hd, h + hd, 0; e(10) at h + hd + ht and e(11) at
// h + hd + ha.
int xtensc7_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld);

#endif
