#ifndef TOLVEK_CORE_MACRO_MODEL_H
#define TOLVEK_CORE_MACRO_MODEL_H

#include <fstream>

class Model;

// What the registry hands to every numerics constructor: the three
// crossbridge models of the run, owned by the simulation.
struct MacroModelParameter
{
  Model* model_slow;
  Model* model_fast;
  Model* model_proteinC;
};

// The numerics between the time loop and the mechanics: advance one time
// step under length or force control and pass the loop's output requests on.
class MacroModel
{
public:
  explicit MacroModel(MacroModelParameter const& p);
  MacroModel(MacroModel const&) = delete;
  MacroModel& operator=(MacroModel const&) = delete;
  virtual ~MacroModel();

  // One step under force control at time t with the prescribed force F;
  // out receives the displacement of the last actin node. Returns true.
  virtual bool force_iter(double t, double F, double& out) = 0;
  // One step under length control at time t with the prescribed length L;
  // out receives the sarcomere's force value. Returns true.
  virtual bool displacement_iter(double t, double L, double& out) = 0;
  // One row of "result.csv".
  virtual void writeResults(double t) = 0;
  // Completes the row of per-state head counts that the caller began.
  virtual void write_cb_states(std::ofstream& stream) = 0;
  // The snapshot files of time t.
  virtual void create_distribution_output(double t) = 0;
  // Stiffness probe: a prescribed length dL + 1.0 solved without kinetics.
  // Kept as part of the numerics' interface; the run never calls it.
  virtual void calculate_stiffness(double t, double dL) = 0;
  // The time step of the step under way (passed on to the stepper).
  virtual void set_dt(double dt) = 0;
  // Dump of every actin site's regulatory state.
  virtual void printActinSiteStates() = 0;

  Model* get_model_slow() const { return model_slow; }
  Model* get_model_fast() const { return model_fast; }

protected:
  Model* model_slow;
  Model* model_fast;
  Model* model_proteinC;
};

#endif
