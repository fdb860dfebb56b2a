#ifndef TOLVEK_KINETICS_XRATESC_C7_H
#define TOLVEK_KINETICS_XRATESC_C7_H

#include <cstdint>

// Kernel of "C7" on bk5_: state 4 is detached and binds into 5; strokes 5 to
// 6 and 6 to 7; a strain-independent exchange of 7 and 8; the pair 8 and 1
// through eta1 and eta5; limit rates gm and gp per state.
// Arguments as xratesc_. Returns 0.
int xratesc7_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
              std::int64_t const& n, std::int64_t const& ld);

#endif
