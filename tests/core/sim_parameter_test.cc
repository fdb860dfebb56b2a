/*
 * Runs SimParameter on small simulation.prm files and checks the fields, the text written to the
 * listing, the seeding of std::rand and the refusal of bad values. Each case works in its own
 * TempDir and builds the object inside run_captured, which hands back an exit code and the output.
 * The field and listing tests share read_and_print, so they compare both its printed row and
 * listing.lst; the seed test compares draws of the random stream instead.
 */
#include "core/sim_parameter.h"
#include "core/simulation.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace testutil;

namespace
{
// Reads "simulation.prm" with the listing pointed at "listing.lst"; prints
// the fields.
void read_and_print()
{
  // The constructor lists its values through this global stream, so it must be open before p is
  // built.
  fOutputFile = std::fopen("listing.lst", "w");
  SimParameter p("simulation.prm");
  // Closing flushes the buffered listing, which the tests read back from disk; clearing the
  // pointer then keeps a closed stream from being used.
  std::fclose(fOutputFile);
  fOutputFile = nullptr;
  // The bars keep empty names visible: two unset file names give "Huxley|||HuxleyMyBPC".
  std::printf("%s|%s|%s|%s|%s|%s|%d\n", p.model.c_str(), p.model_slow_fileName.c_str(),
              p.model_fast_fileName.c_str(), p.modelMyBPC.c_str(), p.xb_model.c_str(), p.numerics.c_str(),
              p.random_seed);
}

// Takes the next n values of std::rand as text, which also advances the stream; equal strings
// stand for equal generator states.
std::string draws(int n)
{
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::to_string(std::rand()) + " ";
  return s;
}
} // namespace

TEST(SimParameter, WithoutTheGlobalSectionTheDefaultsStandAndAreListed)
{
  TempDir dir;
  // The key is a real one but sits in another section, so Foo must not reach p.model.
  write_file("simulation.prm", "subsection other\n  set model = Foo\nend\n");
  Outcome o = run_captured(read_and_print);
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_NE(o.output.find("Huxley|||HuxleyMyBPC|ConstantStiffness|MonteCarlo|0\n"), std::string::npos)
    << o.output;
  // The listing puts the numerics before the crossbridge model, the reverse of the printed row,
  // and an empty file name leaves just its tabs.
  EXPECT_EQ(read_file("listing.lst"), "\t*** SIMULATION PARAMETERS ************\n\n"
                                      "\tModel:\t\t\tHuxley\n"
                                      "\tModelSlow_fileName:\t\t\t\n"
                                      "\tModelFast_fileName:\t\t\t\n"
                                      "\tModel MyBPC:\tHuxleyMyBPC\n"
                                      "\tNumerics model:\tMonteCarlo\n"
                                      "\tXB Model:\t\tConstantStiffness\n"
                                      "\tRandom Seed:\t0\n\n");
}

TEST(SimParameter, ReadsEveryKeyAndListsIt)
{
  TempDir dir;
  // Every value differs from its default, so a key that was ignored would show up in both
  // comparisons.
  write_file("simulation.prm", "subsection global\n"
                               "  set model = Varsk9\n"
                               "  set model_slow_fileName = slow.prm\n"
                               "  set model_fast_fileName = fast.prm\n"
                               "  set modelMyBPC = RalmMyBPC\n"
                               "  set xb_model = TwoPartSigmoidalStiffness\n"
                               "  set numerics = FEM\n"
                               "  set random_seed = -42\n"
                               "end\n");
  Outcome o = run_captured(read_and_print);
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(o.output, "Varsk9|slow.prm|fast.prm|RalmMyBPC|TwoPartSigmoidalStiffness|FEM|-42\n");
  EXPECT_EQ(read_file("listing.lst"), "\t*** SIMULATION PARAMETERS ************\n\n"
                                      "\tModel:\t\t\tVarsk9\n"
                                      "\tModelSlow_fileName:\t\t\tslow.prm\n"
                                      "\tModelFast_fileName:\t\t\tfast.prm\n"
                                      "\tModel MyBPC:\tRalmMyBPC\n"
                                      "\tNumerics model:\tFEM\n"
                                      "\tXB Model:\t\tTwoPartSigmoidalStiffness\n"
                                      "\tRandom Seed:\t-42\n\n");
}

// A name that holds control characters is listed as the messages show it,
// whole and with escapes: never as the name of another file (the part before
// a NUL) or as a terminal's escape sequence.
TEST(SimParameter, NamesWithControlCharactersAreListedWithEscapes)
{
  TempDir dir;
  // The explicit length is needed because a plain literal would end at the NUL: 14 characters of
  // file name, the NUL, x, the escape byte and the 4 characters [31m make 21.
  std::string const name("model_slow.prm\0x\x1b[31m", 21);
  write_file("simulation.prm", "subsection global\n"
                               "  set model_slow_fileName = " + name + "\n"
                               "  set model_fast_fileName = fast\x7f.prm\n"
                               "end\n");
  Outcome o = run_captured(read_and_print);
  ASSERT_EQ(o.exit_code, 0) << o.output;
  std::string const listing = read_file("listing.lst");
  EXPECT_NE(listing.find("\tModelSlow_fileName:\t\t\tmodel_slow.prm\\x00x\\x1b[31m\n"),
            std::string::npos)
    << listing;
  EXPECT_NE(listing.find("\tModelFast_fileName:\t\t\tfast\\x7f.prm\n"), std::string::npos)
    << listing;
}

TEST(SimParameter, NonZeroSeedSeedsTheStreamAndZeroLeavesItAlone)
{
  struct
  {
    char const* seed;
    // A negative seed wraps when converted to unsigned: with 32 bits, -3 becomes 4294967293.
    unsigned expected_seed;  // the srand argument whose sequence must follow
  } const cases[] = {{"0", 777u}, {"5", 5u}, {"-3", static_cast<unsigned>(-3)}};
  for (auto const& c : cases)
  {
    TempDir dir;
    write_file("simulation.prm", std::string("subsection global\n  set random_seed = ") + c.seed + "\nend\n");
    Outcome o = run_captured([&]() {
      std::srand(777u);  // the state that a seed of 0 must leave untouched
      SimParameter p("simulation.prm");
      // These draws must come before the reseeding below, which restarts the stream for the
      // reference sequence.
      std::string const got = draws(4);
      std::srand(c.expected_seed);
      std::printf("%s\n", got == draws(4) ? "same" : "different");
    });
    ASSERT_EQ(o.exit_code, 0) << o.output;
    EXPECT_NE(o.output.find("same\n"), std::string::npos) << "seed " << c.seed << ": " << o.output;
  }
}

TEST(SimParameter, ValueOutsideItsPatternIsFatal)
{
  struct
  {
    char const* entry;
    // For the names this is the rejected value, for the seeds the key: 1.5 is no integer and
    // 99999999999 exceeds a 32-bit int, whose maximum is 2147483647.
    char const* word;  // a word the message must hold
  } const cases[] = {{"set numerics = Finite", "Finite"},
                     {"set xb_model = Linear", "Linear"},
                     {"set random_seed = 1.5", "random_seed"},
                     {"set random_seed = 99999999999", "random_seed"}};
  for (auto const& c : cases)
  {
    TempDir dir;
    write_file("simulation.prm", std::string("subsection global\n  ") + c.entry + "\nend\n");
    Outcome o = run_captured([]() { SimParameter p("simulation.prm"); });
    EXPECT_EQ(o.exit_code, 1) << c.entry;
    EXPECT_NE(first_line(o.output).find(c.word), std::string::npos) << c.entry << ": " << o.output;
  }
}
