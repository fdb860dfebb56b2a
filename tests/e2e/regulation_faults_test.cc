// Whole runs on regulated input sets that the program must refuse: a
// segment length whose segments no memory can hold, chain lengths for which
// the flexible strand has no finite profile, and negative rates, equilibrium
// constants, calcium concentrations or blocking constants of the regulatory
// units and of the lumped two-state model. Each case ends with status 1 and a message naming the file, the key
// and the value, before or at the first step.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct RegulationFault
{
  char const* name;
  char const* fixture;
  std::function<void()> setup;  // edits the copy of the fixture
  std::string message;          // the last line of the output, or the one before the cause
  bool prefix;                  // the line only starts so (figures or NaN signs follow)
  std::string cause = "";       // when not empty, the last line, which follows the message
};

void append(std::string const& file, std::string const& text)
{
  std::string const old = testutil::file_exists(file) ? testutil::read_file(file) : "";
  testutil::write_file(file, old + text);
}

void set_indicator(std::string const& value)
{
  e2e::set_key("numeric_mc.prm", "caActivationModelIndicator", value);
}

// The blocking-constant unit of "Pontar6S" reads "KbActivationRigid.prm".
void rigid_unit(std::string const& entry)
{
  set_indicator("0");
  testutil::write_file("KbActivationRigid.prm", "subsection six_state\n  set " + entry + "\nend\n");
  testutil::write_file("ca_protocol.dat", "0.0 0.01 0 0 1.0\n");
}

void calcium(std::string const& value)
{
  testutil::write_file("ca_protocol.dat", "0.0 0.01 0 0 " + value + "\n");
}

std::string const negative_rule = " must not be negative (a rate or an equilibrium constant)";
} // namespace

TEST(RegulationFaults, RefusedWithAMessageNamingTheKey)
{
  RegulationFault const cases[] = {
    // Segments hold every position, also those past the end of the chain.
    {"lumped segment length", "e2e_regulated",
     [] { e2e::set_key("activ_2s.prm", "segment_length", "2147483647"); },
     "activ_2s.prm: segment_length = 2147483647 asks for 4 regulatory segments of 2147483647 "
     "sites on one filament, ",
     true},
    {"calcium unit segment length", "e2e_pontar6s",
     [] { e2e::set_key("CaActivation3x3s.prm", "segment_length", "2147483647"); },
     "CaActivation3x3s.prm: segment_length = 2147483647 asks for 4 regulatory segments of "
     "2147483647 sites on one filament, ",
     true},
    {"flexible-chain unit segment length", "e2e_fchain",
     [] { append("CaActivation3x2s.prm", "subsection structure\n  set segment_length = 2147483647\nend\n"); },
     "CaActivation3x2s.prm: segment_length = 2147483647 asks for 4 regulatory segments of "
     "2147483647 sites on one filament, ",
     true},
    // Chain lengths beyond what the strand's mechanics resolve.
    {"vanishing strand decay", "e2e_fchain", [] { e2e::set_key("kq_old.prm", "xi", "1e-300"); },
     "kq_old.prm: xi = 1e-300 with actin_distance = 5.5e-09 gives the strand no finite solution", true},
    {"huge site spacing", "e2e_fchain",
     [] { e2e::set_key("kq_old.prm", "actin_distance", "1e300"); },
     "kq_old.prm: xi = 4.5e+07 with actin_distance = 1e+300 gives the strand no finite solution", true},
    {"huge thin-filament radius", "e2e_fchain",
     [] { append("kq_old.prm", "subsection chain\n  set radius_actin = 1e300\nend\n"); },
     "kq_old.prm: the strand's curvature factor at position 3 of chain 0 is ", true},
    {"mutated strand decay", "e2e_fchain",
     [] {
       e2e::set_key("numeric_mc.prm", "healtyChainPercent", "0");
       testutil::write_file("xi_mutated.dat", "1e300\n");
     },
     "xi_mutated.dat: xi = 1e+300 with actin_distance = 5.5e-09 gives the strand no finite solution",
     true},
    // Negative rates and constants of the units, and negative protocol values
    // that multiply them.
    {"negative lumped switching rate", "e2e_regulated",
     [] { e2e::set_key("activ_2s.prm", "k_12", "-30"); },
     "activ_2s.prm: k_12 = -30 must not be negative (a rate)", false},
    {"negative lumped off/on ratio", "e2e_regulated",
     [] { e2e::set_key("activ_2s.prm", "lam", "-10"); },
     "activ_2s.prm: the off/on ratio lti is ", true},
    {"negative calcium binding constant", "e2e_pontar6s",
     [] { e2e::set_key("CaActivation3x3s.prm", "K_Ca", "-1"); },
     "CaActivation3x3s.prm: K_Ca = -1" + negative_rule, false},
    {"negative closing rate", "e2e_pontar6s",
     [] { e2e::set_key("CaActivation3x3s.prm", "k_o_c_s", "-5"); },
     "CaActivation3x3s.prm: k_o_c_s = -5" + negative_rule, false},
    {"negative calcium", "e2e_pontar6s", [] { calcium("-2e-6"); },
     "CaActivation3x3SModel (CaActivation3x3s.prm): the calcium concentration -2e-06 from "
     "ca_protocol.dat is negative; the rates it multiplies must not be",
     false,
     "ca_protocol.dat:1: the value of the record on this line (function type 0) at time 0.01 "
     "after its start"},
    {"negative rigid-chain rate", "e2e_pontar6s", [] { rigid_unit("k_21 = -100"); },
     "KbActivationRigid.prm: k_21 = -100" + negative_rule, false},
    {"negative blocking constant", "e2e_pontar6s",
     [] {
       rigid_unit("k_21 = 100");
       calcium("-1");
     },
     "KbActivationModelR (KbActivationRigid.prm): the blocking constant -1 from ca_protocol.dat "
     "is negative; the rates it multiplies must not be",
     false,
     "ca_protocol.dat:1: the value of the record on this line (function type 0) at time 0.01 "
     "after its start"},
    {"negative flexible-chain calcium rate", "e2e_fchain",
     [] { append("CaActivation3x2s.prm", "subsection Ca_regulation\n  set k_Ca_off = -750\nend\n"); },
     "CaActivation3x2s.prm: k_Ca_off = -750" + negative_rule, false},
    {"negative extensible-chain rate", "e2e_fchain",
     [] {
       set_indicator("0");
       testutil::write_file("KbActivationExtensible.prm", "subsection rates\n  set kt_eff = -1\nend\n");
     },
     "KbActivationExtensible.prm: kt_eff = -1" + negative_rule, false},
  };
  for (RegulationFault const& c : cases)
  {
    SCOPED_TRACE(c.name);
    e2e::run_refused(c.fixture, c.setup, [&c](auto const& o, auto const& lines) {
      std::size_t const tail = c.cause.empty() ? 1 : 2;
      ASSERT_GE(lines.size(), tail) << o.output;
      std::string const& last = lines[lines.size() - tail];
      if (!c.cause.empty())
      {
        EXPECT_EQ(lines.back(), c.cause) << o.output;
      }
      if (c.prefix)
      {
        EXPECT_EQ(last.substr(0, c.message.size()), c.message) << o.output;
      }
      else
      {
        EXPECT_EQ(last, c.message) << o.output;
      }
    });
  }
}
