#include "kinetics/model_3state.h"

#include "core/XB_Models.h"
#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

double GetInverseValue(std::vector<std::pair<double, double>> const& table, double y)
{
  std::size_t const n = table.size();
  if (n < 2)
    fatal("Inverse interpolation needs a table of at least two pairs; the table has " +
          std::to_string(n));

  bool const increasing = table[n - 1].second > table[0].second;
  for (std::size_t i = 0; i + 1 < n; ++i)
  {
    double const a = table[i].second;
    double const b = table[i + 1].second;
    // Written so that a NaN fails as well.
    bool const ordered = increasing ? (b >= a) : (b <= a);
    if (!ordered)
      fatalf("Inverse interpolation: the table is not monotone in y "
             "(pair %zu: x = %g, y = %g; pair %zu: x = %g, y = %g)",
             i, table[i].first, a, i + 1, table[i + 1].first, b);
  }

  // The bracketing pairs (lo, hi): hi is the first pair from the second on
  // whose y is at least y in an increasing table, or below y in a decreasing
  // one, else the last pair (a NaN y takes the first pairs of an increasing
  // table and the last of a decreasing one).
  typedef std::pair<double, double> Pair;
  auto const at =
    increasing
      ? std::lower_bound(table.begin() + 1, table.end(), y,
                         [](Pair const& p, double v) { return p.second < v; })
      : std::upper_bound(table.begin() + 1, table.end(), y,
                         [](double v, Pair const& p) { return v > p.second; });
  std::size_t const hi = segment_end(table, at);
  std::size_t const lo = hi - 1;

  double const x_lo = table[lo].first;
  double const y_lo = table[lo].second;
  double const x_hi = table[hi].first;
  double const y_hi = table[hi].second;
  // A flat stretch has no single inverse: take its lower end.
  if (y_hi == y_lo)
    return std::min(x_lo, x_hi);
  return (x_hi - x_lo) * (y - y_lo) / (y_hi - y_lo) + x_lo;
}

Model3State::Model3State(ModelParameter_s const& p)
  : ActiveModel(p, 3), G1(0.0), G2(0.0), k_bind(0.0), G3(0.0), D(0.0), kBT(0.0)
{
  attached[0] = false;
  attached[1] = true;
  attached[2] = true;
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j)
      transition_type[i][j] = NO_TRANSITION;
}

Model3State::~Model3State() {}

std::string Model3State::power_stroke_entries(unsigned s) const
{
  return s == 2 ? entries_text({{"D", D}}) : std::string();
}

double Model3State::get_G(double x, unsigned s) const
{
  switch (s)
  {
  case 1:
    return G1 + force_law->GetEnergy(x);
  case 2:
    return G2 + force_law->GetEnergy(x + D);
  case 3:
    return G3;
  default:
    return 0.0;
  }
}

double Model3State::get_reverse_rate(double x, unsigned i, unsigned j, double kf) const
{
  return get_reverse_rate(x, i, j, BoltzmannRate{kf, 0.0});
}

double Model3State::get_reverse_rate(double x, unsigned i, unsigned j, BoltzmannRate const& kf) const
{
  return kf.times_boltzmann(get_G(x, i) - get_G(x, j), kBT);
}

double Model3State::get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const
{
  // A blocked site stops every transition of a head on it, detachment included.
  if (site.state == 1)
    return 0.0;
  if (from > 2 || to > 2)
    return 0.0;

  double k = 0.0;
  switch (transition_type[from][to])
  {
  case FORWARD:
    k = get_forward_rate(x, from, to);
    break;
  case REVERSE:
    k = get_reverse_rate(x, to, from, get_forward_rate_terms(x, to, from));
    break;
  case REVERSE_CYCLE:
    k = get_reverse_rate(x, to, from + 3, get_forward_rate_terms(x, to, from));
    break;
  default:
    return 0.0;
  }

  static Transition_s const detaching[] = {{1, 0}, {2, 0}, {2, 1}};
  return with_site_factor(k, from, to, site, detaching);
}

void Model3State::print_energy(double x0, double x1, double dx) const
{
  if (x0 < x1 && !(dx > 0.0))
    fatalf("Free-energy table: the strain step %g does not advance from %g to %g", dx, x0,
           x1);
  FILE* f = create_or_fatal("energy.dat", "w");
  for (double x = x0; x < x1; x += dx)
  {
    std::fprintf(f, "%e ", x);
    for (unsigned s = 0; s < n_states(); ++s)
      std::fprintf(f, "%e ", get_G(x, s));
    std::fprintf(f, "\n");
  }
  close_or_die(f, "energy.dat");
}
