#include "core/mc_model.h"

#include "core/error.h"
#include "core/filament.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/sarcomer.h"
#include "geometry/geometry.h"
#include "kinetics/fixed_dt_mc.h"
#include "kinetics/active_model.h"
#include "kinetics/model.h"
#include "regulation/activation.h"
#include "regulation/active_filament.h"

#include <string>

namespace
{
// The regulated stepper hands the crossbridge models the real site; every
// model of the program is site-aware.
ActiveModel const& active_model(Model const* model, char const* which)
{
  ActiveModel const* active = dynamic_cast<ActiveModel const*>(model);
  if (!active)
    fatal(std::string("The ") + which + " crossbridge model cannot see regulated actin sites");
  return *active;
}

bool const registered = Factory<MacroModel, MacroModelParameter>::instance().register_type(
  "MonteCarlo", &FactoryHelper<MCModel, MacroModel, MacroModelParameter>::create);
} // namespace

MCModel::MCModel(MacroModelParameter const& p)
  : MacroModel(p), parameters("numeric_mc.prm"), geometry(nullptr), stepper(nullptr),
    sarcomer(nullptr), dt(0.0)
{
  bool const regulated = parameters.activation != "None";
  // Every filament asks the activation registry for its model; a key that
  // names none stops the run here, before anything is built.
  if (regulated)
    require_type<ActivationModel, ActivationModelParameter>(parameters.activation, "numeric_mc.prm",
                                                          "activation");

  geometry = create_or_die<Geometry, GeometryParameter_s>(parameters.geometry, GeometryParameter_s(),
                                                          "numeric_mc.prm", "geometry");
  // The time step is not known yet: the time loop sets it before the first step.
  if (regulated)
  {
    // The fast model is checked first, as it is built first: where both
    // are of one class, as in every run, the message names the fast one.
    ActiveModel const& fast = active_model(model_fast, "fast");
    ActiveModel const& slow = active_model(model_slow, "slow");
    stepper = new FixedTimeStepMCActiv(slow, fast, dt, model_proteinC);
  }
  else
    stepper = new FixedTimeStepMC(*model_slow, *model_fast, dt, model_proteinC);

  sarcomer = new Sarcomer(parameters.sarcomer, *geometry);

  unsigned const n = parameters.n_filaments();
  for (unsigned i = 0; i < n; ++i)
  {
    // Odd positions of a chain are mirrored half-sarcomeres.
    int const orientation = (parameters.full_sarcomer != 0 && i % 2 == 1) ? -1 : 1;
    Filament* const filament =
      regulated ? new ActiveFilament(*geometry, *model_slow, *model_fast, *stepper, parameters.activation,
                                     parameters.caActivationModelIndicator,
                                     parameters.healtyChainPercent, orientation, sarcomer->titin_law)
                : new Filament(*geometry, *model_slow, *model_fast, *stepper, orientation,
                               sarcomer->titin_law);
    sarcomer->add_filament(filament);
    if (i == 0)
      check_filament_memory(n, filament->footprint());
  }
}

void MCModel::check_filament_memory(unsigned n, double bytes_each) const
{
  // Every filament holds a record like the first one: a count whose records
  // alone exceed the memory cannot be run (it would fail or swap for ever).
  double const need = static_cast<double>(n) * bytes_each;
  double const limit = memory_limit();
  if (!(need > limit))
    return;
  std::string counts = "filaments = " + std::to_string(parameters.filaments);
  if (parameters.full_sarcomer != 0)
    counts += " with full_sarcomer = " + std::to_string(parameters.full_sarcomer);
  fatal("numeric_mc.prm: " + counts + " asks for " + std::to_string(n) + " filaments of at least " +
        text_of(bytes_each) + " bytes each, " + memory_text(need) + ", more than the " +
        memory_text(limit) + " of memory the run can have");
}

MCModel::~MCModel()
{
  delete sarcomer;
  delete stepper;
  delete geometry;
}

bool MCModel::displacement_iter(double t, double L, double& out)
{
  sarcomer->state_change(t, dt);
  if (parameters.full_sarcomer != 0)
    sarcomer->set_boundary_mode(CHAIN_LENGTH_CONTROL, (2.0 * parameters.full_sarcomer) * L);
  else
    sarcomer->set_boundary_mode(LENGTH_CONTROL, L);
  sarcomer->assemble_and_solve(t, true);
  out = sarcomer->force;
  return true;
}

bool MCModel::force_iter(double t, double F, double& out)
{
  sarcomer->state_change(t, dt);
  if (parameters.full_sarcomer != 0)
    sarcomer->set_boundary_mode(CHAIN_FORCE_CONTROL, parameters.filaments * F);
  else
    sarcomer->set_boundary_mode(FORCE_CONTROL, parameters.filaments * F);
  sarcomer->assemble_and_solve(t, true);
  out = sarcomer->disp_last_actin;
  return true;
}

void MCModel::writeResults(double t)
{
  sarcomer->create_output(t);
}

void MCModel::write_cb_states(std::ofstream& stream)
{
  sarcomer->write_cb_states(stream, static_cast<int>(model_slow->n_states()));
}

void MCModel::create_distribution_output(double t)
{
  sarcomer->create_distributions(t);
}

void MCModel::calculate_stiffness(double t, double dL)
{
  if (parameters.full_sarcomer != 0)
    sarcomer->set_boundary_mode(CHAIN_LENGTH_CONTROL,
                                (2.0 * parameters.full_sarcomer) * (dL + 1.0));
  else
    sarcomer->set_boundary_mode(LENGTH_CONTROL, dL + 1.0);
  sarcomer->assemble_and_solve(t, false);
}

void MCModel::set_dt(double step)
{
  dt = step;
  stepper->set_dt(step);
}

void MCModel::printActinSiteStates()
{
  sarcomer->create_actinSites_output();
}
