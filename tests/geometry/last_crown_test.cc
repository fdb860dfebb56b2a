// The thick filament ends before the Z-line: a last crown at the Z-line or
// beyond it is refused where the lattice file is read, before the sarcomere
// opens its result files and before any filament is built, with titin and
// without it. Whole runs of the fixture sets.

#include "e2e/e2e_util.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(LastCrown, AtOrPastTheZLineIsRefusedWhereTheLatticeIsRead)
{
  struct Case
  {
    char const* fixture;    // e2e_three_state has no titin, e2e_chain has it
    char const* offset;     // myosin_offset
    char const* spacing;    // dx_myosin
    char const* crowns;     // myosin_crowns
    char const* last_line;  // null: the run ends normally
  };
  // Six crowns 14.25 nm apart (exact in binary) from myosin_offset: the
  // last one at myosin_offset + 71.25, against the Z-line at length_actin =
  // 250 (a_offset 0).
  std::string const rule = ": the last crown must lie before the Z-line";
  std::string const at = "geom_vertebrae.prm: myosin_offset = 178.75, myosin_crowns = 6 and "
                         "dx_myosin = 14.25 put the last crown at 250 nm, length_actin = 250 and "
                         "a_offset = 0 the Z-line at 250 nm" + rule;
  std::string const past = "geom_vertebrae.prm: myosin_offset = 179, myosin_crowns = 6 and "
                           "dx_myosin = 14.25 put the last crown at 250.25 nm, length_actin = 250 "
                           "and a_offset = 0 the Z-line at 250 nm" + rule;
  // Some 43 mm of thick filament, which took minutes to build.
  std::string const far = "geom_vertebrae.prm: myosin_offset = 125, myosin_crowns = 3000000 and "
                          "dx_myosin = 14.3 put the last crown at 4.29001e+07 nm, length_actin = "
                          "250 and a_offset = 0 the Z-line at 250 nm" + rule;
  Case const cases[] = {
    {"e2e_three_state", "178.5", "14.25", "6", nullptr},
    {"e2e_three_state", "178.75", "14.25", "6", at.c_str()},
    {"e2e_three_state", "179", "14.25", "6", past.c_str()},
    {"e2e_three_state", "125.0", "14.3", "3000000", far.c_str()},
    {"e2e_chain", "178.5", "14.25", "6", nullptr},
    {"e2e_chain", "178.75", "14.25", "6", at.c_str()},
    {"e2e_chain", "179", "14.25", "6", past.c_str()},
    {"e2e_chain", "125.0", "14.3", "3000000", far.c_str()},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(std::string(c.fixture) + ", myosin_offset = " + c.offset + ", myosin_crowns = " +
                 c.crowns);
    testutil::TempDir dir;
    testutil::copy_fixture(c.fixture);
    e2e::set_key("geom_vertebrae.prm", "myosin_offset", c.offset);
    e2e::set_key("geom_vertebrae.prm", "dx_myosin", c.spacing);
    e2e::set_key("geom_vertebrae.prm", "myosin_crowns", c.crowns);
    testutil::Outcome const o = testutil::run_tolvek();
    if (c.last_line == nullptr)
    {
      EXPECT_EQ(o.exit_code, 0) << o.output;
      EXPECT_TRUE(testutil::file_exists("result.csv"));
      continue;
    }
    EXPECT_EQ(o.exit_code, 1) << o.output;
    EXPECT_EQ(e2e::last_line(o.output), c.last_line);
    // Refused before the sarcomere is set up: no result file, no titin.
    EXPECT_FALSE(testutil::file_exists("result.csv"));
    EXPECT_EQ(o.output.find("Force Titin"), std::string::npos);
  }
}
} // namespace
