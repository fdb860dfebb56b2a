#ifndef TOLVEK_KINETICS_MODEL_6STATE_H
#define TOLVEK_KINETICS_MODEL_6STATE_H

#include "kinetics/active_model.h"
#include "kinetics/boltzmann_rate.h"

#include <cmath>
#include <string>

class XB_Model;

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
  std::string power_stroke_entries(unsigned state) const override;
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
