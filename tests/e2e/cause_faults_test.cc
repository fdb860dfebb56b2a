// Whole runs that must end with status 1 and say why: outputs on a full
// disk that the run used to close without a check, a full standard output,
// a one-number file holding more than a number, messages of the system
// followed by a line that names the file, the entry or the table line
// behind them, and a filament count that the process limit cannot hold
// once the memory that the run already holds is counted.

#include "e2e_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>


#if defined(__SANITIZE_ADDRESS__)
constexpr bool running_under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool running_under_address_sanitizer = true;
#else
constexpr bool running_under_address_sanitizer = false;
#endif
#else
constexpr bool running_under_address_sanitizer = false;
#endif

namespace
{
using e2e::RunResult;

void link_to_full(char const* name)
{
  ASSERT_EQ(symlink("/dev/full", name), 0) << name;
}

void use_tesk_model()
{
  e2e::set_key("simulation.prm", "model", "TeskAtpaseFiber");
  e2e::set_key("simulation.prm", "model_slow_fileName", "model_tesk.prm");
  e2e::set_key("simulation.prm", "model_fast_fileName", "model_tesk.prm");
}

void mutated_xi(std::string const& text)
{
  e2e::set_key("numeric_mc.prm", "healtyChainPercent", "0");
  testutil::write_file("xi_mutated.dat", text);
}

void stiffness_table_name(std::string const& value)
{
  e2e::set_key("simulation.prm", "xb_model", "StiffnessFunction");
  testutil::write_file("xb_StiffnessFunction.prm",
                       "subsection StiffnessFunction\n  set xbStiffnessFileName = " + value +
                         "\nend\n");
}

// The slow and the fast model from two files of one deep folder, as a series
// of fits is often kept: the folder's path has 107 characters with its final
// '/', the name of each file in it 121. The slow one holds g1 = six.
std::string const fits_folder =
  "fits-2026-12-19/huxley-two-state-fits-of-rat-soleus-fibres-at-12-degrees/"
  "temperature-series-of-2026/run-07/";
void models_in_a_deep_folder()
{
  std::filesystem::create_directories(fits_folder);
  std::string const model = testutil::read_file("model_huxley.prm");
  testutil::write_file(fits_folder + "model_fast.prm", model);
  testutil::write_file(fits_folder + "model_slow.prm", model);
  e2e::set_key(fits_folder + "model_slow.prm", "g1", "six");
  e2e::set_key("simulation.prm", "model_slow_fileName", fits_folder + "model_slow.prm");
  e2e::set_key("simulation.prm", "model_fast_fileName", fits_folder + "model_fast.prm");
}

void calcium_table(std::string const& rows)
{
  testutil::write_file("ca_protocol.dat", "0.0 0.01 0 999 ca_table.dat\n");
  testutil::write_file("ca_table.dat", rows);
}

// The bytes that one filament of e2e_huxley holds at the least, as the run
// states them when it refuses a count that no memory holds.
double filament_bytes()
{
  testutil::TempDir dir;
  testutil::copy_fixture("e2e_huxley");
  e2e::set_key("numeric_mc.prm", "filaments", "2147483647");
  RunResult const r = e2e::run_redirected(e2e::Stdout::file);
  std::smatch m;
  std::regex const each("of at least ([0-9]+) bytes each");
  if (!std::regex_search(r.output, m, each))
    return 0.0;
  return std::stod(m[1]);
}

std::string const full = ": No space left on device";
std::string const xi_rule =
  "xi_mutated.dat: the decay constant xi of a mutated chain must be a number greater than 0";
std::string const negative_calcium =
  "CaActivation3x3SModel (CaActivation3x3s.prm): the calcium concentration ";
} // namespace

TEST(CauseFaults, RunEndsWithStatusOneAndItsCause)
{
  // A run under an address-space limit just above what its filaments need:
  // what the process already holds (libraries, the set-up) leaves less.
  double const bytes = filament_bytes();
  ASSERT_GT(bytes, 0.0);
  long const filaments = 100000;
  rlim_t const address_space = static_cast<rlim_t>(filaments * bytes) + (64u << 20);
  std::string const count = "filaments = " + std::to_string(filaments);

  struct Case
  {
    char const* name;
    char const* fixture;
    std::function<void()> setup;
    bool full_output;                // standard output on /dev/full
    rlim_t address_space;            // 0: no limit
    std::vector<std::string> tail;   // the last lines of standard output
    bool prefix;                     // the last line only starts so
    std::string errors;              // standard error
  };
  // A stiffness table of a name of n characters that no file has, which
  // both lines of the refusal show whole.
  auto const whole_table_name = [](char const* label, std::size_t n) {
    std::string const name = std::string(n - 9, 'a') + "table.dat";
    return Case{label, "e2e_huxley", [name] { stiffness_table_name(name); }, false, 0,
                {"No fajl XB(SEE) stiffness! " + name,
                 "xb_StiffnessFunction.prm: xbStiffnessFileName = '" + name +
                   "' names a file that cannot be opened (File name too long)"},
                false, ""};
  };
  Case const cases[] = {
    // Outputs closed without a check.
    {"calcium unit listing (3x3) on a full disk", "e2e_pontar6s",
     [] { link_to_full("CaActivation3x3SModel.lst"); }, false, 0,
     {"Cannot write to the file CaActivation3x3SModel.lst" + full}, false, ""},
    {"calcium unit listing (2x2) on a full disk", "e2e_fchain",
     [] { link_to_full("CaActivation2x2SModel.lst"); }, false, 0,
     {"Cannot write to the file CaActivation2x2SModel.lst" + full}, false, ""},
    {"energy.csv on a full disk", "e2e_six_eight_state",
     [] {
       use_tesk_model();
       link_to_full("energy.csv");
     },
     false, 0, {"Cannot write to the file energy.csv" + full}, false, ""},
    {"rates.csv on a full disk", "e2e_six_eight_state",
     [] {
       use_tesk_model();
       link_to_full("rates.csv");
     },
     false, 0, {"Cannot write to the file rates.csv" + full}, false, ""},
    // Standard output on a full device: the reason goes to standard error,
    // also when the run stops for another reason.
    {"standard output on a full device", "e2e_huxley", [] {}, true, 0, {}, false,
     "Cannot write to standard output" + full + "\n"},
    {"standard output on a full device and no filament", "e2e_huxley",
     [] { e2e::set_key("numeric_mc.prm", "filaments", "0"); }, true, 0, {}, false,
     "Nemamo ni jedan filament!\nnumeric_mc.prm: filaments = 0 must be at least 1 (filaments "
     "side by side in a half-sarcomere)\n"},
    // A file of one number holding more.
    {"xi_mutated.dat: a number run into letters", "e2e_fchain", [] { mutated_xi("3.5e7abc\n"); },
     false, 0, {xi_rule, "xi_mutated.dat holds '3.5e7abc': it must hold one number and nothing else"},
     false, ""},
    {"xi_mutated.dat: a decimal comma", "e2e_fchain", [] { mutated_xi("1,5e7"); }, false, 0,
     {xi_rule, "xi_mutated.dat holds '1,5e7': it must hold one number and nothing else"}, false,
     ""},
    {"xi_mutated.dat: a second value", "e2e_fchain", [] { mutated_xi("  3.5e7\n4.5e7\n"); }, false,
     0, {xi_rule, "xi_mutated.dat holds '3.5e7 4.5e7': it must hold one number and nothing else"},
     false, ""},
    {"xi_mutated.dat: blank", "e2e_fchain", [] { mutated_xi(" \n"); }, false, 0,
     {xi_rule, "xi_mutated.dat holds '': it must hold one number and nothing else"}, false, ""},
    // Up to 80 characters the text is shown whole, a longer one is cut there.
    {"xi_mutated.dat: 80 characters", "e2e_fchain",
     [] { mutated_xi(std::string(79, '7') + "x\n"); }, false, 0,
     {xi_rule, "xi_mutated.dat holds '" + std::string(79, '7') +
                 "x': it must hold one number and nothing else"},
     false, ""},
    {"xi_mutated.dat: 100000 characters", "e2e_fchain",
     [] { mutated_xi(std::string(99999, '7') + "x\n"); }, false, 0,
     {xi_rule, "xi_mutated.dat holds '" + std::string(80, '7') +
                 "...' (cut, 100000 characters): it must hold one number and nothing else"},
     false, ""},
    {"xi_mutated.dat: 81 characters", "e2e_fchain",
     [] { mutated_xi(std::string(80, '7') + "x\n"); }, false, 0,
     {xi_rule, "xi_mutated.dat holds '" + std::string(80, '7') +
                 "...' (cut, 81 characters): it must hold one number and nothing else"},
     false, ""},
    // The system's messages, each followed by its cause.
    {"no filament", "e2e_huxley", [] { e2e::set_key("numeric_mc.prm", "filaments", "0"); }, false,
     0,
     {"Nemamo ni jedan filament!",
      "numeric_mc.prm: filaments = 0 must be at least 1 (filaments side by side in a "
      "half-sarcomere)"},
     false, ""},
    {"slow and fast heads summing to 110", "e2e_huxley",
     [] { e2e::set_key("geom_vertebrae.prm", "slowHeads_percent", "60"); }, false, 0,
     {"Error: sum of slow and fast myosin heads must be equal to 100 [%]",
      "geom_vertebrae.prm: slowHeads_percent = 60 and fastHeads_percent = 50 sum to 110"},
     false, ""},
    {"crossbridge stiffness table missing", "e2e_huxley", [] { stiffness_table_name("none.dat"); },
     false, 0,
     {"No fajl XB(SEE) stiffness! none.dat",
      "xb_StiffnessFunction.prm: xbStiffnessFileName = 'none.dat' names a file that cannot be "
      "opened (No such file or directory)"},
     false, ""},
    {"crossbridge stiffness table without a name", "e2e_huxley", [] { stiffness_table_name(""); },
     false, 0,
     {"No fajl XB(SEE) stiffness! ",
      "xb_StiffnessFunction.prm: xbStiffnessFileName = '' names a file that cannot be opened (No "
      "such file or directory)"},
     false, ""},
    {"series element table by default", "e2e_huxley",
     [] { e2e::set_key("geom_vertebrae.prm", "see_stiffness", "StiffnessFunction"); }, false, 0,
     {"No fajl XB(SEE) stiffness! xbStiffnessFileName.dat",
      "see_StiffnessFunction.prm: xbStiffnessFileName = 'xbStiffnessFileName.dat' names a file "
      "that cannot be opened (No such file or directory)"},
     false, ""},
    {"negative calcium on a table row", "e2e_pontar6s",
     [] { calcium_table("0.0 2e-6\n0.01 -0.0033\n0.72 2e-6\n"); }, false, 0,
     {negative_calcium + "-0.0033 from ca_protocol.dat is negative; the rates it multiplies must "
                         "not be",
      "Table file ca_table.dat:2: the value at time 0.01 of the table named in ca_protocol.dat:1 "
      "(this row)"},
     false, ""},
    {"negative calcium between table rows", "e2e_pontar6s",
     [] { calcium_table("0.0 0.0\n\n0.02 -0.0066\n0.72 2e-6\n"); }, false, 0,
     {negative_calcium + "-0.0033 from ca_protocol.dat is negative; the rates it multiplies must "
                         "not be",
      "Table file ca_table.dat:1 and 3: the value at time 0.01 of the table named in "
      "ca_protocol.dat:1 (between these rows)"},
     false, ""},
    {"negative calcium beyond the table", "e2e_pontar6s",
     [] { calcium_table("0.0 0.001\n0.005 0.0\n"); }, false, 0,
     {negative_calcium + "-0.001 from ca_protocol.dat is negative; the rates it multiplies must "
                         "not be",
      "Table file ca_table.dat:1 and 2: the value at time 0.01 of the table named in "
      "ca_protocol.dat:1 (extended beyond these rows)"},
     false, ""},
    {"negative calcium on a plain record", "e2e_pontar6s",
     [] {
       testutil::write_file("ca_protocol.dat",
                            "0.0 0.01 0 0 2e-6\n0.005 0.01 0 0 -0.0033\n0.72 0.01 0 0 2e-6\n");
     },
     false, 0,
     {negative_calcium + "-0.0033 from ca_protocol.dat is negative; the rates it multiplies must "
                         "not be",
      "ca_protocol.dat:2: the value of the record on this line (function type 0) at time 0.015 "
      "after its start"},
     false, ""},
    {"six-state model, negative calcium on a table row", "e2e_six_eight_state",
     [] {
       testutil::write_file("ca_protocol.dat", "0.0 0.0001 0 999 ca_table.dat\n");
       testutil::write_file("ca_table.dat", "0.0 -1e-5\n0.01 1e-5\n");
     },
     false, 0,
     {"Vrel: the calcium concentration of \"ca_protocol.dat\" at time 0 is -1e-05; the release "
      "from the OFF state needs a finite concentration of 0 or more",
      "Table file ca_table.dat:1: the value at time 0 of the table named in ca_protocol.dat:1 "
      "(this row)"},
     false, ""},
    {"two-state units, infinite calcium between table rows", "e2e_regulated",
     [] { calcium_table("0.0 -5.0\n0.004 400\n0.72 -5\n"); }, false, 0,
     {"activ_2s.prm: the off/on ratio lti is NaN at the calcium concentration 10^197.5 from "
      "ca_protocol.dat at time 0.002",
      "Table file ca_table.dat:1 and 2: the value at time 0.002 of the table named in "
      "ca_protocol.dat:1 (between these rows)"},
     false, ""},
    // A file name of a megabyte, longer than any the system opens: its start
    // and its end.
    {"crossbridge stiffness table of a megabyte's name", "e2e_huxley",
     [] { stiffness_table_name(std::string((1 << 20) - 9, 'a') + "table.dat"); }, false, 0,
     {"No fajl XB(SEE) stiffness! " + std::string(80, 'a') + "..." + std::string(246, 'a') +
        "table.dat (cut, 1048576 characters)",
      "xb_StiffnessFunction.prm: xbStiffnessFileName = '" + std::string(80, 'a') + "..." +
        std::string(246, 'a') +
        "table.dat' (cut, 1048576 characters) names a file that cannot be opened (File name too "
        "long)"},
     false, ""},
    // Up to the longest name that the system opens, both lines show it whole.
    whole_table_name("crossbridge stiffness table of a 300 characters' name", 300),
    whole_table_name("crossbridge stiffness table of a 4096 characters' name", 4096),
    // A NUL byte in a name names no file (the system would open "ab"), and
    // the message shows it and goes on past it.
    {"crossbridge stiffness table whose name holds a NUL", "e2e_huxley",
     [] {
       stiffness_table_name(std::string("ab\0cd.dat", 9));
       testutil::write_file("ab", "-1 1\n0 1\n1 1\n2 1\n");
     },
     false, 0,
     {"No fajl XB(SEE) stiffness! ab\\x00cd.dat",
      "xb_StiffnessFunction.prm: xbStiffnessFileName = 'ab\\x00cd.dat' names a file that cannot "
      "be opened (No such file or directory)"},
     false, ""},
    // File names are shown whole, so that two files of one long folder never
    // print alike: the two start-up lines of the models, then the refusal.
    {"model files in a folder of a long name", "e2e_huxley", models_in_a_deep_folder, false, 0,
     {fits_folder + "model_fast.prm", fits_folder + "model_slow.prm",
      fits_folder + "model_slow.prm:3: the value 'six' of entry 'g1' does not match the pattern "
                    "[Double -MAX_DOUBLE...MAX_DOUBLE (inclusive)]"},
     false, ""},
    // Memory: the limit less what the run already holds.
    {"filaments beyond the address space left", "e2e_huxley",
     [filaments] { e2e::set_key("numeric_mc.prm", "filaments", std::to_string(filaments)); }, false,
     address_space,
     {"numeric_mc.prm: " + count + " asks for " + std::to_string(filaments) +
      " filaments of at least " + std::to_string(static_cast<long>(bytes)) + " bytes each, "},
     true, ""},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    // AddressSanitizer reserves its shadow memory at start-up, which no limit
    // on the address space leaves room for: the sanitized program cannot start
    // under one, so the memory row runs in the plain build only.
    if (c.address_space != 0 && running_under_address_sanitizer)
      continue;
    testutil::TempDir dir;
    testutil::copy_fixture(c.fixture);
    c.setup();
    RunResult const r =
      e2e::run_redirected(c.full_output ? e2e::Stdout::full : e2e::Stdout::file, c.address_space);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(r.errors, c.errors);
    std::vector<std::string> const lines = e2e::lines_of(r.output);
    if (lines.size() < c.tail.size())
    {
      ADD_FAILURE() << "fewer lines than expected:\n" << r.output;
      continue;
    }
    for (std::size_t i = 0; i < c.tail.size(); ++i)
    {
      std::string const& line = lines[lines.size() - c.tail.size() + i];
      if (c.prefix && i + 1 == c.tail.size())
      {
        EXPECT_EQ(line.substr(0, c.tail[i].size()), c.tail[i]) << r.output;
      }
      else
      {
        EXPECT_EQ(line, c.tail[i]) << r.output;
      }
    }
  }
}

namespace
{
// Whether text is UTF-8 throughout: no byte outside a character, no
// character cut short.
bool is_utf8(std::string const& text)
{
  for (std::size_t i = 0; i < text.size();)
  {
    unsigned char const lead = static_cast<unsigned char>(text[i]);
    std::size_t const n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3
                                          : (lead >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > text.size())
      return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
        return false;
    i += n;
  }
  return true;
}

std::string times(std::string const& text, std::size_t n)
{
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += text;
  return out;
}
} // namespace

// A long file name or value of two-byte characters is cut between them: every
// line that the run prints stays UTF-8, and the cut lines show whole
// characters and count them.
TEST(CauseFaults, CutsKeepWholeCharacters)
{
  std::string const e = "\xc3\xa9";   // é
  std::string const c = "\xc4\x8d";   // č
  struct Case
  {
    char const* key;
    std::string value;
    int exit_code;
    std::string cut;  // a line holds it
  } const cases[] = {
    {"model_slow_fileName", "a" + times(e, 2100), 0,
     "Parameter file a" + times(e, 39) + "..." + times(e, 127) +
       " (cut, 2101 characters) cannot be opened: the default values are used"},
    {"model", "a" + times(c, 100), 1,
     "a" + times(c, 39) + "... (cut, 101 characters) is an unknown type"},
  };
  for (Case const& k : cases)
  {
    SCOPED_TRACE(k.key);
    testutil::TempDir dir;
    testutil::copy_fixture("e2e_huxley");
    e2e::set_key("simulation.prm", k.key, k.value);
    RunResult const r = e2e::run_redirected(e2e::Stdout::file);
    EXPECT_EQ(r.exit_code, k.exit_code);
    bool found = false;
    for (std::string const& line : e2e::lines_of(r.output))
    {
      EXPECT_TRUE(is_utf8(line)) << line.substr(0, 200);
      found = found || line.find(k.cut) != std::string::npos;
    }
    EXPECT_TRUE(found) << r.output.substr(0, 3000);
  }
}
