#ifndef TOLVEK_CORE_PROTOCOL_H
#define TOLVEK_CORE_PROTOCOL_H

#include "core/XB_Models.h"
#include "core/run_state.h"

#include <cstddef>
#include <string>
#include <vector>

// The function of the time that a protocol record prescribes, by the code
// that the file gives for it (ProtocolStep_s says what each computes).
enum ProtocolFunction : unsigned
{
  FUNCTION_CONSTANT = 0,
  FUNCTION_LINEAR = 1,
  FUNCTION_SINE = 2,
  FUNCTION_TWITCH = 3,
  FUNCTION_RAMP = 4,
  FUNCTION_LOG_NORMAL = 5,
  FUNCTION_TABLE = 999
};

// One record of a protocol: from its start time to the start time of the
// next record it prescribes, under its control mode (0 length, 1 force), the
// function of the time since its start given by its type:
//   0 constant p0                 3 twitch (time constants p0, p1; amplitude
//   1 linear p0*tau + p1             p2 at its peak, baseline p3)
//   2 sine p0*sin(2 pi p1 tau     4 ramp at rate p0 to target p1 from the
//        + pi p3) + p2               caller's value p2 at its first evaluation
//   5 log-normal calcium transient (p0 p1 p2 p3)
//   999 table read from a file
struct ProtocolStep_s
{
  double start_time;
  ControlMode mode;
  ProtocolFunction function_type;
  double p0;
  double p1;
  double p2;
  double p3;
  double time_step;
  unsigned ramp_started;  // type 4: 0 until the ramp is first evaluated
};

// A step-wise function of time read from a text file ("protocol.dat",
// "ca_protocol.dat"): one record per line, "start dt mode type p0 p1 p2 p3",
// or "start dt mode 999 table_file" with a table of (time, value) rows.
// A protocol moves to its next record only through checkForNewProtocol.
//
// Every protocol of the process writes the rows of its log-normal records to
// one "Ca_function.csv", created with its header by the first protocol built
// and closed when the last one is destroyed.
class Protocol
{
public:
  // Reads the file; fatal when it is missing, holds no record or a record
  // that cannot be used.
  explicit Protocol(std::string const& file);
  Protocol(Protocol const& other);
  Protocol& operator=(Protocol const& other);
  ~Protocol();

  void read_protocol(std::string const& file);

  // Time step of the current record.
  double get_dt() const;
  // Number of records as the file lists them (a table line counts once).
  std::size_t record_count() const;
  // For a protocol of which model evaluates only the first record: when the
  // file holds more, one line says so (later records would otherwise be
  // ignored without notice).
  void note_first_record_only(char const* model) const;
  // For a protocol that steps the time loop: from now on a current record
  // whose time step is zero, negative or NaN is fatal (time would stop). The
  // last record's time step is never taken and is not checked. Calcium
  // protocols, whose time steps nothing takes, do not ask for it.
  void require_time_steps();
  // Fatal when the current record's time step, added to the time t, leaves t
  // unchanged (a step below the resolution of the time: 1e-20 at t = 0.01, 1
  // at t = 1e16): time would never move. Names the record's file and line,
  // the time and the time step.
  void check_time_advances(double t) const;
  // Control mode and value of the current record at time t; other is the
  // caller's current value of the prescribed quantity, taken as the start
  // value of a ramp when it is first evaluated. Returns true.
  bool get_value(double t, ControlMode& mode, double& value, double other);
  // Moves to the next record once its start time is reached (at most one
  // record per call); true once the protocol has reached its end.
  bool checkForNewProtocol(double t);
  // The file and the line of the current record, for the messages of faults
  // that its value causes.
  char const* file() const { return file_name.c_str(); }
  unsigned current_line() const { return lines[current]; }
  // Where the value of the last get_value came from: for a table record
  // the table file and line of the row it lies on, or of the two rows it was
  // interpolated or extended from, and the protocol line that names the
  // table; for a record of any other type its line, its function type and
  // the time since its start.
  std::string value_origin() const;

  // The records, one line each, into the listing, closed by a line break.
  void WriteToTolvekOutput() const;
  // The lines of the records of types 0, 1, 2 and 4 into the named file,
  // without the closing line break.
  void write_protocol(std::string const& file) const;

  // exp(-t/a) - exp(-t/b), and its value at its extremum.
  double get_twitch(double t, double a, double b) const;
  double get_twitch_peak(double a, double b) const;

  // End time of the most recent ramp, shared by every protocol: the start
  // of each record after the one a protocol enters counts from it.
  static double TimeOffset;

private:
  void check_time_step(std::size_t index) const;
  void read_table(std::string const& table_file);

  std::string table_file_name;        // the name on the last table line read
  std::vector<ProtocolStep_s> steps;  // in file order; a table line twice
  std::size_t current;                // index of the current record
  bool time_steps_required = false;   // see require_time_steps
  Table table;                        // rows of every table file read
  std::vector<std::string> table_files;      // the table files, in reading order
  std::vector<std::size_t> table_row_file;   // for each row: its file in table_files
  std::vector<unsigned> table_row_line;      // for each row: its line in that file
  std::size_t evaluated_record = 0;   // record and time since its start of
  double evaluated_tau = 0.0;         // the last get_value (value_origin)
  std::string file_name;              // for the messages
  std::vector<unsigned> lines;        // file line of each record
};

#endif
