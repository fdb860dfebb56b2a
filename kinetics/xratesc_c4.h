#ifndef TOLVEK_KINETICS_XRATESC_C4_H
#define TOLVEK_KINETICS_XRATESC_C4_H

#include <cstdint>

// Kernel of "C4" on bk2_: the cycle of "C3" whose end, 8 to 1, competes with
// its reverse through g1, g2, g3 and lambda; the rate 1 to 8 is 0.0.
// Arguments as xratesc_. Returns 0.
int xratesc4_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
              std::int64_t const& n, std::int64_t const& ld);

#endif
