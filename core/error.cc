#include "core/error.h"

#include <deal.II/base/exceptions.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// A byte that a message shows as a visible escape: the C0 control characters
// and DEL. A NUL would end the message where printf or puts meet it; a line
// break, a carriage return or an escape sequence of the terminal would
// garble the line.
bool is_control(unsigned char c)
{
  return c < 0x20 || c == 0x7f;
}

// text with every control character but those of keep as "\x" and two hex
// digits: "ab\x00cd.dat".
std::string escaped(std::string const& text, char const* keep)
{
  std::string out;
  out.reserve(text.size());
  for (char const c : text)
  {
    unsigned char const u = static_cast<unsigned char>(c);
    if (!is_control(u) || (c != '\0' && std::strchr(keep, c) != nullptr))
    {
      out += c;
      continue;
    }
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(u));
    out += code;
  }
  return out;
}

// Ends the run with message, of which the first `written` bytes (of the
// message as given) have been handed to standard output already. The message
// is written whole, past any NUL byte that it holds, its control characters
// shown as escapes (its line breaks and tabs kept); what was written already
// is counted on the escaped text. Standard output that is open but takes no
// writes (a full device) would leave the run without its reason: then, and
// only then, the message goes to standard error as well. A closed standard
// output leaves nothing to report to.
[[noreturn]] void end_run(std::string const& message, std::size_t written)
{
  char const* const keep = "\n\t";
  std::string const text = escaped(message, keep);
  std::size_t const done = escaped(message.substr(0, written), keep).size();
  std::fwrite(text.data() + done, 1, text.size() - done, stdout);
  std::fputc('\n', stdout);
  std::fflush(nullptr);
  if (std::ferror(stdout) && fcntl(STDOUT_FILENO, F_GETFD) != -1)
  {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::exit(1);
}
} // namespace

void fatal(std::string const& message)
{
  end_run(message, 0);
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
// The bytes of a value that a message shows whole, and the most of its start
// that it shows of a longer one.
std::size_t const shown = 80;
// The most of the end of a file name longer than the system opens that a
// message keeps: the longest name of a file within its folder.
std::size_t const file_end_shown = NAME_MAX;

// The length in bytes of the UTF-8 character that starts at text[i]; 1 for a
// byte that starts none (a stray continuation byte, a sequence cut short, a
// text in another encoding), which counts as a character of its own. Only
// well-formed UTF-8 makes a character of several bytes: no overlong form (C0,
// C1, E0 80..9F, F0 80..8F), no surrogate (ED A0..BF) and nothing above
// U+10FFFF (F4 90..BF, F5 to FF).
std::size_t character_length(std::string const& text, std::size_t i)
{
  // The well-formed sequences of several bytes: the range of the lead byte,
  // the length it announces and the range of the byte after it; the bytes
  // after that are continuation bytes, 80 to BF.
  struct Sequence
  {
    unsigned char lead_from, lead_to;
    std::size_t length;
    unsigned char second_from, second_to;
  };
  static Sequence const sequences[] = {
    {0xc2, 0xdf, 2, 0x80, 0xbf}, {0xe0, 0xe0, 3, 0xa0, 0xbf}, {0xe1, 0xec, 3, 0x80, 0xbf},
    {0xed, 0xed, 3, 0x80, 0x9f}, {0xee, 0xef, 3, 0x80, 0xbf}, {0xf0, 0xf0, 4, 0x90, 0xbf},
    {0xf1, 0xf3, 4, 0x80, 0xbf}, {0xf4, 0xf4, 4, 0x80, 0x8f},
  };
  auto const byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  for (Sequence const& q : sequences)
  {
    if (byte(i) < q.lead_from || byte(i) > q.lead_to)
      continue;
    if (i + q.length > text.size() || byte(i + 1) < q.second_from || byte(i + 1) > q.second_to)
      return 1;
    for (std::size_t k = 2; k < q.length; ++k)
      if ((byte(i + k) & 0xc0) != 0x80)
        return 1;
    return q.length;
  }
  return 1;
}

// A text as a message shows it: whole up to `whole` bytes, else at most its
// first `shown` bytes, "...", at most its last `end` bytes (none for a value)
// and, after the closing mark (if any), how many characters it has. The cuts
// fall between characters, never inside one of several bytes; control
// characters show as escapes.
std::string shortened(std::string const& text, std::size_t whole, std::size_t end,
                      std::string const& mark)
{
  if (text.size() <= whole)
    return mark + escaped(text, "") + mark;
  std::size_t head = 0;  // bytes of the start shown
  std::size_t tail = text.size();  // where the end shown begins
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters)
  {
    std::size_t const next = i + character_length(text, i);
    if (next <= shown)
      head = next;
    if (i >= text.size() - end && tail == text.size())
      tail = i;
    i = next;
  }
  return mark + escaped(text.substr(0, head), "") + "..." + escaped(text.substr(tail), "") +
         mark + " (cut, " + std::to_string(characters) + " characters)";
}
} // namespace

std::string quoted(std::string const& value, char mark)
{
  return shortened(value, shown, 0, std::string(1, mark));
}

std::string cut_value(std::string const& value)
{
  return shortened(value, shown, 0, std::string());
}

std::string file_name_shown(std::string const& name)
{
  return shortened(name, PATH_MAX, file_end_shown, std::string());
}

std::string quoted_file_name(std::string const& name)
{
  return shortened(name, PATH_MAX, file_end_shown, "'");
}

std::string shown_whole(std::string const& name)
{
  return escaped(name, "");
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
  bool const standard_output = file == "standard output";
  std::string const head = "Cannot write to " + (standard_output ? file : "the file " + file) + ": ";
  if (standard_output && error == 0)
  {
    // The write that failed kept no reason (the library met it at some
    // earlier line and later calls reset errno): the message itself, written
    // afresh, meets it again.
    std::clearerr(stdout);
    errno = 0;
    std::string const shown_head = escaped(head, "\n\t");
    std::fwrite(shown_head.data(), 1, shown_head.size(), stdout);
    if (std::fflush(stdout) != 0)
      error = errno;
    end_run(head + (error != 0 ? std::strerror(error) : "the write failed"), head.size());
  }
  fatal(head + (error != 0 ? std::strerror(error) : "the write failed"));
}

void fatal_cannot_create(std::string const& file, int error)
{
  fatal("Cannot create the file " + file + "\n" +
        (error != 0 ? "The system refuses to create it: " + std::string(std::strerror(error))
                    : std::string("The system gave no reason")));
}

std::FILE* create_or_fatal(char const* name, char const* mode)
{
  errno = 0;
  std::FILE* const f = std::fopen(name, mode);
  if (f == nullptr)
    fatal_cannot_create(name, errno);
  return f;
}

void create_or_fatal(std::ofstream& out, std::string const& name)
{
  errno = 0;
  out.open(name);
  if (!out.is_open())
    fatal_cannot_create(name, errno);
}

void open_input(std::ifstream& in, std::string const& name)
{
  if (name.find('\0') != std::string::npos)
  {
    in.setstate(std::ios::failbit);
    errno = ENOENT;
    return;
  }
  in.open(name);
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
  // Standard output is written from everywhere: the errno of its earlier
  // failure is long gone, and the message finds the reason afresh.
  if (failed_before && f == stdout)
    fatal_write_error(file, 0);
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
