#ifndef TOLVEK_KINETICS_MODEL_TESK_ATPASE_FIBER_H
#define TOLVEK_KINETICS_MODEL_TESK_ATPASE_FIBER_H

#include "kinetics/model_6state.h"

#include <utility>
#include <vector>

class ParameterFile;

// Eight-state ATPase cycle: a free head (0) binds (1), strokes (2), releases
// ADP with a further displacement (3), passes through the attached states 4, 5
// and 6 at constant rates, detaches into the second free state (7) and returns
// to 0; a side link joins 1 and 6 both ways. Binding, stroke and ADP release
// follow the laws of the six-state model; their reverses follow by detailed
// balance from harmonic free energies; every other rate is a constant of the
// file. At construction it finds the stroke threshold, rescales its binding
// constant and writes "energy.csv" and "rates.csv". Section
// "tesk_atpase_fiber"; its keys count states from 0 (k_34 is 3 -> 4).
// The force law is referred to, not owned.
class ModelTeskAtpaseFiber : public ActiveModel
{
public:
  enum : unsigned
  {
    NO_TRANSITION = 0,
    FORWARD = 1,
    REVERSE = 2
  };

  explicit ModelTeskAtpaseFiber(ModelParameter_s const& p);
  ~ModelTeskAtpaseFiber() override;

  bool IsPowerStrokeState(int state) const override { return state >= 2 && state <= 6; }
  using ActiveModel::get_k;
  double power_stroke(unsigned state) const override;
  std::string power_stroke_entries(unsigned state) const override;
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override;
  std::string rate_entries(unsigned from, unsigned to) const override;

  void SetAttached();
  void SetRateTypes();
  void SetTransitions();
  double get_G(double x, unsigned state) const;
  // Forward rate law, kb the binding constant to use, as factor and exponent.
  BoltzmannRate forward_rate(double x, unsigned from, unsigned to, double kb) const;
  double get_forward_rate(double x, unsigned from, unsigned to, double kb) const
  {
    return forward_rate(x, from, to, kb).value();
  }
  // The forward rate kf divided by exp((G(x, a) - G(x, b)) / kBT), the
  // exponents combined.
  double get_reverse_rate(double x, unsigned a, unsigned b, BoltzmannRate const& kf) const;
  void CalculateX0();
  double GetInverseValue(std::vector<std::pair<double, double>>& table, double y);
  void RescaleBindFactor();
  // Free energies ("energy.csv") and rates on an open site ("rates.csv") for
  // x = from, from + step, ... up to to.
  void print_energy(double from, double to, double step) const;
  void print_rates(double from, double to, double step) const;
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  double G1;              // -GBind kBT (pN nm)
  double G2;              // G1 - GStroke kBT
  double G3;              // G2 - G_ADP kBT
  double neg_ener_cycle;  // -ener_cycle kBT, never used
  double k_bind;          // binding constant as read
  double k_bind_rescaled; // binding constant for the forward binding
  double D;               // power-stroke distance (nm)
  double delta;           // further displacement of states 3 to 6 (nm)
  double kBT;             // thermal energy (pN nm)
  double G_ADP;           // -G_ADP kBT
  double G_ATP;           // +G_ATP kBT, in the free energy of state 4 only
  double eta;             // binding saturation
  double GBind;           // as read (units of kBT)
  double GStroke;         // stroke free energy as read (units of kBT)
  double dGStroke;        // -GStroke kBT
  double k_12;            // stroke rate below the threshold
  double k_21_cap;        // cap of the reverse stroke rate
  double k_adp;           // ADP-release rate
  double x0;              // stroke threshold strain (nm)
  double detachment_multiplier;
  // Constant rates; the digits are the from- and to-state.
  double k_34, k_43, k_45, k_54, k_56, k_65, k_67, k_76, k_70, k_07, k_16, k_61;
  unsigned rate_type[8][8];
};

#endif
