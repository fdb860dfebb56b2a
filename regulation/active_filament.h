#ifndef TOLVEK_REGULATION_ACTIVE_FILAMENT_H
#define TOLVEK_REGULATION_ACTIVE_FILAMENT_H

#include "core/filament.h"

#include <memory>
#include <string>
#include <vector>

class ActivationModel;

// A filament with thin-filament regulation: a Filament that owns one
// activation model, created from the activation registry by its key. Every
// step the model first writes the regulatory state and rate factors of the
// filament's actin sites (and the filament's regulatory-state counts), then
// the heads take their Monte Carlo step on the sites just written.
class ActiveFilament : public Filament
{
public:
  // Lays the filament out and draws its heads' initial states (the Filament
  // part, whose draws come first), then creates the activation model
  // registered under activation; a key that names no model is fatal (the
  // registry names it). ca_indicator and healthy_percent are
  // caActivationModelIndicator and healtyChainPercent of "numeric_mc.prm".
  ActiveFilament(Geometry const& geometry, Model const& slow, Model const& fast,
                 FixedTimeStepMC const& stepper, std::string const& activation, int ca_indicator,
                 int healthy_percent, int orientation, XB_Model const* titin_law);
  ~ActiveFilament() override;

  // The filament's data and its activation model's segments and profiles.
  double footprint() const override;

  // The regulation step at time t with time step dt, the dump into
  // "TroponinAngles.csv" at time 0.7, then the heads' step. Returns 0.
  int state_change(double t, double dt) override;

  // The model's summary numbers (resized to the model's count).
  void state_info(std::vector<double>& values) const;

  // Owned; null only while the constructor has not yet created it.
  std::unique_ptr<ActivationModel> activation_model;
};

#endif
