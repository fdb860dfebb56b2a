#ifndef TOLVEK_KINETICS_XTENSC_C5_H
#define TOLVEK_KINETICS_XTENSC_C5_H

#include <cstdint>

// Tension routine of "C5" on bk3_: states 4 to 9 at offsets 0, h, h + ha,
// h + hd, h + hd + hb, 0; e(10) at h + hd + hb + ht.
int xtensc5_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld);

#endif
