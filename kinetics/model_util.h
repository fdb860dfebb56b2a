#ifndef TOLVEK_KINETICS_MODEL_UTIL_H
#define TOLVEK_KINETICS_MODEL_UTIL_H

#include <cstdint>
#include <cstring>
#include <vector>

class Model;

// v when keep holds, else +0.0, by masking v's bits: a select that no
// compiler turns into a branch, for tests on a strain or a rate that follow
// no pattern a branch could learn. v itself is returned unchanged, bit for
// bit, whatever it holds.
inline double kept_or_zero(bool keep, double v)
{
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= std::uint64_t{0} - static_cast<std::uint64_t>(keep);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Steady-state computations on a crossbridge model's rate matrix. They read
// the model only through n_states(), the attached flags and the rates on an
// open site with neutral factors.
class ModelUtil
{
public:
  // Stationary occupancy of the detached states at zero strain for a head that
  // cannot bind: out gets at least one entry per state (extended with zeros),
  // 0.0 for every attached state; the detached entries sum to 1. A balance
  // system without a unique solution, or an occupancy that is not finite or is
  // negative, is fatal and names the model.
  static void get_detached_states(Model const& model, std::vector<double>& out);

  // Stationary occupancy of every state at strain x; out is resized to the
  // state count. States that no other state can reach get 0.0.
  static void get_states(Model const& model, double x, std::vector<double>& out);

  // Rate table "rates.dat": for x = x0, x0 + dx, ... below x1, the strain and
  // every rate from i to j (j != i) in order.
  static void print_rates(Model const& model, double x0, double x1, double dx);

  // Occupancy table "states.dat" over the same strains.
  static void print_states(Model const& model, double x0, double x1, double dx);
};

#endif
