// Cost of one Monte Carlo step of the heads of one vertebrate filament with
// Huxley heads, on the default parameter files, reported per head-step.

#include "core/XB_Models.h"
#include "core/filament.h"
#include "core/generic_factory.h"
#include "core/run_state.h"
#include "geometry/geometry.h"
#include "kinetics/fixed_dt_mc.h"
#include "kinetics/model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// Works in a fresh temporary directory: no parameter file there, so every
// object takes its defaults, and the files it writes stay out of the way.
struct Setup
{
  Setup()
  {
    char path[] = "/tmp/filament_bench.XXXXXX";
    if (mkdtemp(path) == nullptr || chdir(path) != 0)
      std::exit(1);
    fOutputFile = std::fopen("TolvekOutput.lst", "w");
    law.reset(new XB_ConstantStiffness("xb_ConstantStiffness.prm"));
    fast.reset(create_or_die<Model, ModelParameter_s>("Huxley", ModelParameter_s{law.get(), "model_fast.prm"}));
    slow.reset(create_or_die<Model, ModelParameter_s>("Huxley", ModelParameter_s{law.get(), "model_slow.prm"}));
    geometry.reset(create_or_die<Geometry, GeometryParameter_s>("Vertebrae", GeometryParameter_s{}));
    stepper.reset(new FixedTimeStepMC(*slow, *fast, dt, slow.get()));
    stepper->set_dt(dt);
    std::srand(1);
    filament.reset(new Filament(*geometry, *slow, *fast, *stepper, 1, nullptr));
  }

  static constexpr double dt = 1e-4;
  std::unique_ptr<XB_Model> law;
  std::unique_ptr<Model> fast, slow;
  std::unique_ptr<Geometry> geometry;
  std::unique_ptr<FixedTimeStepMC> stepper;
  std::unique_ptr<Filament> filament;
};

void BM_FilamentStateChange(benchmark::State& state)
{
  static Setup setup;
  Filament& filament = *setup.filament;
  // Let the bound fraction settle before timing.
  double t = 0.0;
  for (int i = 0; i < 2000; ++i)
    filament.state_change(t += Setup::dt, Setup::dt);

  for (auto _ : state)
  {
    filament.state_change(t += Setup::dt, Setup::dt);
    benchmark::ClobberMemory();
  }
  double const heads = static_cast<double>(filament.data.heads.size());
  state.counters["heads"] = heads;
  state.counters["attached"] = filament.n_attached();
  state.counters["time_per_head_step"] =
    benchmark::Counter(heads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilamentStateChange)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
