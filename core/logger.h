#ifndef TOLVEK_CORE_LOGGER_H
#define TOLVEK_CORE_LOGGER_H

#include <cstdio>

// Eight diagnostic log files addressed by index, so that any unit can log
// without handing file handles around. A file is created (truncated) by its
// first write only; every write is flushed at once. The handles are never
// closed by the program: the process exit closes them.
//
//   0 "model_vrel_rates.csv"         4 "myosin_head_states.csv"
//   1 "atp_ase_rates_6states.csv"    5 "titin_data.csv"
//   2 "atp_ase_rates_8states.csv"    6 "convergence_data.csv"
//   3 "see_stiffness.csv"            7 "crossbridge_convergence.csv"
//
// The program addresses them by the names below. A value outside them (a
// LogFile cast from any other int) is dropped as described at Write.
enum LogFile : int
{
  LOG_MODEL_VREL_RATES = 0,
  LOG_ATP_ASE_RATES_6STATES = 1,
  LOG_ATP_ASE_RATES_8STATES = 2,
  LOG_SEE_STIFFNESS = 3,
  LOG_MYOSIN_HEAD_STATES = 4,
  LOG_TITIN_DATA = 5,
  LOG_CONVERGENCE_DATA = 6,
  LOG_CROSSBRIDGE_CONVERGENCE = 7,
  N_LOG_FILES = 8
};

class Logger
{
public:
  Logger() {}
  ~Logger() {}

  // Writes text unchanged (the caller supplies the line break) to the log of
  // that index and flushes it. With early set, writes only while timeForAll
  // lies in [0, 0.5] or within 1e-6 of -1. An index outside 0..7 drops the
  // text silently; a file that cannot be created ends the run ("Cannot
  // create the file <file>", then the system's reason).
  static void Write(char const* text, LogFile index, bool early);

  // The handle of the log of that index, opened on first use; null for an
  // index outside 0..7 or when the file cannot be opened (tried again on the
  // next call).
  static FILE* GetFile(LogFile index);

  // Opens the named file for writing (truncating it) into *handle unless the
  // handle is already open.
  static void OpenFile(FILE** handle, char const* name);

  // True while the early-time filter lets a text through (timeForAll in
  // [0, 0.5] or within 1e-6 of -1): a caller may skip formatting otherwise.
  static bool in_early_window();

  // The early-time filter and the write with its flush.
  static void WriteToFile(char const* text, FILE* file, bool early);

  static FILE* model_vrel_rates;
  static FILE* atp_ase_rates_6states;
  static FILE* atp_ase_rates_8states;
  static FILE* see_stiffness;
  static FILE* myosin_head_states;
  static FILE* titin_data;
  static FILE* convergence_data;
  static FILE* crossbridge_convergence;
};

#endif
