#ifndef TOLVEK_KINETICS_MODEL_UTIL_H
#define TOLVEK_KINETICS_MODEL_UTIL_H

#include "kinetics/boltzmann_rate.h"
#include "kinetics/model.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class Model;
class XB_Model;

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

// The thermal energy that a model file gives (pN nm): every free-energy level
// of the file is read in units of it and every rate divides an energy by it,
// so a value that is not greater than 0 leaves no rate (a binding rate of NaN
// or one that rises without bound with the strain). Fatal where the file is
// read, "<model> model file <file>: <entry> = <value> must be greater than 0";
// entry is the key as the model's other messages name it.
void check_thermal_energy(char const* model, std::string const& file, char const* entry,
                          double kBT);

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

// The strain-dependent laws shared by the six-state and the eight-state
// ATPase model (Model6State with ModelVrel, and ModelTeskAtpaseFiber); E is
// the force law's energy, k its stiffness at the strain.
namespace free_energy_laws
{
// Elastic energy of a harmonic head at strain x whose state adds offset:
// k(x) (x + offset)^2 / 2, the stiffness always taken at x itself.
double harmonic_energy(XB_Model const& law, double x, double offset);

// Free energy of the attached states 1 to 4 at strain x: the elastic energy
// at the state's stroke offset (0, D, D + delta, D + delta) plus its level
// (G1, G2, G3, G3 + G_ATP); 0.0 for every other state.
double attached_state_energy(XB_Model const& law, double x, unsigned state, double D, double delta,
                             double G1, double G2, double G3, double G_ATP);

// Binding: kb exp(-e), e = E(x) / (kBT m) for x > 0 (m the detachment
// multiplier) and E(x) / kBT otherwise; with |eta| >= 1e-10 the saturating
// form kb (1 + eta) exp(-e) / (1 + eta exp(-e)).
BoltzmannRate binding(XB_Model const& law, double x, double kb, double kBT, double multiplier,
                      double eta);

// Power stroke: k_12 below the threshold x0, k_12 exp(-k(x) D (x - x0) / kBT)
// from it on.
BoltzmannRate stroke(XB_Model const& law, double x, double k_12, double x0, double D, double kBT);

// ADP release with the further displacement delta: k_adp times the Boltzmann
// factor of the elastic-energy rise from the post-stroke state to the next.
BoltzmannRate adp_release(XB_Model const& law, double x, double k_adp, double D, double delta,
                          double kBT);

// The stroke threshold: the strain at which the stroke's rise of elastic
// energy, E(x + D) - E(x), equals stroke_energy - kBT ln(k_12 / k_21_cap)
// (stroke_energy = GStroke kBT, the free energy that the stroke releases), by
// inverse interpolation in a table of 101 strains from -25 nm in steps of
// 0.29 nm. A threshold that is NaN or minus infinity is fatal, naming model.
double stroke_threshold(XB_Model const& law, double D, double kBT, double k_12, double k_21_cap,
                        double stroke_energy, char const* model);

// The binding constant rescaled for the several actin sites of a row 5.5 nm
// apart that a free head reaches, from the binding law f(x) at the constant as
// read (the three-state model's too). k_bind = 0 stays 0 (no binding). A
// binding rate at zero strain that is not positive, a binding range that
// reaches 1000 nm, a zero normalisation or a rescaled constant that is not
// finite is fatal, naming model, the file of owner and the entries of its
// binding rate.
double rescaled_binding_constant(std::function<double(double)> const& f, double k_bind,
                                 double GBind, Model const& owner, char const* model);

// A rate that is NaN, negative or infinite would corrupt the stepper's
// probabilities: fatal, naming the model, the transition and the strain.
[[noreturn]] void bad_rate(Model const& owner, char const* model, unsigned from, unsigned to,
                          double x, double k);
inline double checked_rate(Model const& owner, char const* model, unsigned from, unsigned to,
                           double x, double k)
{
  if (!(k >= 0.0 && k <= std::numeric_limits<double>::max()))
    bad_rate(owner, model, from, to, x, k);
  return k;
}
// The entries behind the rates of the binding (states 0 and 1), the stroke
// (1 and 2) and the ADP release (2 and 3) that the six- and eight-state
// models share, in both directions, for a message naming the cause of a
// failed rate; empty for any other pair of states. M has the models' members
// of those names.
template <class M>
std::string shared_cycle_entries(M const& m, unsigned from, unsigned to)
{
  unsigned const a = from < to ? from : to;
  unsigned const b = from < to ? to : from;
  if (a == 0 && b == 1)
    return entries_text({{"k_bind", m.k_bind}, {"GBind", m.GBind}, {"kBT", m.kBT}, {"eta", m.eta},
                         {"detachment_multiplier", m.detachment_multiplier}});
  if (a == 1 && b == 2)
    return entries_text({{"k_12", m.k_12}, {"k_21_cap", m.k_21_cap}, {"D", m.D},
                         {"GStroke", m.GStroke}, {"kBT", m.kBT}});
  if (a == 2 && b == 3)
    return entries_text({{"k_adp", m.k_adp}, {"D", m.D}, {"delta", m.delta}, {"kBT", m.kBT}});
  return std::string();
}
} // namespace free_energy_laws

#endif
