// Whole runs that stop on a fault whose first line, the system's own text,
// does not say what caused it: the lines after it name the file and entry or
// the protocol record behind it, with the time and step where the run was.
// One row per kind of message, each on an input set made absurd in one
// place.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct CauseCase
{
  char const* name;
  char const* fixture;
  std::function<void()> setup;
  std::string first;               // the first line of the message
  std::vector<std::string> cause;  // the lines after it; "#" stands for one number
};

bool number_char(char c)
{
  return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == '+' ||
         c == '-' || c == 'i' || c == 'n' || c == 'f' || c == 'a';
}

// True when line is pattern with every "#" replaced by a number (digits,
// sign, point, exponent, inf or nan): the values that rounding decides.
bool matches(std::string const& line, std::string const& pattern)
{
  std::size_t i = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p)
  {
    if (pattern[p] == '#')
    {
      std::size_t const start = i;
      while (i < line.size() && number_char(line[i]) &&
             (p + 1 == pattern.size() || line[i] != pattern[p + 1]))
        ++i;
      if (i == start)
        return false;
      continue;
    }
    if (i >= line.size() || line[i] != pattern[p])
      return false;
    ++i;
  }
  return i == line.size();
}

void set_protocol(std::string const& text)
{
  testutil::write_file("protocol.dat", text);
}

// The eight-state model on the six- and eight-state input set.
void use_eight_states()
{
  e2e::set_key("simulation.prm", "model", "TeskAtpaseFiber");
  e2e::set_key("simulation.prm", "model_slow_fileName", "model_tesk.prm");
  e2e::set_key("simulation.prm", "model_fast_fileName", "model_tesk.prm");
}

std::string const ralm_zero_normalisation =
  "Ralm: the rescaling of k_bind has a zero normalisation (binding range # nm, bound fraction # "
  "at zero strain)";
std::string const constant_law = " and the force law given by k = 1.25 in xb_ConstantStiffness.prm";
} // namespace

TEST(CauseMessages, TheLinesAfterTheMessageNameItsCause)
{
  CauseCase const cases[] = {
    // Newton limits: which fail, by how much, where.
    {"a limit that rounding keeps the residual above", "e2e_huxley",
     [] { e2e::set_key("numeric_mc.prm", "forceCBLimit", "1e-300"); }, "No Convergence!",
     {"At time 0.001 (step 1) Newton iteration 100 does not meet the limits of numeric_mc.prm: "
      "forceCBLimit = 1e-300 (largest residual #)",
      "In this step protocol.dat:1 prescribes the length 0 nm (mode 0)"}},
    {"a length step of 1e300 nm", "e2e_huxley",
     [] { set_protocol("0.0 0.001 0 0 1e300\n0.01 0.001 0 0 0.0\n"); }, "No Convergence!",
     {"At time 0.001 (step 1) Newton iteration 1 does not meet the limits of numeric_mc.prm: "
      "dispSqLimit = 1e-06 (root mean square of the increment inf), forceSqLimit = 1e-06 (root "
      "mean square of the residual inf), dispCBLimit = 1e-06 (largest increment 1e+300), "
      "forceCBLimit = 1e-06 (largest residual #); a measure that is not finite does not come "
      "down by iterating",
      "In this step protocol.dat:1 prescribes the length 1e+300 nm (mode 0)"}},
    // A force that nothing carries.
    {"force control with no head bound", "e2e_chain",
     [] { set_protocol("0.0 0.001 0 0 0.0\n0.002 0.001 1 0 5.0\n0.005 0.001 0 0 0.0\n"); },
     "Prescribed Force : NO CROSSBRIDGES -> displacement = inf",
     {"At time 0.003 (step 3) no crossbridge is attached to carry the prescribed force 10 pN (all "
      "filaments): protocol.dat:2 prescribes the force 5 pN (mode 1)"}},
    // The start-up balance of titin and the series elastic element: the
    // lattice entries and the laws' files.
    {"titin stiffer than the thick filament", "e2e_chain",
     [] { e2e::set_key("titin_ConstantStiffness.prm", "k", "2000.0"); },
     "geom_vertebrae.prm: titin and the thick filament find no balance across the gap of 13.5 nm "
     "(titin_length = 40): the search runs off to infinity after # iterations; the titin law "
     "(titin_stiffness = ConstantStiffness, k = 2000 in titin_ConstantStiffness.prm) must be less "
     "stiff than the thick filament (e_mysoin = 3520 and a_mysoin = 50 give 895.674 pN/nm)",
     {}},
    {"titin without a finite force", "e2e_chain",
     [] { e2e::set_key("titin_ConstantStiffness.prm", "k", "1e308"); },
     "geom_vertebrae.prm: titin has no finite force at its extension 13.5 nm (titin_length = 40 "
     "leaves this gap to the Z-line; titin_stiffness = ConstantStiffness, k = 1e+308 in "
     "titin_ConstantStiffness.prm; e_mysoin = 3520 and a_mysoin = 50 give 895.674 pN/nm)",
     {}},
    {"series element that never reaches the titin force", "e2e_chain",
     [] { e2e::set_key("see_ConstantStiffness.prm", "k", "1e-300"); },
     "geom_vertebrae.prm: the series elastic element (see_stiffness = ConstantStiffness, k = "
     "1e-300 in see_ConstantStiffness.prm) does not reach the titin force # pN within 1e+06 nm "
     "of extension (titin_length = 40, titin_stiffness = ConstantStiffness, k = 5 in "
     "titin_ConstantStiffness.prm)",
     {}},
    // A matrix that cannot be factorised: the law out of scale.
    {"series element of stiffness 1e-300", "e2e_three_state",
     [] { e2e::set_key("see_ConstantStiffness.prm", "k", "1e-300"); },
     "Newton solve failed at time 0.0001 (step 1): UMFPACK routine umfpack_dl_numeric returned "
     "error status 1.",
     {"The linear system of the step (7 unknowns) could not be factorised: its stiffness matrix "
      "is singular or nearly so",
      "Beyond a factor 1e+12 of the thick filament's axial stiffness 895.674 pN/nm "
      "(geom_vertebrae.prm): the series elastic element, k = 1e-300 in see_ConstantStiffness.prm"}},
    // Rates that an absurd protocol value or a broken stiffness table makes
    // infinite or not a number.
    {"a force of -1e6 pN", "e2e_three_state",
     [] {
       set_protocol("0.0 0.0001 0 0 0.0\n0.003 0.0001 1 0 -1e6\n0.01 0.0001 0 0 0.0\n");
     },
     "Crossbridge model Ralm: the rate of the transition 2 -> 0 at strain # nm is inf; a rate must "
     "be a finite number, 0 or more",
     {"At time # (step #) protocol.dat:2 prescribes the force -1e+06 pN (mode 1)",
      "The rates come from model_ralm.prm and the force law given by k = 1.25 in "
      "xb_ConstantStiffness.prm"}},
    {"a stiffness table of negative entries", "e2e_varsk9",
     [] {
       std::string table;
       for (std::string const& line : testutil::read_lines("xb_stiffness_table.dat"))
         table += line.substr(0, line.find(' ')) + " -1.25\n";
       testutil::write_file("xb_stiffness_table.dat", table);
     },
     "Varsk9 model file model_varsk_fast.prm, variant C3: the rate from state # to # at strain # "
     "is -nan",
     {"The rates come from model_varsk_fast.prm and the force law given by the table "
      "xb_stiffness_table.dat of xb_StiffnessFunction.prm"}},
    // The binding-rate rescaling and the balance of the detached states:
    // the entries that enter them.
    {"kBT = 0", "e2e_three_state", [] { e2e::set_key("model_ralm.prm", "kBT", "0"); },
     ralm_zero_normalisation,
     {"The rates come from model_ralm.prm (k_bind = 170, GBind = 3.63, kBT = 0, eta = 0)" +
      constant_law}},
    {"GBind = -1e300", "e2e_three_state", [] { e2e::set_key("model_ralm.prm", "GBind", "-1e300"); },
     ralm_zero_normalisation,
     {"The rates come from model_ralm.prm (k_bind = 170, GBind = -1e+300, kBT = 4.14, eta = 0)" +
      constant_law}},
    {"eta = -1", "e2e_three_state", [] { e2e::set_key("model_ralm.prm", "eta", "-1"); },
     ralm_zero_normalisation,
     {"The rates come from model_ralm.prm (k_bind = 170, GBind = 3.63, kBT = 4.14, eta = -1)" +
      constant_law}},
    {"k_bind = 0", "e2e_three_state", [] { e2e::set_key("model_ralm.prm", "k_bind", "0"); },
     ralm_zero_normalisation,
     {"The rates come from model_ralm.prm (k_bind = 0, GBind = 3.63, kBT = 4.14, eta = 0)" +
      constant_law}},
    {"six states, k_15 = 1e300", "e2e_six_eight_state",
     [] { e2e::set_key("model_vrel.prm", "k_15", "1e300"); },
     "Model ModelVrel: the detached states have no unique stationary occupancy at zero strain "
     "(singular balance system)",
     {"The rates among them at strain 0 nm: 0 -> 4: 1e+300 (k_15 = 1e+300); 0 -> 5: 10 (k_16 = "
      "10); 4 -> 0: 500 (k_51 = 500); 5 -> 0: # (k_ps_0 = 10, k_ps_max = 500, ca_50 = 1e-06, "
      "b_param = 2)",
      "The rates come from model_vrel.prm" + constant_law}},
    {"six states, D = 1e300", "e2e_six_eight_state",
     [] { e2e::set_key("model_vrel.prm", "D", "1e300"); },
     "Vrel: the rate from state 2 to state 1 at strain -10 nm is inf; a rate must be finite and "
     "not negative",
     {"The rates come from model_vrel.prm (k_12 = 1000, k_21_cap = 100, D = 1e+300, kBT = 4.14)" +
      constant_law}},
    {"eight states, k_07 = 1e300", "e2e_six_eight_state",
     [] {
       use_eight_states();
       e2e::set_key("model_tesk.prm", "k_07", "1e300");
     },
     "Model ModelTeskAtpaseFiber: the detached states have no unique stationary occupancy at zero "
     "strain (singular balance system)",
     {"The rates among them at strain 0 nm: 0 -> 7: 1e+300 (k_07 = 1e+300); 7 -> 0: 500 (k_70 = "
      "500)",
      "The rates come from model_tesk.prm" + constant_law}},
    {"eight states, D = 1e300", "e2e_six_eight_state",
     [] {
       use_eight_states();
       std::string const more = "subsection tesk_atpase_fiber\n  set D = 1e300\nend\n";
       testutil::write_file("model_tesk.prm", testutil::read_file("model_tesk.prm") + more);
     },
     "TeskAtpaseFiber: the rate from state 2 to state 1 at strain -10 nm is inf; a rate must be "
     "finite and not negative",
     {"The rates come from model_tesk.prm (k_12 = 10000, k_21_cap = 1000, D = 1e+300, kBT = 4.14)" +
      constant_law}},
  };
  for (CauseCase const& c : cases)
  {
    SCOPED_TRACE(c.name);
    e2e::run_refused(c.fixture, c.setup, [&c](auto const& o, auto const& lines) {
      std::size_t const n = c.cause.size();
      ASSERT_GT(lines.size(), n) << o.output;
      EXPECT_TRUE(matches(lines[lines.size() - 1 - n], c.first)) << o.output;
      for (std::size_t k = 0; k < n; ++k)
        EXPECT_TRUE(matches(lines[lines.size() - n + k], c.cause[k]))
          << lines[lines.size() - n + k] << "\nis not\n" << c.cause[k];
    });
  }
}
