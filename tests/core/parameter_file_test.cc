#include "core/parameter_file.h"

#include "test_util.h"

#include <gtest/gtest.h>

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
} // namespace

TEST(ParameterFile, MissingFileKeepsDefaultsAndSaysSo)
{
  TempDir dir;
  Outcome o = run_captured([]() {
    Values v = read_values("absent.prm");
    std::printf("%s %ld %g\n", v.word.c_str(), v.count, v.scale);
  });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.output.find("absent.prm"), std::string::npos);
  EXPECT_NE(o.output.find("alpha 3 1.5\n"), std::string::npos);
  EXPECT_FALSE(file_exists("absent.prm"));
}

TEST(ParameterFile, ReadsValuesAndSkipsUndeclaredEntries)
{
  TempDir dir;
  write_file("p.dat", "# comment\n\nsubsection global\n  set word = beta # trailing\n"
                      "  set unknown = 7\n  set count = -12\nend\n"
                      "subsection other\n  set scale = 9\nend\n");
  Outcome o = run_captured([]() {
    Values v = read_values("p.dat");
    std::printf("%s %ld %g\n", v.word.c_str(), v.count, v.scale);
  });
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_NE(o.output.find("p.dat:5: entry 'unknown'"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("p.dat:8: subsection 'other'"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("beta -12 1.5\n"), std::string::npos) << o.output;
}

TEST(ParameterFile, FatalCases)
{
  struct Case
  {
    char const* text;
    char const* first_line;
  };
  Case const cases[] = {
    {"subsection global\n set count = 2.5\nend\n",
     "p.dat:2: the value '2.5' of entry 'count' does not match the pattern"},
    {"subsection global\n set word = gamma\nend\n",
     "p.dat:2: the value 'gamma' of entry 'word' does not match the pattern"},
    {"subsection global\n set scale = 1\n", "p.dat:1: subsection 'global' is not closed by an 'end' line"},
    {"subsection global\nend\n\nsubsection global\n set word = beta\n",
     "p.dat:4: subsection 'global' is not closed by an 'end' line"},
    {"end\n", "p.dat:1: 'end' without a matching subsection"},
    {"subsection global\n scale 1\nend\n", "p.dat:2: line is neither"},
  };
  for (Case const& c : cases)
  {
    TempDir dir;
    write_file("p.dat", c.text);
    Outcome o = run_captured([]() { read_values("p.dat"); });
    EXPECT_EQ(o.exit_code, 1) << c.text;
    EXPECT_EQ(first_line(o.output).rfind(c.first_line, 0), 0u) << o.output;
  }
}
