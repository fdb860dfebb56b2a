#ifndef TOLVEK_CORE_SIMULATION_H
#define TOLVEK_CORE_SIMULATION_H

#include "core/run_state.h"
#include "core/sim_parameter.h"

#include <memory>

class Model;
class MacroModel;

// The driver: builds the crossbridge force laws, the fast, slow and protein-C
// models and the numerics from "simulation.prm", then walks the mechanical
// protocol step by step.
class Simulation
{
public:
  Simulation();
  ~Simulation();
  Simulation(Simulation const&) = delete;
  Simulation& operator=(Simulation const&) = delete;

  // The time loop along "protocol.dat": per step the time step of the
  // current record, one step of the numerics under length (mode 0) or force
  // (mode 1) control, a row of "result.csv", the snapshot when the next time
  // listed in "WritingDistributionSteps.dat" (after its first line) is met
  // within 1e-10, a row of "Kacenja.csv" (time, cumulative bindings and
  // unbindings) and of "cb_states_file.csv" (time, attached heads per state),
  // and "TStep <n>, Time=<t>" on standard output (flushed every 100 steps).
  // Ends in the step in which the protocol reaches its last record.
  void run();

private:
  // Destroyed in reverse order: parameters, numerics, protein-C, fast, slow.
  std::unique_ptr<Model> model_slow;
  std::unique_ptr<Model> model_fast;
  std::unique_ptr<Model> model_proteinC;
  std::unique_ptr<MacroModel> numerics;
  SimParameter parameters;
};

// The whole program: opens the process-wide files, builds and runs the
// simulation in the working directory, returns the exit status.
int tolvek_main();

#endif
