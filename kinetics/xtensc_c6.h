#ifndef TOLVEK_KINETICS_XTENSC_C6_H
#define TOLVEK_KINETICS_XTENSC_C6_H

#include <cstdint>

// Tension routine of "C6" on bk4_ (never called: the "C6" kernel of the model takes the force law's own values): the spring of "C3",
// states 4 to 9 at offsets 0, h, h, h + hd, h + hd, 0; e(10) at h + hd + ht.
int xtensc6_(double const& x, double* t, double* s, double* e, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld);

#endif
