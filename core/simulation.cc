#include "core/simulation.h"

#include <cstdio>

double timeForAll = 0.0;
double currentTimeStep = 0.0;
int t_timeStep = 0;
std::int64_t numberOfAtachments = 0;
std::int64_t numberOfDetachments = 0;
FILE* fOutputFile = nullptr;
FILE* fIterationNorms = nullptr;
FILE* fConvergenceListing = nullptr;

int tolvek_main()
{
  std::printf("The simulation driver is not built yet\n");
  return 1;
}
