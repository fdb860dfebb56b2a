#include "core/filament.h"
#include "geometry/geometry.h"

#include "filament_fixtures.h"
#include "test_util.h"

#include <deal.II/lac/sparsity_pattern.h>

#include <gtest/gtest.h>

#include <memory>
#include <valarray>
#include <vector>

using namespace filament_fixtures;

namespace
{
struct Bond
{
  unsigned head;
  unsigned fibre;
  unsigned site;
};

// Thick filament of 4 nodes, thin sub-filaments of 6 and 3 nodes; three
// heads: 0 and 2 on the crown of thick node 1, head 1 on node 2.
// Slow heads: linear law 3 pN/nm, power stroke 2 nm in state 1; fast heads:
// 5 pN/nm, stroke -1 nm; protein-C: 7 pN/nm, stroke 4 nm (never applied).
class FilamentAssembly : public ::testing::Test
{
protected:
  FilamentAssembly()
    : slow_law(3.0), fast_law(5.0), pc_law(7.0), slow(&slow_law, 0.0, 0.0, {0.0, 2.0}),
      fast(&fast_law, 0.0, 0.0, {0.0, -1.0}), proteinC(&pc_law, 0.0, 0.0, {0.0, 4.0})
  {
    lattice.fibres = {{{0.0, 10.0, 20.0, 30.0}, 100.0, 10.0},
                      {{0.0, 5.0, 10.0, 15.0, 20.0, 25.0}, 200.0, 2.0},
                      {{0.0, 10.0, 20.0}, 300.0, 1.0}};
    lattice.add_head(1);
    lattice.add_head(2);
    lattice.add_head(1);
  }

  Filament& make(std::vector<Bond> const& bonds, XB_Model const* titin = nullptr)
  {
    stepper.reset(new FixedTimeStepMC(slow, fast, 1.0, &proteinC));
    draws.push(std::vector<double>(lattice.heads.size(), 0.5));
    filament.reset(new Filament(lattice, slow, fast, *stepper, 1, titin));
    for (Bond const& b : bonds)
      bind_by_hand(*filament, b.head, b.fibre, b.site);
    return *filament;
  }

  // Numbers the filament from offset, builds pattern, K and F.
  void assemble(unsigned offset)
  {
    filament->prepare_nodes();
    filament->set_offset(offset);
    n = offset + filament->n_dofs();
    dealii::DynamicSparsityPattern dsp(n, n);
    filament->create_sparsity(dsp);
    pattern.copy_from(dsp);
    K.reinit(pattern);
    F.reinit(n);
    filament->create_matrix(K, F);
  }

  std::vector<unsigned> kept(unsigned fibre) const
  {
    std::vector<unsigned> nodes;
    for (auto const& nd : filament->fems[fibre]->node_dofs)
      nodes.push_back(nd.first);
    return nodes;
  }

  testutil::TempDir dir;
  ScriptedDraws draws;
  PolyLaw slow_law, fast_law, pc_law;
  TwoStateModel slow, fast, proteinC;
  HandLattice lattice;
  std::unique_ptr<FixedTimeStepMC> stepper;
  std::unique_ptr<Filament> filament;
  unsigned n = 0;
  dealii::SparsityPattern pattern;
  dealii::SparseMatrix<double> K;
  dealii::Vector<double> F;
};

struct KeptCase
{
  char const* name;
  std::vector<Bond> bonds;
  std::vector<std::vector<unsigned>> kept;
};
} // namespace

TEST_F(FilamentAssembly, KeptNodesAndNumbering)
{
  std::vector<KeptCase> const cases = {
    {"no attached head: the two ends", {}, {{0, 3}, {0, 5}, {0, 2}}},
    {"two heads of one crown on two sites", {{0, 1, 3}, {2, 1, 1}}, {{0, 1, 3}, {0, 1, 3, 5}, {0, 2}}},
    {"sites on the end nodes add nothing", {{1, 2, 2}, {0, 1, 0}}, {{0, 1, 2, 3}, {0, 5}, {0, 2}}},
  };
  for (KeptCase const& c : cases)
  {
    SCOPED_TRACE(c.name);
    make(c.bonds);
    unsigned const offset = 4;
    assemble(offset);
    unsigned first = offset;
    for (unsigned f = 0; f < 3; ++f)
    {
      EXPECT_EQ(kept(f), c.kept[f]);
      // Positions grow with the node index: local dofs follow node order.
      for (unsigned d = 0; d < c.kept[f].size(); ++d)
        EXPECT_EQ(filament->fems[f]->get_local_dof(c.kept[f][d]), d);
      EXPECT_EQ(filament->get_bnd_dof(0, f), first);
      first += static_cast<unsigned>(c.kept[f].size());
      EXPECT_EQ(filament->get_bnd_dof(1, f), first - 1);
    }
    EXPECT_EQ(n, first);
  }
}

TEST_F(FilamentAssembly, ElementWithoutHeadsSpansTheSubFilament)
{
  make({});
  assemble(0);
  // Sub-filament 1: one bar 0..5 of EA/L = 400/25.
  EXPECT_DOUBLE_EQ(K.el(2, 2), 16.0);
  EXPECT_DOUBLE_EQ(K.el(2, 3), -16.0);
  EXPECT_DOUBLE_EQ(K.el(3, 3), 16.0);
}

// One slow head from thick node 1 (x 10) to site 3 of sub-filament 1 (x 15),
// numbered from offset 2; the whole chain by hand:
//   dofs 2,3,4: thick nodes 0,1,3   bars EA 1000 over 10 and 20
//   dofs 5,6,7: thin-1 nodes 0,3,5  bars EA 400 over 15 and 10
//   dofs 8,9:   thin-2 nodes 0,2    bar EA 300 over 20
//   crossbridge between dofs 3 and 6: x = 15.3 - 10.5 + 2 = 6.8, k 3, f 20.4
TEST_F(FilamentAssembly, SmallFilamentMatchesHandComputedSpringChain)
{
  make({{0, 1, 3}});
  FilamentData& data = filament->data;
  data.displacements[0][1] = 0.5;
  data.displacements[0][2] = 9.0; // not kept: enters nothing
  data.displacements[0][3] = 1.0;
  data.displacements[1][3] = 0.3;
  data.displacements[1][5] = 0.6;
  data.displacements[2][2] = -0.2;
  assemble(2);
  ASSERT_EQ(n, 10u);

  double const k1 = 400.0 / 15.0;
  std::vector<std::vector<double>> const expected_K = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 100, -100, 0, 0, 0, 0, 0, 0},
    {0, 0, -100, 153, -50, 0, -3, 0, 0, 0},
    {0, 0, 0, -50, 50, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, k1, -k1, 0, 0, 0},
    {0, 0, 0, -3, 0, -k1, k1 + 43, -40, 0, 0},
    {0, 0, 0, 0, 0, 0, -40, 40, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 15, -15},
    {0, 0, 0, 0, 0, 0, 0, 0, -15, 15},
  };
  // Bar tensions 50, 25 | 8, 12 | -3: +T at the lower node, -T at the upper.
  std::vector<double> const expected_F = {0, 0, 50, -50 + 25 + 20.4, -25, 8, -8 + 12 - 20.4, -12, -3, 3};
  for (unsigned i = 0; i < n; ++i)
  {
    EXPECT_NEAR(F[i], expected_F[i], 1e-12) << "F " << i;
    for (unsigned j = 0; j < n; ++j)
      EXPECT_NEAR(K.el(i, j), expected_K[i][j], 1e-12) << "K " << i << "," << j;
  }
}

TEST_F(FilamentAssembly, PendingUnbindingKeepsNodesButCarriesNothing)
{
  make({{0, 1, 3}, {1, 2, 1}});
  filament->data.heads[1].detach_pending = 1;
  assemble(0);
  // Thick nodes 0,1,2,3 -> dofs 0..3; thin-2 nodes 0,1,2 -> dofs 7,8,9.
  ASSERT_EQ(n, 10u);
  unsigned const myosin = 2, actin = 8;
  EXPECT_EQ(filament->fems[2]->get_local_dof(1), 1u);
  EXPECT_TRUE(pattern.exists(myosin, actin));
  EXPECT_TRUE(pattern.exists(actin, myosin));
  EXPECT_EQ(K.el(myosin, actin), 0.0);
  EXPECT_DOUBLE_EQ(K.el(myosin, myosin), 200.0); // the two bars only
  EXPECT_DOUBLE_EQ(K.el(actin, actin), 60.0); // two bars of 300/10
  EXPECT_EQ(F[myosin], 0.0);
  EXPECT_EQ(F[actin], 0.0);
  // The bound head still pulls: x = 15 - 10 + 2.
  EXPECT_DOUBLE_EQ(F[1], 21.0);
  EXPECT_EQ(filament->n_attached(), 1u);
}

TEST_F(FilamentAssembly, SpringLawFollowsTheHeadKind)
{
  // Head 0 protein-C from node 1 to thin-1 site 3 (strain 5, no stroke);
  // head 1 fast from node 2 to thin-2 site 2 (strain 0, stroke -1).
  make({{0, 1, 3}, {1, 2, 2}});
  filament->data.heads[0].kind = PROTEIN_C_HEAD;
  filament->data.heads[1].kind = FAST_HEAD;
  assemble(0);
  // Thick dofs 0..3 (nodes 0..3), thin-1 dofs 4,5,6 (nodes 0,3,5), thin-2 7,8.
  EXPECT_DOUBLE_EQ(F[1], 35.0);
  EXPECT_DOUBLE_EQ(F[5], -35.0);
  EXPECT_DOUBLE_EQ(F[2], -5.0);
  EXPECT_DOUBLE_EQ(F[8], 5.0);
  EXPECT_DOUBLE_EQ(K.el(1, 5), -7.0);
  EXPECT_DOUBLE_EQ(K.el(2, 8), -5.0);
}

// Titin between the last thick node and the last node of thin sub-filament 1:
// force at the current extension, stiffness at the gap. Compared against the
// same assembly without titin.
TEST_F(FilamentAssembly, TitinForceAtExtensionStiffnessAtGap)
{
  PolyLaw titin(1.0, 0.5);
  lattice.titin_gap = 2.0;
  struct Case
  {
    double u_thick, u_thin, force;
  };
  for (Case const c : {Case{0.0, 0.0, 4.0}, Case{0.2, 0.5, 2.3 + 0.5 * 2.3 * 2.3}})
  {
    std::vector<double> F_off;
    std::vector<std::vector<double>> K_off(6, std::vector<double>(6));
    for (int on = 0; on < 2; ++on)
    {
      lattice.titin_enabled = on;
      make({}, on ? &titin : nullptr);
      filament->data.displacements[0][3] = c.u_thick;
      filament->data.displacements[1][5] = c.u_thin;
      assemble(0);
      ASSERT_EQ(n, 6u);
      if (!on)
      {
        F_off.assign(F.begin(), F.end());
        for (unsigned i = 0; i < n; ++i)
          for (unsigned j = 0; j < n; ++j)
            K_off[i][j] = K.el(i, j);
        continue;
      }
      unsigned const thick = filament->get_bnd_dof(1, 0), thin = filament->get_bnd_dof(1, 1);
      EXPECT_EQ(thick, 1u);
      EXPECT_EQ(thin, 3u);
      for (unsigned i = 0; i < n; ++i)
      {
        double const f = i == thick ? c.force : (i == thin ? -c.force : 0.0);
        EXPECT_NEAR(F[i] - F_off[i], f, 1e-12) << i;
        for (unsigned j = 0; j < n; ++j)
        {
          bool const ti = i == thick || i == thin, tj = j == thick || j == thin;
          double const k = ti && tj ? (i == j ? 3.0 : -3.0) : 0.0;
          EXPECT_NEAR(K.el(i, j) - K_off[i][j], k, 1e-12) << i << "," << j;
        }
      }
    }
  }
}

// Linear in node index between kept nodes, on an unevenly spaced thin
// sub-filament, so that interpolation in position would differ.
TEST_F(FilamentAssembly, InterpolationIsLinearInNodeIndex)
{
  lattice.fibres[1].x = {0.0, 1.0, 2.0, 10.0, 20.0, 21.0};
  make({{0, 1, 4}});
  assemble(0);
  // Thick nodes 0,1,3 -> dofs 0,1,2; thin-1 nodes 0,4,5 -> 3,4,5; thin-2 6,7.
  ASSERT_EQ(n, 8u);
  dealii::Vector<double> d(n);
  d[1] = 0.4;
  d[2] = 1.0;
  d[4] = 0.8;
  d[5] = 0.9;
  d[7] = -0.6;
  filament->interpolate(d);

  FilamentData const& data = filament->data;
  EXPECT_DOUBLE_EQ(data.displacements[0][1], 0.4);
  EXPECT_DOUBLE_EQ(data.displacements[0][2], 0.7); // halfway between nodes 1 and 3
  EXPECT_DOUBLE_EQ(data.displacements[1][2], 0.4); // halfway between nodes 0 and 4
  EXPECT_DOUBLE_EQ(data.displacements[1][1], 0.2);
  EXPECT_DOUBLE_EQ(data.displacements[1][3], 0.6);
  EXPECT_DOUBLE_EQ(data.displacements[1][5], 0.9);
  EXPECT_DOUBLE_EQ(data.displacements[2][1], -0.3);
  for (unsigned f = 0; f < 3; ++f)
    for (unsigned k = 0; k < data.positions[f].size(); ++k)
      EXPECT_EQ(data.positions[f][k], data.ref_positions[f][k] + data.displacements[f][k]);

  // A second increment accumulates on top of the first.
  filament->interpolate(d);
  EXPECT_DOUBLE_EQ(data.displacements[0][2], 1.4);
  EXPECT_DOUBLE_EQ(data.displacements[1][4], 1.6);
}

// Within a solve the increments go to the kept nodes alone; what reads a
// displacement sees them all the same, and a renumbering keeps them.
TEST_F(FilamentAssembly, IncrementsAreSeenBeforeTheyAreInterpolated)
{
  lattice.fibres[1].x = {0.0, 1.0, 2.0, 10.0, 20.0, 21.0};
  make({{0, 1, 4}});
  assemble(0);
  dealii::Vector<double> d(n);
  d[1] = 0.4; // thick node 1
  d[4] = 0.8; // thin-1 node 4
  d[5] = 0.9; // thin-1 node 5, the last
  filament->add_increment(d);
  filament->add_increment(d);
  EXPECT_DOUBLE_EQ(filament->get_strain_euler(0), (20.0 + 1.6) - (10.0 + 0.8));
  EXPECT_DOUBLE_EQ(filament->get_last_actin_displacement(), 1.8);
  EXPECT_DOUBLE_EQ(filament->fems[1]->get_u(4), 1.6);
  EXPECT_EQ(filament->fems[1]->get_u(2), 0.0); // not kept: moves when interpolated

  assemble(0);
  FilamentData const& data = filament->data;
  EXPECT_DOUBLE_EQ(data.displacements[0][1], 0.8);
  EXPECT_DOUBLE_EQ(data.displacements[1][4], 1.6);
  EXPECT_DOUBLE_EQ(data.displacements[1][5], 1.8);
  EXPECT_DOUBLE_EQ(filament->get_strain_euler(0), (20.0 + 1.6) - (10.0 + 0.8));
  filament->InterpolateDisplacements();
  EXPECT_DOUBLE_EQ(data.displacements[1][2], 0.8);
  EXPECT_DOUBLE_EQ(data.positions[1][4], 21.6);
}

// The pass that writes the positions finds each sub-filament's order and
// closest spacing; the next binding search takes them, once, and they are
// what a search of its own finds, in order or not.
TEST_F(FilamentAssembly, InterpolationGivesTheNextSearchTheOrderOfThePositions)
{
  lattice.fibres[1].x = {0.0, 1.0, 2.0, 10.0, 20.0, 21.0};
  make({{0, 1, 4}});
  FilamentData& data = filament->data;
  for (double const thin_shift : {0.8, -30.0}) // the second folds thin-1 back on itself
  {
    SCOPED_TRACE(thin_shift);
    assemble(0);
    dealii::Vector<double> d(n);
    d[1] = 0.4;
    d[4] = thin_shift;
    filament->interpolate(d);
    ASSERT_TRUE(data.search.order_given);
    lattice::begin_binding_search(data);
    lattice::end_binding_search(data);
    EXPECT_FALSE(data.search.order_given);
    std::vector<unsigned char> const given_ordered = data.search.ordered;
    std::vector<double> const given_closest = data.search.closest;
    lattice::begin_binding_search(data);
    lattice::end_binding_search(data);
    EXPECT_EQ(data.search.ordered, given_ordered);
    EXPECT_EQ(data.search.closest, given_closest);
    EXPECT_EQ(given_ordered[1], thin_shift > 0.0 ? 1 : 0);
  }
}

TEST_F(FilamentAssembly, NegativeElementLengthIsReportedAndAssemblyGoesOn)
{
  lattice.fibres[2].x = {0.0, 10.0, -20.0};
  make({});
  auto outcome = testutil::run_captured([&] {
    assemble(0);
    if (!(K.el(4, 4) == -15.0))
      std::exit(3);
  });
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, "Negative Element length\n");
}

// The kept nodes of a sub-filament of 64 nodes, collected in any order with
// repeats: few of them are sorted, many are marked and taken in one pass;
// both give node 0, the collected nodes once each and the last node, in node
// order, and a node beyond the last is fatal either way.
TEST(KeptNodes, FewAndManyNodesNumberedInNodeOrder)
{
  std::vector<MyosinHead_s*> none;
  std::valarray<double> x(0.0, 64);
  for (std::size_t k = 0; k < x.size(); ++k)
    x[k] = 2.0 * static_cast<double>(k);
  std::valarray<double> u(0.0, 64);
  FilamentFEM fem(none, x, u, 1.0, 1.0);
  struct Case
  {
    char const* name;
    std::vector<unsigned> collected;
    std::vector<unsigned> kept;
  };
  std::vector<Case> const cases = {
    {"none", {}, {0, 63}},
    {"few, with a repeat", {40, 7, 40}, {0, 7, 40, 63}},
    {"many, with repeats and both ends",
     {9, 3, 63, 0, 5, 3, 12, 11, 10, 9, 30},
     {0, 3, 5, 9, 10, 11, 12, 30, 63}},
    {"few again: the many are forgotten", {2}, {0, 2, 63}},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    fem.start_kept_nodes();
    for (unsigned node : c.collected)
      fem.keep_node(node);
    fem.number_kept_nodes();
    std::vector<unsigned> kept;
    for (std::size_t d = 0; d < fem.node_dofs.size(); ++d)
    {
      kept.push_back(fem.node_dofs[d].first);
      EXPECT_EQ(fem.node_dofs[d].second, d);
      EXPECT_EQ(fem.get_local_dof(fem.node_dofs[d].first), d);
    }
    EXPECT_EQ(kept, c.kept);
  }
  // Nodes 9 and 30 were kept before; only node 2 is now.
  auto const dropped = testutil::run_captured([&] { fem.get_local_dof(9); });
  EXPECT_EQ(dropped.exit_code, 1);
  EXPECT_EQ(testutil::first_line(dropped.output),
            "Node 9 of a sub-filament is not a degree of freedom of the solve");

  for (std::vector<unsigned> const& collected :
       {std::vector<unsigned>{70, 5, 64}, std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 70, 64, 8}})
  {
    auto const outcome = testutil::run_captured([&] {
      fem.start_kept_nodes();
      for (unsigned node : collected)
        fem.keep_node(node);
      fem.number_kept_nodes();
    });
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(testutil::first_line(outcome.output),
              "Node 64 of a sub-filament is not a degree of freedom of the solve");
  }
}
