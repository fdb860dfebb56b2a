#include "core/error.h"

#include "test_util.h"

#include <deal.II/base/exceptions.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
class Entry : public ::testing::Test
{
protected:
  testutil::TempDir dir_;
};

// Runs body under run_or_fatal in a child whose standard error goes to the
// file "stderr.txt".
testutil::Outcome run_guarded(std::function<void()> const& body)
{
  return testutil::run_captured([&body] {
    int const fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    run_or_fatal(body);
  });
}
} // namespace

// Whatever escapes the run ends it with a message on standard output and
// status 1: never an abort, never a word on standard error.
TEST_F(Entry, NoExceptionLeavesTheRun)
{
  struct Case
  {
    char const* name;
    std::function<void()> body;
    std::string first_line;   // of the message; a prefix where the text is the library's
    bool prefix;
  };
  Case const cases[] = {
    {"out of memory", [] { throw std::bad_alloc(); },
     "Not enough memory: the run needs more memory than the system grants (std::bad_alloc)",
     false},
    {"numerical library", [] { AssertThrow(false, dealii::ExcMessage("matrix is singular")); },
     "Internal error: the numerical library stopped the run (", true},
    {"other exception", [] { throw std::runtime_error("broken\nsecond line"); },
     "Internal error: the run was stopped by an exception: broken", false},
    {"exception of unknown type", [] { throw 42; },
     "Internal error: the run was stopped by an exception of unknown type", false},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::Outcome const o = run_guarded(c.body);
    EXPECT_EQ(o.exit_code, 1) << o.output;
    std::string const line = testutil::first_line(o.output);
    if (c.prefix)
    {
      EXPECT_EQ(line.compare(0, c.first_line.size(), c.first_line), 0) << line;
    }
    else
    {
      EXPECT_EQ(line, c.first_line);
    }
    EXPECT_EQ(testutil::read_file("stderr.txt"), "");
  }
  // A body that ends normally returns.
  EXPECT_EQ(run_guarded([] {}).exit_code, 0);
}

// A write that failed is reported at the next flush or close, with the file
// and the system's reason.
TEST_F(Entry, FailedWritesAreFatalWithTheFileAndTheReason)
{
  ASSERT_EQ(symlink("/dev/full", "full.csv"), 0);
  std::string const message = "Cannot write to the file full.csv: No space left on device";
  struct Case
  {
    char const* name;
    std::function<void()> body;
  };
  Case const cases[] = {
    {"FILE flushed",
     [] {
       std::FILE* f = std::fopen("full.csv", "w");
       std::fputs("row\n", f);
       flush_or_die(f, "full.csv");
     }},
    {"FILE closed",
     [] {
       std::FILE* f = std::fopen("full.csv", "w");
       std::fputs("row\n", f);
       close_or_die(f, "full.csv");
     }},
    {"stream flushed",
     [] {
       std::ofstream out("full.csv");
       out << "row\n";
       flush_or_die(out, "full.csv");
     }},
    {"stream closed",
     [] {
       std::ofstream out("full.csv");
       out << "row\n";
       close_or_die(out, "full.csv");
     }},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::Outcome const o = testutil::run_captured(c.body);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output), message);
  }
  // A healthy file passes both checks.
  testutil::Outcome const ok = testutil::run_captured([] {
    std::FILE* f = std::fopen("fine.csv", "w");
    std::fputs("row\n", f);
    flush_or_die(f, "fine.csv");
    close_or_die(f, "fine.csv");
  });
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(testutil::read_file("fine.csv"), "row\n");
}

// The formatted form prints the whole message, however long, and ends the run
// like the plain one.
TEST_F(Entry, FormattedFatalKeepsTheWholeMessage)
{
  std::string const key(400, 'k');
  testutil::Outcome const o = testutil::run_captured(
    [&key] { fatalf("%s = %g in %s", key.c_str(), 2.5, "model.prm"); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(testutil::first_line(o.output), key + " = 2.5 in model.prm");
}

// A message is printed whole, past a NUL byte in it, and its control
// characters show as escapes, but for its line breaks and tabs.
TEST_F(Entry, FatalPrintsAMessageWholePastANul)
{
  std::string const message = std::string("No fajl XB(SEE) stiffness! ab\0cd.dat\n", 37) +
                              "see.prm: name\twith \x1b[31mcolour\r";
  testutil::Outcome const o = testutil::run_captured([&message] { fatal(message); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.output, "No fajl XB(SEE) stiffness! ab\\x00cd.dat\n"
                      "see.prm: name\twith \\x1b[31mcolour\\x0d\n");
  testutil::Outcome const f = testutil::run_captured(
    [&message] { fatalf("%s|%s", "a\x7f", quoted(std::string("b\0c", 3)).c_str()); });
  EXPECT_EQ(f.output, "a\\x7f|'b\\x00c'\n");
}

// The cuts of a long value or file name fall between characters, never
// inside one of several bytes, and the length counts characters; a quoted
// value shows its control characters as escapes.
TEST(MessageText, CutsKeepWholeCharacters)
{
  std::string const e = "\xc3\xa9";  // é, two bytes
  auto times = [](std::string const& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
      out += s;
    return out;
  };
  struct Case
  {
    std::string shown;
    std::string expected;
  } const cases[] = {
    // 80 bytes whole; 81 bytes with the 80th the first of é: cut before it
    {quoted(times(e, 40)), "'" + times(e, 40) + "'"},
    {quoted("a" + times(e, 40)), "'a" + times(e, 39) + "...' (cut, 41 characters)"},
    {quoted(std::string(80, 'a') + e), "'" + std::string(80, 'a') + "...' (cut, 81 characters)"},
    {cut_value(std::string(79, 'a') + "\xe2\x82\xac" + "b"),  // €, three bytes
     std::string(79, 'a') + "... (cut, 81 characters)"},
    // a byte that is no UTF-8 is a character of its own, and may be cut after
    {quoted(std::string(79, 'a') + "\xc3\xc3" + "b"),
     "'" + std::string(79, 'a') + "\xc3...' (cut, 82 characters)"},
    // only well-formed UTF-8 is a character of several bytes: an overlong
    // form, a surrogate, a lead byte above F4 or one of a code point above
    // U+10FFFF are bytes of their own; the largest code point is one
    {quoted("a" + times("\xc0\xaf", 46)), "'a" + times("\xc0\xaf", 39) + "\xc0...' (cut, 93 characters)"},
    {quoted("a" + times("\xe0\x80\xaf", 30)),
     "'a" + times("\xe0\x80\xaf", 26) + "\xe0...' (cut, 91 characters)"},
    {quoted("a" + times("\xed\xa0\x80", 30)),
     "'a" + times("\xed\xa0\x80", 26) + "\xed...' (cut, 91 characters)"},
    {quoted("a" + times("\xf5\x80\x80\x80", 25)),
     "'a" + times("\xf5\x80\x80\x80", 19) + "\xf5\x80\x80...' (cut, 101 characters)"},
    {quoted("a" + times("\xf4\x90\x80\x80", 25)),
     "'a" + times("\xf4\x90\x80\x80", 19) + "\xf4\x90\x80...' (cut, 101 characters)"},
    {quoted("a" + times("\xf4\x8f\xbf\xbf", 25)),
     "'a" + times("\xf4\x8f\xbf\xbf", 19) + "...' (cut, 26 characters)"},
    {quoted("a" + times("\xed\x9f\xbf", 30)),  // U+D7FF, just below the surrogates
     "'a" + times("\xed\x9f\xbf", 26) + "...' (cut, 31 characters)"},
    // a name of more than 4096 bytes: its start and end cut between characters
    {file_name_shown("a" + times(e, 2100)),
     "a" + times(e, 39) + "..." + times(e, 127) + " (cut, 2101 characters)"},
    {file_name_shown(times(e, 2048)), times(e, 2048)},
    {quoted_file_name(std::string("ab\0cd.dat", 9)), "'ab\\x00cd.dat'"},
    {quoted(std::string("a\tb\nc\x01", 6)), "'a\\x09b\\x0ac\\x01'"},
  };
  for (Case const& c : cases)
    EXPECT_EQ(c.shown, c.expected);
}
