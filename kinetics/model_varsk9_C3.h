#ifndef TOLVEK_KINETICS_MODEL_VARSK9_C3_H
#define TOLVEK_KINETICS_MODEL_VARSK9_C3_H

#include "core/XB_Models.h"
#include "kinetics/active_model.h"
#include "kinetics/rate_kernel_parts.h"

#include <string>
#include <vector>

class ParameterFile;

// Nine-state crossbridge model with tabulated rates ("Varsk9"). States 1 to 9
// in the parameter keys are interface states 0 to 8: 1, 2 and 3 are detached
// (and 4 under "C7"), the others bound. Every rate of the chosen cycle
// variant, "C3" to "C7", is a function of the head's strain computed by the
// variant's rate kernel, which fills the whole 9 by 9 matrix at once. In
// "Linear" and "Step" the model looks rates up in a table that it builds at
// construction on a regular strain grid; in "Exact" it runs the kernel at
// every new strain. The binding constants are rescaled at construction for
// the images of actin sites 5.5 nm apart.
//
// Owns: a copy of the force law's integral table (read by "C6"), the rate
// table with its grid strains, the exact rate matrix of the last strain, and
// its own copy of its variant's parameter block. Refers to: the force law
// (not owned) and the process-wide block of the variant (bk1_ to bk5_), which
// it fills from its own copy before every kernel call, so that two models of
// one variant each compute with their own values.
class ModelVarsk9_C3 : public ActiveModel
{
public:
  enum Variant { C3, C4, C5, C6, C7 };
  enum Interpolation { LINEAR, STEP, EXACT };

  // ten_states adds a tenth, bound state exchanging with 6 and 8 through
  // constants; the registry always builds nine.
  explicit ModelVarsk9_C3(ModelParameter_s const& p, bool ten_states = false);
  ~ModelVarsk9_C3() override;

  bool IsPowerStrokeState(int state) const override { return state >= 4 && state <= 7; }
  using ActiveModel::get_k;
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override;
  double power_stroke(unsigned state) const override { return power_stroke_table[state]; }

  // The kernel's rate at x; rates that involve the tenth state are its constants.
  double get_k_exact(double x, unsigned from, unsigned to) const;
  void RescaleBindFactor();
  // The kernel of "C6": k the 9 by 9 matrix, column by column (constants in,
  // rates out); reads bk4_, KbT, dco and the integral table.
  void XRates(double x, double* k) const;

  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);
  void WriteToTolvekOutput() const;

  MyDiscreteFunction integral_table;
  int variant;
  int interpolation;
  double KbT;
  double h, hd, ht, ha, hb;           // stroke distances (nm)
  double power_stroke_table[10];      // by interface state
  double eta1, eta2, eta3, eta4, eta5, g1, g2, g3, lambda, phod, kkstar;
  double k[11][11];                   // k[i][j]: constant of the key k_ij, states from 1
  double dco, kmax, gmax;             // binding half-width (nm), rate cap, limit rate
  // Strain coefficients and strain range of every state (states 1 to 9 at
  // [s - 1]; the detached states 1 to 3 stay 0.0), from the sections state4
  // to state9.
  double cc[9], ccm[9], dm[9], dp[9], gm[9], gp[9];
  double xs, xe, dx;                  // rate grid: first strain, bound, step (nm)
  std::vector<double> grid;           // strain of every table point
  // Per grid point n * n rates, the rate from state i to j at n * j + i.
  std::vector<double> rate_table;
  bool ten_states;
  unsigned kernel_size;
  double bind_rescaling_factor;

private:
  void check_grid() const;
  void check_variant_law() const;
  void set_attached_and_allowed();
  void set_power_strokes();
  void fill_block();
  void build_rate_table();
  void run_kernel(double x) const;
  void set_c6_state_values(double x, double kappa) const;
  void check_rates(double x) const;
  double table_rate(double x, unsigned from, unsigned to) const;
  [[noreturn]] void strain_not_a_number(unsigned from, unsigned to) const;

  std::string file_;
  // The model's own values of its variant's block; only that one is filled.
  struct Blocks
  {
    Bk1 c3;
    Bk2 c4;
    Bk3 c5;
    Bk4 c6;
    Bk5 c7;
  } blocks_;
  // Rates at cached_strain_, column by column (from i to j at 9 j + i); valid
  // once computed with the current constants.
  mutable double cached_strain_;
  mutable bool cache_valid_;
  mutable double exact_rates_[81];
};

// The overflow-protected exponential with its argument by value.
double exprot(double z);
// Dawson's integral with the exact decimal constants 0.2 and 0.5641895835.
// Nothing calls it: the kernels use dawson_.
double dawson(double z);

#endif
