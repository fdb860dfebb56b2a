#include "core/parameter_file.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace testutil;

namespace
{
struct Values
{
  std::string word;
  long count;
  double scale;
};

Values read_values(std::string const& file)
{
  ParameterFile prm;
  prm.enter_subsection("global");
  prm.declare_entry("word", "alpha", dealii::Patterns::Selection("alpha|beta"));
  prm.declare_entry("count", "3", dealii::Patterns::Integer());
  prm.declare_entry("scale", "1.5", dealii::Patterns::Double());
  prm.leave_subsection();
  prm.read_input(file);
  prm.enter_subsection("global");
  Values v{prm.get("word"), prm.get_integer("count"), prm.get_double("scale")};
  prm.leave_subsection();
  return v;
}

// Reads the file in a child and prints "<word> <count> <scale>" after what
// the reading says.
Outcome read_and_print(char const* file)
{
  return run_captured([file]() {
    Values v = read_values(file);
    std::printf("%s %ld %g\n", v.word.c_str(), v.count, v.scale);
  });
}
} // namespace

TEST(ParameterFile, MissingFileKeepsDefaultsAndSaysSo)
{
  TempDir dir;
  Outcome o = read_and_print("absent.prm");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.output.find("absent.prm"), std::string::npos);
  EXPECT_NE(o.output.find("alpha 3 1.5\n"), std::string::npos);
  EXPECT_FALSE(file_exists("absent.prm"));

  // A name is shown whole up to the longest that the system opens (4096
  // characters); a longer one by its first 80 and last 255 characters, so
  // that the file's own name still shows, and its length.
  auto name_of_length = [](std::size_t length) {
    return std::string(length - 10, 'a') + "absent.prm";
  };
  std::string const tail = std::string(245, 'a') + "absent.prm";
  struct Case
  {
    std::string name;
    std::string shown;
  };
  Case const cases[] = {
    {long_name("absent.prm"), long_name("absent.prm")},
    {name_of_length(4096), name_of_length(4096)},
    {name_of_length(4097), std::string(80, 'a') + "..." + tail + " (cut, 4097 characters)"},
    {name_of_length(1 << 20), std::string(80, 'a') + "..." + tail + " (cut, 1048576 characters)"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name.size());
    Outcome l = run_captured([&c]() { read_values(c.name); });
    EXPECT_EQ(l.exit_code, 0);
    EXPECT_EQ(first_line(l.output),
              "Parameter file " + c.shown + " cannot be opened: the default values are used");
  }
}

TEST(ParameterFile, ReadsValuesAndSkipsUndeclaredEntries)
{
  TempDir dir;
  write_file("p.dat", "# comment\n\nsubsection global\n  set word = beta # trailing\n"
                      "  set unknown = 7\n  set count = -12\nend\n"
                      "subsection other\n  set scale = 9\nend\n"
                      "subsection global\n  set " + std::string(100000, 'u') + " = 7\nend\n"
                      "subsection " + std::string(100000, 'o') + "\nend\n");
  Outcome o = read_and_print("p.dat");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.output.find("p.dat:5: entry 'unknown'"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("p.dat:8: subsection 'other'"), std::string::npos) << o.output;
  // Names longer than 80 characters are cut there.
  EXPECT_NE(o.output.find("p.dat:12: entry '" + std::string(80, 'u') +
                          "...' (cut, 100000 characters) is not declared and is skipped\n"),
            std::string::npos);
  EXPECT_NE(o.output.find("p.dat:14: subsection '" + std::string(80, 'o') +
                          "...' (cut, 100000 characters) is not declared and is skipped\n"),
            std::string::npos);
  EXPECT_NE(o.output.find("beta -12 1.5\n"), std::string::npos) << o.output;
}

// A backslash continues a line (its messages carry the number of its first
// line); an undeclared subsection is skipped with everything nested in it.
TEST(ParameterFile, ContinuedLinesAndNestedSkippedSubsections)
{
  TempDir dir;
  write_file("p.dat", "subsection other\n  subsection inner\n    set count = 8\n  end\n"
                      "  set scale = 9\nend\n"
                      "subsection global\n  set word = \\\n    beta\n  set sca\\\nle = 2.5\n"
                      "  set lost \\\n = 1\nend\n");
  Outcome o = read_and_print("p.dat");
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(first_line(o.output), "p.dat:1: subsection 'other' is not declared and is skipped");
  EXPECT_NE(o.output.find("p.dat:12: entry 'lost' is not declared"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("beta 3 2.5\n"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("inner"), std::string::npos) << o.output;
}

TEST(ParameterFile, FatalCases)
{
  struct Case
  {
    std::string text;
    std::string first_line;
    std::string file = "p.dat";  // the name under which p.dat is read
  };
  // A value and a line are shown whole up to 80 characters; a longer one is
  // cut there. A file name is shown whole.
  std::string const digits(80, '9');
  std::string const long_word(100000, 'g');
  std::string const cut_word = long_word.substr(0, 80) + "... (cut, 100000 characters)";
  Case const cases[] = {
    {"subsection global\n set count = 2.5\nend\n",
     "p.dat:2: the value '2.5' of entry 'count' does not match the pattern"},
    {"subsection global\n set word = gamma\nend\n",
     "p.dat:2: the value 'gamma' of entry 'word' does not match the pattern"},
    {"subsection global\n set count = " + digits + "\nend\n",
     "p.dat:2: the value '" + digits + "' of entry 'count' does not match the pattern"},
    {"subsection global\n set count = " + digits + "8\nend\n",
     "p.dat:2: the value '" + digits + "...' (cut, 81 characters) of entry 'count' does not match "
     "the pattern"},
    {"subsection global\n set word = " + long_word + "\nend\n",
     "p.dat:2: the value '" + long_word.substr(0, 80) +
       "...' (cut, 100000 characters) of entry 'word' does not match the pattern [Selection "
       "alpha|beta"},
    {"subsection global\n set scale = 1\n", "p.dat:1: subsection 'global' is not closed by an 'end' line"},
    {"subsection global\nend\n\nsubsection global\n set word = beta\n",
     "p.dat:4: subsection 'global' is not closed by an 'end' line"},
    {"end\n", "p.dat:1: 'end' without a matching subsection"},
    {"subsection global\n scale 1\nend\n", "p.dat:2: line is neither"},
    {"subsection global\n set word beta\nend\n", "p.dat:2: entry without '=': set word beta"},
    {"subsection global\n " + long_word + "\nend\n",
     "p.dat:2: line is neither an entry, a subsection nor an end: " + cut_word},
    {"subsection global\n set " + long_word + "\nend\n",
     "p.dat:2: entry without '=': set " + long_word.substr(0, 76) +
       "... (cut, 100004 characters)"},
    {"subsection global\n set count = 2.5\nend\n",
     long_name("p.dat") + ":2: the value '2.5' of entry 'count' does not match the pattern",
     long_name("p.dat")},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.text.substr(0, 60));
    TempDir dir;
    write_file("p.dat", c.text);
    Outcome o = run_captured([&c]() { read_values(c.file); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(first_line(o.output).rfind(c.first_line, 0), 0u) << o.output;
  }
}

// Inside a skipped subsection a line that is no entry still ends the run, and
// so does the skipped subsection left open (after the line that skips it).
TEST(ParameterFile, SkippedSubsectionsStillEndOnMalformedLines)
{
  struct Case
  {
    std::string text;
    std::string fatal_line;
    std::string section = "'other'";  // as the lines show the skipped subsection
  };
  // A name longer than 80 characters is cut there in both lines.
  std::string const long_section(100000, 's');
  std::string const cut_section =
    "'" + long_section.substr(0, 80) + "...' (cut, 100000 characters)";
  Case const cases[] = {
    {"subsection other\n set word\nend\n", "p.dat:2: entry without '=': set word"},
    {"subsection other\n subsection inner\n end\n",
     "p.dat:1: subsection 'other' is not closed by an 'end' line"},
    {"subsection " + long_section + "\n subsection inner\n end\n",
     "p.dat:1: subsection " + cut_section + " is not closed by an 'end' line", cut_section},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.text.substr(0, 60));
    TempDir dir;
    write_file("p.dat", c.text);
    Outcome o = run_captured([]() { read_values("p.dat"); });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.output, "p.dat:1: subsection " + c.section + " is not declared and is skipped\n" +
                          c.fatal_line + "\n");
  }
}

// A table of entries declares, reads and checks a file in one loop: each
// value lands in its field, and one outside its bounds stops the run naming
// the file, the key, the value and the rule.
TEST(ParameterFile, TableFillsItsFieldsAndRejectsValuesOutsideTheirBounds)
{
  struct Fields
  {
    double offset = 0.0;
    double spacing = 0.0;
    long count = 0;
    std::string word;
  };
  auto read = [](Fields& f) {
    std::vector<ParameterEntry> const table = {
      real_entry("layout", "offset", "-1.5", f.offset),
      positive_entry("layout", "spacing", "2.5", "must be a positive spacing", f.spacing),
      count_entry("counts", "count", "3", 1, 10, "nodes", f.count),
      word_entry("counts", "word", "alpha", "alpha|beta", f.word),
    };
    ParameterFile prm;
    declare_table(prm, table);
    prm.read_input("t.prm");
    get_table(prm, table);
  };
  // A value of 100000 characters that fits the pattern and that the
  // conversion refuses (-1e-310) is shown by its first 80 characters.
  std::string const long_tiny = "-1" + std::string(99990, '0') + "e-100300";
  struct Case
  {
    std::string file;
    int exit_code;
    std::string first_line;  // of the output: the values, or the message
  } const cases[] = {
    {"", 0, "-1.5 2.5 3 alpha"},
    {"subsection counts\n set word = beta\n set count = 10\nend\n"
     "subsection layout\n set spacing = 1e-300\nend\n",
     0, "-1.5 1e-300 10 beta"},
    {"subsection layout\n set spacing = 0\nend\n", 1, "t.prm: spacing = 0 must be a positive spacing"},
    {"subsection layout\n set spacing = -2\nend\n", 1,
     "t.prm: spacing = -2 must be a positive spacing"},
    {"subsection counts\n set count = 0\nend\n", 1, "t.prm: count = 0 must be at least 1 (nodes)"},
    {"subsection counts\n set count = 11\nend\n", 1, "t.prm: count = 11 must be at most 10 (nodes)"},
    {"subsection layout\n set offset = -1e-310\nend\n", 1,
     "t.prm: offset = -1e-310 cannot be read as a real number (magnitudes from 2.2e-308 to "
     "1.8e+308, or 0)"},
    {"subsection layout\n set offset = " + long_tiny + "\nend\n", 1,
     "t.prm: offset = " + long_tiny.substr(0, 80) +
       "... (cut, 100000 characters) cannot be read as a real number (magnitudes from 2.2e-308 "
       "to 1.8e+308, or 0)"},
  };
  for (Case const& c : cases)
  {
    TempDir dir;
    if (!c.file.empty())
      write_file("t.prm", c.file);
    else
      write_file("t.prm", "# every default\n");
    Outcome o = run_captured([&read]() {
      Fields f;
      read(f);
      std::printf("%g %g %ld %s\n", f.offset, f.spacing, f.count, f.word.c_str());
    });
    SCOPED_TRACE(c.file.substr(0, 60));
    EXPECT_EQ(o.exit_code, c.exit_code) << o.output.substr(0, 200);
    EXPECT_EQ(first_line(o.output), c.first_line);
  }
}

// A message quotes an entry as the file writes it, or by its default text
// where the file does not set it, from any subsection the reader stands in.
TEST(ParameterFile, GivenTextIsTheEntryAsTheFileWritesIt)
{
  TempDir dir;
  write_file("p.dat", "subsection global\n  set scale = 178.7500001\nend\n"
                      "subsection other\n  subsection inner\n    set length = 2.50e2\n  end\nend\n");
  ParameterFile prm;
  prm.enter_subsection("global");
  prm.declare_entry("count", "3", dealii::Patterns::Integer());
  prm.declare_entry("scale", "1.50", dealii::Patterns::Double());
  prm.leave_subsection();
  prm.enter_subsection("other");
  prm.enter_subsection("inner");
  prm.declare_entry("length", "1050.0", dealii::Patterns::Double());
  prm.leave_subsection();
  prm.leave_subsection();
  prm.read_input("p.dat");

  EXPECT_EQ(prm.given_text("scale"), "178.7500001");
  EXPECT_EQ(prm.given_text("count"), "3");
  EXPECT_EQ(prm.given_text("length"), "2.50e2");
  EXPECT_EQ(prm.given_text("absent"), "");
  // From inside a subsection, and the reader still stands there after.
  prm.enter_subsection("global");
  EXPECT_EQ(prm.given_text("length"), "2.50e2");
  EXPECT_EQ(prm.get("scale"), "178.7500001");
  prm.leave_subsection();
}

// Numbers that differ print differently; a number that "%g" prints so that
// it reads back prints as "%g" prints it.
TEST(ExactTextOf, FewestDigitsThatReadBackAsTheSameNumber)
{
  struct Case
  {
    double value;
    char const* text;
  };
  Case const cases[] = {
    {250.0, "250"},
    {825.7, "825.7"},
    {100000.0, "100000"},
    {1e-5, "1e-05"},
    {-0.0, "-0"},
    {0.1, "0.1"},
    {250.0000001, "250.0000001"},
    {178.7500001 + 5 * 14.25, "250.0000001"},
    {42900110.7, "42900110.7"},
    {1.0 / 3.0, "0.3333333333333333"},
    // The double next to 250: 17 digits.
    {std::nextafter(250.0, 300.0), "250.00000000000003"},
    {std::nextafter(250.0, 0.0), "249.99999999999997"},
    {1e300 * 1e10, "inf"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.text);
    std::string const text = exact_text_of(c.value);
    EXPECT_EQ(text, c.text);
    if (std::isfinite(c.value))
    {
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value);
    }
    if (std::strtod(text_of(c.value).c_str(), nullptr) == c.value)
    {
      EXPECT_EQ(text, text_of(c.value));
    }
  }
  EXPECT_EQ(exact_text_of(std::nan("")), text_of(std::nan("")));
}

namespace
{
// The bytes of a "<key>: <n> kB" line of /proc/meminfo.
double meminfo_bytes(std::string const& key)
{
  for (std::string const& line : read_lines("/proc/meminfo"))
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::stod(line.substr(key.size() + 1)) * 1024.0;
  return -1.0;
}
} // namespace

// The memory a run can have is what the machine has available, not all it
// has; an address-space limit counts what the process holds already.
TEST(MemoryLimit, AvailableMemoryAndWhatTheProcessLimitLeaves)
{
  double const before = meminfo_bytes("MemAvailable");
  double const limit = memory_limit();
  double const after = meminfo_bytes("MemAvailable");
  ASSERT_GT(before, 0.0);
  EXPECT_GT(limit, 0.0);
  EXPECT_LE(limit, std::max(before, after));
  EXPECT_LT(limit, meminfo_bytes("MemTotal"));

  // Under a limit 64 MB above the address space in use, at most those 64 MB
  // are left (the test process maps far more than that).
  Outcome const o = run_captured([] {
    double used = 0.0;
    for (std::string const& line : read_lines("/proc/self/status"))
      if (line.compare(0, 7, "VmSize:") == 0)
        used = std::stod(line.substr(7)) * 1024.0;
    double const left = 64.0 * 1024 * 1024;
    struct rlimit const cap = {static_cast<rlim_t>(used + left), static_cast<rlim_t>(used + left)};
    setrlimit(RLIMIT_AS, &cap);
    double const limit = memory_limit();
    std::printf("%d\n", limit <= left && limit >= 0.0 ? 1 : 0);
  });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.output, "1\n");
}
