/*
 * Checks the transition rates, random state changes, listings and fatal messages of the calcium
 * and blocking units that regulate a segment. Two kinds of evidence are used: long sampled runs
 * compared with the stationary solution of the unit's own rate matrix, and single steps driven by
 * scripted draws placed inside a chosen probability interval. The fixture gives a test its own
 * directory, an open global listing file and, on request, a draw script. A unit must get its
 * calcium or blocking constant before its rates are read or it is stepped. The rigid units take a
 * head count and then the time step, while the elastic ones take the time step and then the
 * probability that the chain lies low enough to block.
 */
#include "regulation/CaActivation3x2SModel.h"
#include "regulation/CaActivation3x3SModel.h"
#include "regulation/KbActivationModelE.h"
#include "regulation/KbActivationModelR.h"

#include "core/run_state.h"

#include "regulation_fixtures.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A fresh working directory with the listing open, as in a run.
class UnitTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The directory comes first because the listing below is opened by a relative name and has to
    // land inside it.
    dir_.reset(new testutil::TempDir());
    fOutputFile = std::fopen("TolvekOutput.lst", "w");
    ASSERT_NE(fOutputFile, nullptr);
  }
  void TearDown() override
  {
    // Releasing the script clears the global draw hook, so a later test cannot draw from a
    // leftover script.
    draws.reset();
    if (fOutputFile != nullptr)
      std::fclose(fOutputFile);
    // The pointer is global, so it is cleared after closing; the directory goes last, once the
    // file in it is closed.
    fOutputFile = nullptr;
    dir_.reset();
  }
  std::string listing() const
  {
    // The units write through a buffered stream that stays open, so the text must be flushed
    // before the file is read by name.
    std::fflush(fOutputFile);
    return testutil::read_file("TolvekOutput.lst");
  }
  // The draws of the program from here on: the scripted values, in order.
  void script_draws(std::vector<double> const& values)
  {
    // With a single reset(new ...), the new object would install its hook first and the old
    // object's destructor would then set it back to null, leaving the script without effect.
    draws.reset();  // the previous script's hook goes first
    draws.reset(new regulation_fixtures::Draws());
    draws->push(values);
  }
  std::unique_ptr<regulation_fixtures::Draws> draws;
  std::unique_ptr<testutil::TempDir> dir_;
};

// Stationary vector pi of the continuous-time chain with rates k(i, j) over
// the states that take part (any rate in or out): pi Q = 0, sum pi = 1,
// solved by Gaussian elimination with partial pivoting. States without any
// rate get 0.
std::vector<double> stationary(unsigned n, std::function<double(unsigned, unsigned)> const& k)
{
  // Maps compact matrix indices to state numbers. States without rates would give all-zero rows
  // and a singular system, so they are left out; for a 3x3 unit without the second ion, 0, 1, 3,
  // 4, 6 and 7 remain and m is 6. At least one state must be live, since row m - 1 takes the
  // normalisation.
  std::vector<unsigned> live;
  for (unsigned i = 0; i < n; ++i)
  {
    bool any = false;
    for (unsigned j = 0; j < n; ++j)
      if (i != j && (k(i, j) > 0.0 || k(j, i) > 0.0))
        any = true;
    if (any)
      live.push_back(i);
  }
  std::size_t const m = live.size();
  // Row e: the balance of state live[e] (inflow - outflow = 0); the last row
  // is replaced by the normalisation.
  std::vector<std::vector<double>> A(m, std::vector<double>(m + 1, 0.0));
  for (std::size_t e = 0; e < m; ++e)
    for (std::size_t i = 0; i < m; ++i)
    {
      // The diagonal holds minus the total outflow of the state. The other columns hold the
      // inflow, so the indices of k are swapped relative to the matrix: row e, column i is the
      // rate from live[i] to live[e].
      if (i == e)
      {
        double out = 0.0;
        for (unsigned j = 0; j < n; ++j)
          if (j != live[i])
            out += k(live[i], j);
        A[e][i] = -out;
      }
      else
        A[e][i] = k(live[i], live[e]);
    }
  // The balance rows sum to zero, so one of them is redundant and can give way to sum pi = 1.
  // Without this row the system would only fix pi up to a factor.
  for (std::size_t i = 0; i < m; ++i)
    A[m - 1][i] = 1.0;
  A[m - 1][m] = 1.0;
  for (std::size_t c = 0; c < m; ++c)
  {
    // The row with the largest entry in column c becomes the pivot, which avoids dividing by a
    // zero or tiny diagonal.
    std::size_t p = c;
    for (std::size_t r = c + 1; r < m; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[p][c]))
        p = r;
    std::swap(A[c], A[p]);
    // Rows above the pivot are eliminated as well as those below, so the matrix ends up diagonal
    // and no back substitution is needed.
    for (std::size_t r = 0; r < m; ++r)
      if (r != c)
      {
        // The factor is taken before the inner loop, which overwrites A[r][c]. Starting at column
        // c is enough because the pivot row is already zero to its left.
        double const f = A[r][c] / A[c][c];
        for (std::size_t q = c; q <= m; ++q)
          A[r][q] -= f * A[c][q];
      }
  }
  std::vector<double> pi(n, 0.0);
  // Column m carries the right-hand side through the swaps and eliminations, so each unknown is
  // one division. The result is spread back to the original state numbers.
  for (std::size_t i = 0; i < m; ++i)
    pi[live[i]] = A[i][m] / A[i][i];
  return pi;
}

// Fraction of time that many free segments (no heads) spend in each state,
// all started in state 0, after a burn-in.
std::vector<double> occupancy(unsigned n, std::function<int(int)> const& step)
{
  // After the burn-in, 200 segments times 1500 steps give 300000 samples, enough for the tolerance
  // of 0.01 used by the callers. The burn-in removes the bias of starting all segments in state 0.
  unsigned const segments = 200, burn_in = 200, steps = 1500;
  std::vector<int> s(segments, 0);
  std::vector<double> visits(n, 0.0);
  for (unsigned t = 0; t < burn_in + steps; ++t)
    for (int& state : s)
    {
      // The state is advanced before it is counted, and at() below throws if a step returns a
      // number outside the n states.
      state = step(state);
      if (t >= burn_in)
        visits.at(static_cast<unsigned>(state)) += 1.0;
    }
  // Divides by the product 300000, so the visits become fractions that sum to 1.
  for (double& v : visits)
    v /= static_cast<double>(segments) * steps;
  return visits;
}

// Moderate rates, so that every state of the calcium units is visited often
// at dt = 1e-3.
std::string const calcium_file =
  "subsection Ca_regulation\n"
  "  set K_Ca = 1\n  set k_Ca_off = 100\n"
  "  set K_Ca_p = 2\n  set k_Ca_off_p = 50\n"
  "  set K_Ca_s = 0.5\n  set k_Ca_off_s = 200\n"
  "end\n"
  "subsection Blocket2Closed_regulation\n"
  "  set K_TnB = 1\n  set k_c_b = 100\n"
  "  set K_TnB_p = 2\n  set k_c_b_p = 80\n"
  "  set K_TnB_s = 3\n  set k_c_b_s = 60\n"
  "end\n"
  "subsection Closed2Open_regulation\n"
  "  set K_TnT = 1\n  set k_o_c = 100\n"
  "  set K_TnT_p = 1.5\n  set k_o_c_p = 100\n"
  "  set K_TnT_s = 2\n  set k_o_c_s = 100\n"
  "end\n";

TEST_F(UnitTest, CalciumUnitStationaryDistributionMatchesItsRateMatrix)
{
  testutil::write_file("ca.prm", calcium_file);
  // Indicator 2 turns on the second calcium ion; with 1 the states 2, 5 and 8 cannot be reached.
  for (int indicator : {1, 2})
  {
    SCOPED_TRACE(indicator);
    // Reseeded for both indicators, so that the sampled result of one does not depend on the
    // number of draws the other used.
    std::srand(12345);
    CaActivation3x3SModel unit("ca.prm", indicator);
    double const c = 0.7, dt = 1e-3;
    unit.set_calcium(c);
    // The matrix is the one the parameters give.
    EXPECT_DOUBLE_EQ(unit.get_k(0, 1), 100.0 * c);
    EXPECT_DOUBLE_EQ(unit.get_k(4, 7), 1.5 * 100.0);
    EXPECT_DOUBLE_EQ(unit.get_k(5, 2), indicator == 2 ? 60.0 : 0.0);
    EXPECT_DOUBLE_EQ(unit.get_k(7, 8), indicator == 2 ? 0.5 * 200.0 * c : 0.0);

    // A step leaves a state with probability rate times dt. Such a chain has the same stationary
    // vector as the continuous one as long as the leaving probabilities stay below 1; here the
    // largest is (200 + 100 + 70) * 1e-3 = 0.37 in state 7. The difference left over is therefore
    // sampling noise and not a time step error.
    std::vector<double> const pi =
      stationary(9, [&](unsigned i, unsigned j) { return unit.get_k(i, j); });
    // The head count is 0, because a bound head refuses the return to blocked and would shift the
    // distribution away from the matrix.
    std::vector<double> const seen =
      occupancy(9, [&](int s) { return unit.update_status(s, 0, dt); });
    for (unsigned s = 0; s < 9; ++s)
      EXPECT_NEAR(seen[s], pi[s], 0.01) << "state " << s;
    if (indicator != 2)
    {
      // Exact zero is required: a single visit in 300000 samples would mean that a disabled
      // transition was taken.
      for (unsigned s : {2u, 5u, 8u})
        EXPECT_EQ(seen[s], 0.0) << "a second ion bound in state " << s;
    }
  }
}

TEST_F(UnitTest, RigidBlockingUnitStationaryDistributionMatchesItsRateMatrix)
{
  testutil::write_file("kb.prm", "subsection six_state\n"
                                 "  set k1t = 1\n  set k2t = 2\n  set ep = 0.5\n  set lam = 2\n"
                                 "  set k_21 = 100\n  set k_32 = 100\n  set k_25 = 100\n"
                                 "  set k_65 = 50\n  set k_36 = 100\n"
                                 "end\n");
  std::srand(4242);
  KbActivationModelR unit("kb.prm");
  double const kb = 1.0, dt = 1e-3;
  unit.set_kb(kb);
  // With ep = 0.5 and lam = 2 the product is 1, so this rate is 100. The next two are 1 * 2 * 50 *
  // 0.5 = 50 and 100 / 2 = 50.
  EXPECT_DOUBLE_EQ(unit.get_k(4, 1), 100.0 / (0.5 * 2.0));
  EXPECT_DOUBLE_EQ(unit.get_k(4, 5), kb * 2.0 * 50.0 * 0.5);
  EXPECT_DOUBLE_EQ(unit.get_k(5, 2), 100.0 / 2.0);
  std::vector<double> const pi =
    stationary(6, [&](unsigned i, unsigned j) { return unit.get_k(i, j); });
  std::vector<double> const seen =
    occupancy(6, [&](int s) { return unit.update_status(s, 0, dt); });
  for (unsigned s = 0; s < 6; ++s)
    EXPECT_NEAR(seen[s], pi[s], 0.01) << "state " << s;
  // State 3 has no transition in or out in this unit. The solver gives it 0 and the samples must
  // never land there.
  EXPECT_EQ(seen[3], 0.0);
}

// Every entry of the rate matrices against the transitions of each unit,
// with distinct parameter values so that a swapped or misplaced rate shows.
TEST_F(UnitTest, RateMatricesHoldEveryTransitionAndNothingElse)
{
  testutil::write_file(
    "u.prm", "subsection Ca_regulation\n"
             "  set K_Ca = 2\n  set k_Ca_off = 3\n  set K_Ca_p = 5\n  set k_Ca_off_p = 7\n"
             "  set K_Ca_s = 11\n  set k_Ca_off_s = 13\nend\n"
             "subsection Blocket2Closed_regulation\n"
             "  set K_TnB = 17\n  set k_c_b = 19\n  set K_TnB_p = 23\n  set k_c_b_p = 29\n"
             "  set K_TnB_s = 31\n  set k_c_b_s = 37\nend\n"
             "subsection Closed2Open_regulation\n"
             "  set K_TnT = 41\n  set k_o_c = 43\n  set K_TnT_p = 47\n  set k_o_c_p = 53\n"
             "  set K_TnT_s = 59\n  set k_o_c_s = 61\nend\n");
  testutil::write_file("k.prm", "subsection six_state\n"
                                "  set k1t = 2\n  set k2t = 3\n  set ep = 5\n  set lam = 7\n"
                                "  set e0 = 11\n  set k_21 = 13\n  set k_32 = 17\n  set k_25 = 19\n"
                                "  set k_65 = 23\n  set k_36 = 29\nend\n");
  // One expected transition; a pair of states that is not listed is expected to have rate 0.
  struct Rate
  {
    unsigned from, to;
    double k;
  };
  // The inputs are deliberately not 1, so a rate that misses its factor c, kb or 1 / p_block
  // differs from the expected value.
  double const c = 0.5, p_block = 0.25, kb = 0.5;
  auto check = [](unsigned n, std::vector<Rate> const& expected,
                  std::function<double(unsigned, unsigned)> const& get_k) {
    // Starts from zeros, so the comparison over all n * n pairs also catches a rate in a place
    // where none belongs, including the diagonal.
    std::vector<double> K(n * n, 0.0);
    for (Rate const& r : expected)
      K[r.from * n + r.to] = r.k;
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        EXPECT_DOUBLE_EQ(get_k(i, j), K[i * n + j]) << i << " -> " << j;
  };
  // States are numbered 3 * row + ions, with rows blocked, closed and open. A forward rate is the
  // equilibrium constant times the backward rate, and ion binding also takes the concentration: 3
  // to 4 is 5 * 7 * 0.5 = 17.5, while 4 to 3 is 7.
  std::vector<Rate> const one_ion = {
    {0, 1, 2 * 3 * c},  {1, 0, 3},   {3, 4, 5 * 7 * c},  {4, 3, 7},  {6, 7, 11 * 13 * c},
    {7, 6, 13},         {0, 3, 17 * 19}, {3, 0, 19},     {1, 4, 23 * 29}, {4, 1, 29},
    {3, 6, 41 * 43},    {6, 3, 43},  {4, 7, 47 * 53},    {7, 4, 53}};
  // These transitions touch the third column, states 2, 5 and 8. Binding the second ion uses the
  // same constants as the first within a row, but the row changes use the _s set.
  std::vector<Rate> const second_ion = {
    {1, 2, 2 * 3 * c},  {2, 1, 3},   {4, 5, 5 * 7 * c},  {5, 4, 7},  {7, 8, 11 * 13 * c},
    {8, 7, 13},         {2, 5, 31 * 37}, {5, 2, 37},     {5, 8, 59 * 61}, {8, 5, 61}};
  // Indicator 3 is included to pin down that only the value 2 enables the second ion.
  for (int indicator : {1, 2, 3})
  {
    SCOPED_TRACE(indicator);
    CaActivation3x3SModel unit("u.prm", indicator);
    unit.set_calcium(c);
    std::vector<Rate> expected = one_ion;
    if (indicator == 2)
      expected.insert(expected.end(), second_ion.begin(), second_ion.end());
    check(9, expected, [&](unsigned i, unsigned j) { return unit.get_k(i, j); });
  }
  for (int indicator : {1, 2})
  {
    SCOPED_TRACE(indicator);
    CaActivation3x2SModel unit("u.prm", indicator, p_block);
    unit.set_calcium(c);
    // This unit has no open row. Only the returns to blocked are divided by p_block: 3 to 0
    // becomes 19 / 0.25 = 76, while 0 to 3 stays 17 * 19 = 323.
    std::vector<Rate> expected = {{0, 1, 2 * 3 * c}, {1, 0, 3},       {3, 4, 5 * 7 * c},
                                  {4, 3, 7},         {0, 3, 17 * 19}, {3, 0, 19 / p_block},
                                  {1, 4, 23 * 29},   {4, 1, 29 / p_block}};
    if (indicator == 2)
      expected.insert(expected.end(), {{1, 2, 2 * 3 * c},
                                       {2, 1, 3},
                                       {4, 5, 5 * 7 * c},
                                       {5, 4, 7},
                                       {2, 5, 31 * 37},
                                       {5, 2, 37 / p_block}});
    check(6, expected, [&](unsigned i, unsigned j) { return unit.get_k(i, j); });
  }
  // State 3 is absent from the expected list, and e0 is set in the file but enters none of the
  // expected rates.
  KbActivationModelR rigid("k.prm");
  rigid.set_kb(kb);
  check(6,
        {{1, 0, 13},
         {0, 1, 2 * kb * 13},
         {2, 1, 17},
         {1, 2, 3 * kb * 17},
         {1, 4, 19},
         {4, 1, 19 / (5.0 * 7.0)},
         {5, 4, 23},
         {4, 5, kb * 3 * 23 * 5},
         {2, 5, 29},
         {5, 2, 29 / 7.0}},
        [&](unsigned i, unsigned j) { return rigid.get_k(i, j); });
}

TEST_F(UnitTest, ClosedCalciumUnitWithHeadsDoesNotFallBackToBlocked)
{
  CaActivation3x3SModel unit("none.prm", 1);  // defaults
  unit.set_calcium(1e-6);
  double const dt = 1e-5;
  // From state 3 the candidates are 0 (blocked), 4 and 6, in that order.
  double const to_blocked = unit.get_k(3, 0) * dt;
  double const to_4 = to_blocked + unit.get_k(3, 4) * dt;
  // The first two draws are the same value, 0.01875, so only the head count can explain the
  // different results of the first two calls. The third, 0.0465, lies in the middle of the
  // interval of state 4.
  script_draws({0.5 * to_blocked, 0.5 * to_blocked, 0.5 * (to_blocked + to_4), 0.0, 0.9});
  EXPECT_EQ(unit.update_status(3, 0, dt), 0);
  EXPECT_EQ(unit.update_status(3, 2, dt), 3);  // refused, no other candidate tried
  EXPECT_EQ(unit.update_status(3, 2, dt), 4);
  EXPECT_EQ(unit.update_status(3, 0, dt), 3);  // r exactly 0.0
  EXPECT_EQ(unit.update_status(3, 0, dt), 3);  // the staying interval
  // One draw per call, also when the move is refused. Drawing again after a refusal would shift
  // the random sequence of everything that follows.
  EXPECT_EQ(regulation_fixtures::Draws::taken(), 5);
}

TEST_F(UnitTest, ElasticCalciumUnitFallsBackInProportionToTheChainProbability)
{
  CaActivation3x2SModel unit("none.prm", 1, 0.5);
  unit.set_calcium(1e-6);
  double const dt = 1e-5;
  // Here 3750 / 0.5 * 1e-5 = 0.075, so r is 0.0225. At p = 0.2 the blocked interval shrinks to
  // 0.015 and that of state 4 covers 0.015 to 0.033, which now contains r.
  double const back = unit.get_k(3, 0) * dt;  // k_c_b / p_block
  double const r = 0.3 * back;
  // At p = 0 the interval of state 4 starts at zero, so even this tiny draw selects it. A blocked
  // interval of any width above 1e-9 would have captured the draw.
  double const first = 1e-9;  // the first interval, whichever it is
  script_draws({r, r, first, 0.0});
  EXPECT_EQ(unit.update_status(3, dt, 1.0), 0);
  EXPECT_EQ(unit.update_status(3, dt, 0.2), 4);  // the blocked interval shrank below r
  EXPECT_EQ(unit.update_status(3, dt, 0.0), 4);  // p = 0: the blocked interval is gone
  EXPECT_EQ(unit.update_status(0, dt, 0.0), 0);  // r exactly 0.0
  EXPECT_DOUBLE_EQ(unit.get_k(3, 0), 3750.0 / 0.5);
  EXPECT_DOUBLE_EQ(unit.get_k(0, 3), 0.00206 * 3750.0);  // formed from the undivided rate
}

TEST_F(UnitTest, OpenRigidBlockingUnitWithHeadsDoesNotFallBack)
{
  KbActivationModelR unit("none.prm");
  unit.set_kb(1.0);
  double const dt = 1e-7;
  // From state 4: 1 (blocked) then 5.
  double const to_1 = unit.get_k(4, 1) * dt;
  double const to_5 = to_1 + unit.get_k(4, 5) * dt;
  script_draws({0.5 * to_1, 0.5 * to_1, 0.5 * (to_1 + to_5), 0.0});
  EXPECT_EQ(unit.update_status(4, 0, dt), 1);
  // A refused return keeps its share of the draw: the segment stays put, and the chance of
  // reaching state 5 is not raised by the presence of a head.
  EXPECT_EQ(unit.update_status(4, 1, dt), 4);  // the interval is not handed to state 5
  EXPECT_EQ(unit.update_status(4, 1, dt), 5);
  EXPECT_EQ(unit.update_status(1, 0, dt), 1);

  // kb = 0: a blocked segment in state 0 has no way out.
  unit.set_kb(0.0);
  for (unsigned j = 0; j < 6; ++j)
    EXPECT_EQ(unit.get_k(0, j), 0.0);
  // A draw this small would hit almost any interval of nonzero width, so staying in 0 shows that
  // there is none.
  script_draws({1e-12});
  EXPECT_EQ(unit.update_status(0, 0, 1e-3), 0);
}

TEST_F(UnitTest, ExtensibleBlockingUnit)
{
  KbActivationModelE unit("none.prm");
  EXPECT_EQ(unit.get_segment_length(), 7u);
  // The unit has two states, 0 blocked and 1 open. Closing has probability 0.5 times p, so at p =
  // 1 the draw 0.4 closes the segment and 0.6 leaves it open.
  double const dt = 1e-5;  // kt_eff * dt = 0.5
  unit.set_kb(0.0);
  script_draws({1e-12, 0.4, 0.6, 0.4, 0.1});
  EXPECT_EQ(unit.update_status(0, dt, 1.0), 0);  // kb = 0: stays blocked
  EXPECT_EQ(unit.update_status(1, dt, 1.0), 0);
  EXPECT_EQ(unit.update_status(1, dt, 1.0), 1);
  EXPECT_EQ(unit.update_status(1, dt, 0.0), 1);  // p = 0: never leaves the open state
  unit.set_kb(2e4);                              // kb * dt = 0.2
  // Opening ignores the chain probability: 0.1 is below 0.2 and the segment opens although p is 0.
  EXPECT_EQ(unit.update_status(0, dt, 0.0), 1);
  EXPECT_EQ(listing(), "\t\tKb ACTIVATION - Elastic Chain\n\n"
                       "\tkt_eff:\t\t\t\t50000.0000000000\n");
}

TEST_F(UnitTest, LeavingProbabilityAboveOneIsRenormalisedAndReported)
{
  // The captured run must end with exit code 0, since a leaving probability above 1 is reported
  // but does not stop the run.
  testutil::Outcome const o = testutil::run_captured([this] {
    CaActivation3x3SModel unit("none.prm", 1);
    unit.set_calcium(1e-6);
    double const dt = 1e-3;  // (3750 + 1800 + 315) * dt = 5.865
    // The intervals are divided by their sum 5.865: blocked ends at 0.639, state 4 at 0.946 and
    // state 6 at 1. The draw 1.0 checks the upper end, where the last candidate has to be chosen
    // because no staying interval is left.
    script_draws({0.5, 1.0});
    int const a = unit.update_status(3, 0, dt);
    int const b = unit.update_status(3, 0, dt);
    std::printf("states %d %d\n", a, b);
  });
  EXPECT_EQ(o.exit_code, 0);
  // 0.5 lies in the blocked share 3750 / 5865; 1.0 in the last one.
  EXPECT_NE(o.output.find("Internal Error!!!! Actin Binding, Sum 5.865000e+00\n"
                          "Internal Error!!!! Actin Binding, Sum 5.865000e+00\n"
                          "states 0 6\n"),
            std::string::npos)
    << o.output;
}

TEST_F(UnitTest, CalciumUnitListings)
{
  {
    CaActivation3x3SModel unit("none.prm", 1);
  }
  // Kept in a string because the same text is compared with the unit's own file below, and the
  // listing is truncated before the next unit.
  std::string const block = listing();
  std::string const title = "\t\tCa ACTIVATION 3X3 - Rigid Chain\n\n";
  // Has to stop the test on failure, since the substr below cuts off exactly this title.
  ASSERT_EQ(block.compare(0, title.size(), title), 0);
  // Without the second ion its rates are listed as 0.
  for (char const* line : {"\tK_Ca_s     = 24000000.000000\n", "\tK_TnB_s = 0.000000\n",
                           "\tk_b_c_s = 0.000000\n", "\tk_c_o_s = 0.000000\n",
                           "\tk_o_c_s = 0.000000\n\n\n"})
    EXPECT_NE(block.find(line), std::string::npos) << line;
  // The own file keeps the 3x3 title under the 2x3 name.
  EXPECT_EQ(testutil::read_file("CaActivation2x3SModel.lst"),
            "\t\tCa Activation 3x3S Model\n\n" + block.substr(title.size()));
  // The file name follows the number of ions: indicator 1 writes the 2x3 name, so the 3x3 name
  // must not appear.
  EXPECT_FALSE(testutil::file_exists("CaActivation3x3SModel.lst"));

  std::fclose(fOutputFile);
  // Mode "w" empties the file, so listing() returns the output of the next unit alone.
  fOutputFile = std::fopen("TolvekOutput.lst", "w");
  {
    CaActivation3x2SModel unit("none.prm", 2, 0.5);
  }
  // The listing shows the return rates after the division by p_block = 0.5, such as 3750 / 0.5 =
  // 7500. The forward rates come from the undivided values: 0.00206 * 3750 = 7.725.
  std::string const divided = "\t*** Ca ACTIVATION 3X2 - Elastic Chain *\n\n"
                              "# Ca constants:\n"
                              "\tK_Ca       = 120000.000000\n"
                              "\tk_Ca_on    = 90000000.000000\n"
                              "\tk_Ca_off   = 750.000000\n\n"
                              "\tK_Ca_p     = 24000000.000000\n"
                              "\tk_Ca_on_p  = 1800000000.000000\n"
                              "\tk_Ca_off_p = 75.000000\n\n"
                              "# Blocked/Close Regulation:\n"
                              "\tK_TnB   = 0.002060\n"
                              "\tk_b_c   = 7.725000\n"
                              "\tk_c_b   = 7500.000000\n\n"
                              "\tK_TnB_p = 0.412500\n"
                              "\tk_b_c_p = 154.687500\n"
                              "\tk_c_b_p = 750.000000\n\n"
                              "\tK_TnB_s = 82.500000\n"
                              "\tk_b_c_s = 3093.750000\n"
                              "\tk_c_b_s = 75.000000\n\n\n";
  EXPECT_EQ(listing(), divided);
  // The own file shows the rates as read, before the division by p_block.
  std::string own = testutil::read_file("CaActivation3x2SModel.lst");
  // The title is 28 characters long with its two tabs and two newlines, and so is the 2x2 title
  // further down.
  EXPECT_EQ(own.substr(0, 28), "\t\tCa Activation 3x2S Model\n\n");
  EXPECT_NE(own.find("\tk_c_b   = 3750.000000\n"), std::string::npos);
  EXPECT_NE(own.find("\tk_c_b_s = 37.500000\n"), std::string::npos);
  {
    CaActivation3x2SModel unit("none.prm", 1, 1.0);
  }
  EXPECT_EQ(testutil::read_file("CaActivation2x2SModel.lst").substr(0, 28),
            "\t\tCa Activation 2x2S Model\n\n");
}

TEST_F(UnitTest, RigidBlockingUnitReadsItsFileAndListsItsTitle)
{
  testutil::write_file("kb.prm", "subsection structure\n  set segment_length = 5\n"
                                 "  set strict_closing = 0\nend\n"
                                 "subsection six_state\n  set k_36 = 7\nend\n");
  KbActivationModelR unit("kb.prm");
  EXPECT_EQ(unit.get_segment_length(), 5u);
  EXPECT_FALSE(unit.get_strict_closing());
  // Set in the file, whereas k_65 on the next line is not and keeps its default; a file may give
  // just some of the entries.
  EXPECT_EQ(unit.k_36, 7.0);
  EXPECT_EQ(unit.k_65, 10.0);
  EXPECT_EQ(listing(), "\t\tKb ACTIVATION - Rigid Chain\n\n");
  // strict_closing 0 changes nothing: an open unit with a head still stays.
  unit.set_kb(1.0);
  // At dt = 1e-7 this draw falls in the blocked interval once the rate from 4 to 1 exceeds 0.01,
  // so it is the head that holds the state.
  script_draws({1e-9});
  EXPECT_EQ(unit.update_status(4, 1, 1e-7), 4);
}

// Parameters or inputs that would read outside the arrays or bring a rate
// that is not finite to the draw end the run with a message.
TEST_F(UnitTest, FaultyParametersAreFatal)
{
  // A faulty input: the parameter file to write, the action expected to end the run, and the
  // message that has to close its output.
  struct Case
  {
    char const* name;
    std::string file;
    std::function<void()> body;
    std::string first_line;
  };
  std::vector<Case> const cases = {
    {"segment length 0", "subsection structure\n  set segment_length = 0\nend\n",
     [] { CaActivation3x3SModel u("u.prm", 1); },
     "u.prm: segment_length = 0 must be at least 1 (sites of one regulatory segment)"},
    {"negative segment length", "subsection structure\n  set segment_length = -3\nend\n",
     [] { KbActivationModelR u("u.prm"); },
     "u.prm: segment_length = -3 must be at least 1 (sites of one regulatory segment)"},
    {"forward rate overflows", "subsection Ca_regulation\n  set K_Ca = 1e300\n  set k_Ca_off = 1e300\nend\n",
     [] { CaActivation3x3SModel u("u.prm", 1); },
     "CaActivation3x3SModel (u.prm): K_Ca * k_Ca_off = inf is not finite"},
    {"ep * lam = 0", "subsection six_state\n  set ep = 0\nend\n",
     [] { KbActivationModelR u("u.prm"); },
     "KbActivationModelR (u.prm): k_25 / (ep * lam) = inf is not finite"},
    {"p_block = 0", "", [] { CaActivation3x2SModel u("u.prm", 1, 0.0); },
     "CaActivation3x2SModel (u.prm): k_c_b / p_block = inf is not finite"},
    {"p_block NaN", "", [] { CaActivation3x2SModel u("u.prm", 1, std::nan("")); },
     "CaActivation3x2SModel (u.prm): k_c_b / p_block = nan is not finite"},
    {"infinite calcium", "",
     [] {
       // Construction succeeds with the defaults; the infinity only reaches a rate when the
       // calcium is set.
       CaActivation3x3SModel u("u.prm", 1);
       u.set_calcium(HUGE_VAL);
     },
     "CaActivation3x3SModel (u.prm): rate from state 0 to state 1 at calcium inf = inf is not "
     "finite"},
    {"NaN blocking constant", "",
     [] {
       KbActivationModelR u("u.prm");
       u.set_kb(std::nan(""));
     },
     "KbActivationModelR (u.prm): rate from state 0 to state 1 at blocking constant nan = nan "
     "is not finite"},
    {"NaN chain probability", "",
     [] {
       // A valid p_block of 1.0 gets the unit through construction, and state 3 is one that can
       // fall back to blocked, so the chain probability matters there.
       CaActivation3x2SModel u("u.prm", 1, 1.0);
       u.set_calcium(1e-6);
       u.update_status(3, 1e-5, std::nan(""));
     },
     "CaActivation3x2SModel (u.prm): the probability nan that the chain lies below its blocking "
     "angle is not finite"},
    {"NaN blocking constant, extensible", "",
     [] {
       // This unit checks the constant itself, so the message names kb and not a rate between two
       // states.
       KbActivationModelE u("u.prm");
       u.set_kb(std::nan(""));
     },
     "KbActivationModelE (u.prm): blocking constant kb = nan is not finite"},
    {"NaN time step", "",
     [] {
       // The rates are finite here and the NaN enters with dt, so it is the summed leaving
       // probability in the step that has to catch it.
       KbActivationModelR u("u.prm");
       u.set_kb(1.0);
       u.update_status(1, 0, std::nan(""));
     },
     "KbActivationModelR: the probability of leaving state 1 in one step is nan, not a finite "
     "number"},
    {"state outside the unit", "",
     [] {
       // State 9 is one past the end of the nine states, the first index that would read outside
       // the rate matrix.
       CaActivation3x3SModel u("u.prm", 1);
       u.update_status(9, 0, 1e-5);
     },
     "CaActivation3x3SModel: a segment in state 9, which the unit does not have (states 0 to 8)"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The cases share one file name. An empty text removes what an earlier case left, so that the
    // unit runs on its defaults.
    if (c.file.empty())
      std::remove("u.prm");
    else
      testutil::write_file("u.prm", c.file);
    // The bodies end the process, so they run captured and the loop can go on to the next case.
    testutil::Outcome const o = testutil::run_captured(c.body);
    EXPECT_EQ(o.exit_code, 1) << o.output;
    // The fatal line follows the lines that the construction printed.
    std::string const out = o.output;
    std::string::size_type const at = out.find(c.first_line);
    EXPECT_NE(at, std::string::npos) << out;
    // Guards the substr, which throws when the message was not found and the position is npos.
    if (at != std::string::npos)
    {
      // Comparing from the match to the end of the output shows that nothing is printed after the
      // fatal line.
      EXPECT_EQ(out.substr(at), c.first_line + "\n");
    }
  }
}
} // namespace
