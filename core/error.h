#ifndef TOLVEK_CORE_ERROR_H
#define TOLVEK_CORE_ERROR_H

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

// Ends the run: prints the message and a line break on standard output,
// flushes every stream and exits with status 1. The message is printed whole,
// past any NUL byte in it, its control characters but line breaks and tabs
// shown as escapes (\x00). Result tables already written
// keep their rows. When standard output is open but cannot be written (a full
// device), the message also goes to standard error, the one place left.
[[noreturn]] void fatal(std::string const& message);

// The same, with the message formatted as by printf (no length limit): one
// call in place of a local buffer, snprintf and fatal.
[[noreturn]] void fatalf(char const* format, ...) __attribute__((format(printf, 1, 2)));

// A value as a cause line quotes it: 'none.dat'. The limits count bytes; a
// character of several bytes (UTF-8: é has two) is never cut, so a cut falls
// before it and shows up to three bytes fewer. A value of more than 80 bytes
// (a file name of a megabyte) shows at most its first 80 and says that it is
// cut and how many characters it has: 'aaaa...' (cut, 1048576 characters),
// every character counted once, whatever its bytes (a byte that is no UTF-8
// is a character of its own). Control characters (a NUL, a tab, a line
// break) show as escapes: 'ab\x00cd.dat'. mark is the quotation mark ('"'
// for a line of a table shown in double quotes).
std::string quoted(std::string const& value, char mark = '\'');
// The same cut for a value that a line shows without quotes (a registry's
// key before " is an unknown type"): whole up to 80 bytes, else at most its
// first 80 and "... (cut, 1048576 characters)".
std::string cut_value(std::string const& value);
// A file name as a message shows it, so that two files never print alike:
// whole up to PATH_MAX (4096) bytes. The longest name that the system opens
// has 4095, PATH_MAX counting the NUL that ends it, so a name shown whole may
// still name no file (with 4096 bytes). A longer one keeps at most its first
// 80 and its last 255 bytes (NAME_MAX: the longest name of a file within its
// folder) around "..." and says how many characters it has: 'aaaa...bbbb'
// (cut, 1048576 characters). Cuts and escapes as for values. quoted_file_name
// puts it in quotes as quoted does a value.
std::string file_name_shown(std::string const& name);
std::string quoted_file_name(std::string const& name);
// A name as the listing "TolvekOutput.lst" shows it: whole, whatever its
// length, its control characters as escapes as in the messages
// (model_slow.prm\x00x\x1b[31m), so that the listing never shows the name of
// another file than the one the run took.
std::string shown_whole(std::string const& name);

// Runs body and lets no exception out: one that escapes ends the run with a
// fatal message naming its kind (not enough memory, a numerical-library
// error, any other exception), so the program never ends by an uncaught
// exception or an abort and writes nothing to standard error. The entry runs
// the whole program through it.
void run_or_fatal(std::function<void()> const& body);

// Opens in on the named input file. A name that holds a NUL byte names no
// file: the system would read the name only up to that byte and open another
// file, so the stream is left closed and failed, with errno ENOENT.
void open_input(std::ifstream& in, std::string const& name);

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
