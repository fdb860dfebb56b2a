#ifndef TOLVEK_KINETICS_MODEL_3STATE_H
#define TOLVEK_KINETICS_MODEL_3STATE_H

#include "kinetics/active_model.h"
#include "kinetics/boltzmann_rate.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

// The x at which a tabulated function (pairs (x, y), y monotone) takes the
// value y: linear interpolation between the bracketing pairs, linear
// extrapolation from the end pair outside the table. Two bracketing pairs with
// the same y give the lower of their x. A table of fewer than two pairs or one
// whose y is not monotone ends the run.
double GetInverseValue(std::vector<std::pair<double, double>> const& table, double y);

// Crossbridge cycle with three states: 0 free, 1 bound before the power
// stroke, 2 bound after it. The free energies of the bound states come from
// the force law's elastic energy; a 3 x 3 table says which transitions are
// forward rates of the concrete model and which are reverse rates obtained by
// detailed balance. The actin site's regulatory state and factors act on
// every rate.
class Model3State : public ActiveModel
{
public:
  // Kinds of transition in transition_type[from][to].
  enum : unsigned
  {
    NO_TRANSITION = 0,
    FORWARD = 1,
    REVERSE = 2,          // detailed balance against the level of `from`
    REVERSE_CYCLE = 3     // detailed balance against the level of `from` + 3
  };

  explicit Model3State(ModelParameter_s const& p);

  bool IsPowerStrokeState(int s) const override { return s == 2; }
  ~Model3State() override;
  using ActiveModel::get_k;
  double power_stroke(unsigned s) const override { return s == 2 ? D : 0.0; }
  std::string power_stroke_entries(unsigned s) const override;
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override;
  // Forward rate law of the concrete model.
  virtual double get_forward_rate(double x, unsigned from, unsigned to) const = 0;

  // The forward rate law as factor and exponent, factor * exp(exponent) being
  // get_forward_rate. By default the whole rate is the factor; a model whose
  // rate carries an exponential of the strain energy overrides it and gives
  // its get_forward_rate as the value of these terms.
  virtual BoltzmannRate get_forward_rate_terms(double x, unsigned from, unsigned to) const
  {
    return {get_forward_rate(x, from, to), 0.0};
  }

  // Free energy (pN nm) of a head in state s at strain x; state 3 is the free
  // state after one completed cycle.
  double get_G(double x, unsigned s) const;
  // Rate of j -> i from the forward rate kf of i -> j by detailed balance:
  // kf / exp((G(x, i) - G(x, j)) / kBT), taken from the combined exponent.
  double get_reverse_rate(double x, unsigned i, unsigned j, double kf) const;
  double get_reverse_rate(double x, unsigned i, unsigned j, BoltzmannRate const& kf) const;
  // Writes the free energy of every state over a range of strains to "energy.dat".
  void print_energy(double x0, double x1, double dx) const;

  double G1;       // level of state 1 apart from the elastic energy (pN nm)
  double G2;       // level of state 2 (pN nm)
  double k_bind;   // binding constant of the concrete model
  double G3;       // level of the free state after one cycle (pN nm)
  double D;        // power-stroke distance, offset of state 2 (nm)
  double kBT;      // thermal energy (pN nm)
  unsigned transition_type[3][3];
};

#endif
