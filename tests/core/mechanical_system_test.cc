// The structured solve against deal.II's general sparse LU: the systems of a
// short run (vertebrate lattice, Huxley heads binding and unbinding, titin)
// are solved both ways at every step, under every boundary mode, for one
// half-sarcomere and for chains of them in series.

#include "core/XB_Models.h"
#include "core/filament.h"
#include "core/generic_factory.h"
#include "core/macro_model.h"
#include "core/mc_model.h"
#include "core/mechanical_system.h"
#include "core/run_state.h"
#include "core/sarcomer.h"
#include "kinetics/model.h"

#include "test_util.h"

#include <deal.II/lac/affine_constraints.h>
#include <deal.II/lac/dynamic_sparsity_pattern.h>
#include <deal.II/lac/sparse_direct.h>
#include <deal.II/lac/sparse_matrix.h>
#include <deal.II/lac/sparsity_pattern.h>
#include <deal.II/numerics/matrix_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <valarray>
#include <vector>

namespace
{
// The kept nodes of every filament, as the sarcomere hands them to the
// numbering.
std::vector<KeptNodes_s> kept_nodes_of(std::vector<Filament*> const& filaments)
{
  std::vector<KeptNodes_s> kept;
  for (Filament* f : filaments)
    kept.push_back(f->kept_nodes());
  return kept;
}

unsigned number_dofs(Sarcomer& s)
{
  unsigned offset = 0;
  for (Filament* f : s.filament_list)
  {
    f->prepare_nodes();
    f->set_offset(offset);
    offset += f->n_dofs();
  }
  return offset + 1;
}

template <typename Constraints, typename Holds>
void build_boundary(Sarcomer& s, Constraints& c, dealii::Vector<double>& F, Holds& bv)
{
  switch (s.boundary_mode)
  {
  case FORCE_CONTROL:
    s.create_bnd_force(c, F, bv);
    break;
  case CHAIN_LENGTH_CONTROL:
    s.create_fibre_bnd_displacement(c, bv);
    break;
  case CHAIN_FORCE_CONTROL:
    s.create_fibre_bnd_force(c, F, bv);
    break;
  default:
    s.create_bnd_displacement(c, bv);
    break;
  }
}

// The first Newton system of the step the way the program first solved it:
// pattern, constraints and their condensation, boundary values with their
// columns eliminated, UMFPACK; the increment after distributing.
dealii::Vector<double> solve_with_umfpack(Sarcomer& s)
{
  unsigned const N = number_dofs(s);
  dealii::DynamicSparsityPattern dsp(N, N);
  for (Filament* f : s.filament_list)
    f->create_sparsity(dsp);
  s.see_create_sparsity(dsp, N);
  dealii::AffineConstraints<double> constraints;
  Sarcomer::BoundaryValues bv;
  dealii::Vector<double> F(N);
  build_boundary(s, constraints, F, bv);
  constraints.close();
  constraints.condense(dsp);
  dealii::SparsityPattern pattern;
  pattern.copy_from(dsp);
  dealii::SparseMatrix<double> K(pattern);
  for (Filament* f : s.filament_list)
    f->create_matrix(K, F);
  s.see_create_matrix(K, F);
  constraints.condense(K, F);
  dealii::Vector<double> zero(N);
  dealii::MatrixTools::apply_boundary_values(bv, K, zero, F, true);
  dealii::SparseDirectUMFPACK lu;
  lu.factorize(K);
  lu.solve(F);
  constraints.distribute(F);
  return F;
}

// The same system through the solve's structure and solver.
dealii::Vector<double> solve_structured(Sarcomer& s, bool& general)
{
  unsigned const N = number_dofs(s);
  EndConditions ends;
  ends.reinit(N);
  dealii::Vector<double> F(N);
  build_boundary(s, ends, F, ends);
  MechanicalSystem system;
  system.number(ends, kept_nodes_of(s.filament_list));
  for (Filament* f : s.filament_list)
    f->create_sparsity(system);
  s.see_create_sparsity(system, N);
  system.build();
  system.zero();
  for (Filament* f : s.filament_list)
    f->create_matrix(system, F);
  s.see_create_matrix(system, F);
  std::vector<double> b;
  system.reduce(F, b);
  SystemSolver solver;
  solver.factorize(system);
  general = solver.uses_general_solver();
  solver.solve(b);
  dealii::Vector<double> d(N);
  system.expand(b, d);
  return d;
}

struct OracleCase
{
  char const* name;
  unsigned full_sarcomer;
  unsigned filaments;
};

// A short run of the Monte Carlo model in a scratch directory: vertebrate
// lattice with titin, Huxley heads that bind within a few steps.
struct ShortRun
{
  ShortRun(unsigned full_sarcomer, unsigned filaments)
  {
    testutil::copy_fixture("e2e_chain");
    testutil::write_file("model_huxley.prm", "subsection huxley\n  set f1 = 400.0\n  set g1 = 11.2\n"
                                             "  set g2 = 208.0\n  set g3 = 1.0\n  set h = 15.6\nend\n");
    testutil::write_file("numeric_mc.prm",
                         "subsection monte_carlo\n  set geometry = Vertebrae\n  set filaments = " +
                           std::to_string(filaments) + "\n  set full_sarcomer = " +
                           std::to_string(full_sarcomer) + "\nend\n");
    std::srand(7);
    law = std::make_unique<XB_ConstantStiffness>("xb_ConstantStiffness.prm");
    pc_law = std::make_unique<XB_ConstantStiffness>("proteinC_ConstantStiffness.prm");
    slow.reset(create_or_die<Model, ModelParameter_s>("Huxley",
                                                      ModelParameter_s{law.get(), "model_huxley.prm"}));
    fast.reset(create_or_die<Model, ModelParameter_s>("Huxley",
                                                      ModelParameter_s{law.get(), "model_huxley.prm"}));
    proteinC.reset(create_or_die<Model, ModelParameter_s>(
      "HuxleyMyBPC", ModelParameter_s{pc_law.get(), "model_huxleyMyBPC.prm"}));
    MacroModelParameter const p{slow.get(), fast.get(), proteinC.get()};
    numerics.reset(Factory<MacroModel, MacroModelParameter>::instance().create_type("MonteCarlo", p));
    mc = dynamic_cast<MCModel*>(numerics.get());
  }
  std::unique_ptr<XB_ConstantStiffness> law, pc_law;
  std::unique_ptr<Model> slow, fast, proteinC;
  std::unique_ptr<MacroModel> numerics;
  MCModel* mc = nullptr;
};
} // namespace

TEST(StructuredSolve, AgreesWithUmfpackOnTheSystemsOfARun)
{
  OracleCase const cases[] = {
    {"one half-sarcomere", 0, 3},
    {"one sarcomere in series", 1, 2},
    {"two sarcomeres in series", 2, 2},
  };
  for (OracleCase const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    ShortRun run(c.full_sarcomer, c.filaments);
    ASSERT_NE(run.mc, nullptr);
    MCModel* mc = run.mc;
    Sarcomer& s = *mc->sarcomer;

    double const dt = 0.001;
    mc->set_dt(dt);
    currentTimeStep = dt;
    BoundaryMode const length_mode = c.full_sarcomer != 0 ? CHAIN_LENGTH_CONTROL : LENGTH_CONTROL;
    BoundaryMode const force_mode = c.full_sarcomer != 0 ? CHAIN_FORCE_CONTROL : FORCE_CONTROL;
    unsigned compared = 0;
    unsigned with_heads = 0;
    double t = 0.0;
    for (unsigned step = 1; step <= 12; ++step)
    {
      t += dt;
      timeForAll = t;
      s.state_change(t, dt);
      // Six steps of a small stretch, then the force of the last of them.
      if (step <= 6)
        s.set_boundary_mode(length_mode, 0.5 * step);
      else
        s.set_boundary_mode(force_mode, -s.force * static_cast<double>(c.filaments));
      unsigned attached = 0;
      for (Filament* f : s.filament_list)
        attached += f->n_attached();
      if (s.boundary_mode % 2 == 1 && attached == 0)
        continue;
      with_heads += attached > 0 ? 1 : 0;

      dealii::Vector<double> const want = solve_with_umfpack(s);
      bool general = true;
      dealii::Vector<double> const got = solve_structured(s, general);
      EXPECT_FALSE(general) << "step " << step;
      ASSERT_EQ(got.size(), want.size());
      double const scale = want.linfty_norm();
      double worst = 0.0;
      for (unsigned i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - want[i]));
      EXPECT_LE(worst, 1e-10 * scale) << "step " << step << " mode " << s.boundary_mode;
      ++compared;

      s.assemble_and_solve(t, true);
      // The solve moves the nodes between the kept ones and the positions
      // once the step has converged.
      for (Filament* f : s.filament_list)
        for (std::size_t fibre = 0; fibre < f->data.positions.size(); ++fibre)
        {
          std::valarray<double> const expected = f->data.ref_positions[fibre] + f->data.displacements[fibre];
          for (std::size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(f->data.positions[fibre][k], expected[k]) << "step " << step;
        }
    }
    EXPECT_GE(compared, 10u);
    EXPECT_GT(with_heads, 3u);
  }
}

// A matrix whose elimination collapses a pivot goes to the general LU,
// which reports a singular system; a regular indefinite one factorises.
TEST(StructuredSolve, CollapsedPivotGoesToTheGeneralSolver)
{
  struct Case
  {
    char const* name;
    double k01, k12;   // springs 0-1 and 1-2; dof 0 held at 1.0
    bool general;
    bool throws;
  };
  Case const cases[] = {
    {"positive definite chain", 2.0, 3.0, false, false},
    {"indefinite with regular pivots", 2.0, -1.0, false, false},
    {"floating end", 2.0, 0.0, true, true},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    EndConditions ends;
    ends.reinit(3);
    ends[0] = 1.0;
    MechanicalSystem system;
    system.number(ends, {});
    for (unsigned i = 0; i < 2; ++i)
    {
      system.add(i, i);
      system.add(i, i + 1);
      system.add(i + 1, i);
      system.add(i + 1, i + 1);
    }
    system.build();
    system.zero();
    double const k[2] = {c.k01, c.k12};
    for (unsigned i = 0; i < 2; ++i)
    {
      system.add(i, i, k[i]);
      system.add(i + 1, i + 1, k[i]);
      system.add(i, i + 1, -k[i]);
      system.add(i + 1, i, -k[i]);
    }
    dealii::Vector<double> F(3);
    F[2] = 1.0;
    std::vector<double> b;
    system.reduce(F, b);
    SystemSolver solver;
    bool threw = false;
    try
    {
      solver.factorize(system);
      EXPECT_EQ(solver.uses_general_solver(), c.general);
      solver.solve(b);
    }
    catch (std::exception const&)
    {
      threw = true;
    }
    EXPECT_EQ(threw, c.throws);
    if (threw)
      continue;
    // Node 1 moves with the held end plus 1/k12 of load through the last
    // spring's flexibility ... solved by hand: u1 = 1 + 1/k01, u2 = u1 + 1/k12.
    dealii::Vector<double> d(3);
    system.expand(b, d);
    EXPECT_NEAR(d[0], 1.0, 1e-14);
    EXPECT_NEAR(d[1], 1.0 + 1.0 / c.k01, 1e-12);
    EXPECT_NEAR(d[2], 1.0 + 1.0 / c.k01 + 1.0 / c.k12, 1e-12);
  }
}

// The bars' entries are added by the first assembly on a structure and
// replayed by the later ones: the system they give is bit for bit the one a
// fresh assembly gives, also once the held displacements have changed.
TEST(StructuredSolve, ReplayedBarsGiveTheAssembledSystemBitForBit)
{
  testutil::TempDir dir;
  ShortRun run(0, 2);
  ASSERT_NE(run.mc, nullptr);
  Sarcomer& s = *run.mc->sarcomer;
  double const dt = 0.001;
  run.mc->set_dt(dt);
  currentTimeStep = dt;
  double t = 0.0;
  for (unsigned step = 1; step <= 5; ++step)
  {
    t += dt;
    timeForAll = t;
    s.state_change(t, dt);
    s.set_boundary_mode(LENGTH_CONTROL, 0.5 * step);
    if (step < 5)
      s.assemble_and_solve(t, true);
  }

  unsigned const N = number_dofs(s);
  EndConditions ends;
  ends.reinit(N);
  dealii::Vector<double> load(N);
  build_boundary(s, ends, load, ends);
  auto make = [&](MechanicalSystem& m, EndConditions const& e) {
    m.number(e, kept_nodes_of(s.filament_list));
    for (Filament* f : s.filament_list)
      f->create_sparsity(m);
    s.see_create_sparsity(m, N);
    m.build();
  };
  auto assemble = [&](MechanicalSystem& m, std::vector<double>& b) {
    dealii::Vector<double> F = load;
    m.zero();
    for (Filament* f : s.filament_list)
      f->create_matrix(m, F);
    s.see_create_matrix(m, F);
    m.reduce(F, b);
  };

  MechanicalSystem system;
  make(system, ends);
  std::vector<double> first, again;
  assemble(system, first);
  std::vector<double> const first_values = system.values;
  assemble(system, again);
  EXPECT_EQ(system.values, first_values);
  EXPECT_EQ(again, first);

  // New held displacements move other terms to the right-hand side.
  unsigned held = 0;
  for (unsigned i = 0; i < N; ++i)
    if (ends.kind[i] == EndConditions::held_dof)
    {
      ends.value[i] = 0.7 + 0.1 * held;
      ++held;
    }
  ASSERT_GT(held, 1u);
  system.update_held_values(ends);
  std::vector<double> replayed, fresh;
  assemble(system, replayed);
  MechanicalSystem other;
  make(other, ends);
  assemble(other, fresh);
  EXPECT_EQ(system.values, other.values);
  EXPECT_EQ(replayed, fresh);
  EXPECT_NE(replayed, first);

  // With the matrix kept (the stiffnesses here are constant), the right-hand
  // side alone and the held columns moved again give the same bits, for the
  // held displacements of the first assembly and for new ones.
  ASSERT_TRUE(system.matrix_complete());
  auto assemble_rhs = [&](MechanicalSystem& m, std::vector<double>& b) {
    dealii::Vector<double> F = load;
    m.reapply_held_columns();
    for (Filament* f : s.filament_list)
      f->create_rhs(F);
    MechanicalSystem scratch = m;
    s.see_create_matrix(scratch, F);
    m.reduce(F, b);
  };
  for (unsigned i = 0; i < N; ++i)
    if (ends.kind[i] == EndConditions::held_dof)
      ends.value[i] = -0.3;
  system.update_held_values(ends);
  other.update_held_values(ends);
  std::vector<double> kept, full;
  assemble_rhs(system, kept);
  assemble(other, full);
  EXPECT_EQ(system.values, other.values);
  EXPECT_EQ(kept, full);
  EXPECT_NE(kept, fresh);

  // An entry placed the long way leaves the matrix incomplete.
  system.zero();
  system.add(0, 0, 1.0);
  EXPECT_FALSE(system.matrix_complete());
}

// Springs assembled out of the pattern's order are placed the long way and
// give the same system; a single entry beside them keeps its own place.
TEST(StructuredSolve, EntriesOutOfPatternOrderArePlacedTheLongWay)
{
  EndConditions ends;
  ends.reinit(4);
  ends[0] = 0.5;
  ends.add_line(3);
  ends.add_entry(3, 2, -1.0); // dof 3 moves opposite to dof 2
  MechanicalSystem system;
  system.number(ends, {});
  system.add_spring(0, 1);
  system.add_spring(1, 2);
  system.add(3, 3);
  system.build();
  double const k01 = 2.0, k12 = 4.0, k3 = 1.0;
  auto solve = [&](bool in_order) {
    system.zero();
    if (in_order)
    {
      system.add_spring(0, 1, k01);
      system.add_spring(1, 2, k12);
      system.add(3, 3, k3);
    }
    else
    {
      system.add(3, 3, k3);
      system.add_spring(1, 2, k12);
      system.add_spring(0, 1, k01);
    }
    dealii::Vector<double> F(4);
    F[2] = 1.0;
    std::vector<double> b;
    system.reduce(F, b);
    SystemSolver solver;
    solver.factorize(system);
    solver.solve(b);
    dealii::Vector<double> d(4);
    system.expand(b, d);
    return d;
  };
  for (bool in_order : {true, false})
  {
    SCOPED_TRACE(in_order ? "in order" : "out of order");
    dealii::Vector<double> const d = solve(in_order);
    // The equations of dofs 1 and 2 (dof 3's spring k3 adds to dof 2's
    // diagonal through the tie): (k01 + k12) u1 - k12 u2 = 0.5 k01 and
    // -k12 u1 + (k12 + k3) u2 = 1, solved by hand.
    double const u2 = (1.0 + k12 * (0.5 * k01 / (k01 + k12))) / (k12 + k3 - k12 * k12 / (k01 + k12));
    double const u1 = (0.5 * k01 + k12 * u2) / (k01 + k12);
    EXPECT_NEAR(d[0], 0.5, 1e-14);
    EXPECT_NEAR(d[1], u1, 1e-12);
    EXPECT_NEAR(d[2], u2, 1e-12);
    EXPECT_NEAR(d[3], -u2, 1e-12);
  }
}

// The ends of a step are set anew on the storage of the last: a reinit of
// the same size frees exactly the dofs that were tied or held, and layouts
// compare as sets whatever order the builders set them in.
TEST(EndConditions, ReinitFreesWhatWasSetAndLayoutsCompareAsSets)
{
  auto const tie_and_hold = [](EndConditions& e, bool hold_first, double held, double a,
                               unsigned held_dof) {
    if (hold_first)
      e[held_dof] = held;
    e.add_line(1);
    e.add_entry(1, 0, a);
    if (!hold_first)
      e[held_dof] = held;
  };
  EndConditions ends;
  ends.reinit(6);
  tie_and_hold(ends, false, 0.5, 2.0, 4);
  EXPECT_EQ(ends.set_dofs, (std::vector<unsigned>{1, 4}));

  struct
  {
    bool hold_first;
    double held;
    double a;
    unsigned held_dof;
    unsigned n;
    bool same;
  } const cases[] = {
    {false, 0.5, 2.0, 4, 6, true},  // the same
    {true, 0.5, 2.0, 4, 6, true},   // set in the other order
    {false, -1.0, 2.0, 4, 6, true}, // another held displacement
    {false, 0.5, 3.0, 4, 6, false}, // another coefficient
    {false, 0.5, 2.0, 5, 6, false}, // another dof held
    {false, 0.5, 2.0, 4, 7, false}, // another dof count
  };
  EndConditions other;
  for (auto const& c : cases)
  {
    other.reinit(c.n);
    tie_and_hold(other, c.hold_first, c.held, c.a, c.held_dof);
    EXPECT_EQ(ends.same_layout(other), c.same) << c.held_dof << " " << c.a << " " << c.n;
    EXPECT_EQ(other.same_layout(ends), c.same);
  }
  other.reinit(6);
  other[4] = 0.5;
  EXPECT_FALSE(ends.same_layout(other)); // a hold without the tie
  other[3] = 0.5;
  EXPECT_FALSE(ends.same_layout(other)); // as many dofs set, not the same ones

  EndConditions copy;
  copy.reinit(6);
  copy[2] = 9.0;
  copy.copy_from(ends);
  EXPECT_TRUE(copy.same_layout(ends));
  EXPECT_EQ(copy.kind, ends.kind);
  EXPECT_EQ(copy.master, ends.master);
  EXPECT_EQ(copy.coefficient, ends.coefficient);
  EXPECT_EQ(copy.value, ends.value);

  // Every dof free again, as after a reinit to a new size.
  ends.reinit(6);
  EndConditions fresh;
  fresh.reinit(6);
  EXPECT_TRUE(ends.set_dofs.empty());
  EXPECT_EQ(ends.kind, fresh.kind);
  EXPECT_EQ(ends.master, fresh.master);
  EXPECT_EQ(ends.coefficient, fresh.coefficient);
  EXPECT_EQ(ends.value, fresh.value);
}

// The solver factorises again whenever a value may have changed since its
// last factorisation (a new assembly, or one more entry), and keeps its
// factor while only the right-hand side changes.
TEST(StructuredSolve, RefactorisesAfterEveryChangeOfTheMatrix)
{
  EndConditions ends;
  ends.reinit(2);
  ends[0] = 0.0;
  MechanicalSystem system;
  system.number(ends, {});
  system.add_spring(0, 1);
  system.build();
  SystemSolver solver;
  dealii::Vector<double> F(2);
  F[1] = 1.0;
  // The displacement of the free end under a unit load: 1 / stiffness.
  auto const solved = [&]() {
    std::vector<double> b;
    system.reduce(F, b);
    solver.factorize(system);
    solver.solve(b);
    dealii::Vector<double> d(2);
    system.expand(b, d);
    return d[1];
  };
  system.zero();
  system.add_spring(0, 1, 2.0);
  EXPECT_DOUBLE_EQ(solved(), 0.5);
  EXPECT_DOUBLE_EQ(solved(), 0.5); // nothing changed: the same factor
  system.zero();
  system.add_spring(0, 1, 4.0);
  EXPECT_DOUBLE_EQ(solved(), 0.25); // assembled anew
  system.add_spring(0, 1, 4.0);
  EXPECT_DOUBLE_EQ(solved(), 0.125); // one more entry, without a zero()
  F[1] = 2.0;
  EXPECT_DOUBLE_EQ(solved(), 0.25); // the right-hand side alone
}
