#include "core/run_state.h"

#include <cstdlib>

double timeForAll = 0.0;
double currentTimeStep = 0.0;
int t_timeStep = 0;
std::int64_t numberOfAtachments = 0;
std::int64_t numberOfDetachments = 0;
FILE* fOutputFile = nullptr;
FILE* fIterationNorms = nullptr;
FILE* fConvergenceListing = nullptr;

double (*random_draw_hook)() = nullptr;

double random_draw()
{
  return random_draw_hook ? random_draw_hook() : std::rand() / 2147483647.0;
}
