#ifndef TOLVEK_KINETICS_XRATESC_C5_H
#define TOLVEK_KINETICS_XRATESC_C5_H

#include <cstdint>

// Kernel of "C5" on bk3_: the cycle of "C3" with two more strokes, 5 to 6
// over ha and 7 to 8 over hb, the unbinding coefficient by the sign of the
// tension, and the end 8 to 1 competing with its reverse through g1 and g2.
// Arguments as xratesc_. Returns 0.
int xratesc5_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
              std::int64_t const& n, std::int64_t const& ld);

#endif
