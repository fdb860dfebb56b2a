/*
 * Defines the run's shared globals with their start values, and formats the time, step and
 * protocol ones into message text from what they hold at the moment of the call.
 */
#include "core/run_state.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

double timeForAll = 0.0;
double currentTimeStep = 0.0;
int t_timeStep = 0;
std::int64_t numberOfAtachments = 0;
std::int64_t numberOfDetachments = 0;
FILE* fOutputFile = nullptr;
FILE* fIterationNorms = nullptr;
FILE* fConvergenceListing = nullptr;
ProtocolPoint_s protocolPoint = {nullptr, 0u, LENGTH_PRESCRIBED, 0.0};
char const* snapshotTable = nullptr;

namespace
{
std::string printed(char const* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(char const* format, ...)
{
  char text[400];
  va_list args;
  va_start(args, format);
  // Text beyond 399 characters is cut off, so a very long protocol file name can push the value
  // out of the message.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
} // namespace

std::string step_text()
{
  return printed("at time %g (step %d)", timeForAll, t_timeStep);
}

std::string protocol_text()
{
  if (protocolPoint.file == nullptr)
    return std::string();
  ProtocolPoint_s const& p = protocolPoint;
  if (p.mode == LENGTH_PRESCRIBED)
    return printed("%s:%u prescribes the length %g nm (mode 0)", p.file, p.line, p.value);
  if (p.mode == FORCE_PRESCRIBED)
    return printed("%s:%u prescribes the force %g pN (mode 1)", p.file, p.line, p.value);
  return printed("%s:%u prescribes mode %u with the value %g", p.file, p.line,
                 static_cast<unsigned>(p.mode), p.value);
}

double (*random_draw_hook)() = nullptr;

double random_draw()
{
  // The floating-point divisor matters: integer division would give 0 for nearly every draw, where
  // rand() = 1073741823 now gives about 0.5.
  return random_draw_hook ? random_draw_hook() : std::rand() / 2147483647.0;
}
