#include "kinetics/rate_kernel_parts.h"

#include <cmath>

Bk1 bk1_;
Bk2 bk2_;
Bk3 bk3_;
Bk4 bk4_;
Bk5 bk5_;

double exprot_(double const& z)
{
  double const e70 = 2.515438670919167e30;   // e^70
  double const em70 = 3.975449735908647e-31; // e^-70
  if (z >= 70.0)
    return e70;
  if (z <= -70.0)
    return em70;
  return std::exp(z);
}

double d_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

long i_dnnt(double z) { return std::lround(z); }

// Rybicki: D(z) = (1/sqrt(pi)) sum over odd n of exp(-(n h)^2) / (x0 + n h - z)
// around the even multiple x0 of h nearest |z|, with h = 0.4 and six terms on
// either side; below the series limit the Taylor series to z^7.
double dawson_rybicki(double z, double series_limit, double inv_sqrt_pi)
{
  double const h = 0.4;
  double const a1 = 2.0 / 3.0, a2 = 0.4, a3 = 2.0 / 7.0;
  int const terms = 6;
  // exp(-((2i - 1) h)^2), i = 1..6, computed once.
  static double const* const c = [] {
    static double coef[6];
    for (int i = 1; i <= 6; ++i)
      coef[i - 1] = std::exp(-((2.0 * i - 1.0) * 0.4) * ((2.0 * i - 1.0) * 0.4));
    return coef;
  }();

  if (std::fabs(z) < series_limit)
  {
    double const z2 = z * z;
    return z * (1.0 - a1 * z2 * (1.0 - a2 * z2 * (1.0 - a3 * z2)));
  }
  double const a = std::fabs(z);
  // The even multiple of h nearest a, held as a double: beyond 2^63 h (an
  // argument made from a huge stroke distance or stiffness) a long would
  // overflow, while the double keeps the same value wherever a long can hold
  // it and lets an argument that is not finite give a NaN that the model
  // reports.
  double const n0 = 2.0 * std::round(0.5 * a / h);
  double const xp = a - h * n0;
  double e1 = std::exp(2.0 * xp * h);
  double const e2 = e1 * e1;
  double d1 = n0 + 1.0;
  double d2 = d1 - 2.0;
  double sum = 0.0;
  for (int i = 0; i < terms; ++i)
  {
    sum += c[i] * (e1 / d1 + 1.0 / (d2 * e1));
    d1 += 2.0;
    d2 -= 2.0;
    e1 *= e2;
  }
  return inv_sqrt_pi * d_sign(std::exp(-xp * xp), z) * sum;
}

// The switch and the factor are the single-precision values of 0.2 and
// 1/sqrt(pi), as the rates of this model have always been computed.
double dawson_(double const& z)
{
  return dawson_rybicki(z, static_cast<double>(0.2f), static_cast<double>(0.5641895835f));
}

namespace varsk_kernel
{
void spring_tensions(double x, double kappa, SpringStates const& states, long n, double* t,
                     double* s, double* e)
{
  for (long i = 0; i < n; ++i)
    t[i] = s[i] = e[i] = 0.0;
  for (int state = 1; state <= 9 && state <= n; ++state)
    if (states.attached[state - 1])
    {
      double const y = x + states.offset[state - 1];
      t[state - 1] = kappa * y;
      s[state - 1] = kappa;
      e[state - 1] = kappa * y * y / 2.0;
    }
  for (int i = 0; i < states.n_extra; ++i)
  {
    double const y = x + states.extra[i];
    e[9 + i] = kappa * y * y / 2.0;
  }
}

KernelCall::KernelCall(double x_, double* k_, long n_) : x(x_), k(k_), n(n_)
{
  for (int i = 0; i < 81; ++i)
    k0[i] = k[i];
  for (int i = 0; i < 11; ++i)
    t[i] = s[i] = e[i] = 0.0;
  for (int i = 0; i < 9; ++i)
    dfac[i] = bfac[i] = 0.0;
}

void boltzmann_factors(KernelCall& w, int first, double const* cc, double const* ccm, double kT)
{
  for (int state = first; state <= 9; ++state)
  {
    double const t = w.T(state);
    double const c = t >= 0.0 ? cc[state - 1] : ccm[state - 1];
    w.dfac[state - 1] = exprot_(c * std::fabs(t) / kT);
    w.bfac[state - 1] = exprot_((c * std::fabs(t) - w.E(state)) / kT);
  }
}

void binding_pair(KernelCall& w, int a, int b, double W, double eta)
{
  double const bfac = w.bfac[b - 1];
  double const dfac = w.dfac[b - 1];
  w.K(a, b) = W * w.c(a, b) * bfac * (eta + 1.0) / (eta * bfac + 1.0);
  w.K(b, a) = w.c(b, a) * dfac * (eta + 1.0) / (eta * bfac + 1.0);
}

Stroke spring_stroke(KernelCall const& w, double kappa, double start, double distance, int from,
                     int to)
{
  double const fac = std::sqrt(kappa * 0.125);
  return make_stroke((w.x + start) * fac, distance * fac, exprot_((w.E(to) - w.E(from)) / 4.0),
                     Dawson());
}

void stroke_pair(KernelCall& w, Stroke const& s, int from, int to)
{
  w.K(from, to) = s.forward(w.c(from, to));
  w.K(to, from) = s.backward(w.c(to, from));
}

void limit_unbinding(KernelCall& w, int from, int to, double y, double dm, double dp, double low,
                     double high, LimitOrder order)
{
  if (order == LimitOrder::low_then_high)
  {
    if (y < -dm)
      w.K(from, to) = low;
    if (y > dp)
      w.K(from, to) = high;
  }
  else
  {
    if (y > dp)
      w.K(from, to) = high;
    if (y < -dm)
      w.K(from, to) = low;
  }
}

void limit_unbindings(KernelCall& w, std::initializer_list<UnbindingLimit> limits,
                      double const* dm, double const* dp, double rate)
{
  for (UnbindingLimit const& l : limits)
    limit_unbinding(w, l.state, l.to, l.y, dm[l.state - 1], dp[l.state - 1], rate, rate);
}

void limit_unbindings(KernelCall& w, std::initializer_list<UnbindingLimit> limits,
                      double const* dm, double const* dp, double const* gm, double const* gp,
                      LimitOrder order)
{
  for (UnbindingLimit const& l : limits)
    limit_unbinding(w, l.state, l.to, l.y, dm[l.state - 1], dp[l.state - 1], gm[l.state - 1],
                    gp[l.state - 1], order);
}

void cap_rates(KernelCall& w, double kmax)
{
  for (int j = 1; j <= w.n; ++j)
    for (int i = 1; i <= w.n; ++i)
      if (w.K(i, j) > kmax)
        w.K(i, j) = kmax;
}

// "C3" steps 3 to 5 (the tension routine has run): factors of states 4 to 9,
// the four binding pairs and the three strokes.
template <class Block>
void c3_binding_and_strokes(KernelCall& w, Block const& b, double xmax)
{
  double const x = w.x;
  double const hh = b.h + b.hd;
  boltzmann_factors(w, 4, b.cc, b.cc, 4.0);

  binding_pair(w, 1, 9, window(x, xmax), b.eta1);
  binding_pair(w, 3, 4, window(x, xmax), b.eta3);
  binding_pair(w, 2, 6, window(x + b.h, xmax), b.eta2);
  binding_pair(w, 2, 8, window(x + hh, xmax), b.eta2);

  stroke_pair(w, spring_stroke(w, b.stiffness, 0.0, b.h, 4, 5), 4, 5);
  // 6 to 8 runs over the same strains and energies as 5 to 7.
  Stroke const s57 = spring_stroke(w, b.stiffness, b.h, b.hd, 5, 7);
  stroke_pair(w, s57, 5, 7);
  stroke_pair(w, s57, 6, 8);
}

// "C3" step 8: the unbinding rates beyond the strain range of their state.
template <class Block>
void c3_limits(KernelCall& w, Block const& b)
{
  double const x = w.x;
  double const hh = b.h + b.hd;
  limit_unbindings(w, {{4, 3, x}, {9, 1, x}, {5, 3, x + b.h}, {6, 2, x + b.h}, {7, 3, x + hh},
                       {8, 2, x + hh}},
                   b.dm, b.dp, b.gmax);
}

void c3_unbinding_to_3(KernelCall& w)
{
  w.K(5, 3) = w.c(5, 3) * w.dfac[5 - 1];
  w.K(7, 3) = w.c(7, 3) * w.dfac[7 - 1];
}

template void c3_binding_and_strokes<Bk1>(KernelCall&, Bk1 const&, double);
template void c3_binding_and_strokes<Bk2>(KernelCall&, Bk2 const&, double);
template void c3_limits<Bk1>(KernelCall&, Bk1 const&);
template void c3_limits<Bk2>(KernelCall&, Bk2 const&);
} // namespace varsk_kernel
