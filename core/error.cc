#include "core/error.h"

#include <deal.II/base/exceptions.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>

void fatal(std::string const& message)
{
  std::fputs(message.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(nullptr);
  std::exit(1);
}

void fatalf(char const* format, ...)
{
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  int const n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string message(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0)
    std::vsnprintf(&message[0], message.size() + 1, format, again);
  va_end(again);
  fatal(message);
}

namespace
{
// The text an exception carries, without leading and trailing blank lines.
std::string trimmed(std::string const& text)
{
  std::size_t const b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return std::string();
  std::size_t const e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}
} // namespace

void run_or_fatal(std::function<void()> const& body)
{
  try
  {
    body();
  }
  catch (std::bad_alloc const&)
  {
    fatal("Not enough memory: the run needs more memory than the system grants (std::bad_alloc)");
  }
  catch (dealii::ExceptionBase const& e)
  {
    std::ostringstream info;
    e.print_info(info);
    std::string const details = trimmed(info.str());
    fatal(std::string("Internal error: the numerical library stopped the run (") +
          e.get_exc_name() + ")" + (details.empty() ? "" : "\n" + details));
  }
  catch (std::exception const& e)
  {
    std::string const what = trimmed(e.what());
    fatal("Internal error: the run was stopped by an exception" +
          (what.empty() ? std::string() : ": " + what));
  }
  catch (...)
  {
    fatal("Internal error: the run was stopped by an exception of unknown type");
  }
}

void fatal_write_error(std::string const& file, int error)
{
  std::string const where = file == "standard output" ? file : "the file " + file;
  fatal("Cannot write to " + where + ": " +
        (error != 0 ? std::strerror(error) : "the write failed"));
}

// A write that failed before the check (a buffer that filled up in between)
// left its reason in errno; a failure of the flush or close itself sets it
// afresh.
namespace
{
int reason_of_earlier_failure(bool failed_before)
{
  if (!failed_before)
    errno = 0;
  return errno;
}
} // namespace

void flush_or_die(std::FILE* f, std::string const& file)
{
  bool const failed_before = std::ferror(f) != 0;
  int const earlier = reason_of_earlier_failure(failed_before);
  if (std::fflush(f) != 0 || failed_before)
    fatal_write_error(file, errno != 0 ? errno : earlier);
}

void close_or_die(std::FILE* f, std::string const& file)
{
  bool const failed_before = std::ferror(f) != 0;
  int const earlier = reason_of_earlier_failure(failed_before);
  if (std::fclose(f) != 0 || failed_before)
    fatal_write_error(file, errno != 0 ? errno : earlier);
}

void flush_or_die(std::ostream& out, std::string const& file)
{
  bool const failed_before = !out;
  int const earlier = reason_of_earlier_failure(failed_before);
  out.flush();
  if (!out)
    fatal_write_error(file, errno != 0 ? errno : earlier);
}

void close_or_die(std::ofstream& out, std::string const& file)
{
  if (!out.is_open())
    return;
  bool const failed_before = !out;
  int const earlier = reason_of_earlier_failure(failed_before);
  out.close();
  if (!out)
    fatal_write_error(file, errno != 0 ? errno : earlier);
}
