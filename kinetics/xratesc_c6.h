#ifndef TOLVEK_KINETICS_XRATESC_C6_H
#define TOLVEK_KINETICS_XRATESC_C6_H

#include "kinetics/rate_kernel_parts.h"

#include <cstdint>

namespace varsk_kernel
{
// The cycle "C6" on bk4_, shared by the model's kernel (ModelVarsk9_C3::XRates:
// the force law's own forces and energies, the model's KbT, its integral table
// and a limit of 4000 on the forward strokes) and by xratesc6_ below. On entry
// w.t holds the force and w.e the energy of every state, w.e[9] the energy at
// x + h + hd + ht. stroke_cap limits K(4,5), K(5,7) and K(6,8).
void c6_rates(KernelCall& w, Bk4 const& b, double kT, double xmax, StrokeLookup const& L,
              double stroke_cap);
} // namespace varsk_kernel

// The "C6" cycle on a linear spring (xtensc6_) at the thermal energy of 4 pN nm
// with Dawson's integral, no limit on the strokes, writing g as "C5" does.
// Nothing calls it: the model runs XRates for "C6". Arguments as xratesc_
// with 32-bit integers. Returns 0.
int xratesc6_(double const& x, double* k, double* g, double const& xmax, std::int32_t const& m,
              std::int32_t const& n, std::int32_t const& ld);

#endif
