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
  std::vector<std::string> cause;  // the lines after it; "#" stands for one number, a final "*"
                                   // for the rest of the line
};

bool number_char(char c)
{
  return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == '+' ||
         c == '-' || c == 'i' || c == 'n' || c == 'f' || c == 'a';
}

// True when line is pattern with every "#" replaced by a number (digits,
// sign, point, exponent, inf or nan): the values that rounding decides. A
// "*" that ends the pattern stands for any rest of the line.
bool matches(std::string const& line, std::string const& pattern)
{
  std::size_t i = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p)
  {
    if (pattern[p] == '*' && p + 1 == pattern.size())
      return true;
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

// The file that both crossbridge models read, by the name given.
void use_model_file(std::string const& name)
{
  e2e::set_key("simulation.prm", "model_slow_fileName", name);
  e2e::set_key("simulation.prm", "model_fast_fileName", name);
}

// The crossbridge force law of the run, by name.
void use_law(char const* law)
{
  e2e::set_key("simulation.prm", "xb_model", law);
}

// An entry added to a section of the lattice file (the fixtures leave many
// at their defaults).
void add_lattice_key(std::string const& section, std::string const& key, std::string const& value)
{
  testutil::write_file("geom_vertebrae.prm", testutil::read_file("geom_vertebrae.prm") +
                                               "subsection " + section + "\n  set " + key +
                                               " = " + value + "\nend\n");
}

std::string const no_energy = "XB_ThreeLinearForce xb model nije uradjen do kraja!";
std::string const length_step = "In this step protocol.dat:1 prescribes the length 0 nm (mode 0)";
std::string const beyond =
  "Beyond a factor 1e+12 of the thick filament's axial stiffness 895.674 pN/nm "
  "(geom_vertebrae.prm): ";
// A Newton line whose measures rounding and the step decide.
std::string const newton_fails = "At time # (step #) Newton iteration # does not meet the limits of "
                                 "numeric_mc.prm: *";

// The series elastic element ("see") or titin ("titin") of the lattice on a
// stiffness table of the given points, see_table.dat or titin_table.dat.
void use_table(std::string const& element, std::string const& points)
{
  e2e::set_key("geom_vertebrae.prm", element + "_stiffness", "StiffnessFunction");
  testutil::write_file(element + "_StiffnessFunction.prm",
                       "subsection StiffnessFunction\n  set xbStiffnessFileName = " + element +
                         "_table.dat\nend\n");
  testutil::write_file(element + "_table.dat", points);
}

// Slack up to 0 nm and stiffening beyond, so that the stiffness at zero
// extension (0) says nothing of the element's stiffness under load.
std::string const slack_table = "-2 0\n-1 0\n0 0\n1 2\n2 4\n";
std::string const chain_length_step = "In this step protocol.dat:1 prescribes the length 1 nm (mode 0)";
std::string const past_points = "Beyond the points of a stiffness table, where the stiffness and the "
                                "force each continue the end segment of their own table: ";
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
      "The rates come from model_ralm.prm (k_adp = 51, D = 10.5, delta = 1, kBT = 4.14) and the "
      "force law given by k = 1.25 in xb_ConstantStiffness.prm"}},
    {"Ralm, GStroke = -1e300", "e2e_three_state",
     [] { e2e::set_key("model_ralm.prm", "GStroke", "-1e300"); },
     "Crossbridge model Ralm: the rate of the transition 1 -> 2 at strain # nm is -nan; a rate "
     "must be a finite number, 0 or more",
     {"At time # (step #) protocol.dat:1 prescribes the length 0 nm (mode 0)",
      "The rates come from model_ralm.prm (k_12 = 1000, k_21_cap = 100, D = 10.5, GStroke = "
      "-1e+300, kBT = 4.14)" +
        constant_law}},
    // The protein-C model reads its own file, whatever file name the run
    // hands the models: that file is the one named.
    {"HuxleyMyBPC as the model, g0 = -25", "e2e_huxley",
     [] {
       e2e::set_key("simulation.prm", "model", "HuxleyMyBPC");
       e2e::set_key("model_huxleyMyBPC.prm", "g0", "-25");
     },
     "Crossbridge model HuxleyMyBPC: the rate of the transition 1 -> 0 at strain # nm is #; a rate "
     "must be a finite number, 0 or more",
     {"At time # (step #) protocol.dat:1 prescribes the length 0 nm (mode 0)",
      "The rates come from model_huxleyMyBPC.prm" + constant_law}},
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
    // The same under a name of more than 80 characters: the name is shown whole.
    {"a stiffness table of negative entries under a long name", "e2e_varsk9",
     [] {
       std::string table;
       for (std::string const& line : testutil::read_lines("xb_stiffness_table.dat"))
         table += line.substr(0, line.find(' ')) + " -1.25\n";
       testutil::write_file("xb_stiffness_table.dat", table);
       e2e::set_key("xb_StiffnessFunction.prm", "xbStiffnessFileName",
                    testutil::long_name("xb_stiffness_table.dat"));
     },
     "Varsk9 model file model_varsk_fast.prm, variant C3: the rate from state # to # at strain # "
     "is -nan",
     {"The rates come from model_varsk_fast.prm and the force law given by the table " +
      testutil::long_name("xb_stiffness_table.dat") + " of xb_StiffnessFunction.prm"}},
    // The binding-rate rescaling and the balance of the detached states:
    // the entries that enter them.
    // (A thermal energy of 0 is refused where the model file is read.)
    {"kBT = 0", "e2e_three_state", [] { e2e::set_key("model_ralm.prm", "kBT", "0"); },
     "Ralm model file model_ralm.prm: kBT = 0 must be greater than 0", {}},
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
    // A model file named by more than 80 characters: the name is shown whole.
    {"GBind = -1e300, the model file under a long name", "e2e_three_state",
     [] {
       e2e::set_key("model_ralm.prm", "GBind", "-1e300");
       use_model_file(testutil::long_name("model_ralm.prm"));
     },
     ralm_zero_normalisation,
     {"The rates come from " + testutil::long_name("model_ralm.prm") +
      " (k_bind = 170, GBind = -1e+300, kBT = 4.14, eta = 0)" + constant_law}},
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
     {"The rates come from model_vrel.prm (k_12 = 1000, k_21_cap = 100, D = 1e+300, GStroke = 15, "
      "kBT = 4.14)" +
      constant_law}},
    {"six states, GStroke = -1e300", "e2e_six_eight_state",
     [] { e2e::set_key("model_vrel.prm", "GStroke", "-1e300"); },
     "Vrel: the rate from state 2 to state 1 at strain -10 nm is inf; a rate must be finite and "
     "not negative",
     {"The rates come from model_vrel.prm (k_12 = 1000, k_21_cap = 100, D = 10.5, GStroke = "
      "-1e+300, kBT = 4.14)" +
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
     {"The rates come from model_tesk.prm (k_12 = 10000, k_21_cap = 1000, D = 1e+300, GStroke = "
      "13.96, kBT = 4.14)" +
      constant_law}},
    // A force law without an energy: the law, the key that chose it and
    // what asked for its energy.
    {"Ralm on a sigmoidal law, at start-up", "e2e_three_state",
     [] { use_law("SigmoidalStiffness"); }, no_energy,
     {"simulation.prm: xb_model = SigmoidalStiffness chooses a force law without an energy (the "
      "law of xb_SigmoidalStiffness.prm); the crossbridge model asked for its energy at the "
      "extension # nm at start-up"}},
    {"Ombrel on a three-linear law, in the first step", "e2e_three_state",
     [] {
       use_law("ThreeLinearForce");
       e2e::set_key("simulation.prm", "model", "Ombrel");
       e2e::set_key("simulation.prm", "model_slow_fileName", "model_ombrel.prm");
       e2e::set_key("simulation.prm", "model_fast_fileName", "model_ombrel.prm");
     },
     no_energy,
     {"simulation.prm: xb_model = ThreeLinearForce chooses a force law without an energy (the law "
      "of xb_ThreeLinearForce.prm); the crossbridge model asked for its energy at the extension # "
      "nm at time 0.0001 (step 1)"}},
    {"Huxley on a sigmoidal law, at a snapshot", "e2e_huxley",
     [] { use_law("SigmoidalStiffness"); }, no_energy,
     {"simulation.prm: xb_model = SigmoidalStiffness chooses a force law without an energy (the "
      "law of xb_SigmoidalStiffness.prm); the snapshot distributions_0.005.csv asked for its "
      "energy at the extension # nm at time 0.005 (step 5)"}},
    // Entries out of scale behind a step that does not converge or cannot
    // be factorised.
    {"series element damping of 1e300", "e2e_chain",
     [] { e2e::set_key("geom_vertebrae.prm", "see_damping_factor", "1e300"); },
     "No Convergence!",
     {newton_fails, "In this step protocol.dat:1 prescribes the length 1 nm (mode 0)",
      beyond + "the series elastic element's damping, see_damping_factor = 1e+300 over the time "
               "step 0.001 s (1e+303 pN/nm)"}},
    {"thin modulus of 1e300", "e2e_three_state",
     [] { add_lattice_key("actin", "e_actin2", "1e300"); }, "No Convergence!",
     {newton_fails, length_step,
      beyond + "thin sub-filament 2, e_actin2 = 1e+300 and a_actin2 = 50.4 over dx_actin = 2.77 "
               "(1.81949e+301 pN/nm)"}},
    {"thin cross-section of 1e300", "e2e_three_state",
     [] { add_lattice_key("actin", "a_actin1", "1e300"); },
     "Newton solve failed at time 0.0001 (step 1): UMFPACK routine umfpack_dl_numeric returned "
     "error status 1.",
     {"The linear system of the step (7 unknowns) could not be factorised: its stiffness matrix "
      "is singular or nearly so",
      beyond + "thin sub-filament 1, e_actin1 = 1270 and a_actin1 = 1e+300 over dx_actin = 2.77 "
               "(4.58484e+302 pN/nm)"}},
    {"first crown at 1e-300 nm", "e2e_regulated",
     [] { add_lattice_key("myosin", "myosin_offset", "1e-300"); }, "No Convergence!",
     {newton_fails, length_step,
      "Beyond a factor 1e+12 of the thick filament's axial stiffness 2461.54 pN/nm "
      "(geom_vertebrae.prm): the thick filament's first bar, e_mysoin = 3520 and a_mysoin = 50 "
      "over myosin_offset = 1e-300 (1.76e+305 pN/nm)"}},
    {"crossbridge stiffness of 1e300", "e2e_huxley",
     [] { e2e::set_key("xb_ConstantStiffness.prm", "k", "1e300"); }, "No Convergence!",
     {newton_fails, length_step, beyond + "the crossbridge law, k = 1e+300 in xb_ConstantStiffness.prm"}},
    // The series element and titin on stiffness tables, judged at the
    // extensions that they have in the step. Stretched past the table's
    // last point, the slack table's stiffness (46 pN/nm at 23 nm) is not
    // the slope of its force (3 pN/nm), and the iteration creeps.
    {"series element on a slack table, stretched past its points", "e2e_chain",
     [] { use_table("see", slack_table); }, "No Convergence!",
     {newton_fails, chain_length_step,
      past_points + "the series elastic element at its extension 23.6655 nm, the table "
                    "see_table.dat of see_StiffnessFunction.prm, whose points run from -2 to 2 nm"}},
    // Between coarse points K (7 pN/nm at the balance) is not the force's
    // slope (42 pN/nm) either: the iteration swings the element to and fro,
    // at its last iteration into the slack part, where K is 0.
    {"series element on a coarse table, swung into its slack part", "e2e_chain",
     [] { use_table("see", slack_table + "40 80\n"); }, "No Convergence!",
     {newton_fails, chain_length_step,
      beyond + "the series elastic element at its extension -1.75897 nm, the table see_table.dat "
               "of see_StiffnessFunction.prm"}},
    // Slack at 0 but stiff where the load stretches it, within its points:
    // not out of scale, whatever else stops the step.
    {"series element on a slack table that reaches past its extension", "e2e_chain",
     [] {
       use_table("see", slack_table + "40 4\n");
       e2e::set_key("numeric_mc.prm", "forceCBLimit", "1e-300");
     },
     "No Convergence!", {newton_fails, chain_length_step}},
    // Titin per filament: the heads bound in the first step give the two
    // filaments' titin different extensions.
    {"titin on a slack table, stretched past its points", "e2e_chain",
     [] {
       use_table("titin", slack_table);
       e2e::set_key("model_huxley.prm", "f1", "400.0");
       e2e::set_key("numeric_mc.prm", "forceCBLimit", "1e-300");
     },
     "No Convergence!",
     {newton_fails, chain_length_step,
      past_points + "titin at its extensions 6.79287 to 6.81708 nm over the filaments, the table "
                    "titin_table.dat of titin_StiffnessFunction.prm, whose points run from -2 to 2 "
                    "nm"}},
    {"Ralm, D = -1e300", "e2e_three_state", [] { e2e::set_key("model_ralm.prm", "D", "-1e300"); },
     "No Convergence!",
     {newton_fails, length_step,
      "Longer than the half-sarcomere, 250 nm to the Z-line (geom_vertebrae.prm): the power "
      "stroke of state 2, D = -1e+300 in model_ralm.prm"}},
    {"Ralm, D = -1e300, the model file under a long name", "e2e_three_state",
     [] {
       e2e::set_key("model_ralm.prm", "D", "-1e300");
       use_model_file(testutil::long_name("model_ralm.prm"));
     },
     "No Convergence!",
     {newton_fails, length_step,
      "Longer than the half-sarcomere, 250 nm to the Z-line (geom_vertebrae.prm): the power "
      "stroke of state 2, D = -1e+300 in " +
        testutil::long_name("model_ralm.prm")}},
    // Titin longer than the gap from the last crown to the Z-line, and
    // stiffer than the thick filament. (A last crown at or past the Z-line
    // is refused where the lattice is read: tests/geometry/last_crown_test.cc.)
    {"titin longer than its gap", "e2e_chain",
     [] {
       e2e::set_key("geom_vertebrae.prm", "titin_length", "100.0");
       e2e::set_key("titin_ConstantStiffness.prm", "k", "1e4");
     },
     "geom_vertebrae.prm: titin and the thick filament find no balance across the gap of -46.5 nm "
     "(titin_length = 100): the search runs off to infinity after # iterations; the titin law "
     "(titin_stiffness = ConstantStiffness, k = 10000 in titin_ConstantStiffness.prm) must be less "
     "stiff than the thick filament (e_mysoin = 3520 and a_mysoin = 50 give 895.674 pN/nm); the "
     "gap is negative: myosin_offset = 125, myosin_crowns = 6 and dx_myosin = 14.3 put the last "
     "crown at 196.5 nm, length_actin = 250 and a_offset = 0 the Z-line at 250 nm",
     {}},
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
