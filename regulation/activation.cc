/*
 * Gives the activation interface its do-nothing defaults, so that a concrete model overrides just
 * the hooks it needs, and supplies the checked protocol reading that the models share.
 */
#include "regulation/activation.h"

#include "core/error.h"
#include "core/protocol.h"

#include <cmath>
#include <cstdio>
#include <string>

// The healthy percentage in p is not kept: a derived constructor that needs it must read it from p
// itself.
ActivationModel::ActivationModel(ActivationModelParameter const& p)
  : ca_indicator(p.ca_indicator), geometry(p.geometry), model_slow(p.model_slow),
    model_fast(p.model_fast), dt(p.dt)
{
}

ActivationModel::~ActivationModel() {}

void ActivationModel::state_change(FilamentData& /*data*/, double /*t*/, std::vector<int>& /*counts*/) {}

void ActivationModel::state_info(std::vector<double>& /*values*/) {}

void ActivationModel::write_state_data(FilamentData const& /*data*/, FILE* /*file*/, bool /*flag*/) const {}

void ActivationModel::set_slow_model(Model const* /*slow*/) {}

double ActivationModel::footprint() const
{
  return 0.0;
}

char const* const calcium_protocol_file = "ca_protocol.dat";

double calcium_value(Protocol& protocol, double t)
{
  // get_value takes a control mode too; what it leaves there is not looked at.
  ControlMode mode = LENGTH_PRESCRIBED;
  double value = 0.0;
  protocol.get_value(t, mode, value, 0.0);
  if (std::isnan(value))
    fatalf("%s: the calcium value at time %g is NaN", calcium_protocol_file, t);
  return value;
}

