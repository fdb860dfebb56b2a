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
    char const* length;     // length_actin
    char const* last_line;  // null: the run ends normally
  };
  // Six crowns 14.25 nm apart (exact in binary) from myosin_offset: the
  // last one at myosin_offset + 71.25, against the Z-line at length_actin =
  // 250 (a_offset 0). The refusal quotes the entries as the file writes them
  // (a_offset, which e2e_three_state does not set, by its default) and the
  // positions with the digits that tell them apart.
  std::string const rule = ": the last crown must lie before the Z-line";
  auto const refusal = [&rule](std::string const& entries, std::string const& last_crown,
                               std::string const& length, std::string const& z_line) {
    return "geom_vertebrae.prm: " + entries + " put the last crown at " + last_crown +
           " nm, length_actin = " + length + " and a_offset = 0.0 the Z-line at " + z_line +
           " nm" + rule;
  };
  std::string const at = refusal("myosin_offset = 178.75, myosin_crowns = 6 and dx_myosin = 14.25",
                                 "250", "250.0", "250");
  std::string const past = refusal(
    "myosin_offset = 179, myosin_crowns = 6 and dx_myosin = 14.25", "250.25", "250.0", "250");
  // Some 43 mm of thick filament, which took minutes to build.
  std::string const far = refusal(
    "myosin_offset = 125.0, myosin_crowns = 3000000 and dx_myosin = 14.3", "42900110.7", "250.0",
    "250");
  // Past the Z-line by 1e-7 nm, which "%g" would print as 250 and 250.
  std::string const just_past = refusal(
    "myosin_offset = 178.7500001, myosin_crowns = 6 and dx_myosin = 14.25", "250.0000001",
    "250.0", "250");
  // One double past it: 17 digits.
  std::string const next_double = refusal(
    "myosin_offset = 178.75000000000003, myosin_crowns = 06 and dx_myosin = 14.250",
    "250.00000000000003", "250.0", "250");
  std::string const short_actin = refusal(
    "myosin_offset = 178.75, myosin_crowns = 6 and dx_myosin = 14.25", "250", "249.99999999",
    "249.99999999");
  Case const cases[] = {
    {"e2e_three_state", "178.5", "14.25", "6", "250.0", nullptr},
    // One double before the Z-line.
    {"e2e_three_state", "178.74999999999997", "14.25", "6", "250.0", nullptr},
    {"e2e_three_state", "178.75", "14.25", "6", "250.0", at.c_str()},
    {"e2e_three_state", "179", "14.25", "6", "250.0", past.c_str()},
    {"e2e_three_state", "125.0", "14.3", "3000000", "250.0", far.c_str()},
    {"e2e_three_state", "178.7500001", "14.25", "6", "250.0", just_past.c_str()},
    {"e2e_three_state", "178.75000000000003", "14.250", "06", "250.0", next_double.c_str()},
    {"e2e_three_state", "178.75", "14.25", "6", "249.99999999", short_actin.c_str()},
    {"e2e_chain", "178.5", "14.25", "6", "250.0", nullptr},
    {"e2e_chain", "178.75", "14.25", "6", "250.0", at.c_str()},
    {"e2e_chain", "179", "14.25", "6", "250.0", past.c_str()},
    {"e2e_chain", "125.0", "14.3", "3000000", "250.0", far.c_str()},
    {"e2e_chain", "178.7500001", "14.25", "6", "250.0", just_past.c_str()},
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
    e2e::set_key("geom_vertebrae.prm", "length_actin", c.length);
    testutil::Outcome const o = testutil::run_tolvek();
    if (c.last_line == nullptr)
    {
      EXPECT_EQ(o.exit_code, 0) << o.output;
      EXPECT_TRUE(testutil::file_exists("result.csv"));
      continue;
    }
    EXPECT_EQ(o.exit_code, 1) << o.output;
    EXPECT_EQ(testutil::last_line(o.output), c.last_line);
    // Refused before the sarcomere is set up: no result file, no titin.
    EXPECT_FALSE(testutil::file_exists("result.csv"));
    EXPECT_EQ(o.output.find("Force Titin"), std::string::npos);
  }
}
} // namespace
