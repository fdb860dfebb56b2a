#ifndef TOLVEK_KINETICS_MODEL_HUXLEY_H
#define TOLVEK_KINETICS_MODEL_HUXLEY_H

#include "kinetics/active_model.h"

class ParameterFile;

// Two-state crossbridge model: detached (0) and attached (1), no power stroke.
// Binding rises linearly with strain inside a window [0, h); detachment is
// linear inside the window, steeper by g3 beyond it and constant (g2) at
// negative strain. The binding constant is rescaled at construction for the
// several actin sites that a free head can reach. Section "huxley" of the
// model's parameter file.
class ModelHuxley final : public ActiveModel
{
public:
  explicit ModelHuxley(ModelParameter_s const& p);
  ~ModelHuxley() override;

  using ActiveModel::get_k;
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override;
  void get_k_sites(unsigned from, unsigned to, std::size_t n, double const* x,
                   ActinSite_s const* const* sites, double* k) const override;
  void get_k_strains(unsigned from, unsigned to, std::size_t n, double const* x,
                     double* k) const override;
  // Binding 0 -> 1: binding_rate is 0 outside [0, h) and (f1 / h) * x, at
  // most f1 but for rounding, inside (kept in step with binding_rate).
  bool binding_rate_bound(unsigned from, unsigned to, double& low, double& high,
                          double& k_max) const override;
  bool IsPowerStrokeState(int) const override { return false; }

  void RescaleBindFactor();
  void WriteToTolvekOutput() const;
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  double g1;  // detachment constant inside the window
  double g2;  // detachment rate at negative strain
  double g3;  // factor on the detachment slope beyond the window
  double f1;  // binding constant, rescaled at construction
  double h;   // width of the binding window (nm)

private:
  double binding_rate(double x, ActinSite_s const& site) const;
  double rate(double x, unsigned from, unsigned to, ActinSite_s const& site) const;
};

#endif
