// docs/inputs.md against the declarations of every parameter class: every
// parameter file that the program reads is built here as a run builds it
// (the lattices, crossbridge models and activations from their registries,
// so a class registered later is walked too), every ParameterFile reports
// what it declared as it starts to read, and the reference tables of the
// document must be exactly those declarations.

#include "core/XB_Models.h"
#include "core/generic_factory.h"
#include "core/mcModelParameters.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "core/sim_parameter.h"
#include "geometry/geometry.h"
#include "kinetics/model.h"
#include "regulation/activation.h"

#include "force_laws.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace testutil;

namespace
{
typedef std::vector<ParameterFile::Declaration> Declarations;

// The declarations seen for every file name read, in the order of reading.
std::map<std::string, Declarations>& seen()
{
  static std::map<std::string, Declarations> files;
  return files;
}
std::vector<std::string>& conflicts()
{
  static std::vector<std::string> list;
  return list;
}

void record(ParameterFile const& prm, std::string const& file)
{
  auto it = seen().find(file);
  if (it == seen().end())
  {
    seen()[file] = prm.declarations();
    return;
  }
  Declarations const& earlier = it->second;
  Declarations const& now = prm.declarations();
  bool same = earlier.size() == now.size();
  for (std::size_t i = 0; same && i < now.size(); ++i)
    same = earlier[i].path == now[i].path && earlier[i].key == now[i].key &&
           earlier[i].default_value == now[i].default_value;
  if (!same)
    conflicts().push_back(file);
}

// The words of a Selection pattern ("[Selection a|b ]").
std::vector<std::string> words_of(std::string const& pattern)
{
  std::vector<std::string> words;
  std::string const head = "[Selection ";
  if (pattern.compare(0, head.size(), head) != 0)
    return words;
  std::string body = pattern.substr(head.size());
  body = body.substr(0, body.find_last_not_of(" ]") + 1);
  std::string::size_type start = 0;
  for (;;)
  {
    std::string::size_type const bar = body.find('|', start);
    words.push_back(body.substr(start, bar - start));
    if (bar == std::string::npos)
      return words;
    start = bar + 1;
  }
}

// The words that the key of a file that was read admits.
std::vector<std::string> selection(std::string const& file, std::string const& key)
{
  for (ParameterFile::Declaration const& d : seen()[file])
    if (d.key == key)
      return words_of(d.pattern);
  ADD_FAILURE() << file << " declares no " << key;
  return {};
}

std::string allowed_of(std::string const& pattern)
{
  if (pattern.compare(0, 7, "[Double") == 0)
    return "real";
  if (pattern.compare(0, 8, "[Integer") == 0)
    return "integer";
  if (pattern == "[Anything]")
    return "text";
  std::vector<std::string> const words = words_of(pattern);
  if (words.empty())
    return pattern;
  std::string out;
  for (std::string const& w : words)
    out += (out.empty() ? "`" : ", `") + w + "`";
  return out;
}

// The row of the reference table for one declaration.
std::string row_of(ParameterFile::Declaration const& d)
{
  std::string section;
  for (std::string const& p : d.path)
    section += (section.empty() ? "" : "/") + p;
  std::string const dflt = d.default_value.empty() ? "(empty)" : "`" + d.default_value + "`";
  return "| `" + section + "` | `" + d.key + "` | " + dflt + " | " + allowed_of(d.pattern) + " | " +
         d.documentation + " |";
}

std::string const table_header = "| section | key | default | allowed | meaning |";

// One "### " block of the document that holds a reference table: the names
// in its heading (in backquotes: file names; in double quotes: the registry
// keys of the models whose file the run names) and its rows.
struct Block
{
  std::string heading;
  std::set<std::string> names;
  std::vector<std::string> rows;
};

std::set<std::string> names_in(std::string const& heading)
{
  std::set<std::string> names;
  for (char quote : {'`', '"'})
  {
    std::string::size_type at = 0;
    for (;;)
    {
      std::string::size_type const open = heading.find(quote, at);
      if (open == std::string::npos)
        break;
      std::string::size_type const close = heading.find(quote, open + 1);
      if (close == std::string::npos)
        break;
      names.insert(heading.substr(open + 1, close - open - 1));
      at = close + 1;
    }
  }
  return names;
}

std::vector<Block> reference_blocks(std::string const& document)
{
  std::vector<Block> blocks;
  std::vector<std::string> const lines = read_lines(document);
  std::string heading;
  for (std::size_t i = 0; i < lines.size(); ++i)
  {
    std::string const& line = lines[i];
    if (line.compare(0, 4, "### ") == 0 || line.compare(0, 3, "## ") == 0)
      heading = line.compare(0, 4, "### ") == 0 ? line : std::string();
    if (line != table_header)
      continue;
    EXPECT_FALSE(heading.empty()) << "reference table outside a ### block at line " << i + 1;
    if (blocks.empty() || blocks.back().heading != heading)
      blocks.push_back(Block{heading, names_in(heading), {}});
    for (i += 2; i < lines.size() && lines[i].compare(0, 1, "|") == 0; ++i)
      blocks.back().rows.push_back(lines[i]);
  }
  return blocks;
}

// A linear crossbridge spring for the models.
class Spring : public XB_Model
{
public:
  double GetStiffness(double) const override { return 1.25; }
  double GetForce(double x) const override { return 1.25 * x; }
  double GetEnergy(double x) const override { return 0.625 * x * x; }
  bool IsNonLinear() const override { return false; }
};

// Builds every parameter class of the program with its defaults (no input
// file is present), as a run builds them.
void build_every_parameter_class()
{
  // The table that the default of xbStiffnessFileName names.
  std::string table;
  for (int x = -12; x <= 12; ++x)
    table += std::to_string(x) + " 1.25\n";
  write_file("xbStiffnessFileName.dat", table);

  SimParameter sim("simulation.prm");
  McModelParameters mc("numeric_mc.prm");

  std::vector<std::unique_ptr<XB_Model>> laws;
  for (std::string const& law : selection("simulation.prm", "xb_model"))
    laws.push_back(testutil::make_force_law(law, "xb_" + law + ".prm"));
  laws.push_back(testutil::make_force_law("ConstantStiffness", "proteinC_ConstantStiffness.prm"));

  std::vector<std::unique_ptr<Geometry>> lattices;
  Geometry const* regulated = nullptr;
  for (std::string const& key : Factory<Geometry, GeometryParameter_s>::instance().keys())
  {
    lattices.emplace_back(
      Factory<Geometry, GeometryParameter_s>::instance().create_type(key, GeometryParameter_s()));
    if (key == "Vertebrae")
      regulated = lattices.back().get();
  }
  // The lattices that name the laws of titin and of the series element.
  for (auto const& file : seen())
    for (ParameterFile::Declaration const& d : file.second)
      for (char const* prefix : {"see", "titin"})
        if (d.key == std::string(prefix) + "_stiffness")
          for (std::string const& law : words_of(d.pattern))
            laws.push_back(testutil::make_force_law(law, std::string(prefix) + "_" + law + ".prm"));

  // The calcium protocol of "Vrel" and of the activations.
  write_file("ca_protocol.dat", "0.0 1e-3 0 0 1e-7\n");
  Spring spring;
  std::vector<std::unique_ptr<Model>> models;
  for (std::string const& key : Factory<Model, ModelParameter_s>::instance().keys())
    models.emplace_back(Factory<Model, ModelParameter_s>::instance().create_type(
      key, ModelParameter_s{&spring, key, key}));
  ASSERT_NE(regulated, nullptr);
  Model const* model = models.front().get();

  // Calcium- and blocking-constant-driven units, healthy and mutated.
  std::vector<std::unique_ptr<ActivationModel>> activations;
  for (std::string const& key : ActivationFactory::instance().keys())
    for (int indicator : {2, 0})
      for (int healthy : {100, 0})
        activations.emplace_back(ActivationFactory::instance().create_type(
          key, ActivationModelParameter{regulated, model, model, 1e-3, indicator, healthy}));
}

class InputsReference : public ::testing::Test
{
protected:
  void SetUp() override
  {
    seen().clear();
    conflicts().clear();
    TempDir dir;
    ParameterFile::read_observer = &record;
    build_every_parameter_class();
    ParameterFile::read_observer = nullptr;
    std::fflush(stdout);
  }
};
} // namespace

TEST_F(InputsReference, EveryDeclaredKeyIsDocumentedInItsDeclaration)
{
  ASSERT_GT(seen().size(), 20u);
  EXPECT_TRUE(conflicts().empty()) << "files declared differently by two readers: "
                                   << conflicts().front();
  for (auto const& file : seen())
    for (ParameterFile::Declaration const& d : file.second)
    {
      EXPECT_FALSE(d.documentation.empty())
        << file.first << ": " << d.key << " is declared without documentation";
      EXPECT_EQ(d.documentation.find('|'), std::string::npos) << file.first << ": " << d.key;
    }
}

TEST_F(InputsReference, TheDocumentListsExactlyTheDeclarationsOfEveryFile)
{
  std::vector<Block> const blocks = reference_blocks(TOLVEK_FIXTURES "/../../docs/inputs.md");
  std::set<std::string> documented;
  for (auto const& file : seen())
  {
    std::vector<std::string> expected;
    for (ParameterFile::Declaration const& d : file.second)
      expected.push_back(row_of(d));
    std::string table;
    for (std::string const& row : expected)
      table += row + "\n";
    Block const* found = nullptr;
    for (Block const& b : blocks)
      if (b.names.count(file.first) != 0)
      {
        EXPECT_EQ(found, nullptr) << file.first << " is named by two headings";
        found = &b;
      }
    if (found == nullptr)
    {
      ADD_FAILURE() << "no ### heading names " << file.first << "; its table:\n"
                    << table_header << "\n|---|---|---|---|---|\n" << table;
      continue;
    }
    documented.insert(file.first);
    EXPECT_EQ(found->rows, expected) << found->heading << " for " << file.first
                                     << "; the declarations give:\n" << table;
  }
  for (Block const& b : blocks)
    for (std::string const& name : b.names)
      EXPECT_NE(seen().count(name), 0u)
        << b.heading << " names " << name << ", which no parameter class reads";
}
