/*
 * Couples thin-filament regulation to the heads' step. The constructor passes the lattice, the
 * rate models and the calcium settings to the registry, which creates the activation model. From
 * then on each step runs that model on data first and Filament::state_change second, so the heads
 * see the regulatory state of the same step.
 */
#include "regulation/active_filament.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "kinetics/fixed_dt_mc.h"
#include "regulation/activation.h"

#include <cmath>
#include <cstdio>

namespace
{
char const* const dump_file = "TroponinAngles.csv";
}

ActiveFilament::ActiveFilament(Geometry const& geometry_, Model const& slow, Model const& fast,
                               FixedTimeStepMC const& stepper_, std::string const& activation,
                               int ca_indicator, int healthy_percent, int orientation_,
                               XB_Model const* titin_law_)
  : Filament(geometry_, slow, fast, stepper_, orientation_, titin_law_)
{
  // These pointers refer to what the Filament base holds, so the base must be constructed before
  // the activation model.
  ActivationModelParameter p;
  p.geometry = &geometry;
  p.model_slow = model_slow;
  p.model_fast = model_fast;
  p.dt = stepper.get_dt();
  p.ca_indicator = ca_indicator;
  p.healthy_percent = healthy_percent;
  activation_model.reset(create_or_die<ActivationModel, ActivationModelParameter>(activation, p));
  // Every activation is handed the slow model; those that ask it nothing
  // (all but the flexible chain) keep the base's, which ignores it.
  activation_model->set_slow_model(model_slow);
}

ActiveFilament::~ActiveFilament() {}

double ActiveFilament::footprint() const
{
  return Filament::footprint() + (activation_model ? activation_model->footprint() : 0.0);
}

int ActiveFilament::state_change(double t, double dt)
{
  activation_model->dt = dt;
  activation_model->state_change(data, t, state_counts);

  // An accumulated time seldom equals 0.7 exactly, hence the tolerance; a run whose times all miss
  // it by more writes no dump. Append mode keeps earlier rows. The rows pair the new regulatory
  // state with the heads as they stood before this step's move.
  if (std::fabs(t - 0.7) < 1e-10)
  {
    FILE* file = create_or_fatal(dump_file, "a");
    activation_model->write_state_data(data, file, true);
    close_or_die(file, dump_file);
  }

  return Filament::state_change(t, dt);
}

void ActiveFilament::state_info(std::vector<double>& values) const
{
  activation_model->state_info(values);
}
