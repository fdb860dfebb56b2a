#include "core/logger.h"

#include "core/error.h"
#include "core/run_state.h"

#include <cerrno>
#include <cmath>

namespace
{
char const* const log_names[N_LOG_FILES] = {
  "model_vrel_rates.csv", "atp_ase_rates_6states.csv", "atp_ase_rates_8states.csv",
  "see_stiffness.csv",    "myosin_head_states.csv",    "titin_data.csv",
  "convergence_data.csv", "crossbridge_convergence.csv"};
}

FILE* Logger::model_vrel_rates = nullptr;
FILE* Logger::atp_ase_rates_6states = nullptr;
FILE* Logger::atp_ase_rates_8states = nullptr;
FILE* Logger::see_stiffness = nullptr;
FILE* Logger::myosin_head_states = nullptr;
FILE* Logger::titin_data = nullptr;
FILE* Logger::convergence_data = nullptr;
FILE* Logger::crossbridge_convergence = nullptr;

void Logger::Write(char const* text, LogFile index, bool early)
{
  FILE* const file = GetFile(index);
  if (file == nullptr)
  {
    // A log that cannot be created ends the run rather than lose its rows;
    // an index out of range has no file and drops the text.
    if (static_cast<unsigned>(index) < static_cast<unsigned>(N_LOG_FILES))
      fatal_cannot_create(log_names[index], errno);
    return;
  }
  WriteToFile(text, file, early);
  // The write was flushed at once: a failure shows here.
  if (std::ferror(file))
    fatal_write_error(log_names[index], errno);
}

FILE* Logger::GetFile(LogFile index)
{
  static FILE** const handles[N_LOG_FILES] = {&model_vrel_rates,   &atp_ase_rates_6states,
                                    &atp_ase_rates_8states, &see_stiffness,
                                    &myosin_head_states, &titin_data,
                                    &convergence_data,   &crossbridge_convergence};
  // Compared unsigned, so that a negative index is out of range too.
  unsigned const i = static_cast<unsigned>(index);
  if (i >= static_cast<unsigned>(N_LOG_FILES))
    return nullptr;
  OpenFile(handles[i], log_names[i]);
  return *handles[i];
}

void Logger::OpenFile(FILE** handle, char const* name)
{
  if (*handle == nullptr)
  {
    errno = 0;
    *handle = std::fopen(name, "w");
  }
}

bool Logger::in_early_window()
{
  double const t = timeForAll;
  bool const at_start = std::fabs(t + 1.0) < 1e-6;
  return at_start || (0.0 <= t && t <= 0.5);
}

void Logger::WriteToFile(char const* text, FILE* file, bool early)
{
  if (early && !in_early_window())
    return;
  std::fputs(text, file);
  std::fflush(file);
}
