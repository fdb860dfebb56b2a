#include "regulation/activation_fchain.h"

#include <algorithm>
#include <cmath>

bool IsPinned(unsigned position, std::vector<PinningSite_s> const& list)
{
  if (list.empty())
    return false;
  if (position <= list.front().position)
    return position == list.front().position;
  auto const it = std::find_if(list.begin(), list.end(),
                               [position](PinningSite_s const& s) { return s.position >= position; });
  return it != list.end() && it->position == position;
}

bool CheckCoordinates(double a, double b, double c)
{
  return !(std::abs(a - b) < 1e-8 && std::abs(c - b) < 1e-8);
}

double curvature_factor(double xu, double yu, double xv, double yv, double xw, double yw, double R,
                        double k_cur)
{
  if (!CheckCoordinates(yu, yv, yw))
    return 1.0;
  double const uv = std::sqrt(sqr(xu - xv) + sqr(R) * sqr(yu - yv));
  double const vw = std::sqrt(sqr(xv - xw) + sqr(R) * sqr(yv - yw));
  double const uw = std::sqrt(sqr(xu - xw) + sqr(R) * sqr(yu - yw));
  // A pin at the chain's first position coincides with the chain start: no
  // circle passes through two equal points.
  if (uv == 0.0 || vw == 0.0 || uw == 0.0)
    return 1.0;
  double const D = xu * yv + xv * yw + yu * xw - xu * yw - xv * yu - yv * xw;
  double const kappa = 2.0 * R * std::abs(D) / (uv * vw * uw);
  return 1.0 + k_cur * kappa / uw;
}

namespace
{
// Strand from the pins: analytical mean and deviation, then the finite-element
// mean in place of the analytical one.
void solve_strand(std::vector<PinningSite_s> const& pins, unsigned n, AnalyticalChainModel<double>& analytical,
                  FEMFlexChainModel& fem, ChainProfiles& out)
{
  analytical.compute_chain(pins, n, out.mean, out.deviation);
  fem.compute_chain(pins, n, out.mean);
}

// Pins of the strand: every troponin pin and strongly bound head, and of the
// weakly bound heads on the negative side (first-pass mean below 0) the first
// after a troponin pin and the last before the next one, unless a strongly
// bound head lies between the head and the troponin pin.
void select_pins(std::vector<unsigned> const& values, std::valarray<double> const& mean,
                 std::vector<PinningSite_s>& pins)
{
  enum { NONE, AFTER_TROPONIN, WEAK_PENDING } state = NONE;
  unsigned pending = 0;
  pins.clear();
  for (unsigned i = 0; i < values.size(); ++i)
  {
    unsigned const v = values[i];
    if (v == SITE_TROPONIN_PIN)
    {
      if (state == WEAK_PENDING)
        pins.push_back({pending, PIN_WEAK});
      pins.push_back({i, PIN_TROPONIN});
      state = AFTER_TROPONIN;
    }
    else if (v == SITE_STRONG_HEAD)
    {
      pins.push_back({i, PIN_STRONG});
      state = NONE;
    }
    else if (v == SITE_WEAK_HEAD && mean[i] < 0.0)
    {
      if (state == AFTER_TROPONIN)
      {
        pins.push_back({i, PIN_WEAK});
        state = NONE;
      }
      else
      {
        state = WEAK_PENDING;
        pending = i;
      }
    }
  }
}
} // namespace

void compute_flexible_chain(std::vector<unsigned> const& values, AnalyticalChainModel<double>& analytical,
                            FEMFlexChainModel& fem, FlexChainParameter_s const& p, double k_cur,
                            FlexChainWork& work, ChainProfiles& out)
{
  unsigned const n = static_cast<unsigned>(values.size());
  std::vector<PinningSite_s>& P = work.pins;
  std::vector<PinningSite_s>& Q = work.all_pins;

  // First pass: troponin pins and strong heads hold the strand; Q lists every head.
  P.clear();
  Q.clear();
  for (unsigned i = 0; i < n; ++i)
  {
    unsigned const v = values[i];
    if (v == SITE_TROPONIN_PIN || v == SITE_STRONG_HEAD)
    {
      PinningSite_s const pin{i, v == SITE_TROPONIN_PIN ? PIN_TROPONIN : PIN_STRONG};
      P.push_back(pin);
      Q.push_back(pin);
    }
    else if (v == SITE_WEAK_HEAD)
      Q.push_back({i, PIN_WEAK});
  }
  solve_strand(P, n, analytical, fem, out);

  // Second pass: some weak heads become pins too.
  select_pins(values, out.mean, P);
  solve_strand(P, n, analytical, fem, out);

  // Alternative profiles: where a weak head that is not a pin sits between
  // two heads of Q, the strand with every head pinned.
  if (out.alt_mean.size() != n)
    out.alt_mean.resize(n);
  if (out.alt_deviation.size() != n)
    out.alt_deviation.resize(n);
  out.alt_mean = out.mean;
  out.alt_deviation = out.deviation;
  analytical.compute_chain(Q, n, work.tmean, work.tdeviation);
  auto const unpinned_weak = [&P](PinningSite_s const& s) {
    return s.kind == PIN_WEAK && !IsPinned(s.position, P);
  };
  for (std::size_t k = 1; k < Q.size(); ++k)
    if (unpinned_weak(Q[k]) || unpinned_weak(Q[k - 1]))
      for (unsigned i = Q[k - 1].position; i <= Q[k].position; ++i)
      {
        out.alt_mean[i] = work.tmean[i];
        out.alt_deviation[i] = work.tdeviation[i];
      }

  // Curvature factors at the pins of the strand, each with its neighbouring
  // pins (or the chain's start and end) in the plane of (nm along the chain,
  // height).
  if (out.curvature.size() != n)
    out.curvature.resize(n);
  out.curvature = 1.0;
  double const d = p.actin_distance * 1e9;
  double const R = p.radius_actin;
  for (std::size_t k = 0; k < P.size(); ++k)
  {
    unsigned const v = P[k].position;
    double const xu = k == 0 ? 0.0 : P[k - 1].position * d;
    double const yu = k == 0 ? out.mean[0] : out.mean[P[k - 1].position];
    double const xw = k + 1 == P.size() ? n * d : P[k + 1].position * d;
    double const yw = k + 1 == P.size() ? out.mean[n - 1] : out.mean[P[k + 1].position];
    out.curvature[v] = curvature_factor(xu, yu, v * d, out.mean[v], xw, yw, R, k_cur);
  }
}
