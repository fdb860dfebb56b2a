/*
 * Checks how Protocol reads its records, turns a time into a control mode and a value, moves on to
 * the next record and ends the run on input it cannot use. The tests write small input files into
 * a TempDir, run the code in a child through run_captured and compare exit codes and text, so a
 * fatal message with exit code 1 is an ordinary result. The function walk drives a whole protocol
 * step by step; other tests call get_value directly at chosen times. Protocol::TimeOffset,
 * fOutputFile and Ca_function.csv outlive a single Protocol object, so their state matters between
 * objects of one process.
 */
#include "core/protocol.h"
#include "core/simulation.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <sys/stat.h>

using namespace testutil;

namespace
{
// One file to create before a walk. A list of these lets a case supply the protocol alone or
// together with the tables that it names.
struct Input
{
  char const* name;
  char const* text;
};

void write_inputs(std::vector<Input> const& inputs)
{
  for (Input const& in : inputs)
    write_file(in.name, in.text);
}

// Walks "protocol.dat" the way the time loop does: advance by the current
// time step, evaluate, feed the value back as the caller's quantity, then
// ask for the next record. Prints one line per step; the protocol prints its
// own record changes in between.
void walk(int max_steps)
{
  Protocol p("protocol.dat");
  // Must come before the first get_dt: it ends the run when the first record's step is not
  // positive, which the constructor alone does not check.
  p.require_time_steps();
  // The offset is static and grows when a ramp delays the records after it, so a walk has to start
  // from 0 for its traced times to hold.
  Protocol::TimeOffset = 0.0;
  double t = 0.0;
  // The value fed back from the previous step. It starts at 0, so a ramp in the first record
  // climbs or falls from 0; a later ramp starts from the last value of the record before it.
  double other = 0.0;
  // The bound turns a protocol that never reports its end into a wrong trace instead of an endless
  // loop.
  for (int i = 0; i < max_steps; ++i)
  {
    // The step is asked for anew each time because entering a record can change it.
    t += p.get_dt();
    // Neither 99 nor the -1 below is a result that the traces expect at a first step, so a
    // get_value that leaves its outputs untouched shows up in the comparison.
    ControlMode mode = static_cast<ControlMode>(99);
    double value = -1.0;
    p.get_value(t, mode, value, other);
    other = value;
    std::printf("t=%g mode=%u value=%g\n", t, static_cast<unsigned>(mode), value);
    // Asked only after the evaluation, so the step that reaches a record's start still belongs to
    // the record before it. With a change listed at 0.1, the value at t=0.1 comes from the old
    // record and the one at t=0.15 from the new. A true result means that the protocol has ended.
    if (p.checkForNewProtocol(t))
    {
      std::printf("end offset=%g\n", Protocol::TimeOffset);
      return;
    }
  }
  // No expected trace holds this line, so running out of steps fails the case.
  std::printf("no end\n");
}
} // namespace

TEST(Protocol, WalkThroughRecordsRampsAndTables)
{
  struct Case
  {
    char const* what;
    std::vector<Input> inputs;
    // Upper bound on the steps of walk; it needs to exceed the number of steps in the trace, as
    // the walk returns by itself at the end.
    int max_steps;
    // The complete output in order, with the protocol's own messages between the lines of walk.
    // The order shows in which step a record change happens.
    char const* trace;
  };
  // Times in the ramp cases follow from the first evaluation, not from the record's start. In the
  // case with two rising ramps, the first goes from 0 at t=1 to 10 at rate 10 and ends at 2, which
  // shifts the records after it by 2. The second starts from 20 at t=3, reaches 30 at 4 and shifts
  // by 4. The third record, listed at 0, has then moved by 2 + 4 and starts at 6. Values keep
  // changing at the ramp's rate until the next record is entered, so they can pass the target.
  std::vector<Case> const cases = {
    {"record change at the end of the step that reaches it; last record's step and function unused",
     {{"protocol.dat", "0.0 0.05 0 0 1\n\n0.1 0.05 1 1 10 2\n   \n0.2 0 0 0 5\n"}},
     10,
     "t=0.05 mode=0 value=1\n"
     "t=0.1 mode=0 value=1\n"
     "Novi protocol\n"
     "t=0.15 mode=1 value=2.5\n"
     "t=0.2 mode=1 value=3\n"
     "Novi protocol\n"
     "Kraj - poslednji red protokola dostignut\n"
     "end offset=0\n"},
    {"a single record runs one step",
     {{"protocol.dat", "0 0.25 1 0 4\n"}},
     10,
     "t=0.25 mode=1 value=4\nend offset=0\n"},
    {"ramp at rate 50 to 100 from 0 at t = 1 ends at 3: the next record listed at 0.5 starts at 3.5, "
     "and the one it enters shifts its successor too",
     {{"protocol.dat", "0 1 0 4 50 100\n0.5 1 1 0 7\n2 1 0 0 0\n"}},
     10,
     "t=1 mode=0 value=50\n"
     "t=2 mode=0 value=100\n"
     "t=3 mode=0 value=150\n"
     "t=4 mode=0 value=200\n"
     "Novi protocol\n"
     "t=5 mode=1 value=7\n"
     "Novi protocol\n"
     "Kraj - poslednji red protokola dostignut\n"
     "end offset=3\n"},
    {"the record after a ramp is shifted twice: when the ramp is entered and when it starts",
     {{"protocol.dat", "0 1 0 4 10 10\n0 1 0 4 10 30\n0 1 0 0 5\n0 1 0 0 0\n"}},
     20,
     "t=1 mode=0 value=10\n"
     "t=2 mode=0 value=20\n"
     "Novi protocol\n"
     "t=3 mode=0 value=30\n"
     "t=4 mode=0 value=40\n"
     "t=5 mode=0 value=50\n"
     "t=6 mode=0 value=60\n"
     "Novi protocol\n"
     "t=7 mode=0 value=5\n"
     "Novi protocol\n"
     "Kraj - poslednji red protokola dostignut\n"
     "end offset=4\n"},
    {"a ramp whose target lies below its start still rises; its duration uses |rate|",
     {{"protocol.dat", "0 1 0 4 5 -10\n0 1 0 4 -5 -10\n0 1 0 0 0\n"}},
     20,
     "t=1 mode=0 value=5\n"
     "t=2 mode=0 value=10\n"
     "t=3 mode=0 value=15\n"
     "Novi protocol\n"
     // From 15 at t = 4 down to -10 at rate 5: ends at 4 + 25 / 5 = 9, and
     // the last record, shifted by 3 when the second ramp was entered, at 12.
     "t=4 mode=0 value=10\n"
     "t=5 mode=0 value=5\n"
     "t=6 mode=0 value=0\n"
     "t=7 mode=0 value=-5\n"
     "t=8 mode=0 value=-10\n"
     "t=9 mode=0 value=-15\n"
     "t=10 mode=0 value=-20\n"
     "t=11 mode=0 value=-25\n"
     "t=12 mode=0 value=-30\n"
     "Novi protocol\n"
     "Kraj - poslednji red protokola dostignut\n"
     "end offset=9\n"},
    {"a table step ends at the table's last time; the record after it is never reached",
     {{"protocol.dat", "0 0.25 0 999 tab.dat\n0.5 0.25 1 0 9\n"}, {"tab.dat", "0 0\n0.5 2\n1 4\n"}},
     10,
     "t=0.25 mode=0 value=1\n"
     "t=0.5 mode=0 value=2\n"
     "t=0.75 mode=0 value=3\n"
     "t=1 mode=0 value=4\n"
     "Kraj - poslednji red protokola dostignut\n"
     "end offset=0\n"},
    {"a table step that passes the last time without meeting it ends there all the same",
     {{"protocol.dat", "0 0.3 0 999 tab.dat\n"}, {"tab.dat", "0 0\n1 10\n"}},
     10,
     "t=0.3 mode=0 value=3\n"
     "t=0.6 mode=0 value=6\n"
     "t=0.9 mode=0 value=9\n"
     "t=1.2 mode=0 value=12\n"
     "Kraj - poslednji red protokola dostignut\n"
     "end offset=0\n"},
    {"a later table record reads its table from its own start, but ends at the run time of the "
     "table's last row",
     {{"protocol.dat", "0 0.5 0 0 1\n1 0.5 1 999 tab.dat\n"}, {"tab.dat", "0 0\n1 10\n2 20\n"}},
     10,
     "t=0.5 mode=0 value=1\n"
     "t=1 mode=0 value=1\n"
     "Novi protocol\n"
     "t=1.5 mode=1 value=5\n"
     "t=2 mode=1 value=10\n"
     "Kraj - poslednji red protokola dostignut\n"
     "end offset=0\n"},
  };
  // For the table that starts at 1, the value at run time 2 is read at table time 1 and is 10. The
  // walk ends there because run time 2 equals the last row's time, so the row with 20 is not
  // reached.
  for (Case const& c : cases)
  {
    TempDir dir;
    write_inputs(c.inputs);
    Outcome o = run_captured([&]() { walk(c.max_steps); });
    EXPECT_EQ(o.exit_code, 0) << c.what << "\n" << o.output;
    EXPECT_EQ(o.output, c.trace) << c.what;
  }
}

// Evaluates single records at chosen times, without walk and without a record change. The ramp,
// type 4, is not in this list because its value depends on the quantity fed back; the walks cover
// it.
TEST(Protocol, ValueOfEachFunctionType)
{
  double const pi = 3.14159265358979323846;
  // Where exp(-t/2) - exp(-t) has its maximum: the derivative vanishes at t = ln 2 / (1 - 1/2),
  // about 1.386. The difference there is 0.5 - 0.25 = 0.25, the divisor that scales the twitch to
  // its amplitude in the case at t = 3.
  double const peak_time = -std::log(1.0 / 2.0) / (1.0 / 1.0 - 1.0 / 2.0);
  struct Case
  {
    char const* line;
    double t;
    unsigned mode;
    double value;
  };
  // Functions of types 1 and 2 count time from the record's start. The linear record starts at 1,
  // so at t = 4 it gives 2 * (4 - 1) + 3 = 9. In the sine record p0 is the amplitude, p1 the
  // frequency, p2 the added level and p3 the phase in units of pi. The table rises by 20 in its
  // last segment, so t = 3 gives 30 + 20 = 50, and by 10 in its first, so t = -1 gives -10.
  Case const cases[] = {
    {"0 1 1 0 2.5", 3.0, 1, 2.5},
    {"1 1 0 1 2 3", 4.0, 0, 9.0},
    {"0 1 0 2 2 0.25 1 0.5", 0.5, 0, 2.0 * std::sin(2.0 * pi * 0.25 * 0.5 + pi * 0.5) + 1.0},
    {"0 1 0 2 2 0.25 1 0.5", 1.0, 0, 2.0 * std::sin(pi) + 1.0},
    // Twitch: amplitude p2 at its peak, on the baseline p3.
    {"0 1 0 3 2 1 5 0.5", peak_time, 0, 5.5},
    {"0 1 0 3 2 1 5 0.5", 0.0, 0, 0.5},
    {"0 1 0 3 2 1 5 0.5", 3.0, 0, 5.0 * (std::exp(-1.5) - std::exp(-3.0)) / 0.25 + 0.5},
    // Log-normal: 0 below x = 1000 tau = 1.1; at x = 10 (L = 1) and p2 = 1, p3 * p0.
    {"0 1 0 5 2 0.5 1 3", 0.001, 0, 0.0},
    {"0 1 0 5 2 0.5 1 3", 0.01, 0, 6.0},
    {"0 1 0 5 2 0.5 2 3", 0.1, 0, 3.0 * (2.0 / 2.0) * std::exp(-0.5 * 0.0)},
    {"0 1 0 5 2 0.5 1 3", 0.1, 0, 3.0 * (2.0 / 2.0) * std::exp(-0.5 * std::pow(std::log(2.0) / 0.5, 2))},
    // A control mode other than 0 and 1 is kept as it stands.
    {"0 1 2 0 1.5", 1.0, 2, 1.5},
    // Table: interpolation inside, the end segments extended outside.
    {"0 1 0 999 tab.dat", 1.5, 0, 20.0},
    {"0 1 0 999 tab.dat", 3.0, 0, 50.0},
    {"0 1 0 999 tab.dat", -1.0, 0, -10.0},
  };
  for (Case const& c : cases)
  {
    TempDir dir;
    write_file("protocol.dat", std::string(c.line) + "\n");
    // Written for every case, although only the records of type 999 name it.
    write_file("tab.dat", "0 0\n1 10\n2 30\n");
    Outcome o = run_captured([&]() {
      Protocol p("protocol.dat");
      ControlMode mode = static_cast<ControlMode>(99);
      double value = -1.0;
      bool const ok = p.get_value(c.t, mode, value, 0.0);
      // Seventeen significant digits carry a double through text unchanged, so the tolerance below
      // measures the function and not the printing.
      std::printf("%d %u %.17g\n", ok ? 1 : 0, static_cast<unsigned>(mode), value);
    });
    ASSERT_EQ(o.exit_code, 0) << c.line << "\n" << o.output;
    unsigned mode = 0;
    double value = 0.0;
    int ok = 0;
    // Stops the test unless all three fields were read; otherwise the comparisons below would
    // judge the initial zeros.
    ASSERT_EQ(std::sscanf(o.output.c_str(), "%d %u %lf", &ok, &mode, &value), 3) << o.output;
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(mode, c.mode) << c.line;
    // The bound is relative for large values and stays at 1e-12 for an expected 0, where a purely
    // relative one would allow no rounding at all.
    EXPECT_NEAR(value, c.value, 1e-12 * (1.0 + std::fabs(c.value))) << c.line << " at " << c.t;
  }
}

// The origin of a table value names the rows the lookup used: the row at the
// time, the two around it, the end two for a time outside the table, also
// across the table files of two table lines; another record names its line.
TEST(Protocol, TableValueNamesItsRows)
{
  struct Case
  {
    char const* protocol;
    double t;
    std::string origin;
  };
  std::string const long_names =
    "\n0.5 1 0 999 " + long_name("a.dat") + "\n1 1 0 999 " + long_name("b.dat") + "\n";
  // In the cases with two tables the record starts at 0.5, so t = 3.5 is table time 3. That lies
  // between the last row of a.dat, at time 2, and the first row of b.dat, at time 4: consecutive
  // table records are looked up as one table.
  Case const cases[] = {
    {"0 1 0 999 a.dat\n", 1.0,
     "Table file a.dat:3: the value at time 1 of the table named in protocol.dat:1 (this row)"},
    {"0 1 0 999 a.dat\n", 1.5,
     "Table file a.dat:3 and 4: the value at time 1.5 of the table named in protocol.dat:1 "
     "(between these rows)"},
    {"0 1 0 999 a.dat\n", -1.0,
     "Table file a.dat:1 and 3: the value at time -1 of the table named in protocol.dat:1 "
     "(extended beyond these rows)"},
    {"\n0.5 1 0 999 a.dat\n1 1 0 999 b.dat\n", 3.5,
     "Table file a.dat:4 and table file b.dat:1: the value at time 3 of the table named in "
     "protocol.dat:2 (between these rows)"},
    {"0 1 0 0 2\n1 1 0 999 a.dat\n", 0.5,
     "protocol.dat:1: the value of the record on this line (function type 0) at time 0.5 after "
     "its start"},
    // Names of more than 80 characters are shown whole there.
    {long_names.c_str(), 3.5,
     "Table file " + long_name("a.dat") + ":4 and table file " + long_name("b.dat") +
       ":1: the value at time 3 of the table named in protocol.dat:2 (between these rows)"},
  };
  for (Case const& c : cases)
  {
    TempDir dir;
    write_file("protocol.dat", c.protocol);
    write_file("a.dat", "0 0\n\n1 10\n2 30\n");
    write_file("b.dat", "4 50\n5 60\n");
    Outcome o = run_captured([&]() {
      Protocol p("protocol.dat");
      ControlMode mode = LENGTH_PRESCRIBED;
      double value = 0.0;
      // Has to come before value_origin, which takes no time of its own and describes the value
      // looked up here.
      p.get_value(c.t, mode, value, 0.0);
      std::printf("%s\n", p.value_origin().c_str());
    });
    EXPECT_EQ(o.exit_code, 0) << o.output;
    EXPECT_EQ(o.output, c.origin + "\n") << std::string(c.protocol).substr(0, 60) << " at " << c.t;
  }
}

TEST(Protocol, ListingAndWrittenProtocol)
{
  TempDir dir;
  // Covers all function types, with numbers chosen for two-decimal output: 0.00001 becomes 0.00,
  // 3.456 becomes 3.46, and 0.125, an exact tie in binary, goes to the even digit as 0.12.
  write_file("protocol.dat", "0 0.00001 0 0 1.5\n"
                             "0.125 0.5 1 1 -2 3.456\n"
                             "1 0.5 0 2 1 2 3 4\n"
                             "2 0.5 0 3 2 1 5 0\n"
                             "3 0.5 0 5 1 1 1 1\n"
                             "4 0.5 1 4 50 100\n"
                             "5 0.5 0 999 tab.dat\n"
                             "6 0.5 0 3 2 1 5 0\n");
  write_file("tab.dat", "0 0\n1 1\n");
  Outcome o = run_captured([]() {
    // WriteToTolvekOutput takes no file argument; the listing goes to this global stream, which
    // therefore has to be open before the call.
    fOutputFile = std::fopen("listing.lst", "w");
    Protocol p("protocol.dat");
    p.WriteToTolvekOutput();
    // Closing flushes the buffered listing to disk, where the test reads it after the child has
    // ended.
    std::fclose(fOutputFile);
    fOutputFile = nullptr;
    p.write_protocol("copy.dat");
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  // The lines of numbers expected in both outputs. The records of types 3 and 5, at times 2, 3 and
  // 6, have none.
  std::string const lines = "0.00 0.00 0 0 1.50 \n"
                            "0.12 0.50 1 1 -2.00 3.46 \n"
                            "1.00 0.50 0 2 1.00 2.00 3.00 4.00 \n"
                            "4.00 0.50 1 4 50.00 100.00 \n";
  EXPECT_EQ(read_file("listing.lst"), lines + "tab.dat \n" + "tab.dat \n" + "\n");
  // The written protocol has no line for the table record.
  EXPECT_EQ(read_file("copy.dat"), lines);
}

// A written protocol that cannot be created ends the run with the file and the
// system's reason.
TEST(Protocol, WrittenProtocolThatCannotBeCreatedIsFatal)
{
  TempDir dir;
  write_file("protocol.dat", "0 0.1 0 0 1.5\n");
  // A directory of that name makes opening it for writing fail whatever the user's rights, so the
  // test also holds when run as root, where permission bits would not stop the write.
  ASSERT_EQ(mkdir("copy.dat", 0755), 0);
  Outcome o = run_captured([]() {
    Protocol p("protocol.dat");
    p.write_protocol("copy.dat");
  });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.output,
            "Cannot create the file copy.dat\nThe system refuses to create it: Is a directory\n");
}

TEST(Protocol, CalciumFunctionFileIsSharedByEveryProtocol)
{
  TempDir dir;
  write_file("ca_protocol.dat", "0 1 0 5 2 0.5 1 3\n");
  write_file("protocol.dat", "0 1 0 0 1\n");
  // Old content that must be gone afterwards: the first calcium protocol replaces the file instead
  // of appending to it.
  write_file("Ca_function.csv", "stale\n");
  Outcome o = run_captured([]() {
    ControlMode mode;
    double value;
    {
      // The inner block sets the lifetime of these three objects. While one of them lives, the
      // file keeps its single header and collects the rows of both calcium protocols in the order
      // of the calls.
      Protocol calcium_a("ca_protocol.dat");
      Protocol calcium_b("ca_protocol.dat");
      calcium_a.get_value(0.001, mode, value, 0.0);
      Protocol mechanical("protocol.dat");  // built last, truncates nothing
      calcium_b.get_value(0.01, mode, value, 0.0);
      mechanical.get_value(0.5, mode, value, 0.0);  // no row: not log-normal
      calcium_a.get_value(0.01, mode, value, 0.0);
    }
    // Read only after the block has destroyed the protocols, when their rows are complete in the
    // file.
    std::printf("[%s]", read_file("Ca_function.csv").c_str());
    // Once every protocol is gone, the next one starts the file afresh.
    Protocol again("ca_protocol.dat");
    again.get_value(0.001, mode, value, 0.0);
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  // One header and three rows: 0 from the first object at 0.001, then 6 at 0.01 from the second
  // and again from the first. At 0.01 the log-normal record gives 3 * 2 / 1 = 6.
  EXPECT_EQ(o.output, "[Time, Calcium\n"
                      "1.000000e-03,0.000000e+00\n"
                      "1.000000e-02,6.000000e+00\n"
                      "1.000000e-02,6.000000e+00\n]");
  EXPECT_EQ(read_file("Ca_function.csv"), "Time, Calcium\n1.000000e-03,0.000000e+00\n");
}

TEST(Protocol, UnusableFilesAndRecordsAreFatal)
{
  struct Case
  {
    // A null pointer and an empty string are different cases: the first leaves the file absent and
    // gives "cannot be opened", the second creates an empty file and gives "holds no record".
    char const* protocol;  // nullptr: no protocol file
    char const* table;     // nullptr: no table file
    std::string message;   // first line of the output
  };
  // Tokens longer than a message shows whole: 80 characters of them, and
  // their length.
  std::string const long_word(100000, 'x');
  // 100000 characters that read as exactly 1, so the row repeats the time before it and is refused
  // for its order, while its text is long enough to be cut in the message.
  std::string const long_time = "1." + std::string(99998, '0');
  // These long records are named variables because the cases keep only pointers to their
  // characters, which have to stay valid through the loop.
  std::string const long_token_record = "0 0.1 0 0 " + long_word + "\n";
  std::string const long_mode_record = "0 0.1 " + long_word + " 0 1\n";
  std::string const long_time_table = "0 1\n1 2\n" + long_time + " 3\n";
  std::string const cut = " (cut, 100000 characters)";
  // Table file names of more than 80 characters: one longer than the system
  // opens, shown by its start and its end, and a longer name of tab.dat,
  // shown whole.
  std::string const long_table_name = std::string(99992, 'x') + "tail.dat";
  std::string const long_table_record = "0 0.1 0 999 " + long_table_name + "\n";
  std::string const long_name_record = "0 0.1 0 999 " + long_name("tab.dat") + "\n";
  std::string const long_table = "Table file " + long_name("tab.dat");
  Case const cases[] = {
    {nullptr, nullptr, "Protocol file protocol.dat cannot be opened"},
    {"", nullptr, "Protocol file protocol.dat holds no record"},
    {"\n  \n\t\n", nullptr, "Protocol file protocol.dat holds no record"},
    {"\n0 x 0 0 1\n", nullptr, "protocol.dat:2: the time step 'x' is not a real number"},
    {"nan 0.1 0 0 1\n", nullptr, "protocol.dat:1: the start time 'nan' is not a real number"},
    {"0 0.1 -1 0 1\n", nullptr, "protocol.dat:1: the control mode '-1' is not an unsigned integer"},
    {"0 0.1 0 1.5 1\n", nullptr, "protocol.dat:1: the function type '1.5' is not an unsigned integer"},
    {"0 0.1 0\n", nullptr, "protocol.dat:1: the function type is missing"},
    // A type without a function, on any line, also after a table line.
    {"0 0.1 0 6 1\n", nullptr,
     "protocol.dat:1: the function type 6 is unknown; the types are 0 to 5 and 999 (table)"},
    {"0 0.1 0 0 1\n1 0.1 1 998 tab.dat\n", nullptr,
     "protocol.dat:2: the function type 998 is unknown; the types are 0 to 5 and 999 (table)"},
    {"0 0.1 0 999 tab.dat\n1 0.1 7 7\n", "0 1\n1 2\n",
     "protocol.dat:2: the function type 7 is unknown; the types are 0 to 5 and 999 (table)"},
    {"0 0.1 0 0 abc\n", nullptr, "protocol.dat:1: the parameter p0 'abc' is not a real number"},
    {long_token_record.c_str(), nullptr,
     "protocol.dat:1: the parameter p0 '" + long_word.substr(0, 80) + "...'" + cut +
       " is not a real number"},
    {long_mode_record.c_str(), nullptr,
     "protocol.dat:1: the control mode '" + long_word.substr(0, 80) + "...'" + cut +
       " is not an unsigned integer"},
    {"0 0.1 0 1 2\n", nullptr, "protocol.dat:1: the parameter p1 is missing"},
    {"0 0.1 0 2 1 2 3\n", nullptr, "protocol.dat:1: the parameter p3 is missing"},
    {"0 0.1 0 999\n", nullptr, "protocol.dat:1: the table file name is missing"},
    {"0 0.1 0 999 tab.dat\n", nullptr, "Table file tab.dat cannot be opened"},
    {"0 0.1 0 999 tab.dat\n", "", "Table file tab.dat holds fewer than two rows"},
    {"0 0.1 0 999 tab.dat\n", "0 1\n\n", "Table file tab.dat holds fewer than two rows"},
    {long_table_record.c_str(), nullptr,
     "Table file " + long_table_name.substr(0, 80) + "..." + long_table_name.substr(100000 - 255) +
       cut + " cannot be opened"},
    {long_name_record.c_str(), "0 1\n", long_table + " holds fewer than two rows"},
    {long_name_record.c_str(), "0 1\n1 y\n", long_table + ":2: the value 'y' is not a real number"},
    {"0 0.1 0 999 tab.dat\n", "0 1\n1 2\n1 3\n",
     "Table file tab.dat:3: the time 1 does not follow 1: times must strictly increase"},
    {"0 0.1 0 999 tab.dat\n", "0 1\n2 2\n1 3\n",
     "Table file tab.dat:3: the time 1 does not follow 2: times must strictly increase"},
    {"0 0.1 0 999 tab.dat\n", long_time_table.c_str(),
     "Table file tab.dat:3: the time " + long_time.substr(0, 80) + "..." + cut +
       " does not follow 1: times must strictly increase"},
    {"0 0.1 0 999 tab.dat\n", "0 1\n1 y\n", "Table file tab.dat:2: the value 'y' is not a real number"},
    {"0 0.1 0 4 0 10\n", nullptr, "protocol.dat:1: type 4 (ramp): the rate p0 must not be 0"},
    {"0 0.1 0 3 2 2 1 0\n", nullptr,
     "protocol.dat:1: type 3 (twitch): the time constants p0 = 2 and p1 = 2 must differ, be non-zero and "
     "have one sign"},
    {"0 0.1 0 3 0 2 1 0\n", nullptr,
     "protocol.dat:1: type 3 (twitch): the time constants p0 = 0 and p1 = 2 must differ, be non-zero and "
     "have one sign"},
    {"0 0.1 0 3 2 0 1 0\n", nullptr,
     "protocol.dat:1: type 3 (twitch): the time constants p0 = 2 and p1 = 0 must differ, be non-zero and "
     "have one sign"},
    {"0 0.1 0 5 1 1 0 1\n", nullptr,
     "protocol.dat:1: type 5 (log-normal): p1 = 1 must not be 0 and p2 = 0 must be positive"},
    {"0 0.1 0 5 1 1 -2 1\n", nullptr,
     "protocol.dat:1: type 5 (log-normal): p1 = 1 must not be 0 and p2 = -2 must be positive"},
    {"0 0.1 0 5 1 0 1 1\n", nullptr,
     "protocol.dat:1: type 5 (log-normal): p1 = 0 must not be 0 and p2 = 1 must be positive"},
  };
  for (Case const& c : cases)
  {
    // A new directory for each case, so that a file left by the case before cannot stand in for
    // one that this case wants absent.
    TempDir dir;
    if (c.protocol != nullptr)
      write_file("protocol.dat", c.protocol);
    if (c.table != nullptr)
      write_file("tab.dat", c.table);
    Outcome o = run_captured([]() { Protocol p("protocol.dat"); });
    // Cut to 60 characters, since some records run to 100000 and would bury the failure report.
    SCOPED_TRACE(std::string(c.protocol != nullptr ? c.protocol : "(none)").substr(0, 60));
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(first_line(o.output), c.message);
    // A refused protocol must not leave a calcium file behind, not even when the bad record is
    // itself of type 5.
    EXPECT_FALSE(file_exists("Ca_function.csv"));
  }
}

// Time steps are checked when a record comes into use, not when the file is read: the first by
// require_time_steps, a later one when the walk enters it.
TEST(Protocol, EnteringARecordWithAnUnusableTimeStepIsFatal)
{
  struct Case
  {
    char const* protocol;
    char const* message;
  };
  Case const first_records[] = {
    {"0 0 0 0 1\n1 0.1 0 0 1\n", "protocol.dat:1: the time step 0 must be positive"},
    {"\n0 -0.5 0 0 1\n", "protocol.dat:2: the time step -0.5 must be positive"},
  };
  for (Case const& c : first_records)
  {
    TempDir dir;
    write_file("protocol.dat", c.protocol);
    Outcome o = run_captured([]() {
      Protocol p("protocol.dat");
      p.require_time_steps();
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(first_line(o.output), c.message);
    // A calcium protocol never takes its time steps and does not check them.
    Outcome calcium = run_captured([]() { Protocol p("protocol.dat"); });
    EXPECT_EQ(calcium.exit_code, 0);
  }

  TempDir dir;
  // The middle record's step would stop time; the last one's is never used.
  write_file("protocol.dat", "0 0.5 0 0 1\n1 0 0 0 2\n2 0 0 0 3\n");
  Outcome o = run_captured([]() { walk(10); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.output, "t=0.5 mode=0 value=1\n"
                      "t=1 mode=0 value=1\n"
                      "Novi protocol\n"
                      "protocol.dat:2: the time step 0 must be positive\n");
}

// A ramp's duration is its distance to the target over |rate|. From a start value of nan that is
// |10 - nan| / 5, again nan, so there is no time at which the next record could begin.
TEST(Protocol, RampFromAnUndefinedStartValueIsFatal)
{
  TempDir dir;
  write_file("protocol.dat", "0 1 0 4 5 10\n2 1 0 0 0\n");
  Outcome o = run_captured([]() {
    Protocol p("protocol.dat");
    ControlMode mode;
    double value;
    p.get_value(1.0, mode, value, std::nan(""));
  });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(first_line(o.output), "protocol.dat:1: the ramp's start value nan at time 1 gives no end time");
}
