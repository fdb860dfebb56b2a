#include "core/error.h"

#include <cstdio>
#include <cstdlib>

void fatal(std::string const& message)
{
  std::fputs(message.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(nullptr);
  std::exit(1);
}
