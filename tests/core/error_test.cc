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
