#include "kinetics/fixed_dt_mc.h"
#include "core/run_state.h"

#include "core/logger.h"
#include "core/simulation.h"
#include "kinetics/active_model.h"
#include "kinetics/model_util.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using RateLaw = std::function<double(double x, unsigned from, unsigned to, ActinSite_s const& site)>;

// A test model with given attached flags and a rate law written against the
// site; it records the arguments of every rate it is asked for.
class LawModel : public ActiveModel
{
public:
  struct Call
  {
    double x;
    unsigned from;
    unsigned to;
    unsigned site_state;
    double binding_factor;
  };

  LawModel(std::vector<bool> const& bound, RateLaw law)
    : ActiveModel(ModelParameter_s{nullptr, ""}, bound.size()), law_(std::move(law))
  {
    for (unsigned i = 0; i < bound.size(); ++i)
      attached[i] = bound[i];
  }
  using ActiveModel::get_k;
  double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const override
  {
    if (record)
      calls.push_back({x, from, to, site.state, site.binding_factor});
    return law_(x, from, to, site);
  }
  bool IsPowerStrokeState(int) const override { return false; }

  bool record = true;
  mutable std::vector<Call> calls;

private:
  RateLaw law_;
};

// Constant rates k[from][to], whatever the strain and the site.
RateLaw constant(std::vector<std::vector<double>> k)
{
  return [k](double, unsigned from, unsigned to, ActinSite_s const&) { return k[from][to]; };
}

// Scripted draws, served through the stepper's test hook.
std::deque<double> script;
int draws_taken = 0;
double scripted_draw()
{
  ++draws_taken;
  if (script.empty())
  {
    ADD_FAILURE() << "more draws than scripted";
    return 0.5;
  }
  double const r = script.front();
  script.pop_front();
  return r;
}

MyosinHead_s make_head(unsigned node, unsigned state, HeadKind kind = SLOW_HEAD)
{
  return MyosinHead_s{node, 0u, state, NO_SITE, NO_SITE, 0u, kind, 0u, 0.0, 0.0};
}

// A working directory of its own, scripted draws, and a filament of one thick
// sub-filament (3 nodes at 0, 10, 20) and one thin one (6 nodes at 0, 5, ..., 25).
class StepperTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    dir_.reset(new testutil::TempDir());
    script.clear();
    draws_taken = 0;
    random_draw_hook = &scripted_draw;
    lay_out();
  }
  // A fresh filament: nothing bound, positions as above.
  void lay_out()
  {
    data.bound_heads.clear();
    data.actin_sites.clear();
    data.ref_positions.clear();
    data.positions.clear();
    data.displacements.clear();
    std::vector<unsigned> counts = {3, 6};
    data.initialize(counts);
    for (unsigned i = 0; i < 3; ++i)
      data.positions[0][i] = 10.0 * i;
    for (unsigned i = 0; i < 6; ++i)
      data.positions[1][i] = 5.0 * i;
  }
  void TearDown() override
  {
    random_draw_hook = nullptr;
    EXPECT_TRUE(script.empty()) << script.size() << " scripted draws left unused";
    dir_.reset();
  }

  // One visit of a head as the filament makes it: a pending unbinding first,
  // then the candidates for a free head, then the stepper's step.
  void visit(FixedTimeStepMC const& stepper, Model const& model, MyosinHead_s& head,
             std::vector<BindingSite_s> const& candidates)
  {
    if (head.detach_pending == 1)
    {
      head.detach_pending = 0;
      stepper.detach(data, head);
    }
    std::vector<BindingSite_s> sites;
    if (!model.attached[head.state])
      sites = candidates;
    stepper.state_change(data, head, sites);
  }

  FilamentData data;
  std::unique_ptr<testutil::TempDir> dir_;
};

// Two states: 0 free, 1 bound.
std::vector<bool> const two_states = {false, true};

// The pick over the cumulative bins: each bin covers (lower, upper], a draw of
// 0.0 keeps the head, the rest up to 1.0 is the probability of staying.
TEST_F(StepperTest, DrawPicksTheBinWhoseUpperEdgeIsNotBelowIt)
{
  struct Case
  {
    char const* name;
    double dt;
    double weight2;
    double r;
    unsigned state;   // state after the step
    unsigned site;    // bound site, NO_SITE when free
  };
  // Rate 1.0 to every candidate; candidates: site 2 (weight 1.0), site 4 (weight2).
  Case const cases[] = {
    {"draw 0.0 stays although binding is likely", 0.25, 0.5, 0.0, 0, NO_SITE},
    {"draw on the first upper edge takes the first bin", 0.25, 0.5, 0.25, 1, 2},
    {"draw just above it takes the second", 0.25, 0.5, 0.2500001, 1, 4},
    {"draw on the last upper edge takes the last bin", 0.25, 0.5, 0.375, 1, 4},
    {"draw above the sum stays", 0.25, 0.5, 0.3750001, 0, NO_SITE},
    {"draw 1.0 stays while the sum is below 1", 0.25, 0.5, 1.0, 0, NO_SITE},
    {"draw 1.0 takes the last bin when the sum is exactly 1", 0.5, 1.0, 1.0, 1, 4},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    LawModel model(two_states, constant({{0.0, 1.0}, {0.0, 0.0}}));
    FixedTimeStepMC stepper(model, model, c.dt, nullptr);
    lay_out();
    MyosinHead_s head = make_head(1, 0);
    std::int64_t const attachments = numberOfAtachments;
    script = {c.r};
    draws_taken = 0;
    visit(stepper, model, head, {{1.0, 2u, 1u}, {c.weight2, 4u, 1u}});

    EXPECT_EQ(draws_taken, 1);
    EXPECT_EQ(head.state, c.state);
    EXPECT_EQ(head.site, c.site);
    bool const bound = c.site != NO_SITE;
    EXPECT_EQ(head.actin_fibre, bound ? 1u : NO_SITE);
    EXPECT_EQ(numberOfAtachments - attachments, bound ? 1 : 0);
    EXPECT_EQ(data.bound_heads[0][1], bound ? 1u : 0u);
    if (bound)
    {
      EXPECT_EQ(data.bound_heads[1][c.site], 1u);
      EXPECT_EQ(data.actin_sites[1][c.site].bound_head, &head);
    }
    EXPECT_EQ(data.bound_heads[1].sum(), bound ? 1u : 0u);
  }
}

// Bins in to-state order, one per candidate in the lattice's order; a
// candidate without rate or weight adds no bin and nothing to the sum; moves
// among detached states are asked for at strain 0.0 on an open site.
TEST_F(StepperTest, BinsFollowToStatesAndCandidateOrder)
{
  // States: 0 free, 1 bound, 2 free. The binding rate depends on strain:
  // 2.0 at 15 nm, 0.0 below -7 nm, 1.0 otherwise.
  RateLaw const law = [](double x, unsigned from, unsigned to, ActinSite_s const&) {
    if (from == 0 && to == 1)
      return x == 15.0 ? 2.0 : (x < -7.0 ? 0.0 : 1.0);
    if (from == 0 && to == 2)
      return 1.0;
    return 0.0;
  };
  // Head at thick node 1 (position 10); candidates by site (position 5 * site):
  // site 5 (strain 15, rate 2), site 3 (weight 0), site 1 (weight 0.5),
  // site 4 (weight -1), site 0 (strain -10, rate 0).
  std::vector<BindingSite_s> const candidates = {
    {1.0, 5u, 1u}, {0.0, 3u, 1u}, {0.5, 1u, 1u}, {-1.0, 4u, 1u}, {1.0, 0u, 1u}};
  // dt 0.125: bins (0, 0.25] site 5, (0.25, 0.3125] site 1, (0.3125, 0.4375] state 2.
  struct Case
  {
    double r;
    unsigned state;
    unsigned site;
  };
  Case const cases[] = {{0.25, 1, 5}, {0.26, 1, 1}, {0.3125, 1, 1}, {0.32, 2, NO_SITE},
                        {0.4375, 2, NO_SITE}, {0.44, 0, NO_SITE}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.r);
    LawModel model({false, true, false}, law);
    FixedTimeStepMC stepper(model, model, 0.125, nullptr);
    lay_out();
    MyosinHead_s head = make_head(1, 0);
    script = {c.r};
    visit(stepper, model, head, candidates);
    EXPECT_EQ(head.state, c.state);
    EXPECT_EQ(head.site, c.site);

    // Every candidate was asked for its binding rate at its own strain, in
    // order, before the move to state 2 at strain 0.0 on an open site.
    std::vector<double> strains;
    for (LawModel::Call const& call : model.calls)
    {
      if (call.to == 1)
        strains.push_back(call.x);
      else
      {
        EXPECT_EQ(call.to, 2u);
        EXPECT_EQ(call.x, 0.0);
        EXPECT_EQ(call.site_state, 0u);
        EXPECT_EQ(call.binding_factor, 1.0);
      }
    }
    EXPECT_EQ(strains, (std::vector<double>{15.0, 5.0, -5.0, 10.0, -10.0}));
    EXPECT_EQ(model.calls.back().to, 2u);
  }
}

// A sum above 1.0 is renormalised so that a transition is always taken; a free
// head reports it, a bound head does not.
TEST_F(StepperTest, SumAboveOneIsRenormalised)
{
  LawModel model(two_states, constant({{0.0, 1.0}, {3.0, 0.0}}));
  FixedTimeStepMC stepper(model, model, 1.0, nullptr);
  std::vector<BindingSite_s> const candidates = {{1.0, 2u, 1u}, {1.0, 4u, 1u}};

  // Free: sum 2.0, bins (0, 0.5] and (0.5, 1.0].
  MyosinHead_s head = make_head(1, 0);
  script = {1.0};
  testing::internal::CaptureStdout();
  visit(stepper, model, head, candidates);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Internal Error!!!! Attach, Sum 2.000000e+00\n");
  EXPECT_EQ(head.state, 1u);
  EXPECT_EQ(head.site, 4u);

  // Bound: sum 3.0, a draw of 1.0 unbinds, silently.
  script = {1.0};
  testing::internal::CaptureStdout();
  visit(stepper, model, head, candidates);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(head.state, 0u);
  EXPECT_EQ(head.detach_pending, 1u);

  // A free head with a single bin of sum 2.0 and a draw of 0.0 still stays.
  MyosinHead_s other = make_head(2, 0);
  script = {0.0};
  testing::internal::CaptureStdout();
  visit(stepper, model, other, {{2.0, 3u, 1u}});
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Internal Error!!!! Attach, Sum 2.000000e+00\n");
  EXPECT_EQ(other.state, 0u);
}

// An unbinding takes two visits: the step that draws it sets the state, counts
// it and flags the head; the next visit releases the site first.
TEST_F(StepperTest, UnbindingIsCompletedAtTheNextVisit)
{
  LawModel model(two_states, constant({{0.0, 1.0}, {1.0, 0.0}}));
  FixedTimeStepMC stepper(model, model, 0.5, nullptr);
  MyosinHead_s head = make_head(1, 0);
  std::vector<BindingSite_s> const candidates = {{1.0, 3u, 1u}};

  script = {0.5};
  visit(stepper, model, head, candidates);
  ASSERT_EQ(head.state, 1u);

  std::int64_t const detachments = numberOfDetachments;
  std::int64_t const attachments = numberOfAtachments;
  script = {0.5};
  visit(stepper, model, head, candidates);
  EXPECT_EQ(head.state, 0u);
  EXPECT_EQ(head.detach_pending, 1u);
  EXPECT_EQ(numberOfDetachments - detachments, 1);
  // Still occupying its site until the next visit.
  EXPECT_EQ(head.site, 3u);
  EXPECT_EQ(head.actin_fibre, 1u);
  EXPECT_EQ(data.bound_heads[0][1], 1u);
  EXPECT_EQ(data.bound_heads[1][3], 1u);
  EXPECT_EQ(data.actin_sites[1][3].bound_head, &head);

  // detach alone releases everything but leaves state and flag alone.
  MyosinHead_s copy = head;
  FilamentData before(data);
  stepper.detach(data, copy);
  EXPECT_EQ(copy.site, NO_SITE);
  EXPECT_EQ(copy.actin_fibre, NO_SITE);
  EXPECT_EQ(copy.state, 0u);
  EXPECT_EQ(copy.detach_pending, 1u);
  EXPECT_EQ(data.bound_heads[0][1], 0u);
  EXPECT_EQ(data.bound_heads[1][3], 0u);
  EXPECT_EQ(data.actin_sites[1][3].bound_head, nullptr);
  data.bound_heads = before.bound_heads;
  data.actin_sites[1][3].bound_head = &head;

  // The next visit: released first, then free to bind again in the same step.
  script = {0.5};
  visit(stepper, model, head, {{1.0, 5u, 1u}});
  EXPECT_EQ(head.detach_pending, 0u);
  EXPECT_EQ(head.state, 1u);
  EXPECT_EQ(head.site, 5u);
  EXPECT_EQ(data.bound_heads[1][3], 0u);
  EXPECT_EQ(data.actin_sites[1][3].bound_head, nullptr);
  EXPECT_EQ(data.bound_heads[1][5], 1u);
  EXPECT_EQ(data.bound_heads[0][1], 1u);
  EXPECT_EQ(numberOfAtachments - attachments, 1);
  EXPECT_EQ(numberOfDetachments - detachments, 1);
}

// A free head without candidates can only move among detached states; with no
// such move it stays, and it still takes its draw.
TEST_F(StepperTest, FreeHeadWithoutCandidatesStillDraws)
{
  LawModel model(two_states, constant({{0.0, 50.0}, {1.0, 0.0}}));
  FixedTimeStepMC stepper(model, model, 0.01, nullptr);
  MyosinHead_s head = make_head(1, 0);
  script = {0.1, 0.2};
  visit(stepper, model, head, {});
  visit(stepper, model, head, {});
  EXPECT_EQ(draws_taken, 2);
  EXPECT_EQ(head.state, 0u);
  EXPECT_EQ(stepper.transitions, std::vector<unsigned>(4, 0u));
  std::ostringstream out;
  stepper.print_transitions_slow(out);
  EXPECT_EQ(out.str(), "0 0 \n");
}

// The transition counts grow only when the state changes; printing writes the
// allowed pairs of the chosen model and resets the whole matrix.
TEST_F(StepperTest, TransitionCountsArePrintedAndReset)
{
  LawModel slow(two_states, constant({{0.0, 1.0}, {1.0, 0.0}}));
  LawModel fast(two_states, constant({{0.0, 1.0}, {1.0, 0.0}}));
  fast.allowed[1][0] = false;
  FixedTimeStepMC stepper(slow, fast, 0.5, nullptr);
  MyosinHead_s head = make_head(1, 0);
  std::vector<BindingSite_s> const candidates = {{1.0, 3u, 1u}};
  // bind, stay, unbind, stay, bind
  script = {0.5, 0.9, 0.5, 0.9, 0.5};
  for (int i = 0; i < 5; ++i)
    visit(stepper, slow, head, candidates);
  EXPECT_EQ(head.state, 1u);

  std::ostringstream out;
  stepper.print_transitions_fast(out);
  EXPECT_EQ(out.str(), "2 \n");
  std::ostringstream again;
  stepper.print_transitions_slow(again);
  EXPECT_EQ(again.str(), "0 0 \n");
}

// Under regulation a bound head's rates see its real site; without it, and for
// moves among detached states and protein-C heads, the site is open.
TEST_F(StepperTest, OnlyTheRegulatedStepperPassesTheRealSite)
{
  // Unbinding at rate 1 on an open site, none on a blocked one.
  RateLaw const law = [](double, unsigned from, unsigned to, ActinSite_s const& site) {
    if (from == 1 && to == 0)
      return site.state == 1 ? 0.0 : 1.0;
    return 0.0;
  };
  LawModel slow(two_states, law);
  LawModel fast(two_states, law);
  LawModel proteinC(two_states, law);
  data.actin_sites[1][3].state = 1;

  struct Case
  {
    bool regulated;
    HeadKind kind;
    unsigned state;  // after a draw of 0.5 with dt 0.5
  };
  Case const cases[] = {{false, SLOW_HEAD, 0}, {false, FAST_HEAD, 0}, {false, PROTEIN_C_HEAD, 0},
                        {true, SLOW_HEAD, 1},  {true, FAST_HEAD, 1},  {true, PROTEIN_C_HEAD, 0}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(std::string(c.regulated ? "regulated" : "plain") + " kind " +
                 std::to_string(c.kind));
    std::unique_ptr<FixedTimeStepMC> stepper;
    if (c.regulated)
      stepper.reset(new FixedTimeStepMCActiv(slow, fast, 0.5, &proteinC));
    else
      stepper.reset(new FixedTimeStepMC(slow, fast, 0.5, &proteinC));
    LawModel* const models[] = {&slow, &fast, &proteinC};
    for (LawModel* m : models)
      m->calls.clear();
    MyosinHead_s head = make_head(1, 1, c.kind);
    head.site = 3;
    head.actin_fibre = 1;
    stepper->attach(data, head);
    script = {0.5};
    std::vector<BindingSite_s> none;
    stepper->state_change(data, head, none);
    EXPECT_EQ(head.state, c.state);
    // Only the head's own model is asked, at the head's strain 15 - 10 = 5.
    for (unsigned k = 0; k < 3; ++k)
      EXPECT_EQ(models[k]->calls.size(), k == c.kind ? 1u : 0u);
    LawModel::Call const& call = models[c.kind]->calls.at(0);
    EXPECT_EQ(call.x, 5.0);
    EXPECT_EQ(call.site_state, c.regulated && c.kind != PROTEIN_C_HEAD ? 1u : 0u);
    head.detach_pending = 0;
    stepper->detach(data, head);
  }
}

// Log handles stay open in the working directory of their first write.
void close_atpase_logs()
{
  for (FILE** handle : {&Logger::atp_ase_rates_6states, &Logger::atp_ase_rates_8states})
    if (*handle)
    {
      std::fclose(*handle);
      *handle = nullptr;
    }
}

// Bound heads moving 2 -> 3 or 3 -> 4 log the time to the ATPase tables; a
// free head making the same move logs nothing.
TEST_F(StepperTest, BoundHeadsLogAtpaseSteps)
{
  close_atpase_logs();
  // States 0..4 bound, 5..7 free; a chain i -> i + 1 at rate 1.
  std::vector<bool> bound = {true, true, true, true, true, false, false, false};
  RateLaw const chain = [](double, unsigned from, unsigned to, ActinSite_s const&) {
    return to == from + 1 ? 1.0 : 0.0;
  };
  LawModel model(bound, chain);
  FixedTimeStepMC stepper(model, model, 0.5, nullptr);
  timeForAll = 0.25;

  MyosinHead_s head = make_head(1, 2);
  head.site = 3;
  head.actin_fibre = 1;
  stepper.attach(data, head);
  script = {0.5, 0.5, 0.5};
  visit(stepper, model, head, {});  // 2 -> 3
  timeForAll = 0.5;
  visit(stepper, model, head, {});  // 3 -> 4
  visit(stepper, model, head, {});  // 4 -> 5: unbinding, not logged
  EXPECT_EQ(head.state, 5u);
  EXPECT_EQ(testutil::read_file("atp_ase_rates_6states.csv"), "0.250000,1\n");
  EXPECT_EQ(testutil::read_file("atp_ase_rates_8states.csv"), "0.500000,1\n");

  // Free heads among detached states 5 -> 6 -> 7 with a model whose 2 and 3
  // are free as well: nothing more is logged.
  LawModel free_model(std::vector<bool>(8, false), chain);
  FixedTimeStepMC free_stepper(free_model, free_model, 0.5, nullptr);
  MyosinHead_s free_head = make_head(1, 2);
  script = {0.5, 0.5};
  visit(free_stepper, free_model, free_head, {});
  visit(free_stepper, free_model, free_head, {});
  EXPECT_EQ(free_head.state, 4u);
  EXPECT_EQ(testutil::read_file("atp_ase_rates_6states.csv"), "0.250000,1\n");
  EXPECT_EQ(testutil::read_file("atp_ase_rates_8states.csv"), "0.500000,1\n");
  timeForAll = 0.0;
  close_atpase_logs();
}

// The initial states: one draw per head from the slow model's detached
// occupancy, one row per filament in "detached_states_init.csv".
TEST_F(StepperTest, InitialDetachedStatesAreDrawnAndTabled)
{
  struct Case
  {
    char const* name;
    std::vector<bool> slow_bound;
    std::vector<std::vector<double>> slow_rates;
    std::vector<bool> proteinC_bound;
    std::vector<unsigned> kinds;
    std::vector<double> draws;
    std::vector<unsigned> lattice_states;
    std::vector<unsigned> expected;
    std::string row;
  };
  // Detached 0, 4, 5 in a cycle 0 -> 4 -> 5 -> 0 at rates 1, 2, 4:
  // occupancy 4/7, 2/7, 1/7; cumulative 4/7, 6/7, 1.
  std::vector<std::vector<double>> cycle(6, std::vector<double>(6, 0.0));
  cycle[0][4] = 1.0;
  cycle[4][5] = 2.0;
  cycle[5][0] = 4.0;
  cycle[0][1] = 100.0;
  std::vector<bool> const six = {false, true, true, true, false, false};
  Case const cases[] = {
    {"one detached state takes every head; a draw of 1.0 keeps the lattice's state",
     two_states, {{0.0, 1.0}, {1.0, 0.0}}, two_states, {0, 1, 0},
     {0.3, 1.0, 0.99}, {1, 1, 1}, {0, 1, 0}, "2,\n"},
    {"three detached states by their cumulative occupancy, strictly greater", six, cycle,
     {false, true, true}, {0, 0, 0, 0, 0, 1},
     {0.0, 0.5, 0.6, 0.8, 0.9, 0.7}, {0, 0, 0, 0, 0, 0}, {0, 0, 4, 4, 5, 4}, "2,3,1,\n"},
    {"a protein-C head drawn into a state its model lacks starts in its lowest detached state",
     six, cycle, {false, true, true}, {2, 2, 2, 0},
     {0.2, 0.7, 0.95, 0.7}, {0, 0, 0, 0}, {0, 0, 0, 4}, "3,1,0,\n"},
    {"no detached state: every head still draws and keeps its state", {true, true},
     {{0.0, 1.0}, {1.0, 0.0}}, two_states, {0, 0}, {0.1, 0.9}, {1, 0}, {1, 0}, "\n"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    LawModel slow(c.slow_bound, constant(c.slow_rates));
    LawModel proteinC(c.proteinC_bound, constant(std::vector<std::vector<double>>(
                                          c.proteinC_bound.size(),
                                          std::vector<double>(c.proteinC_bound.size(), 0.0))));
    FilamentData filament;
    for (unsigned i = 0; i < c.kinds.size(); ++i)
    {
      filament.heads.push_back(make_head(1, c.lattice_states[i], static_cast<HeadKind>(c.kinds[i])));
    }
    {
      FixedTimeStepMC stepper(slow, slow, 0.1, &proteinC);
      script.assign(c.draws.begin(), c.draws.end());
      draws_taken = 0;
      stepper.initialize_filament(filament);
      EXPECT_EQ(draws_taken, static_cast<int>(c.kinds.size()));
      std::vector<unsigned> states;
      for (MyosinHead_s const& h : filament.heads)
        states.push_back(h.state);
      EXPECT_EQ(states, c.expected);
      // A second filament appends its own row.
      script.assign(c.draws.begin(), c.draws.end());
      for (unsigned i = 0; i < c.kinds.size(); ++i)
        filament.heads[i].state = c.lattice_states[i];
      stepper.initialize_filament(filament);
    }
    EXPECT_EQ(testutil::read_file("detached_states_init.csv"),
              "State 1,State 5,State 6\n" + c.row + c.row);
  }
}

// Code paths that would otherwise read outside the models end the run.
TEST_F(StepperTest, HeadsWithoutAModelStateAreFatal)
{
  random_draw_hook = nullptr;
  struct Case
  {
    char const* name;
    HeadKind kind;
    unsigned state;
    std::string message;
  };
  Case const cases[] = {
    {"protein-C head without a protein-C model", PROTEIN_C_HEAD, 0,
     "A protein-C head (model kind 2) has no protein-C model to drive it"},
    {"state beyond the head's model", SLOW_HEAD, 2,
     "Head at thick node 1 is in state 2, which its model does not have"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::Outcome const o = testutil::run_captured([&] {
      LawModel model(two_states, constant({{0.0, 1.0}, {1.0, 0.0}}));
      FixedTimeStepMC stepper(model, model, 0.1, nullptr);
      MyosinHead_s head = make_head(1, c.state, c.kind);
      std::vector<BindingSite_s> sites;
      stepper.state_change(data, head, sites);
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output), c.message);
  }
}

// A rate that is NaN, negative or infinite is never dropped: it ends the run
// naming the model, on each of the three paths (bound head, binding to a
// candidate, move between detached states).
TEST_F(StepperTest, UnusableRatesAreFatalWithTheModelsName)
{
  random_draw_hook = nullptr;
  double const nan = std::nan("");
  double const inf = HUGE_VAL;
  struct Case
  {
    char const* name;
    unsigned state;   // of the head; states 0 and 2 free, 1 bound
    unsigned from;
    unsigned to;
    double rate;
    std::string message;
  };
  // Head at thick node 1 (position 10), candidate site 4 of the thin
  // sub-filament (position 20): strain 10 nm.
  Case const cases[] = {
    {"bound head, NaN", 1, 1, 0, nan,
     "Crossbridge model Law: the rate of the transition 1 -> 0 at strain 10 nm is nan; a rate "
     "must be a finite number, 0 or more"},
    {"binding, negative", 0, 0, 1, -2.0,
     "Crossbridge model Law: the rate of the transition 0 -> 1 at strain 10 nm is -2; a rate "
     "must be a finite number, 0 or more"},
    {"detached move, infinite", 0, 0, 2, inf,
     "Crossbridge model Law: the rate of the transition 0 -> 2 at strain 0 nm is inf; a rate "
     "must be a finite number, 0 or more"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    RateLaw const law = [&c](double, unsigned from, unsigned to, ActinSite_s const&) {
      return from == c.from && to == c.to ? c.rate : 0.5;
    };
    testutil::Outcome const o = testutil::run_captured([&] {
      LawModel model({false, true, false}, law);
      model.name = "Law";
      FixedTimeStepMC stepper(model, model, 0.1, nullptr);
      MyosinHead_s head = make_head(1, c.state);
      if (model.attached[c.state])
      {
        head.site = 4;
        head.actin_fibre = 1;
        stepper.attach(data, head);
      }
      std::vector<BindingSite_s> sites = {{1.0, 4u, 1u}};
      stepper.state_change(data, head, sites);
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output), c.message);
  }
}

// The initial-state table that cannot be created ends the run.
TEST_F(StepperTest, UncreatableInitialStateTableIsFatal)
{
  random_draw_hook = nullptr;
  ASSERT_EQ(std::system("mkdir detached_states_init.csv"), 0);
  testutil::Outcome const o = testutil::run_captured([] {
    LawModel model(two_states, constant({{0.0, 1.0}, {1.0, 0.0}}));
    FixedTimeStepMC stepper(model, model, 0.1, nullptr);
  });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.output, "Cannot create the file detached_states_init.csv\n"
                      "The system refuses to create it: Is a directory\n");
}

// Many heads at one strain settle into the model's stationary occupancy.
TEST_F(StepperTest, StationaryHistogramMatchesTheRateMatrix)
{
  random_draw_hook = nullptr;
  std::srand(20240611u);
  double const x = 1.5;
  // States: 0 free, 1 and 2 bound; binding and the forward stroke depend on strain.
  RateLaw const law = [](double s, unsigned from, unsigned to, ActinSite_s const&) {
    static double const k[3][3] = {{0.0, 20.0, 0.0}, {5.0, 0.0, 15.0}, {10.0, 3.0, 0.0}};
    double const f = (from == 0 && to == 1) || (from == 1 && to == 2) ? 1.0 + 0.2 * s : 1.0;
    return k[from][to] * f;
  };
  LawModel model({false, true, true}, law);
  model.record = false;
  std::vector<double> expected;
  ModelUtil::get_states(model, x, expected);
  ASSERT_EQ(expected.size(), 3u);

  unsigned const n = 1000;
  FilamentData filament;
  std::vector<unsigned> counts = {2, n};
  filament.initialize(counts);
  filament.positions[0][1] = 10.0;
  for (unsigned i = 0; i < n; ++i)
    filament.positions[1][i] = 10.0 + x;
  for (unsigned i = 0; i < n; ++i)
    filament.heads.push_back(make_head(1, 0));

  FixedTimeStepMC stepper(model, model, 1e-3, nullptr);
  std::vector<BindingSite_s> sites;
  std::vector<double> histogram(3, 0.0);
  unsigned samples = 0;
  for (int step = 0; step < 6000; ++step)
  {
    for (unsigned i = 0; i < n; ++i)
    {
      MyosinHead_s& head = filament.heads[i];
      if (head.detach_pending == 1)
      {
        head.detach_pending = 0;
        stepper.detach(filament, head);
      }
      sites.clear();
      if (head.state == 0)
        sites.push_back({1.0, i, 1u});
      stepper.state_change(filament, head, sites);
    }
    if (step >= 1000 && step % 10 == 0)
    {
      for (MyosinHead_s const& head : filament.heads)
        histogram[head.state] += 1.0;
      ++samples;
    }
  }
  for (unsigned s = 0; s < 3; ++s)
  {
    double const p = histogram[s] / (samples * double(n));
    // Some 80 independent snapshots of 1000 heads: a standard error near 0.002.
    EXPECT_NEAR(p, expected[s], 0.012) << "state " << s;
  }
  // Bookkeeping stays consistent: one bound count per head not free.
  unsigned bound = 0;
  for (MyosinHead_s const& head : filament.heads)
    if (head.state != 0 || head.detach_pending == 1)
      ++bound;
  EXPECT_EQ(filament.bound_heads[0][1], bound);
  EXPECT_EQ(filament.bound_heads[1].sum(), bound);
}
} // namespace
