#ifndef TOLVEK_REGULATION_ACTIVATION_H
#define TOLVEK_REGULATION_ACTIVATION_H

#include "core/filament_data.h"
#include "core/generic_factory.h"

#include <cstdio>
#include <cstddef>
#include <vector>

class Geometry;
class Model;
class Protocol;

// What an activation model is built from: filled by the ActiveFilament
// constructor and handed through the activation registry to the model's
// constructor.
struct ActivationModelParameter
{
  // The lattice; the segment models ask it for the chain mapping.
  Geometry const* geometry;
  // The filament's slow and fast crossbridge models.
  Model const* model_slow;
  Model const* model_fast;
  // The stepper's time step at construction; replaced before every update.
  double dt;
  // caActivationModelIndicator of "numeric_mc.prm": above 0 calcium-driven
  // regulatory units (2 also enables their second calcium binding), 0 or less
  // units driven by a blocking constant.
  int ca_indicator;
  // healtyChainPercent of "numeric_mc.prm": the chance, in percent, that a
  // filament uses the healthy rather than the mutated unit parameter file.
  int healthy_percent;
};

// Thin-filament regulation of one filament. Before the filament's heads take
// their Monte Carlo step, the model updates the regulatory state of the
// filament's actin sites from the calcium protocol and writes each site's
// regulatory state (0 open, 1 blocked, 2 closed) and rate factors into the
// filament's FilamentData.
//
// One object per ActiveFilament, which owns it. The model refers to the
// lattice and the crossbridge models without owning them; each concrete model
// owns its calcium protocol, its segments and its regulatory units.
// Concrete models register under their key in the activation registry
// (ActivationFactory) from their own source.
class ActivationModel
{
public:
  explicit ActivationModel(ActivationModelParameter const& p);
  ActivationModel(ActivationModel const&) = delete;
  ActivationModel& operator=(ActivationModel const&) = delete;
  virtual ~ActivationModel();

  // One regulation step at time t with the time step in dt: updates the
  // model's own state, writes the sites of data and may write counts (the
  // filament's regulatory-state counts). The base does nothing.
  virtual void state_change(FilamentData& data, double t, std::vector<int>& counts);
  // Resizes values to the model's count of summary numbers and fills them.
  // The base leaves values untouched.
  virtual void state_info(std::vector<double>& values);
  // Appends the model's state to an open file ("TroponinAngles.csv" at time
  // 0.7). The base writes nothing.
  virtual void write_state_data(FilamentData const& data, FILE* file, bool flag) const;
  // Hands the model the filament's slow crossbridge model right after
  // construction, whatever the activation; only the flexible-chain model asks
  // it anything (which of its states are power-stroke states). The base
  // ignores it.
  virtual void set_slow_model(Model const* slow);
  // The bytes of the model's own per-filament data (segments, profiles),
  // with which the filament count is weighed against the memory. The base
  // holds none.
  virtual double footprint() const;

  int ca_indicator;
  Geometry const* geometry;
  Model const* model_slow;
  Model const* model_fast;
  // The current Monte Carlo time step: ActiveFilament::state_change writes it
  // before every update.
  double dt;
  // Work list in which the segment models build the per-step counts of
  // segment states; empty at construction.
  std::vector<int> state_counts;
};

// The calcium protocol that every activation model reads.
extern char const* const calcium_protocol_file;  // "ca_protocol.dat"

// The protocol's value at t (evaluated, not advanced); fatal when it is NaN,
// which would otherwise switch the sites silently as if the value were small.
double calcium_value(Protocol& protocol, double t);

// The activation registry: key ("Fixed", "Lumped2S", ...) to creator.
typedef Factory<ActivationModel, ActivationModelParameter> ActivationFactory;

#endif
