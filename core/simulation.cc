#include "core/simulation.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/generic_factory.h"
#include "core/macro_model.h"
#include "core/protocol.h"
#include "kinetics/model.h"

#include <deal.II/base/multithread_info.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
FILE* create_file(char const* name)
{
  FILE* f = std::fopen(name, "w");
  if (f == nullptr)
    fatal(std::string("Cannot create the file ") + name);
  return f;
}

// The crossbridge force law named by xb_model, read from "xb_<name>.prm".
// Force laws live until the process ends.
XB_Model* create_crossbridge_law(std::string const& name)
{
  std::string const file = "xb_" + name + ".prm";
  if (name == "ConstantStiffness")
    return new XB_ConstantStiffness(file);
  if (name == "StiffnessFunction")
    return new XB_StiffnessFunction(file);
  if (name == "SigmoidalStiffness")
    return new XB_SigmoidalStiffness(file);
  if (name == "ThreeLinearForce")
    return new XB_ThreeLinearForce(file);
  if (name == "TwoPartSigmoidalStiffness")
    return new XB_TwoPartSigmoidalStiffness(file);
  fatal("No Crossbridge model? ");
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
  out.open(name);
  if (!out)
    fatal(std::string("Cannot create the file ") + name);
  out << header << '\n';
  out.flush();
}
} // namespace

Simulation::Simulation() : parameters("simulation.prm")
{
  XB_Model* xb_law = create_crossbridge_law(parameters.xb_model);

  model_fast.reset(create_or_die<Model, ModelParameter_s>(
    parameters.model, ModelParameter_s{xb_law, parameters.model_fast_fileName}, "simulation.prm",
    "model"));
  model_slow.reset(create_or_die<Model, ModelParameter_s>(
    parameters.model, ModelParameter_s{xb_law, parameters.model_slow_fileName}, "simulation.prm",
    "model"));

  XB_Model* proteinC_law = new XB_ConstantStiffness("proteinC_ConstantStiffness.prm");
  model_proteinC.reset(create_or_die<Model, ModelParameter_s>(
    parameters.modelMyBPC, ModelParameter_s{proteinC_law, parameters.model_slow_fileName},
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
  std::fclose(fOutputFile);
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
  cb_states.flush();

  std::size_t next_snapshot = 0;
  double other = 0.0;
  for (;;)
  {
    ++t_timeStep;
    double const dt = protocol.get_dt();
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
      std::fflush(stdout);

    unsigned mode = 0;
    double value = 0.0;
    protocol.get_value(t, mode, value, other);
    if (mode == 0)
    {
      double out = 0.0;
      numerics->displacement_iter(t, value, out);
      other = out;
    }
    else if (mode == 1)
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
    kacenja.flush();
    cb_states << t << ',';
    numerics->write_cb_states(cb_states);
    cb_states.flush();
    if (std::fabs(t - 0.7) < 1e-10)
      numerics->printActinSiteStates();

    if (protocol.checkForNewProtocol(t))
      break;
  }
  cb_states.close();
  kacenja.close();
}

int tolvek_main()
{
  // The run is single-threaded: worker threads in the library's vector and
  // matrix operations only cost time on systems of this size, and users run
  // many simulations side by side.
  dealii::MultithreadInfo::set_thread_limit(1);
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
  std::fclose(fIterationNorms);
  std::fclose(fConvergenceListing);
  fIterationNorms = nullptr;
  fConvergenceListing = nullptr;
  return 0;
}
