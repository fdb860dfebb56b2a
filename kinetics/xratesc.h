#ifndef TOLVEK_KINETICS_XRATESC_H
#define TOLVEK_KINETICS_XRATESC_H

// The rate kernel of the cycle "C3" of the nine-state crossbridge model. The
// calling convention and the parameter blocks: kinetics/rate_kernel_parts.h.

#include <cstdint>

// Kernel of "C3" on bk1_: x the strain, k the 9 by 9 matrix (constants in,
// rates out), g a vector of n values it writes, xmax the binding half-width;
// m and ld are not used, n is the matrix size. Returns 0.
int xratesc_(double const& x, double* k, double* g, double const& xmax, std::int64_t const& m,
             std::int64_t const& n, std::int64_t const& ld);

#endif
