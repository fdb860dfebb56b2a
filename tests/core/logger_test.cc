#include "core/logger.h"
#include "core/simulation.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>

using namespace testutil;

namespace
{
// The logs are process-wide; each test runs in a child whose handles start
// closed, whatever the parent process has logged before.
void forget_open_logs()
{
  Logger::model_vrel_rates = Logger::atp_ase_rates_6states = Logger::atp_ase_rates_8states = nullptr;
  Logger::see_stiffness = Logger::myosin_head_states = Logger::titin_data = nullptr;
  Logger::convergence_data = Logger::crossbridge_convergence = nullptr;
}

std::set<std::string> files_here()
{
  std::set<std::string> names;
  for (auto const& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}
} // namespace

TEST(Logger, EarlyFlagWritesOnlyNearTheStartOfTheRun)
{
  TempDir dir;
  Outcome o = run_captured([]() {
    forget_open_logs();
    struct
    {
      double t;
      char const* text;
    } const calls[] = {{-1.0, "a\n"},       {-1.0000005, "b\n"}, {-1.00001, "no\n"}, {-0.25, "no\n"},
                       {0.0, "c\n"},        {0.25, "d\n"},       {0.5, "e\n"},      {0.5000001, "no\n"},
                       {0.6, "no\n"},       {2.0, "no\n"}};
    for (auto const& c : calls)
    {
      timeForAll = c.t;
      Logger::Write(c.text, LOG_CONVERGENCE_DATA, true);
    }
    // Without the flag the time does not matter.
    Logger::Write("late\n", LOG_CONVERGENCE_DATA, false);
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(read_file("convergence_data.csv"), "a\nb\nc\nd\ne\nlate\n");
}

TEST(Logger, FirstWriteTruncatesAndEveryWriteReachesTheFileAtOnce)
{
  TempDir dir;
  write_file("atp_ase_rates_6states.csv", "left over from an earlier run\n");
  Outcome o = run_captured([]() {
    forget_open_logs();
    timeForAll = 3.0;
    Logger::Write("0.100000,1\n", LOG_ATP_ASE_RATES_6STATES, false);
    // Read back while the handle is still open: the write was flushed.
    std::printf("[%s]", read_file("atp_ase_rates_6states.csv").c_str());
    Logger::Write("0.200000,1\n", LOG_ATP_ASE_RATES_6STATES, false);
    std::printf("[%s]", read_file("atp_ase_rates_6states.csv").c_str());
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(o.output, "[0.100000,1\n][0.100000,1\n0.200000,1\n]");
}

TEST(Logger, IndexOutOfRangeOrUnwrittenCreatesNoFile)
{
  TempDir dir;
  Outcome o = run_captured([]() {
    forget_open_logs();
    timeForAll = 0.1;
    for (int value : {8, -1, 9, INT_MIN, INT_MAX})
    {
      LogFile const index = static_cast<LogFile>(value);
      Logger::Write("x\n", index, false);
      Logger::Write("x\n", index, true);
      std::printf("%s", Logger::GetFile(index) == nullptr ? "null " : "file ");
    }
    Logger::Write("kept\n", LOG_ATP_ASE_RATES_8STATES, false);
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(o.output, "null null null null null ");
  // Only the one log that was written exists.
  EXPECT_EQ(files_here(), std::set<std::string>{"atp_ase_rates_8states.csv"});
  EXPECT_EQ(read_file("atp_ase_rates_8states.csv"), "kept\n");
}

// A log that cannot be created ends the run, naming the file and the reason,
// rather than losing its rows; the lines written before it stay.
TEST(Logger, FileThatCannotBeCreatedEndsTheRun)
{
  char const* const names[N_LOG_FILES] = {
    "model_vrel_rates.csv", "atp_ase_rates_6states.csv", "atp_ase_rates_8states.csv",
    "see_stiffness.csv",    "myosin_head_states.csv",    "titin_data.csv",
    "convergence_data.csv", "crossbridge_convergence.csv"};
  for (int index = 0; index < N_LOG_FILES; ++index)
  {
    SCOPED_TRACE(names[index]);
    TempDir dir;
    Outcome o = run_captured([index, &names]() {
      forget_open_logs();
      // A directory of that name cannot be opened for writing.
      std::filesystem::create_directory(names[index]);
      std::printf("before\n");
      Logger::Write("lost\n", static_cast<LogFile>(index), false);
      std::printf("after\n");
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.output, std::string("before\nCannot create the file ") + names[index] +
                          "\nThe system refuses to create it: Is a directory\n");
  }
}
