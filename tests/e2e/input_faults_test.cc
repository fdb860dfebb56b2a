// Whole runs on inputs that the program must refuse before it computes
// anything: a thin filament without nodes, counts whose memory cannot be
// had, Newton limits that can never be met, lengths and stiffnesses for which
// the mechanics do not exist, registry keys that name nothing, a lattice
// without a series elastic element, and protocol records without a function.
// Each case ends with status 1 and a message naming the file and the key.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct InputFault
{
  char const* name;
  std::function<void()> setup;  // edits a copy of e2e_huxley
  std::string message;          // the first line of the message
  bool prefix;                  // the line only starts so (a memory figure follows)
  std::string next;             // the line after it, when the message has two
  // Keys that the line after it must list after next, each by name in key
  // order (the registry's line); empty: that line is next, whole.
  std::vector<std::string> keys = {};
};

void set_lattice(std::string const& key, std::string const& value)
{
  e2e::set_key("geom_vertebrae.prm", key, value);
}

// Adds an entry to a subsection of the lattice file that the fixture does
// not set.
void add_lattice(std::string const& section, std::string const& entry)
{
  std::string text = testutil::read_file("geom_vertebrae.prm");
  text += "subsection " + section + "\n  set " + entry + "\nend\n";
  testutil::write_file("geom_vertebrae.prm", text);
}
} // namespace

TEST(InputFaults, RefusedWithAMessageNamingTheKey)
{
  std::string const thin_rule =
    " thin nodes; the count must lie between 1 and 4294967295 (length_actin at least dx_actin)";
  std::string const limit_rule = " must be a positive convergence limit";
  std::string const unknown_type = " is unknown; the types are 0 to 5 and 999 (table)";
  // The program's crossbridge models, as the registry's line lists them.
  std::vector<std::string> const model_keys = {"Huxley",    "HuxleyMyBPC",     "Ombrel", "Ralm",
                                               "RalmMyBPC", "TeskAtpaseFiber", "Varsk9", "Vrel"};
  InputFault const cases[] = {
    // A thin filament without nodes.
    {"thin filament shorter than one site spacing", [] { set_lattice("length_actin", "2.0"); },
     "geom_vertebrae.prm: length_actin = 2 with dx_actin = 2.77 gives 0.722022" + thin_rule, false,
     ""},
    {"site spacing longer than the thin filament", [] { add_lattice("actin", "dx_actin = 1e9"); },
     "geom_vertebrae.prm: length_actin = 250 with dx_actin = 1e+09 gives 2.5e-07" + thin_rule,
     false, ""},
    // Counts whose memory no machine has.
    {"filament count", [] { e2e::set_key("numeric_mc.prm", "filaments", "2147483647"); },
     "numeric_mc.prm: filaments = 2147483647 asks for 2147483647 filaments of at least ", true, ""},
    {"half-sarcomeres in series",
     [] {
       e2e::set_key("numeric_mc.prm", "filaments", "1");
       e2e::set_key("numeric_mc.prm", "full_sarcomer", "1000000000");
     },
     "numeric_mc.prm: filaments = 1 with full_sarcomer = 1000000000 asks for 2000000000 filaments "
     "of at least ",
     true, ""},
    {"crown count", [] { set_lattice("myosin_crowns", "2147483647"); },
     "geom_vertebrae.prm: myosin_crowns = 2147483647 needs at least ", true, ""},
    {"helical repeat", [] { add_lattice("actin", "actin_period = 2147483647"); },
     "geom_vertebrae.prm: actin_period = 2147483647 needs ", true, ""},
    // A Newton limit that can never be met (the four keys: unit test).
    {"dispSqLimit 0", [] { e2e::set_key("numeric_mc.prm", "dispSqLimit", "0"); },
     "numeric_mc.prm: dispSqLimit = 0" + limit_rule, false, ""},
    // Lengths and stiffnesses without which the mechanics do not exist.
    {"cross-section 0", [] { add_lattice("actin", "a_actin1 = 0"); },
     "geom_vertebrae.prm: a_actin1 = 0 must be a positive cross-section", false, ""},
    {"crowns on one position", [] { set_lattice("dx_myosin", "1e-300"); },
     "geom_vertebrae.prm: dx_myosin = 1e-300 is too small to move thick node 2 beyond node 1 at "
     "125 (myosin_offset = 125): the node positions must increase",
     false, ""},
    {"crossbridge spring of negative stiffness",
     [] { e2e::set_key("xb_ConstantStiffness.prm", "k", "-1"); },
     "xb_ConstantStiffness.prm: k = -1 must be 0 or more (a spring of negative stiffness has no "
     "stable equilibrium)",
     false, ""},
    {"series elastic element without stiffness",
     [] { e2e::set_key("see_ConstantStiffness.prm", "k", "0"); },
     "see_ConstantStiffness.prm: k = 0 must be a positive stiffness (the series elastic element "
     "carries the load)",
     false, ""},
    // Registry keys that name nothing.
    {"empty lattice key", [] { e2e::set_key("numeric_mc.prm", "geometry", ""); },
     " is an unknown type", false,
     "numeric_mc.prm: geometry = '' names no registered type; the registered keys are: ",
     {"Flight", "Simple", "Varsk", "Vertebrae"}},
    {"unknown model key", [] { e2e::set_key("simulation.prm", "model", "."); },
     ". is an unknown type", false,
     "simulation.prm: model = '.' names no registered type; the registered keys are: ",
     model_keys},
    // Values of a megabyte are shown by their first 80 characters and their
    // length: a registry key, and a value that its pattern refuses.
    {"unknown model key of a megabyte",
     [] { e2e::set_key("simulation.prm", "model", std::string(1 << 20, 'm')); },
     std::string(80, 'm') + "... (cut, 1048576 characters) is an unknown type", false,
     "simulation.prm: model = '" + std::string(80, 'm') +
       "...' (cut, 1048576 characters) names no registered type; the registered keys are: ",
     model_keys},
    {"numerics of a megabyte",
     [] { e2e::set_key("simulation.prm", "numerics", std::string(1 << 20, 'n')); },
     "simulation.prm:7: the value '" + std::string(80, 'n') +
       "...' (cut, 1048576 characters) of entry 'numerics' does not match the pattern "
       "[Selection MonteCarlo|Char|Integral|FEM ]",
     false, "", {}},
    // A lattice without a series elastic element, chosen by default.
    {"no numeric_mc.prm", [] { std::remove("numeric_mc.prm"); }, "No See stiffness model? ", false,
     "The lattice in use (geometry = Simple in numeric_mc.prm) names no series elastic element law "
     "(see_stiffness)"},
    // Protocol records without a function.
    {"function type 6",
     [] { testutil::write_file("protocol.dat", "0.0 0.001 0 0 0.0\n0.005 0.001 0 6 1.0\n"); },
     "protocol.dat:2: the function type 6" + unknown_type, false, ""},
  };
  for (InputFault const& c : cases)
  {
    SCOPED_TRACE(c.name);
    e2e::run_refused("e2e_huxley", c.setup, [&c](auto const& o, auto const& lines) {
      std::size_t const tail = c.next.empty() ? 1 : 2;
      ASSERT_GE(lines.size(), tail) << o.output;
      std::string const& first = lines[lines.size() - tail];
      if (c.prefix)
      {
        EXPECT_EQ(first.substr(0, c.message.size()), c.message) << o.output;
      }
      else
      {
        EXPECT_EQ(first, c.message) << o.output;
      }
      if (!c.keys.empty())
      {
        EXPECT_TRUE(testutil::lists_keys(lines.back(), c.next, c.keys)) << o.output;
      }
      else if (!c.next.empty())
      {
        EXPECT_EQ(lines.back(), c.next) << o.output;
      }
      // Refused before the first step: no row of results.
      if (testutil::file_exists("result.csv"))
      {
        EXPECT_EQ(testutil::read_lines("result.csv").size(), 1u);
      }
    });
  }
}
