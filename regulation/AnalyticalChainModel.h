#ifndef TOLVEK_REGULATION_ANALYTICALCHAINMODEL_H
#define TOLVEK_REGULATION_ANALYTICALCHAINMODEL_H

#include "regulation/flex_chain_parameter.h"

#include <cmath>
#include <valarray>
#include <vector>

// Coefficients of the two-pin solution of the strand for one pin distance.
struct SelvsValue_s
{
  double r0, r1, r2, r3, r4, r5;
};

// Mean position and standard deviation of a pinned strand along a chain, from
// the closed-form solution between two neighbouring pins. The strand is a beam
// on an elastic foundation: a pin's influence decays as
// e^(-xi x)(cos xi x + sin xi x). Pin distances of 1 to 39 sites come from a
// table built once from the parameters given to the constructor (a later
// change of xi in the owner does not reach it); a scaled distance above 5 is
// treated as 5 (the strand has forgotten a pin that far away).
// Owns its table and a copy of the parameters.
template <typename Number>
class AnalyticalChainModel
{
public:
  explicit AnalyticalChainModel(FlexChainParameter_s const& p) : parameters(p) { initialise_selvs_table(); }
  ~AnalyticalChainModel() = default;

  void initialise_selvs_table()
  {
    if (table.size() != table_size)
      table.assign(table_size, SelvsValue_s{});
    compute_selvs(5.0, table[0]);
    for (unsigned i = 1; i < table_size; ++i)
      compute_selvs(i * parameters.actin_distance * parameters.xi, table[i]);
  }

  // The record for the scaled distance x.
  void compute_selvs(Number x, SelvsValue_s& r) const
  {
    Number s, c;
    if (x > 5.0)
    {
      x = 5.0;
      s = -0.9589242746631385;
      c = 0.28366218546322625;
    }
    else
    {
      s = std::sin(x);
      c = std::cos(x);
    }
    Number const sh = std::sinh(x);
    Number const ch = std::cosh(x);
    Number const D = sh * sh - s * s;
    Number const A = (sh * sh + s * s) / D;
    Number const B = (sh * ch - s * c) / D;
    Number const E = 4 * sh * s / D;
    Number const F = 2 * (ch * s - c * sh) / D;
    Number const H = 2 * (s * c + sh * ch) / D;
    Number const G = (A - 1) / (B + 1);
    r.r0 = H - E * E / (4 * (B + 1));
    r.r1 = E * F / (4 * (B + 1)) - A;
    r.r2 = r.r1;
    r.r3 = B - F * F / (4 * (B + 1));
    r.r4 = -4 * (c * sh + ch * s) / D + E * G;
    r.r5 = E - F * G;
  }

  // The record for a distance of i sites.
  void selvs(int i, SelvsValue_s& r) const
  {
    if (i >= 1 && i < static_cast<int>(table.size()))
    {
      r = table[i];
      return;
    }
    Number const x = i * parameters.actin_distance * parameters.xi;
    if (x > 5.0)
      r = table[0];
    else
      compute_selvs(x, r);
  }

  // Mean and unscaled deviation at a site between two pins at distances i
  // (holding y_i) and j (holding y_j).
  void pavsd(int i, int j, Number y_i, Number y_j, Number& mean, Number& sd)
  {
    SelvsValue_s a, b;
    selvs(i, a);
    selvs(j, b);
    Number const T = a.r3 + b.r3;
    Number const U = a.r1 - b.r1;
    Number const Den = (a.r0 + b.r0) * T - U * U;
    mean = -0.5 * ((a.r4 * y_i + b.r4 * y_j) * T - (a.r5 * y_i - b.r5 * y_j) * U) / Den;
    sd = std::sqrt(std::abs(4 * T / Den));
  }

  // Mean and deviation at positions 0 to n - 1 of a chain held by the sorted
  // pins. The chain ends act as virtual pins 10 sites beyond them holding -0.1.
  void compute_chain(std::vector<PinningSite_s> const& pins, unsigned n, std::valarray<Number>& mean,
                     std::valarray<Number>& sd)
  {
    if (mean.size() != n)
      mean.resize(n);
    if (sd.size() != n)
      sd.resize(n);
    if (pins.empty())
    {
      mean = 0.0;
      sd = parameters.sd_fac;
      return;
    }
    Number const end_height = -0.1;
    int const end_distance = 10;

    int const p0 = pins.front().position;
    Number const y0 = pin_height(pins.front().kind, parameters);
    for (int i = 0; i < p0; ++i)
      pavsd(i + end_distance, p0 - i, end_height, y0, mean[i], sd[i]);
    mean[p0] = y0;
    sd[p0] = 0.0;

    int const pl = pins.back().position;
    Number const yl = pin_height(pins.back().kind, parameters);
    int const m = static_cast<int>(n) - 1 - pl;
    for (int u = 1; u <= m; ++u)
      pavsd(u, m + end_distance - u, yl, end_height, mean[pl + u], sd[pl + u]);
    mean[pl] = yl;
    sd[pl] = 0.0;

    for (std::size_t k = 1; k < pins.size(); ++k)
    {
      int const pa = pins[k - 1].position;
      int const pb = pins[k].position;
      Number const ya = pin_height(pins[k - 1].kind, parameters);
      Number const yb = pin_height(pins[k].kind, parameters);
      for (int u = 1; u < pb - pa; ++u)
        pavsd(u, pb - pa - u, ya, yb, mean[pa + u], sd[pa + u]);
      mean[pa] = ya;
      sd[pa] = 0.0;
    }
    sd *= parameters.sd_fac;
  }

private:
  static constexpr unsigned table_size = 40;
  std::vector<SelvsValue_s> table;
  FlexChainParameter_s parameters;
};

#endif
