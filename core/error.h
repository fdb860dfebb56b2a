#ifndef TOLVEK_CORE_ERROR_H
#define TOLVEK_CORE_ERROR_H

#include <string>

// Ends the run: prints the message and a line break on standard output,
// flushes every stream and exits with status 1. Result tables already written
// keep their rows.
[[noreturn]] void fatal(std::string const& message);

#endif
