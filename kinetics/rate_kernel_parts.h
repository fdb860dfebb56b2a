#ifndef TOLVEK_KINETICS_RATE_KERNEL_PARTS_H
#define TOLVEK_KINETICS_RATE_KERNEL_PARTS_H

// The pieces that the rate kernels and tension routines of the nine-state
// crossbridge model share: the parameter blocks, the functions of the
// kernels, the steps that several cycles take alike and the spring states of
// the linear tension routines. The kernels themselves (xratesc_ and its
// variants) and the tension routines (xtensc_ and its variants) build on
// these and on nothing of one another's but what their headers declare.
//
// A kernel fills the whole 9 by 9 matrix of transition rates at one head
// strain x (nm), starting from the matrix of constant rates. For every
// attached state it takes the head's strain in that state, the spring's
// tension and energy there, turns them into Boltzmann factors for binding
// and unbinding, gates binding by a strain window, derives the stroke rates
// from Dawson's integral, replaces unbinding rates outside a strain range by
// limit rates and caps every rate.
//
// Calling convention of the kernels and tension routines: every argument is a
// reference to the caller's variable or the first element of its array;
// states are counted from 1; the rate matrix is stored column by column with
// leading dimension 9, so the rate from state i to state j is element
// 9 (j - 1) + (i - 1). The parameters come from the process-wide block of the
// variant (bk1_ to bk5_ below), which the model fills before every call.

#include <cmath>
#include <cstdint>
#include <initializer_list>

// ---------------------------------------------------------------------------
// Parameter blocks, one per variant. Arrays of nine hold one value per state,
// states 1 to 9 (states 1 to 3 are detached and stay 0.0); `stiffness` is the
// force law's stiffness at the strain of the call.

struct Bk1 // "C3"
{
  double cc[9], dm[9], dp[9];
  double eta1, eta2, eta3, gmax, h, hd, ht, stiffness, kmax;
};

struct Bk2 // "C4"
{
  double cc[9], dm[9], dp[9];
  double eta1, eta2, eta3, g1, g2, g3, gmax, h, hd, ht, stiffness, kmax, lambda;
};

struct Bk3 // "C5"
{
  double ccm[9], cc[9], dm[9], dp[9];
  double eta1, eta2, eta3, g1, g2, gmax, h, hd, ha, hb, ht, stiffness, kmax;
};

struct Bk4 // "C6": the force law's own values per state at the strain of the call
{
  double ccm[9], cc[9], dm[9], dp[9];
  double eta1, eta2, eta3;
  double gm[9], gp[9];
  double h, hd, ht, kkstar, stiffness, kmax, phod;
  double state_stiffness[9], state_energy[9];
  double end_energy; // energy at x + h + hd + ht
  double state_force[9];
  double KbT; // written, never read: the kernel takes the model's KbT
};

struct Bk5 // "C7"
{
  double ccm[9], cc[9], dm[9], dp[9];
  double eta1, eta2, eta3, eta4, eta5;
  double gm[9], gp[9];
  double h, hd, ht, ha, stiffness, kmax;
};

static_assert(sizeof(Bk1) == 36 * sizeof(double), "bk1_ holds 36 values");
static_assert(sizeof(Bk2) == 40 * sizeof(double), "bk2_ holds 40 values");
static_assert(sizeof(Bk3) == 49 * sizeof(double), "bk3_ holds 49 values");
static_assert(sizeof(Bk4) == 93 * sizeof(double), "bk4_ holds 93 values");
static_assert(sizeof(Bk5) == 65 * sizeof(double), "bk5_ holds 65 values");

extern Bk1 bk1_;
extern Bk2 bk2_;
extern Bk3 bk3_;
extern Bk4 bk4_;
extern Bk5 bk5_;

// ---------------------------------------------------------------------------
// Functions of the kernels.

// P(z): e^z, held at e^70 for z >= 70 and at e^-70 for z <= -70 so that a
// Boltzmann factor never overflows; a NaN goes to exp.
double exprot_(double const& z);

// Dawson's integral D(z) = exp(-z^2) * integral from 0 to z of exp(u^2) du,
// by Rybicki's method (step 0.4, six terms) with the series below 0.2.
double dawson_(double const& z);

// The Rybicki sum with its two constants given: the bound below which the
// series is used and the factor 1/sqrt(pi). dawson_ passes the single-precision
// values of 0.2 and 1/sqrt(pi); the model's source keeps a copy with the exact
// decimal constants.
double dawson_rybicki(double z, double series_limit, double inv_sqrt_pi);

// |a| with the sign of b.
double d_sign(double a, double b);
// Nearest integer, halves away from zero.
long i_dnnt(double z);

namespace varsk_kernel
{
// Strains of the nine states and the extra energies of a cycle, for the
// tension routines: offset[s - 1] is added to x for an attached state s.
struct SpringStates
{
  bool attached[9];
  double offset[9];
  int n_extra;       // extra energies e(10), e(11) beyond the nine states
  double extra[2];   // their strain offsets
};

// Tension t = kappa y, stiffness s = kappa and energy e = kappa y^2 / 2 of a
// linear spring at the strain y = x + offset of every attached state; 0.0 for
// the detached states; then the extra energies e(10) (and e(11)).
void spring_tensions(double x, double kappa, SpringStates const& states, long n, double* t,
                     double* s, double* e);

// The rate matrix of one kernel call and its working values. States from 1.
struct KernelCall
{
  KernelCall(double x, double* k, long n);

  // Rate from state i to j being filled.
  double& K(int i, int j) { return k[9 * (j - 1) + (i - 1)]; }
  // Constant k_ij that the matrix held on entry.
  double c(int i, int j) const { return k0[9 * (j - 1) + (i - 1)]; }

  double x;
  double* k;
  long n;
  double k0[81];
  double t[11], s[11], e[11];       // per state s at [s - 1]; e(10), e(11) at [9], [10]
  double dfac[9], bfac[9];          // unbinding and binding factors at [s - 1]

  double T(int state) const { return t[state - 1]; }
  double E(int state) const { return e[state - 1]; }
};

// Boltzmann factors of the states first..9 at temperature kT:
// dfac(s) = P(c |t(s)| / kT) and bfac(s) = P((c |t(s)| - e(s)) / kT), with
// c = cc(s) for t(s) >= 0 and ccm(s) below (pass cc twice where the variant
// has no ccm).
void boltzmann_factors(KernelCall& w, int first, double const* cc, double const* ccm, double kT);

// Binding window for a state whose strain is y: 1.0 for |y| <= half_width.
inline double window(double y, double half_width) { return std::fabs(y) <= half_width ? 1.0 : 0.0; }

// Binding of detached state a into attached state b with window value W and
// saturation eta:
//   K(a,b) = W k_ab bfac(b) (eta + 1) / (eta bfac(b) + 1)
//   K(b,a) =   k_ba dfac(b) (eta + 1) / (eta bfac(b) + 1)
void binding_pair(KernelCall& w, int a, int b, double W, double eta);

// A stroke that starts at the scaled strain xt and covers the scaled distance
// ht, with efac = P(energy rise / kT) and L Dawson's integral (or the "C6"
// integral table):
//   forward(k)  = ht k / (efac L(xt + ht) - L(xt))
//   backward(k) = ht k / (L(xt + ht) - L(xt) / efac)
// At ht = 0 both are 0/0; their limit is the constant times zero_ratio, which
// is 1 for Dawson's integral on a linear spring (efac L(xt + ht) - L(xt) is
// exp(-xt^2) times the integral of exp(u^2) from xt to xt + ht, that is ht to
// first order).
struct Stroke
{
  double ht;
  double forward_den, backward_den;
  double zero_ratio;

  double forward(double k) const { return ht == 0.0 ? k * zero_ratio : ht * k / forward_den; }
  double backward(double k) const { return ht == 0.0 ? k * zero_ratio : ht * k / backward_den; }
};

template <class Lookup>
Stroke make_stroke(double xt, double ht, double efac, Lookup const& L, double zero_ratio = 1.0)
{
  if (ht == 0.0)
    return Stroke{0.0, 0.0, 0.0, zero_ratio};
  double const end = L(xt + ht);
  double const start = L(xt);
  return Stroke{ht, efac * end - start, end - start / efac, zero_ratio};
}

// The function a stroke's rates are formed from, and the limit of
// v / (L(u + v) r - L(u)) as the stroke distance goes to 0 (r the Boltzmann
// factor of the energy rise, start_force the force at the start strain y,
// u = y sigma, v = distance sigma): sigma / (sigma L'(u) + L(u) F(y) / kT).
struct StrokeLookup
{
  virtual ~StrokeLookup() {}
  virtual double operator()(double z) const = 0;
  virtual double zero_distance_ratio(double u, double sigma, double start_force, double kT) const = 0;
};

// Dawson's integral. On a linear spring (F(y) = kappa y, sigma^2 =
// kappa / (2 kT), D'(u) = 1 - 2 u D(u)) the limit is exactly 1: the rate
// becomes its constant.
struct Dawson final : StrokeLookup
{
  double operator()(double z) const override { return dawson_(z); }
  double zero_distance_ratio(double, double, double, double) const override { return 1.0; }
};

// The stroke of a linear kernel from state `from` at strain x + start over
// `distance` to state `to`: scaled by fac = sqrt(kappa / (2 * 4)), the energy
// rise e(to) - e(from) at the fixed thermal energy of 4 pN nm.
Stroke spring_stroke(KernelCall const& w, double kappa, double start, double distance, int from,
                     int to);
// K(from,to) = forward(k_from,to) and K(to,from) = backward(k_to,from).
void stroke_pair(KernelCall& w, Stroke const& s, int from, int to);

// Which limit wins when a strain lies below -dm and above dp at once.
enum class LimitOrder
{
  low_then_high, // the rate above dp is applied last
  high_then_low  // the rate below -dm is applied last
};

// The unbinding rate K(from,to) of a state with strain y becomes `low` below
// -dm and `high` above dp (both strict); at the bounds it keeps its value.
void limit_unbinding(KernelCall& w, int from, int to, double y, double dm, double dp, double low,
                     double high, LimitOrder order = LimitOrder::low_then_high);

// An unbinding rate K(state, to) subject to the strain range of its state,
// whose strain is y.
struct UnbindingLimit
{
  int state, to;
  double y;
};
// limit_unbinding for each, with the state's dm and dp and one limit rate on
// both sides ("C3" to "C5").
void limit_unbindings(KernelCall& w, std::initializer_list<UnbindingLimit> limits,
                      double const* dm, double const* dp, double rate);
// The same with the state's own rates gm below and gp above ("C6", "C7").
void limit_unbindings(KernelCall& w, std::initializer_list<UnbindingLimit> limits,
                      double const* dm, double const* dp, double const* gm, double const* gp,
                      LimitOrder order);

// Every K(i,j), i and j from 1 to n, above kmax becomes kmax.
void cap_rates(KernelCall& w, double kmax);

// The vector g that a kernel writes for its caller (which does not use it):
// 0.0 but g(2) = -r(2,3), g(3) = r(3,2), g(5) = r(5,6), g(6) = -r(6,5),
// g(7) = r(7,8), g(8) = -r(8,7), with r the constants or the rates as the
// variant says; without the exchange 5-6 where the variant has none.
template <class Rate>
void write_g(double* g, long n, Rate const& r, bool exchange_5_6 = true)
{
  for (long i = 0; i < n; ++i)
    g[i] = 0.0;
  g[2 - 1] = -r(2, 3);
  g[3 - 1] = r(3, 2);
  if (exchange_5_6)
  {
    g[5 - 1] = r(5, 6);
    g[6 - 1] = -r(6, 5);
  }
  g[7 - 1] = r(7, 8);
  g[8 - 1] = -r(8, 7);
}

// The end of the cycle as a stroke: from state 8, whose strain is
// x + start, the spring relaxes over `ht` to the energy e(10).
template <class Block>
Stroke end_of_cycle_stroke(KernelCall const& w, Block const& b, double start)
{
  double const fac = std::sqrt(b.stiffness * 0.125);
  return make_stroke((w.x + start) * fac, b.ht * fac, exprot_((w.e[9] - w.E(8)) / 4.0), Dawson());
}

// Parts of the cycles "C3" and "C4" (Bk1 and Bk2 share them through the
// fields that both hold).
template <class Block>
void c3_binding_and_strokes(KernelCall& w, Block const& b, double xmax);
template <class Block>
void c3_limits(KernelCall& w, Block const& b);
// "C3" step 7: K(5,3) = k_53 dfac(5), K(7,3) = k_73 dfac(7).
void c3_unbinding_to_3(KernelCall& w);

// The spring states of the cycles "C3", "C4" and "C6": states 4 to 9 at
// offsets 0, h, h, h + hd, h + hd, 0; e(10) at h + hd + ht.
template <class Block>
SpringStates c3_spring_states(Block const& b)
{
  double const hh = b.h + b.hd;
  return SpringStates{{false, false, false, true, true, true, true, true, true},
                      {0.0, 0.0, 0.0, 0.0, b.h, b.h, hh, hh, 0.0},
                      1,
                      {hh + b.ht, 0.0}};
}
} // namespace varsk_kernel

#endif
