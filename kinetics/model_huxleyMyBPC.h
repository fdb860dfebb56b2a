#ifndef TOLVEK_KINETICS_MODEL_HUXLEYMYBPC_H
#define TOLVEK_KINETICS_MODEL_HUXLEYMYBPC_H

#include "kinetics/active_model.h"

class ParameterFile;

// Two-state model of the protein-C links: detached (0) and attached (1).
// Constant binding inside the symmetric window |x| < h, detachment growing
// linearly with the absolute strain. Always reads "model_huxleyMyBPC.prm"
// (section "huxley"), whatever file its parameters name.
class ModelHuxleyMyBPC : public ActiveModel
{
public:
  explicit ModelHuxleyMyBPC(ModelParameter_s const& p);
  ~ModelHuxleyMyBPC() override;

  using ActiveModel::get_k;
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override;
  bool IsPowerStrokeState(int) const override { return false; }

  void WriteToTolvekOutput() const;
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  double g0;  // detachment rate at zero strain
  double g1;  // detachment slope constant
  double f;   // binding rate inside the window
  double h;   // half-width of the binding window (nm)
};

#endif
