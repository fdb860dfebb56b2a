#ifndef TOLVEK_CORE_SIMULATION_H
#define TOLVEK_CORE_SIMULATION_H

#include <cstdint>
#include <cstdio>

// Process-wide state of the run.
extern double timeForAll;                 // current time, 0.0 at start
extern double currentTimeStep;            // time step of the step under way
extern int t_timeStep;                    // step counter
extern std::int64_t numberOfAtachments;   // cumulative bindings
extern std::int64_t numberOfDetachments;  // cumulative unbindings
extern FILE* fOutputFile;                 // the listing "TolvekOutput.lst"
extern FILE* fIterationNorms;             // "IterationNorms.csv"
extern FILE* fConvergenceListing;         // "ListingConvergence.dat"

// The whole program: opens the process-wide files, builds and runs the
// simulation from the working directory, returns the exit status.
int tolvek_main();

#endif
