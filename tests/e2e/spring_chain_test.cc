// Whole runs with binding switched off (Huxley f1 = 0), so that the mechanics
// reduce to a chain of linear springs: per filament the thick filament (a bar
// of stiffness K from the held M-line to its last node) in series with titin
// (stiffness kt, initial extension g), and for the sarcomere the series
// elastic element (stiffness k) at the Z-line. The start-up balance and every
// row of "result.csv" must follow the closed forms of that chain.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace
{
// The lattice of the e2e_chain set: 6 crowns at 14.3 nm from 125 nm, thick
// filament 3520 x 50, Z-line at 250 nm.
double const x_last = 125.0 + 5 * 14.3;
double const K = 3.52e3 * 50.0 / x_last;
double titin_gap(double titin_length) { return 250.0 - (titin_length + x_last); }

// Titin force at which titin and the unloaded thick filament balance.
double balanced_titin_force(double kt, double g) { return kt * g * K / (K + kt); }

std::string text(double v)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void expect_close(double actual, double expected, char const* what, int row)
{
  // The tables carry six significant digits.
  EXPECT_NEAR(actual, expected, 2e-5 * std::fabs(expected) + 1e-9) << what << ", row " << row;
}

class SpringChain : public ::testing::Test
{
protected:
  void SetUp() override { testutil::copy_fixture("e2e_chain"); }
  testutil::TempDir dir;
};

struct StartupCase
{
  double kt;
  double k_see;
  double titin_length;
};
} // namespace

TEST_F(SpringChain, StartupLinesFollowTheTitinBalanceAndTheSeePrestretch)
{
  // In the third case titin is longer than the space it spans (a negative
  // gap): it pushes, and the series element is pre-stretched the other way.
  StartupCase const cases[] = {{5.0, 2.0, 40.0}, {20.0, 0.5, 30.0}, {5.0, 2.0, 60.0}};
  for (StartupCase const& c : cases)
  {
    SCOPED_TRACE("kt " + text(c.kt) + ", k " + text(c.k_see) + ", titin_length " +
                 text(c.titin_length));
    e2e::set_key("titin_ConstantStiffness.prm", "k", text(c.kt));
    e2e::set_key("see_ConstantStiffness.prm", "k", text(c.k_see));
    e2e::set_key("geom_vertebrae.prm", "titin_length", text(c.titin_length));
    testutil::write_file("protocol.dat", "0.0 0.001 0 0 0.0\n");
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;

    double const F = balanced_titin_force(c.kt, titin_gap(c.titin_length));
    double titin = 0.0, see = 0.0, pre = 0.0;
    ASSERT_TRUE(e2e::value_after(o.output, "Force Titin: ", titin)) << o.output;
    ASSERT_TRUE(e2e::value_after(o.output, "See Force: ", see)) << o.output;
    ASSERT_TRUE(e2e::value_after(o.output, "SetInitialPrescribedDisplacement: ", pre)) << o.output;
    // Printed with six significant digits.
    EXPECT_NEAR(titin, F, 1e-5 * std::fabs(F));
    EXPECT_NEAR(see, F, 1e-5 * std::fabs(F));
    EXPECT_NEAR(pre, F / c.k_see, 1e-5 * std::fabs(F / c.k_see));
    // The three lines stand together, in this order.
    std::regex const together("Force Titin: [^\\n]*\\nSee Force: [^\\n]*\\n"
                              "SetInitialPrescribedDisplacement: [^\\n]*\\n");
    EXPECT_TRUE(std::regex_search(o.output, together)) << o.output;
  }
}

TEST_F(SpringChain, NoStartupLinesWithoutTitin)
{
  e2e::set_key("geom_vertebrae.prm", "titin_enabled", "0");
  testutil::write_file("protocol.dat", "0.0 0.001 0 0 0.0\n");
  testutil::Outcome const o = testutil::run_tolvek();
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(o.output.find("Force Titin: "), std::string::npos);
  EXPECT_EQ(o.output.find("See Force: "), std::string::npos);
  EXPECT_EQ(o.output.find("SetInitialPrescribedDisplacement: "), std::string::npos);
}

namespace
{
struct ChainCase
{
  char const* name;
  int filaments;
  int full_sarcomer;
  bool titin;
};
} // namespace

// Length ramp of 1000 nm/s over five steps of 1 ms: L = 1 ... 5 nm.
//
// One half-sarcomere (full_sarcomer 0): the SEE's free end stands at
// L + pre-stretch, the chain M-line - thick - titin - Z-line - SEE carries
//   T = (L + F0/k + g) / (1/k + 1/kt + 1/K),
// the thick filament's last node moves by T/K and the Z-line by
// T/kt - g + T/K. Without titin nothing holds the Z-line: it follows the SEE
// and carries no force.
//
// Half-sarcomeres in series (c = 2 full_sarcomer of them per chain): the
// Z-lines at position 0 are moved to S = c L and those at position c - 1 held,
// so every half-sarcomere stretches by S/c, T = (S/c + g) / (1/kt + 1/K), the
// first M-line moves by S - S/c and the last thick node of position 0 by
// S - S/c + T/K. The series element is not in the load path.
TEST_F(SpringChain, LengthControlFollowsTheClosedFormChain)
{
  double const kt = 5.0, k = 2.0, g = titin_gap(40.0);
  ChainCase const cases[] = {{"one filament, no titin", 1, 0, false},
                             {"three filaments, no titin", 3, 0, false},
                             {"two filaments with titin", 2, 0, true},
                             {"full_sarcomer 1, two filaments per half", 2, 1, true},
                             {"full_sarcomer 2, one filament per half", 1, 2, true}};
  for (ChainCase const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::TempDir case_dir;
    testutil::copy_fixture("e2e_chain");
    e2e::set_key("numeric_mc.prm", "filaments", std::to_string(c.filaments));
    e2e::set_key("numeric_mc.prm", "full_sarcomer", std::to_string(c.full_sarcomer));
    e2e::set_key("geom_vertebrae.prm", "titin_enabled", c.titin ? "1" : "0");
    testutil::Outcome const o = testutil::run_tolvek();
    ASSERT_EQ(o.exit_code, 0) << o.output;

    // Filaments built: filaments x 2 full_sarcomer, or filaments.
    int const chain = c.full_sarcomer != 0 ? 2 * c.full_sarcomer : 1;
    EXPECT_EQ(testutil::read_lines("detached_states_init.csv").size(),
              static_cast<std::size_t>(1 + c.filaments * chain));

    std::vector<std::vector<double>> const rows = e2e::table_rows("result.csv");
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
      std::vector<double> const& r = rows[i];
      ASSERT_EQ(r.size(), 5u);
      double const L = 1000.0 * r[0];
      expect_close(r[0], 0.001 * (i + 1), "time", i);
      double T, myosin, actin;
      if (c.full_sarcomer == 0 && !c.titin)
      {
        T = 0.0;
        myosin = 0.0;
        actin = L;
      }
      else if (c.full_sarcomer == 0)
      {
        double const F0 = balanced_titin_force(kt, g);
        T = (L + F0 / k + g) / (1.0 / k + 1.0 / kt + 1.0 / K);
        myosin = T / K;
        actin = T / kt - g + T / K;
      }
      else
      {
        double const S = chain * L;
        T = (S / chain + g) / (1.0 / kt + 1.0 / K);
        myosin = S - S / chain + T / K;
        actin = S;
      }
      expect_close(r[1], T, "Force", i);
      expect_close(r[2], myosin, "Displacement_last_myosin_node", i);
      expect_close(r[3], actin, "Displacement_last_actin_node", i);
      EXPECT_EQ(r[4], 0.0) << "CB_per_filament, row " << i;
    }
  }
}
