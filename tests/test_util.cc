/*
 * Gives tests a scratch working directory, file helpers, a way to run code in a child process, and
 * text checks for what that code printed. Relative names resolve against the current directory, so
 * a TempDir is normally set up first, then fixture or example files are copied in and the program
 * is run there. The child inherits that directory, and its exit code and output come back in an
 * Outcome for the line and key-list helpers to examine.
 */
#include "test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil
{
namespace
{
void remove_tree(std::string const& dir)
{
  std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0)
    std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}
} // namespace

TempDir::TempDir()
{
  // The old directory has to be recorded before chdir, since the destructor returns to it.
  char buf[4096];
  if (getcwd(buf, sizeof(buf)) == nullptr)
    throw std::runtime_error("getcwd");
  previous_ = buf;
  char templ[] = "/tmp/tolvek-test-XXXXXX";
  if (mkdtemp(templ) == nullptr)
    throw std::runtime_error("mkdtemp");
  path_ = templ;
  if (chdir(path_.c_str()) != 0)
    throw std::runtime_error("chdir");
}

TempDir::~TempDir()
{
  // Leave the directory before deleting it, so the process is not left standing in a removed one.
  // Failures here are only printed, because a destructor should not throw.
  if (chdir(previous_.c_str()) != 0)
    std::fprintf(stderr, "could not return to %s\n", previous_.c_str());
  remove_tree(path_);
}

void write_file(std::string const& name, std::string const& text)
{
  std::ofstream out(name.c_str(), std::ios::binary);
  out << text;
}

std::string read_file(std::string const& name)
{
  std::ifstream in(name.c_str(), std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string, so callers cannot tell it from an empty
  // file.
  s << in.rdbuf();
  return s.str();
}

bool file_exists(std::string const& name)
{
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

std::vector<std::string> read_lines(std::string const& name)
{
  std::vector<std::string> lines;
  std::ifstream in(name.c_str());
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

namespace
{
void copy_directory(std::string const& dir)
{
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    throw std::runtime_error("no input set " + dir);
  while (dirent* e = readdir(d))
  {
    std::string const name = e->d_name;
    if (name == "." || name == "..")
      continue;
    // The bare name puts the copy in the current directory, while the source is read through dir.
    write_file(name, read_file(dir + "/" + name));
  }
  closedir(d);
}
} // namespace

std::vector<std::string> fixture_sets()
{
  std::vector<std::string> sets;
  if (DIR* d = opendir(TOLVEK_FIXTURES))
  {
    while (dirent* e = readdir(d))
    {
      std::string const name = e->d_name;
      if (name != "." && name != "..")
        sets.push_back(name);
    }
    closedir(d);
  }
  // readdir gives no guaranteed order, so sorting keeps the result stable between runs.
  std::sort(sets.begin(), sets.end());
  return sets;
}

void copy_fixture(std::string const& set)
{
  copy_directory(std::string(TOLVEK_FIXTURES) + "/" + set);
}

void copy_example(std::string const& name)
{
  copy_directory(std::string(TOLVEK_EXAMPLES) + "/" + name);
}

Outcome run_captured(std::function<void()> const& body)
{
  // Flush before fork; otherwise text still buffered in the parent would be copied into the child
  // and appear in the captured output too.
  std::fflush(nullptr);
  char templ[] = "/tmp/tolvek-out-XXXXXX";
  int fd = mkstemp(templ);
  if (fd < 0)
    throw std::runtime_error("mkstemp");
  pid_t pid = fork();
  if (pid == 0)
  {
    dup2(fd, 1);
    body();
    // _exit skips stdio flushing and exit handlers, so buffered output must be pushed out by hand.
    // Skipping the handlers keeps the parent's inherited cleanup from running in the child.
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(fd);
  Outcome o;
  o.output = read_file(templ);
  unlink(templ);
  if (WIFEXITED(status))
    o.exit_code = WEXITSTATUS(status);
  else
    o.exit_code = 128 + WTERMSIG(status);
  return o;
}

Outcome run_tolvek()
{
  return run_captured([]() {
    execl(TOLVEK_BINARY, TOLVEK_BINARY, static_cast<char*>(nullptr));
    // Reached only when execl fails, as a successful call never returns; 127 is also the shell's
    // code for a command not found.
    _exit(127);
  });
}

std::string first_line(std::string const& text)
{
  return text.substr(0, text.find('\n'));
}

std::string last_line(std::string const& text)
{
  std::string::size_type end = text.size();
  while (end > 0 && text[end - 1] == '\n')
    --end;
  if (end == 0)
    return "";
  // For "a\nb\n\n" end drops from 5 to 3, the search from index 2 finds the newline at 1, and the
  // result is "b".
  std::string::size_type const newline = text.rfind('\n', end - 1);
  std::string::size_type const begin = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(begin, end - begin);
}

std::vector<std::string> comma_items(std::string const& text)
{
  std::vector<std::string> items;
  for (std::string::size_type start = 0;;)
  {
    std::string::size_type const comma = text.find(", ", start);
    // On the last item comma is npos, and substr clamps the huge count to the end of text. Empty
    // text therefore gives one empty item, not an empty list.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos)
      return items;
    start = comma + 2;
  }
}

::testing::AssertionResult lists_keys(std::string const& line, std::string const& prefix,
                                      std::vector<std::string> const& known)
{
  if (line.compare(0, prefix.size(), prefix) != 0)
    return ::testing::AssertionFailure() << "the line does not start with \"" << prefix
                                         << "\": " << line;
  std::vector<std::string> const items = comma_items(line.substr(prefix.size()));
  std::vector<std::string>::const_iterator at = items.begin();
  for (std::string const& key : known)
  {
    // Searching resumes after the previous match, which enforces the order: with items A, B, C,
    // known A, C passes but C, A fails. The second search, over the whole list, only picks the
    // wording of the failure.
    std::vector<std::string>::const_iterator const found = std::find(at, items.cend(), key);
    if (found == items.cend())
      return ::testing::AssertionFailure()
             << "the key " << key << " is not listed"
             << (std::find(items.begin(), items.end(), key) != items.end() ? " in key order" : "")
             << ": " << line;
    at = found + 1;
  }
  return ::testing::AssertionSuccess();
}

namespace
{
std::string repeated(std::string const& text, unsigned times)
{
  std::string out;
  for (unsigned i = 0; i < times; ++i)
    out += text;
  return out;
}
} // namespace

std::string long_name(std::string const& file)
{
  return repeated("./", 50) + file;
}
} // namespace testutil
