#ifndef TOLVEK_KINETICS_MODEL_RALM_H
#define TOLVEK_KINETICS_MODEL_RALM_H

#include "kinetics/model_3state.h"

#include <string>

class ParameterFile;

// Three-state model with a strain-dependent binding rate, a power stroke at
// its full rate below a threshold strain and slowed above it, and detachment
// by ADP release. At construction it finds the threshold strain x0 and
// rescales its binding constant for the several actin sites a free head can
// reach. Section "ralm" of the model's parameter file.
class ModelRalm : public Model3State
{
public:
  explicit ModelRalm(ModelParameter_s const& p);

  double get_forward_rate(double x, unsigned from, unsigned to) const override;
  BoltzmannRate get_forward_rate_terms(double x, unsigned from, unsigned to) const override;
  std::string rate_entries(unsigned from, unsigned to) const override;

  void CalculateX0();
  void RescaleBindFactor();
  void WriteToTolvekOutput() const;
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  double eta;        // binding saturation; |eta| < 1e-10 switches it off
  double GBind;      // binding free energy as read (units of kBT)
  double GStroke;    // stroke free energy as read (units of kBT)
  double dGStroke;   // free-energy drop of the stroke (pN nm)
  double k_12;       // stroke rate below the threshold
  double k_21_cap;   // reverse-stroke rate at the threshold
  double k_adp;      // detachment constant
  double delta;      // strain step of the detachment law (nm)
  double x0;         // stroke threshold strain (nm)
  double E_D;        // force-law energy at strain D

protected:
  // The variant of the model: the key that names it in messages, the file it
  // reads, whether it prints its banner first, and its transition table.
  struct Variant
  {
    char const* name;
    std::string file;
    bool banner;
    unsigned types[3][3];
  };
  ModelRalm(ModelParameter_s const& p, Variant const& variant);

private:
  void construct(Variant const& variant);

  char const* name_;
};

#endif
