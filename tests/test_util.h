#ifndef TOLVEK_TESTS_TEST_UTIL_H
#define TOLVEK_TESTS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace testutil
{
// A fresh temporary directory made the working directory for the lifetime of
// the object; the previous working directory is restored and the directory
// removed afterwards.
class TempDir
{
public:
  TempDir();
  ~TempDir();
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;
  std::string const& path() const { return path_; }

private:
  std::string path_;
  std::string previous_;
};

void write_file(std::string const& name, std::string const& text);
std::string read_file(std::string const& name);
bool file_exists(std::string const& name);
std::vector<std::string> read_lines(std::string const& name);
// The names of the fixture sets in tests/fixtures, sorted.
std::vector<std::string> fixture_sets();
// Copies every file of tests/fixtures/<set> into the working directory.
void copy_fixture(std::string const& set);
// Copies every file of examples/<name> into the working directory.
void copy_example(std::string const& name);

struct Outcome
{
  int exit_code;       // exit status, or 128 + signal for a killed child
  std::string output;  // everything written to standard output
};

// Runs body in a forked child with standard output captured, so that code
// which ends the process (fatal paths) can be tested; returns its exit status
// (0 when body returns) and its output.
Outcome run_captured(std::function<void()> const& body);

// Runs the tolvek program in the working directory.
Outcome run_tolvek();

// The first line of text, without its line end.
std::string first_line(std::string const& text);
// The last line of text that holds anything, without its line end: line ends
// at the end of text are passed over ("" when text holds nothing else).
std::string last_line(std::string const& text);

// The items of a list "A, B, C": text cut at every ", ".
std::vector<std::string> comma_items(std::string const& text);

// Whether line is prefix followed by a list "A, B, C" of registry keys in
// which every key of known stands as a whole item, in the order of known
// (key order); other keys may stand before, between and after them, so that a
// key registered later leaves the result true. Says what is missing when not.
::testing::AssertionResult lists_keys(std::string const& line, std::string const& prefix,
                                      std::vector<std::string> const& known);

// Another name of the file in the working directory, 100 characters longer:
// "./" 50 times before it, more than the 80 characters that a message shows
// of a value read from an input, which a message shows whole as it shows
// every file name that the system can open.
std::string long_name(std::string const& file);
} // namespace testutil

#endif
