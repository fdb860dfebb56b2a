#ifndef TOLVEK_TESTS_E2E_E2E_UTIL_H
#define TOLVEK_TESTS_E2E_E2E_UTIL_H

// Helpers of the whole-run tests: edit a copied input set, run the program
// on it, read the tables that a run leaves in the working directory.

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e
{
// Replaces the value of "set <key> = ..." in a parameter file of the working
// directory. The key must stand in the file exactly once, so that a typo in a
// test cannot leave the fixture's value in place unnoticed.
inline void set_key(std::string const& file, std::string const& key, std::string const& value)
{
  std::string const text = testutil::read_file(file);
  std::regex const line("^([ \\t]*set[ \\t]+" + key + "[ \\t]*=)[^\\n]*", std::regex::multiline);
  auto const n = std::distance(std::sregex_iterator(text.begin(), text.end(), line),
                               std::sregex_iterator());
  ASSERT_EQ(n, 1) << "key " << key << " in " << file;
  testutil::write_file(file, std::regex_replace(text, line, "$1 " + value));
}

inline std::vector<std::string> split(std::string const& line, char sep = ',')
{
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep))
    fields.push_back(field);
  return fields;
}

// The numeric rows of a table with one header line.
inline std::vector<std::vector<double>> table_rows(std::string const& file)
{
  std::vector<std::vector<double>> rows;
  std::vector<std::string> const lines = testutil::read_lines(file);
  for (std::size_t i = 1; i < lines.size(); ++i)
  {
    std::vector<double> row;
    for (std::string const& f : split(lines[i]))
      row.push_back(std::strtod(f.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// The number that follows the first line of the output starting with prefix.
inline bool value_after(std::string const& output, std::string const& prefix, double& value)
{
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
    {
      value = std::strtod(line.c_str() + prefix.size(), nullptr);
      return true;
    }
  return false;
}

// The lines of a text, without their line breaks.
inline std::vector<std::string> lines_of(std::string const& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

inline std::size_t count_lines_starting(std::string const& text, std::string const& prefix)
{
  std::size_t n = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      ++n;
  return n;
}

// Every regular file of the working directory with its contents.
inline std::map<std::string, std::string> directory_contents()
{
  std::map<std::string, std::string> files;
  DIR* d = opendir(".");
  if (d == nullptr)
    return files;
  while (dirent* e = readdir(d))
  {
    std::string const name = e->d_name;
    if (name != "." && name != "..")
      files[name] = testutil::read_file(name);
  }
  closedir(d);
  return files;
}

// Where a run's standard output goes.
enum class Stdout
{
  file,   // captured in stdout.txt
  full,   // /dev/full
  closed
};

struct RunResult
{
  int exit_code;       // exit status, or 128 + signal for a killed run
  std::string output;  // standard output when captured, else empty
  std::string errors;  // standard error
};

// Runs the program in the working directory with standard output as asked
// and standard error captured; address_space, when not 0, limits the address
// space of the run.
inline RunResult run_redirected(Stdout out, rlim_t address_space = 0)
{
  pid_t const pid = fork();
  if (pid == 0)
  {
    int const err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    if (out == Stdout::closed)
      close(1);
    else
    {
      int const fd = open(out == Stdout::full ? "/dev/full" : "stdout.txt",
                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      close(fd);
    }
    if (address_space != 0)
    {
      struct rlimit const limit = {address_space, address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    execl(TOLVEK_BINARY, TOLVEK_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.output = out == Stdout::file ? testutil::read_file("stdout.txt") : std::string();
  r.errors = testutil::read_file("stderr.txt");
  return r;
}

using Lines = std::vector<std::string>;

// Runs the program on a copy of the fixture set, edited by setup, in a fresh
// working directory, expects it to end with status 1 and hands its output and
// the lines of that output to check while the directory still stands.
inline void run_refused(
  std::string const& fixture, std::function<void()> const& setup,
  std::function<void(testutil::Outcome const&, Lines const&)> const& check)
{
  testutil::TempDir dir;
  testutil::copy_fixture(fixture);
  setup();
  testutil::Outcome const o = testutil::run_tolvek();
  EXPECT_EQ(o.exit_code, 1) << o.output;
  check(o, lines_of(o.output));
}
} // namespace e2e

#endif
