#ifndef TOLVEK_CORE_RUN_STATE_H
#define TOLVEK_CORE_RUN_STATE_H

#include <cstdint>
#include <cstdio>

// Process-wide state of the run, shared by the driver and the layers below it
// (lattices, crossbridge models, regulation, logger, protocols). Only the time
// loop writes the time and the step counter; the stepper counts bindings and
// unbindings; main opens and closes the three files.
extern double timeForAll;                 // current time, 0.0 at start
extern double currentTimeStep;            // time step of the step under way
extern int t_timeStep;                    // step counter
extern std::int64_t numberOfAtachments;   // cumulative bindings
extern std::int64_t numberOfDetachments;  // cumulative unbindings
extern FILE* fOutputFile;                 // the listing "TolvekOutput.lst"
extern FILE* fIterationNorms;             // "IterationNorms.csv"
extern FILE* fConvergenceListing;         // "ListingConvergence.dat"

// The one source of uniform draws in [0, 1] for the whole program (lattice,
// stepper, regulation): rand() / 2147483647.0, seeded once at start-up. A
// test may install a scripted source in random_draw_hook to fix and observe
// the order of draws; the program never does.
extern double (*random_draw_hook)();
double random_draw();

#endif
