#ifndef TOLVEK_CORE_ERROR_H
#define TOLVEK_CORE_ERROR_H

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

// Ends the run: prints the message and a line break on standard output,
// flushes every stream and exits with status 1. Result tables already written
// keep their rows. When standard output is open but cannot be written (a full
// device), the message also goes to standard error, the one place left.
[[noreturn]] void fatal(std::string const& message);

// The same, with the message formatted as by printf (no length limit): one
// call in place of a local buffer, snprintf and fatal.
[[noreturn]] void fatalf(char const* format, ...) __attribute__((format(printf, 1, 2)));

// A value as a cause line quotes it: 'none.dat'. One longer than 80
// characters (a file name of a megabyte) shows its first 80 and says that
// it is cut and how long it is: 'aaaa...' (cut, 1048576 characters). mark
// is the quotation mark ('"' for a line of a table shown in double quotes).
std::string quoted(std::string const& value, char mark = '\'');
// The same cut for a value that a line shows without quotes (a registry's
// key before " is an unknown type"): whole up to 80 characters, else its
// first 80 and "... (cut, 1048576 characters)".
std::string cut_value(std::string const& value);
// A file name as a message shows it, so that two files never print alike:
// whole up to the longest name that the system can open (PATH_MAX, 4096
// characters). A longer one, which names no file, keeps its first 80 and its
// last 255 characters (the longest name that a file has within its folder)
// around "..." and says how long it is: 'aaaa...bbbb' (cut, 1048576
// characters). quoted_file_name puts it in quotes as quoted does a value.
std::string file_name_shown(std::string const& name);
std::string quoted_file_name(std::string const& name);

// Runs body and lets no exception out: one that escapes ends the run with a
// fatal message naming its kind (not enough memory, a numerical-library
// error, any other exception), so the program never ends by an uncaught
// exception or an abort and writes nothing to standard error. The entry runs
// the whole program through it.
void run_or_fatal(std::function<void()> const& body);

// Checks of the outputs where they are flushed and closed: a write that has
// failed (a full disk, a file linked to /dev/full, a closed standard output)
// ends the run naming the file and the system's reason, never unnoticed.
// `file` is the name in the message ("standard output" for stdout); error is
// the system's reason, 0 when unknown (for standard output the message,
// written afresh, then finds it).
[[noreturn]] void fatal_write_error(std::string const& file, int error);

// An output that cannot be created (a directory of that name, no permission)
// ends the run: "Cannot create the file <file>", then a line with the
// system's reason (error, an errno value; 0 when unknown). An output that the
// run needs is never dropped in silence.
[[noreturn]] void fatal_cannot_create(std::string const& file, int error);
// Opens the named file with mode ("w", "wb", ...) or ends the run as above.
std::FILE* create_or_fatal(char const* name, char const* mode);
// The same for a stream: opens out on the named file, truncated, or ends the
// run as above.
void create_or_fatal(std::ofstream& out, std::string const& name);
void flush_or_die(std::FILE* f, std::string const& file);
void close_or_die(std::FILE* f, std::string const& file);
void flush_or_die(std::ostream& out, std::string const& file);
void close_or_die(std::ofstream& out, std::string const& file);

#endif
