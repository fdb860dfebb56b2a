#ifndef TOLVEK_KINETICS_MODEL_6STATE_H
#define TOLVEK_KINETICS_MODEL_6STATE_H

#include "kinetics/active_model.h"
#include "kinetics/boltzmann_rate.h"

#include <cmath>
#include <functional>
#include <limits>

class XB_Model;

// The strain-dependent laws shared by the six-state and the eight-state
// ATPase model; E is the force law's energy, k its stiffness at the strain.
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
// read. k_bind = 0 stays 0 (no binding). A binding rate at zero strain that is
// not positive, a binding range that reaches 1000 nm, or a zero normalisation
// is fatal, naming model.
double rescaled_binding_constant(std::function<double(double)> const& f, double k_bind,
                                 double GBind, char const* model);

// A rate that is NaN, negative or infinite would corrupt the stepper's
// probabilities: fatal, naming the model, the transition and the strain.
[[noreturn]] void bad_rate(char const* model, unsigned from, unsigned to, double x, double k);
inline double checked_rate(char const* model, unsigned from, unsigned to, double x, double k)
{
  if (!(k >= 0.0 && k <= std::numeric_limits<double>::max()))
    bad_rate(model, from, to, x, k);
  return k;
}
} // namespace free_energy_laws

// Crossbridge cycle with six states: 0 free, 1 bound, 2 after the power
// stroke, 3 after ADP release (a further displacement delta), 4 a second free
// state, 5 a free OFF state. Reverse rates follow by detailed balance from
// harmonic free energies; a few rates are constants. The concrete model
// supplies the forward rate laws and the transition-type table; the actin
// site's regulatory state and factors act on the rates. The force law is
// referred to, not owned.
class Model6State : public ActiveModel
{
public:
  // Kinds of transition in rate_type[from][to].
  enum : unsigned
  {
    NO_TRANSITION = 0,
    FORWARD = 1,
    REVERSE = 2
  };

  Model6State(ModelParameter_s const& p, char const* name);
  ~Model6State() override;

  bool IsPowerStrokeState(int state) const override { return state == 2 || state == 3; }
  using ActiveModel::get_k;
  double power_stroke(unsigned state) const override;
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override;

  // Forward rate law of the concrete model, kb the binding constant to use.
  virtual BoltzmannRate forward_rate(double x, unsigned from, unsigned to, double kb) const = 0;
  double get_forward_rate(double x, unsigned from, unsigned to, double kb) const
  {
    return forward_rate(x, from, to, kb).value();
  }

  // Free energy (pN nm) of a head in the state at strain x.
  double get_G(double x, unsigned state) const;
  // The forward rate kf divided by exp((G(x, a) - G(x, b)) / kBT), the
  // exponents combined.
  double get_reverse_rate(double x, unsigned a, unsigned b, BoltzmannRate const& kf) const;
  // Free energy of every state over a range of strains into "energy.dat".
  void print_energy(double from, double to, double step) const;

  // Copies the transition-type table and allows exactly its transitions.
  void set_rate_types(unsigned const (&types)[6][6]);

  double G1;              // level of state 1 (pN nm), listed as c_1
  double G2;              // level of state 2, listed as c_2
  double G3;              // level of state 3
  double k_bind;          // binding constant as read, listed as c_3
  double k_bind_rescaled; // binding constant for the forward binding
  double neg_ener_cycle;  // -ener_cycle kBT, listed as c_4; no rate uses it
  double D;               // power-stroke distance (nm)
  double delta;           // further displacement of state 3 (nm)
  double kBT;             // thermal energy (pN nm)
  double G_ADP;           // -G_ADP kBT
  double G_ATP;           // +G_ATP kBT, in the free energy of state 4 only
  double k_45;            // 3 -> 4
  double k_51;            // 4 -> 0
  double k_15;            // 0 -> 4
  double k_16;            // 0 -> 5
  double k_61;            // read, never used
  double k_ps_0;          // 5 -> 0 without calcium
  double k_ps_max;        // 5 -> 0 at saturating calcium
  double ca_50;           // calcium of half the rise
  double b_param;         // Hill exponent
  unsigned rate_type[6][6];

protected:
  char const* name_;      // the registry key, for messages
};

#endif
