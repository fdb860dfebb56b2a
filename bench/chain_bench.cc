// Cost of one update of the profiles of one flexible regulatory chain (both
// strand solutions, the pin selection, the alternative profiles and the
// curvature factors), for chains of 98 to 784 positions. The default
// vertebrate thin filament gives chains of 196 positions (28 segments of 7).

#include "regulation/activation_fchain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_FlexibleChainUpdate(benchmark::State& state)
{
  FlexChainParameter_s const p{0.518, 5.5e-9, 3.5, 4.5e7, 0.2, -0.3};
  AnalyticalChainModel<double> analytical(p);
  FEMFlexChainModel fem(p);
  FlexChainWork work;
  ChainProfiles out;
  // Half the units blocked (troponin pin at position 3 of every other
  // segment), a strong head every 11 sites and a weak head every 13.
  unsigned const n = static_cast<unsigned>(state.range(0));
  std::vector<unsigned> values(n, SITE_FREE);
  for (unsigned i = 0; i < n; ++i)
  {
    if (i % 14 == 3)
      values[i] = SITE_TROPONIN_PIN;
    else if (i % 11 == 5)
      values[i] = SITE_STRONG_HEAD;
    else if (i % 13 == 8)
      values[i] = SITE_WEAK_HEAD;
  }
  for (auto _ : state)
  {
    compute_flexible_chain(values, analytical, fem, p, 1.0, work, out);
    benchmark::DoNotOptimize(out.curvature[n / 2]);
    benchmark::ClobberMemory();
  }
  state.SetComplexityN(state.range(0));
  state.counters["time_per_position"] =
    benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FlexibleChainUpdate)->Arg(98)->Arg(196)->Arg(392)->Arg(784)->Unit(benchmark::kMicrosecond)->Complexity();
} // namespace

BENCHMARK_MAIN();
