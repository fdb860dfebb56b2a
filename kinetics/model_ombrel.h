#ifndef TOLVEK_KINETICS_MODEL_OMBREL_H
#define TOLVEK_KINETICS_MODEL_OMBREL_H

#include "kinetics/model_3state.h"

class ParameterFile;

// Three-state model with fixed stroke and detachment laws: binding carries the
// normalisation of a harmonic spring's position distribution, the reverse rates
// follow by detailed balance, and a free head can also enter the post-stroke
// state directly, at the reverse of detachment taken over a full cycle.
// Section "ombrel" of the model's parameter file; nothing is listed.
class ModelOmbrel : public Model3State
{
public:
  explicit ModelOmbrel(ModelParameter_s const& p);

  double get_forward_rate(double x, unsigned from, unsigned to) const override;
  BoltzmannRate get_forward_rate_terms(double x, unsigned from, unsigned to) const override;

  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);
};

#endif
