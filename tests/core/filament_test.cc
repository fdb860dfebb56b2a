#include "core/filament.h"

#include "core/distribution.h"
#include "core/simulation.h"
#include "filament_fixtures.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <valarray>
#include <vector>

using namespace filament_fixtures;

namespace
{
// One thick filament of 4 nodes and two thin sub-filaments of 6 nodes; heads
// bind with probability 0.5 per step and unbind with probability 0.5.
class FilamentStep : public ::testing::Test
{
protected:
  FilamentStep()
    : law(1.0), slow(&law, 0.5, 0.5), fast(&law, 0.5, 0.5)
  {
    lattice.fibres = {{{0.0, 10.0, 20.0, 30.0}, 100.0, 10.0},
                      {{0.0, 5.0, 10.0, 15.0, 20.0, 25.0}, 200.0, 2.0},
                      {{0.0, 5.0, 10.0, 15.0, 20.0, 25.0}, 300.0, 1.0}};
    lattice.offer = {{1.0, 3u, 1u}};
  }

  std::unique_ptr<Filament> make()
  {
    stepper.reset(new FixedTimeStepMC(slow, fast, 1.0, nullptr));
    draws.push(std::vector<double>(lattice.heads.size(), 0.5));
    return std::unique_ptr<Filament>(new Filament(lattice, slow, fast, *stepper, 1, nullptr));
  }

  testutil::TempDir dir;
  ScriptedDraws draws;
  PolyLaw law;
  TwoStateModel slow;
  TwoStateModel fast;
  HandLattice lattice;
  std::unique_ptr<FixedTimeStepMC> stepper;
};
} // namespace

TEST_F(FilamentStep, ConstructionBuildsOneElementModelPerSubFilament)
{
  lattice.add_head(1);
  lattice.add_head(2);
  lattice.proteinC_enabled = 0;
  auto filament = make();

  ASSERT_EQ(filament->n_fibre(), 3u);
  EXPECT_EQ(draws.taken(), 2); // one initial-state draw per head
  for (unsigned f = 0; f < 3; ++f)
  {
    EXPECT_EQ(filament->fems[f]->E, lattice.fibres[f].E);
    EXPECT_EQ(filament->fems[f]->A, lattice.fibres[f].A);
    EXPECT_EQ(filament->fems[f]->get_raw_nodes(), lattice.fibres[f].x.size());
  }
  EXPECT_EQ(filament->proteinC_indicator, 0u);
  EXPECT_EQ(filament->orientation, 1);
  EXPECT_EQ(filament->get_proteinC_model(), nullptr);
}

TEST_F(FilamentStep, NoHeadsLeavesAttachedListEmptyAndDrawsNothing)
{
  auto filament = make();
  int const before = draws.taken();
  filament->state_change(0.0, 1.0);
  EXPECT_TRUE(filament->data.attached_heads.empty());
  EXPECT_EQ(draws.taken(), before);
  EXPECT_EQ(lattice.searches, 0);
}

// Bind, draw an unbinding, then complete it at the next visit, where the
// head searches and binds again in the same step.
TEST_F(FilamentStep, UnbindingIsCompletedAtTheNextVisit)
{
  lattice.add_head(1);
  auto filament = make();
  MyosinHead_s& head = filament->data.heads[0];
  FilamentData& data = filament->data;
  std::int64_t const bindings = numberOfAtachments;

  draws.push({0.25}); // binds
  filament->state_change(0.0, 1.0);
  ASSERT_EQ(data.attached_heads.size(), 1u);
  EXPECT_EQ(data.attached_heads[0], &head);
  EXPECT_EQ(head.state, 1u);
  EXPECT_EQ(head.site, 3u);
  EXPECT_EQ(head.actin_fibre, 1u);
  EXPECT_EQ(filament->n_attached(), 1u);
  EXPECT_EQ(numberOfAtachments, bindings + 1);
  EXPECT_EQ(lattice.searches, 1);

  draws.push({0.25}); // unbinding drawn
  filament->state_change(0.0, 1.0);
  ASSERT_EQ(data.attached_heads.size(), 1u);
  EXPECT_EQ(head.state, 0u);
  EXPECT_EQ(head.detach_pending, 1u);
  EXPECT_EQ(filament->n_attached(), 0u);
  // Still holds its site until its next visit.
  EXPECT_EQ(head.site, 3u);
  EXPECT_EQ(data.bound_heads[1][3], 1u);
  EXPECT_EQ(data.bound_heads[0][1], 1u);
  EXPECT_EQ(data.actin_sites[1][3].bound_head, &head);
  EXPECT_EQ(lattice.searches, 1); // a bound head searches no sites

  draws.push({0.25}); // unbound first, then offered the freed site and binds
  filament->state_change(0.0, 1.0);
  EXPECT_EQ(lattice.searches, 2);
  EXPECT_EQ(head.detach_pending, 0u);
  EXPECT_EQ(head.state, 1u);
  EXPECT_EQ(head.site, 3u);
  EXPECT_EQ(data.bound_heads[1][3], 1u);
  EXPECT_EQ(data.bound_heads[0][1], 1u);
  ASSERT_EQ(data.attached_heads.size(), 1u);

  draws.push({0.25, 0.75}); // unbinding drawn; then stays free
  filament->state_change(0.0, 1.0);
  filament->state_change(0.0, 1.0);
  EXPECT_EQ(head.site, NO_SITE);
  EXPECT_EQ(head.actin_fibre, NO_SITE);
  EXPECT_EQ(data.bound_heads[1][3], 0u);
  EXPECT_EQ(data.bound_heads[0][1], 0u);
  EXPECT_EQ(data.actin_sites[1][3].bound_head, nullptr);
  EXPECT_TRUE(data.attached_heads.empty());
}

// The step counts its heads by state as it goes; the preparation of the
// kept nodes counts the heads without a pending unbinding and tells whether
// the attached heads or their sites have changed since the preparation
// before.
TEST_F(FilamentStep, StepCountsItsHeadsAndPreparationTracksTheAttachedSet)
{
  lattice.add_head(1);
  lattice.add_head(2);
  auto filament = make();
  FilamentData& data = filament->data;
  auto const counts = [&](bool attached_only) {
    std::vector<unsigned> n(2, 0u);
    if (attached_only)
      for (MyosinHead_s const* h : data.attached_heads)
        ++n[h->state];
    else
      for (MyosinHead_s const& h : data.heads)
        ++n[h.state];
    return n;
  };
  auto const step = [&](std::vector<double> const& r) {
    draws.push(r);
    filament->state_change(0.0, 1.0);
    ASSERT_TRUE(filament->head_states_valid);
    std::vector<unsigned> all = filament->head_states;
    std::vector<unsigned> attached = filament->attached_head_states;
    all.resize(2, 0u);
    attached.resize(2, 0u);
    EXPECT_EQ(all, counts(false));
    EXPECT_EQ(attached, counts(true));
    filament->prepare_nodes();
    EXPECT_EQ(filament->n_attached_prepared(), filament->n_attached());
  };

  filament->prepare_nodes();
  unsigned long version = filament->attached_heads_version();
  struct Step_s
  {
    std::vector<double> draws;
    bool changed;
    unsigned attached;
  };
  Step_s const steps[] = {
    {{0.25, 0.75}, true, 1},  // head 0 binds; head 1 (no site left) stays free
    {{0.75, 0.75}, false, 1}, // nothing changes
    {{0.25, 0.75}, false, 0}, // head 0's unbinding drawn: still on its site
    {{0.25, 0.75}, false, 1}, // unbound and bound again to the same site
    {{0.25, 0.75}, false, 0}, // its unbinding drawn again
    {{0.75, 0.75}, true, 0},  // unbound, and it stays free
  };
  for (Step_s const& s : steps)
  {
    step(s.draws);
    EXPECT_EQ(filament->attached_heads_version() != version, s.changed);
    EXPECT_EQ(filament->n_attached_prepared(), s.attached);
    version = filament->attached_heads_version();
    // A second preparation of the same heads finds no change.
    filament->prepare_nodes();
    EXPECT_EQ(filament->attached_heads_version(), version);
  }

  // A head moved to another site by hand is a change too; the step's counts
  // are then stale.
  bind_by_hand(*filament, 0, 2, 4);
  EXPECT_FALSE(filament->head_states_valid);
  filament->prepare_nodes();
  EXPECT_NE(filament->attached_heads_version(), version);
}

// The attached list is rebuilt in head order, one draw per head; a fast head
// is driven by the fast model.
TEST_F(FilamentStep, AttachedListFollowsHeadOrder)
{
  lattice.offer = {{1.0, 1u, 1u}, {1.0, 2u, 2u}, {1.0, 4u, 1u}};
  lattice.add_head(1);
  lattice.add_head(2, FAST_HEAD);
  lattice.add_head(3);
  slow.k_bind = 0.3;
  fast.k_bind = 0.0; // fast heads never bind
  auto filament = make();

  // Binding bins of 0.3 per candidate: 0.1 picks the first free one.
  draws.push({0.1, 0.1, 0.1});
  int const before = draws.taken();
  filament->state_change(0.0, 1.0);
  EXPECT_EQ(draws.taken() - before, 3);
  FilamentData& data = filament->data;
  ASSERT_EQ(data.attached_heads.size(), 2u);
  EXPECT_EQ(data.attached_heads[0], &data.heads[0]);
  EXPECT_EQ(data.attached_heads[1], &data.heads[2]);
  EXPECT_EQ(data.heads[1].state, 0u);
  EXPECT_EQ(data.heads[0].site, 1u);
  EXPECT_EQ(data.heads[2].site, 2u); // the first candidate was taken by head 0
  EXPECT_EQ(data.heads[2].actin_fibre, 2u);
}

TEST_F(FilamentStep, StrainIsSitePositionLessThickNodePosition)
{
  lattice.add_head(1);
  lattice.add_head(2);
  auto filament = make();
  bind_by_hand(*filament, 0, 1, 2); // site at 10, node at 10
  bind_by_hand(*filament, 1, 2, 5); // site at 25, node at 20
  EXPECT_EQ(filament->get_strain_euler(0), 0.0);
  EXPECT_DOUBLE_EQ(filament->get_strain_euler(1), 5.0);

  filament->data.displacements[0][2] = 1.5;
  filament->data.displacements[2][5] = -0.5;
  EXPECT_DOUBLE_EQ(filament->get_strain_euler(1), 3.0);
  EXPECT_DOUBLE_EQ(filament->get_strain(1), 5.0); // reference positions only
  double myosin, actin;
  filament->get_crossbridge_positions(1, myosin, actin);
  EXPECT_DOUBLE_EQ(myosin, 21.5);
  EXPECT_DOUBLE_EQ(actin, 24.5);
  filament->data.displacements[1][5] = 0.25;
  EXPECT_DOUBLE_EQ(filament->get_last_actin_displacement(), 0.25);

  filament->resetDisplacement();
  EXPECT_DOUBLE_EQ(filament->get_strain_euler(1), 5.0);
}

// Titin law by pointer: null is accepted while titin is off; a lattice that
// enables titin without a law is refused rather than dereferenced.
TEST_F(FilamentStep, TitinEnabledWithoutLawIsFatal)
{
  lattice.titin_enabled = 1;
  auto outcome = testutil::run_captured([&] { make(); });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(testutil::first_line(outcome.output),
            "Titin is enabled in the lattice but the filament was given no titin force law");
}

TEST_F(FilamentStep, ProteinCHeadWithoutProteinCModelIsFatal)
{
  lattice.add_head(1, PROTEIN_C_HEAD);
  auto outcome = testutil::run_captured([&] { make(); });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(testutil::first_line(outcome.output),
            "The lattice laid out a head of kind 2 but the run has no protein-C model to drive it");
}

TEST(FilamentDistribution, EnergyAndForceAddThePowerStroke)
{
  PolyLaw law(2.0);
  TwoStateModel model(&law, 0.0, 0.0, {0.0, 3.0});
  EXPECT_EQ(DFuncStrain(1.5, 1, &model), 1.5);
  EXPECT_DOUBLE_EQ(DFuncEnergy(1.0, 1, &model), 0.5 * 16.0 * 2.0);
  EXPECT_DOUBLE_EQ(DFuncForce(1.0, 1, &model), 8.0);

  law.kind = 1;
  auto outcome = testutil::run_captured([&] { DFuncForce(1.0, 0, &model); });
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, "Jedino je moguce pustiti proracun sa konstantnim stifnesom!\n");
}

// The record lays out one list entry per sub-filament; the thick filament has
// sites too, with their defaults. A copy keeps pointing at the source's heads.
TEST(FilamentRecord, InitializeLaysOutEveryListAndACopyPointsAtTheSource)
{
  FilamentData data;
  std::vector<unsigned> none;
  data.initialize(none);
  EXPECT_TRUE(data.bound_heads.empty());
  EXPECT_TRUE(data.actin_sites.empty());

  std::vector<unsigned> counts = {50, 379, 379};
  data.initialize(counts);
  for (auto const* list : {&data.ref_positions, &data.positions, &data.displacements})
  {
    ASSERT_EQ(list->size(), 3u);
    for (unsigned f = 0; f < 3; ++f)
    {
      EXPECT_EQ((*list)[f].size(), counts[f]);
      EXPECT_EQ(std::abs((*list)[f]).max(), 0.0);
    }
  }
  ASSERT_EQ(data.bound_heads.size(), 3u);
  ASSERT_EQ(data.actin_sites.size(), 3u);
  for (unsigned f = 0; f < 3; ++f)
  {
    EXPECT_EQ(data.bound_heads[f].size(), counts[f]);
    EXPECT_EQ(data.bound_heads[f].max(), 0u);
    ASSERT_EQ(data.actin_sites[f].size(), counts[f]);
    for (ActinSite_s const& site : data.actin_sites[f])
    {
      EXPECT_EQ(site.state, 0u);
      EXPECT_EQ(site.binding_factor, 1.0);
      EXPECT_EQ(site.stroke_factor, 1.0);
      EXPECT_EQ(site.detach_factor, 1.0);
      EXPECT_EQ(site.bound_head, nullptr);
      EXPECT_EQ(site.value, 0u);
    }
  }
  EXPECT_TRUE(data.heads.empty());
  EXPECT_TRUE(data.attached_heads.empty());
  EXPECT_TRUE(data.binding_limits.empty());

  data.heads.push_back({1u, 0u, 1u, 4u, 1u, 0u, SLOW_HEAD, 0u, 0.0, 0.0});
  data.attached_heads.push_back(&data.heads[0]);
  data.actin_sites[1][4].bound_head = &data.heads[0];
  FilamentData const copy(data);
  ASSERT_EQ(copy.attached_heads.size(), 1u);
  EXPECT_EQ(copy.attached_heads[0], &data.heads[0]);
  EXPECT_EQ(copy.actin_sites[1][4].bound_head, &data.heads[0]);
  EXPECT_NE(&copy.heads[0], &data.heads[0]);
}

// The diagnostic writers: the crossbridge listing zeroes a pending head's
// spring but the actin-node forces include it; both add the power stroke.
TEST_F(FilamentStep, DiagnosticWritersAndDistributions)
{
  law.a = 2.0;
  slow.stroke = {0.0, 2.0};
  lattice.add_head(1);
  lattice.add_head(2);
  lattice.add_head(3);
  lattice.n_actin_nodes = 6;
  auto filament = make();
  bind_by_hand(*filament, 0, 1, 3);    // strain 15 - 10, stroke 2: x 7
  bind_by_hand(*filament, 1, 2, 5, 0); // strain 25 - 20, detached: x 5
  filament->data.heads[1].detach_pending = 1;
  EXPECT_EQ(filament->n_in_state(0), 1u);
  EXPECT_EQ(filament->n_in_state(1), 1u);
  EXPECT_EQ(filament->n_attached(), 1u);

  {
    std::ofstream out("cb.txt");
    filament->WriteCBCharacteristics(out, 2);
  }
  EXPECT_EQ(testutil::read_file("cb.txt"), "2\n7,2,14\n5,0,0\n");

  FILE* forces = std::fopen("forces.txt", "w");
  ASSERT_NE(forces, nullptr);
  filament->writeActinNodeForces(forces, 1);
  filament->writeActinNodeForces(forces, 2);
  std::fclose(forces);
  EXPECT_EQ(testutil::read_file("forces.txt"), "3,-14.000000\n5,-10.000000\n");

  std::vector<Filament*> const group = {filament.get()};
  Distribution const distribution;
  std::ostringstream xray, states, crowns;
  distribution.create_xray_distribution(xray, group.begin(), group.end());
  EXPECT_EQ(xray.str(), "0 10 15 1 3\n1 20 25 2 5\n2 30 0 99999999 99999999\n");
  distribution.create_state_distribution(states, group.begin(), group.end());
  EXPECT_EQ(states.str(), "0 0 1 \n1 1 0 \n2 1 0 \n");
  distribution.create_crowns_distribution(crowns, group.begin(), group.end());
  std::string expected;
  for (int i = 0; i < 10; ++i)
    expected += "5\n";
  EXPECT_EQ(crowns.str(), expected);
}
