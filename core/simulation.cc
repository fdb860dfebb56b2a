#include "core/simulation.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/generic_factory.h"
#include "core/huge_pages.h"
#include "core/macro_model.h"
#include "core/protocol.h"
#include "core/run_state.h"
#include "kinetics/model.h"

#include <deal.II/base/exceptions.h>
#include <deal.II/base/multithread_info.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
FILE* create_file(char const* name)
{
  return create_or_fatal(name, "w");
}

// The crossbridge force law named by xb_model, read from "xb_<name>.prm".
std::unique_ptr<XB_Model> create_crossbridge_law(std::string const& name)
{
  std::unique_ptr<XB_Model> law = create_force_law(name, "xb_" + name + ".prm");
  if (!law)
    fatal("No Crossbridge model? ");
  return law;
}

std::vector<double> read_snapshot_times()
{
  std::vector<double> times;
  std::ifstream in("WritingDistributionSteps.dat");
  if (!in)
  {
    std::printf("No file: WritingDistributionSteps.dat : NO DISTRIBUTIONS TO WRITE\n");
    return times;
  }
  std::string first;
  std::getline(in, first);
  double t;
  while (in >> t)
    times.push_back(t);
  return times;
}

void open_table(std::ofstream& out, char const* name, char const* header)
{
  create_or_fatal(out, name);
  out << header << '\n';
  flush_or_die(out, name);
}

// Everything the program reports goes to standard output, printf and
// std::cout alike: a write to it that failed ends the run.
void flush_standard_output()
{
  std::cout.flush();
  if (!std::cout)
    fatal_write_error("standard output", 0);
  flush_or_die(stdout, "standard output");
}
} // namespace

Simulation::Simulation() : parameters("simulation.prm")
{
  // The force laws live until the process ends; the models only refer to them.
  XB_Model* xb_law = keep_until_exit(create_crossbridge_law(parameters.xb_model));

  model_fast.reset(create_or_die<Model, ModelParameter_s>(
    parameters.model,
    ModelParameter_s{xb_law, parameters.model_fast_fileName, parameters.model}, "simulation.prm",
    "model"));
  model_slow.reset(create_or_die<Model, ModelParameter_s>(
    parameters.model,
    ModelParameter_s{xb_law, parameters.model_slow_fileName, parameters.model}, "simulation.prm",
    "model"));

  XB_Model* proteinC_law =
    keep_until_exit(std::make_unique<XB_ConstantStiffness>("proteinC_ConstantStiffness.prm"));
  model_proteinC.reset(create_or_die<Model, ProteinCParameter_s>(
    parameters.modelMyBPC,
    ProteinCParameter_s{{proteinC_law, parameters.model_slow_fileName, parameters.modelMyBPC}},
    "simulation.prm", "modelMyBPC"));

  MacroModelParameter const p = {model_slow.get(), model_fast.get(), model_proteinC.get()};
  numerics.reset(create_or_die<MacroModel, MacroModelParameter>(parameters.numerics, p,
                                                                "simulation.prm", "numerics"));
}

Simulation::~Simulation() {}

void Simulation::run()
{
  std::fprintf(fOutputFile, "\t*** MECHANICAL PROTOCOL **************\n\n");
  Protocol protocol("protocol.dat");
  protocol.require_time_steps();
  protocol.WriteToTolvekOutput();
  close_or_die(fOutputFile, "TolvekOutput.lst");
  fOutputFile = nullptr;

  Protocol::TimeOffset = 0.0;
  std::vector<double> const snapshots = read_snapshot_times();
  numerics->set_dt(protocol.get_dt());

  std::ofstream kacenja;
  std::ofstream cb_states;
  open_table(kacenja, "Kacenja.csv", "Time,Attachment number,Detachment number");
  open_table(cb_states, "cb_states_file.csv",
             "Time,State1,State2,State3,State4,State5,State6,State7,State8,State9");
  cb_states << 0.0 << ',';
  numerics->write_cb_states(cb_states);
  flush_or_die(cb_states, "cb_states_file.csv");

  std::size_t next_snapshot = 0;
  double other = 0.0;
  advise_huge_pages_for_heap();
  for (;;)
  {
    double const dt = protocol.get_dt();
    protocol.check_time_advances(timeForAll);
    ++t_timeStep;
    // The solve's work arrays grow to the run's size in the first steps:
    // the heap they grew is advised too, at step 1, 2, 4, 8 and so on.
    if (t_timeStep > 0 && (t_timeStep & (t_timeStep - 1)) == 0)
      advise_huge_pages_for_heap();
    currentTimeStep = dt;
    numerics->set_dt(dt);
    timeForAll += dt;
    double const t = timeForAll;
    model_fast->set_time_step(t);
    model_slow->set_time_step(t);

    std::fprintf(fIterationNorms, "Time = %lf\n", t);
    std::fprintf(fConvergenceListing, "Time = %lf\n", t);
    std::printf("TStep %i, Time=%lf\n", t_timeStep, t);
    if (t_timeStep % 100 == 0)
      flush_standard_output();

    ControlMode mode = LENGTH_PRESCRIBED;
    double value = 0.0;
    protocol.get_value(t, mode, value, other);
    protocolPoint = ProtocolPoint_s{protocol.file(), protocol.current_line(), mode, value};
    if (mode == LENGTH_PRESCRIBED)
    {
      double out = 0.0;
      numerics->displacement_iter(t, value, out);
      other = out;
    }
    else if (mode == FORCE_PRESCRIBED)
    {
      double out = 0.0;
      numerics->force_iter(t, value, out);
      other = out;
    }

    numerics->writeResults(t);
    if (next_snapshot < snapshots.size() && std::fabs(snapshots[next_snapshot] - t) < 1e-10)
    {
      numerics->create_distribution_output(t);
      ++next_snapshot;
    }
    kacenja << t << ',' << numberOfAtachments << ',' << numberOfDetachments << '\n';
    flush_or_die(kacenja, "Kacenja.csv");
    cb_states << t << ',';
    numerics->write_cb_states(cb_states);
    flush_or_die(cb_states, "cb_states_file.csv");
    if (std::fabs(t - 0.7) < 1e-10)
      numerics->printActinSiteStates();

    if (protocol.checkForNewProtocol(t))
      break;
  }
  protocolPoint.file = nullptr;  // the protocol ends with this scope
  close_or_die(cb_states, "cb_states_file.csv");
  close_or_die(kacenja, "Kacenja.csv");
}

namespace
{
void run_in_working_directory()
{
  // The run is single-threaded: worker threads in the library's vector and
  // matrix operations only cost time on systems of this size, and users run
  // many simulations side by side.
  dealii::MultithreadInfo::set_thread_limit(1);
  // A failed check of the numerical library is thrown, so that the entry
  // turns it into a message on standard output instead of an abort.
  dealii::deal_II_exceptions::disable_abort_on_exception();

  std::remove("TroponinAngles.csv");
  fOutputFile = create_file("TolvekOutput.lst");
  std::fprintf(fOutputFile, "\t\t**********************************\n");
  std::fprintf(fOutputFile, "\t\t********* T O L V E K ************\n");
  std::fprintf(fOutputFile, "\t\t**********************************\n\n\n");
  fIterationNorms = create_file("IterationNorms.csv");
  std::fprintf(fIterationNorms, ",MeanSquareError - Displacement,MeanSquareError - Force,"
                                "Max CB Error - Dislpacement,Max CB Error - Force\n");
  fConvergenceListing = create_file("ListingConvergence.dat");

  Simulation simulation;
  simulation.run();
  close_or_die(fIterationNorms, "IterationNorms.csv");
  fIterationNorms = nullptr;
  close_or_die(fConvergenceListing, "ListingConvergence.dat");
  fConvergenceListing = nullptr;
}
} // namespace

int tolvek_main()
{
  // With standard output closed the first file opened would take its place
  // and receive every message: the run cannot report anything, so it ends at
  // once with status 1.
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1)
    fatal_write_error("standard output", errno);

  run_or_fatal(run_in_working_directory);
  flush_standard_output();
  return 0;
}
