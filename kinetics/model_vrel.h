#ifndef TOLVEK_KINETICS_MODEL_VREL_H
#define TOLVEK_KINETICS_MODEL_VREL_H

#include "kinetics/model_6state.h"

#include <memory>

class ParameterFile;
class Protocol;

// The six-state cycle with a calcium-dependent OFF state: a free head binds
// (0 -> 1), strokes (1 -> 2), releases ADP (2 -> 3), detaches into the second
// free state (3 -> 4) and returns (4 -> 0); a free head also enters the OFF
// state 5 at a constant rate and leaves it at a rate that follows the calcium
// concentration by a Hill law. At construction it finds the stroke threshold
// x0, rescales its binding constant for the several actin sites a free head
// can reach and logs its rates to "model_vrel_rates.csv". Section "vrel" of the
// model's parameter file; its keys count states from 1 (k_45 is 3 -> 4).
//
// Owns its calcium protocol on "ca_protocol.dat", of which it evaluates only
// the first record, at the model's current time.
class ModelVrel : public Model6State
{
public:
  explicit ModelVrel(ModelParameter_s const& p);
  ~ModelVrel() override;

  BoltzmannRate forward_rate(double x, unsigned from, unsigned to, double kb) const override;
  std::string rate_entries(unsigned from, unsigned to) const override;

  // The release rate from the OFF state at the model's current time.
  double calcium_release_rate() const;

  void CalculateX0();
  void RescaleBindFactor();
  void WriteToTolvekOutput() const;
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  double eta;                    // binding saturation; |eta| < 1e-10 switches it off
  double GBind;                  // binding free energy as read (units of kBT)
  double GStroke;                // stroke free energy as read (units of kBT)
  double dGStroke;               // -GStroke kBT
  double k_12;                   // stroke rate below the threshold
  double k_21_cap;               // cap of the reverse stroke rate
  double k_adp;                  // ADP-release rate
  double x0;                     // stroke threshold strain (nm)
  double detachment_multiplier;  // divides the binding exponent for x > 0

private:
  void write_rate_table() const;

  std::unique_ptr<Protocol> calcium;
};

#endif
