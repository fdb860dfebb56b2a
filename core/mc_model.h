#ifndef TOLVEK_CORE_MC_MODEL_H
#define TOLVEK_CORE_MC_MODEL_H

#include "core/macro_model.h"
#include "core/mcModelParameters.h"

class Geometry;
class FixedTimeStepMC;
class Sarcomer;

// Monte Carlo numerics: reads "numeric_mc.prm", builds the lattice, the
// stepper, the sarcomere and every filament, and advances a time step as one
// Monte Carlo state change of every head followed by one mechanical solve.
// With an activation other than "None" the stepper is the regulated one and
// every filament an ActiveFilament with its own activation model.
class MCModel : public MacroModel
{
public:
  explicit MCModel(MacroModelParameter const& p);
  ~MCModel() override;

  bool force_iter(double t, double F, double& out) override;
  bool displacement_iter(double t, double L, double& out) override;
  void writeResults(double t) override;
  void write_cb_states(std::ofstream& stream) override;
  void create_distribution_output(double t) override;
  void calculate_stiffness(double t, double dL) override;
  void set_dt(double dt) override;
  void printActinSiteStates() override;

  McModelParameters parameters;
  Geometry* geometry;
  FixedTimeStepMC* stepper;
  Sarcomer* sarcomer;
  double dt;
};

#endif
