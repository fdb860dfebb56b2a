#ifndef TOLVEK_CORE_RUN_STATE_H
#define TOLVEK_CORE_RUN_STATE_H

#include <cstdint>
#include <cstdio>
#include <string>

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

// The control mode of a protocol record: what the steps of a mechanical
// protocol's record prescribe. The file may give any unsigned count: a
// record of another mode prescribes nothing (its steps advance the time and
// write their rows without a solve). A calcium protocol's mode is read and
// not used.
enum ControlMode : unsigned
{
  LENGTH_PRESCRIBED = 0,  // the half-sarcomere's (or the fibre's) length
  FORCE_PRESCRIBED = 1    // the load
};

// What the mechanical protocol prescribes in the step under way: its current
// record (file and line; file null outside the time loop), control mode and
// value. The time loop stores it once per step, so that a fault which an
// absurd prescribed value causes deep down (an infinite rate, a load that no
// crossbridge carries) can name the protocol record behind it.
struct ProtocolPoint_s
{
  char const* file;
  unsigned line;
  ControlMode mode;
  double value;
};
extern ProtocolPoint_s protocolPoint;

// The snapshot table being written ("distributions_0.005.csv"), null
// otherwise: a value that a force law cannot give for a bound head names
// the table that asked for it.
extern char const* snapshotTable;

// For the cause lines of fatal messages: "at time 0.001 (step 1)", and
// "protocol.dat:2 prescribes the force -1e+06 pN (mode 1)" (empty outside the
// time loop). Built only when a fault occurs.
std::string step_text();
std::string protocol_text();

// The one source of uniform draws in [0, 1] for the whole program (lattice,
// stepper, regulation): rand() / 2147483647.0, seeded once at start-up. A
// test may install a scripted source in random_draw_hook to fix and observe
// the order of draws; the program never does.
extern double (*random_draw_hook)();
double random_draw();

#endif
