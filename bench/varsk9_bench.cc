// Cost of one rate request of the nine-state model "Varsk9": one kernel run
// per new strain in "Exact" (per variant), and one table look-up in "Linear",
// on the constant-stiffness law with its defaults.

#include "core/XB_Models.h"
#include "core/run_state.h"
#include "kinetics/model_varsk9_C3.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
char const* const variants[] = {"C3", "C4", "C5", "C6", "C7"};

// Works in a fresh temporary directory, where it writes the model files.
struct Setup
{
  Setup()
  {
    char path[] = "/tmp/varsk9_bench.XXXXXX";
    if (mkdtemp(path) == nullptr || chdir(path) != 0)
      std::exit(1);
    fOutputFile = std::fopen("TolvekOutput.lst", "w");
    law.reset(new XB_ConstantStiffness("xb_ConstantStiffness.prm"));
  }
  ModelVarsk9_C3* model(std::string const& variant, std::string const& mode)
  {
    std::string const file = "varsk_" + variant + "_" + mode + ".prm";
    std::ofstream(file) << "subsection numerics\n  set interpolation = " << mode
                        << "\nend\nsubsection varsk\n  set model = " << variant << "\nend\n";
    return new ModelVarsk9_C3(ModelParameter_s{law.get(), file});
  }
  std::unique_ptr<XB_Model> law;
};

Setup& setup()
{
  static Setup s;
  return s;
}

// Every request at a new strain: one kernel run and one read of its matrix.
void BM_ExactKernelCall(benchmark::State& state)
{
  std::unique_ptr<ModelVarsk9_C3> m(setup().model(variants[state.range(0)], "Exact"));
  double x = -10.0;
  for (auto _ : state)
  {
    x += 1e-3;
    if (x > 10.0)
      x = -10.0;
    benchmark::DoNotOptimize(m->get_k_exact(x, 3, 4));
  }
  state.SetLabel(variants[state.range(0)]);
}
BENCHMARK(BM_ExactKernelCall)->DenseRange(0, 4)->Unit(benchmark::kNanosecond);

// A request in "Linear": one index computation and one interpolation.
void BM_LinearLookUp(benchmark::State& state)
{
  std::unique_ptr<ModelVarsk9_C3> m(setup().model("C3", "Linear"));
  double x = -10.0;
  for (auto _ : state)
  {
    x += 1e-3;
    if (x > 10.0)
      x = -10.0;
    benchmark::DoNotOptimize(m->get_k(x, 2, 3));
  }
}
BENCHMARK(BM_LinearLookUp)->Unit(benchmark::kNanosecond);
} // namespace

BENCHMARK_MAIN();
