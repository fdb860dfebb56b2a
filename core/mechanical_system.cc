#include "core/mechanical_system.h"

#include "core/error.h"
#include "core/filament.h"

#include <deal.II/lac/dynamic_sparsity_pattern.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <suitesparse/ldl.h>
}

// ---------------------------------------------------------------------------
// EndConditions

void EndConditions::reinit(unsigned n_dofs)
{
  kind.assign(n_dofs, free_dof);
  master.assign(n_dofs, 0u);
  coefficient.assign(n_dofs, 1.0);
  value.assign(n_dofs, 0.0);
}

void EndConditions::add_line(unsigned d)
{
  kind[d] = tied_dof;
}

void EndConditions::add_entry(unsigned d, unsigned m, double a)
{
  kind[d] = tied_dof;
  master[d] = m;
  coefficient[d] = a;
}

double& EndConditions::operator[](unsigned d)
{
  kind[d] = held_dof;
  return value[d];
}

bool EndConditions::same_layout(EndConditions const& other) const
{
  if (kind != other.kind)
    return false;
  for (std::size_t i = 0; i < kind.size(); ++i)
    if (kind[i] == tied_dof &&
        (master[i] != other.master[i] || coefficient[i] != other.coefficient[i]))
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// MechanicalSystem: structure

void MechanicalSystem::begin_pattern(unsigned n_dofs)
{
  entries.clear();
  unknown.assign(n_dofs, -1);
}

void MechanicalSystem::build(EndConditions const& ends, std::vector<Filament*> const& filaments)
{
  unsigned const N = static_cast<unsigned>(unknown.size());
  if (ends.n_dofs() != N)
    fatal("Internal error: the boundary condition and the pattern number the dofs differently");
  ++version;

  // The unknown's carrier and the owner of every dof: the filament whose
  // range holds it, -1 for the series element's dof.
  coefficient.assign(N, 1.0);
  held_value.assign(N, 0.0);
  owner.assign(N, -1);
  position.assign(N, 0.0);
  for (std::size_t j = 0; j < filaments.size(); ++j)
  {
    Filament const& f = *filaments[j];
    std::fill(owner.begin() + f.dof_offset, owner.begin() + f.dof_offset + f.n_dofs(),
              static_cast<int>(j));
    f.dof_positions(position);
  }

  // A free dof that dofs of another filament are tied to, or that no
  // filament owns, is shared: it is numbered last.
  shared.assign(N, 0);
  for (unsigned i = 0; i < N; ++i)
  {
    if (ends.kind[i] == EndConditions::tied_dof)
    {
      unsigned const m = ends.master[i];
      if (ends.kind[m] != EndConditions::free_dof)
        fatal("Internal error: the boundary condition ties dof " + std::to_string(i) +
              " to dof " + std::to_string(m) + ", which is tied or held itself");
      if (owner[i] != owner[m])
        shared[m] = 1;
    }
    else if (ends.kind[i] == EndConditions::free_dof && owner[i] < 0)
      shared[i] = 1;
  }

  // Axial order within each filament: its sub-filaments' blocks, each in
  // position order already, merged by position (the lower sub-filament
  // first where positions are equal).
  unknown.assign(N, -1);
  carrier.clear();
  for (Filament const* f : filaments)
  {
    unsigned const nf = f->n_fibre();
    cursor.resize(2 * static_cast<std::size_t>(nf));
    for (unsigned s = 0; s < nf; ++s)
    {
      cursor[2 * s] = f->fibre_first_dof(s);
      cursor[2 * s + 1] = f->fibre_first_dof(s) + f->fems[s]->n_dofs();
    }
    for (;;)
    {
      int best = -1;
      for (unsigned s = 0; s < nf; ++s)
        if (cursor[2 * s] < cursor[2 * s + 1] &&
            (best < 0 || position[cursor[2 * s]] < position[cursor[2 * best]]))
          best = static_cast<int>(s);
      if (best < 0)
        break;
      unsigned const i = cursor[2 * best]++;
      if (ends.kind[i] == EndConditions::free_dof && !shared[i])
      {
        unknown[i] = static_cast<int>(carrier.size());
        carrier.push_back(i);
      }
    }
  }
  for (unsigned i = 0; i < N; ++i)
    if (ends.kind[i] == EndConditions::free_dof && shared[i])
    {
      unknown[i] = static_cast<int>(carrier.size());
      carrier.push_back(i);
    }
  for (unsigned i = 0; i < N; ++i)
  {
    if (ends.kind[i] == EndConditions::tied_dof)
    {
      unknown[i] = unknown[ends.master[i]];
      coefficient[i] = ends.coefficient[i];
    }
    else if (ends.kind[i] == EndConditions::held_dof)
      held_value[i] = ends.value[i];
  }

  // Compressed rows of the unknowns: the entries grouped by row (counting
  // sort), each row sorted and its repeated columns dropped; every unknown
  // has its diagonal. Then every pattern entry learns its storage index.
  int const n = static_cast<int>(carrier.size());
  row_fill.assign(static_cast<std::size_t>(n) + 1, 0);
  for (KnownEntry_s const& e : entries)
  {
    int const p = unknown[e.i];
    int const q = unknown[e.j];
    if (p >= 0 && q >= 0)
      ++row_fill[p + 1];
  }
  for (int p = 0; p < n; ++p)
    ++row_fill[p + 1];
  for (int p = 0; p < n; ++p)
    row_fill[p + 1] += row_fill[p];
  column.resize(static_cast<std::size_t>(row_fill[n]));
  grouped_entry.resize(static_cast<std::size_t>(row_fill[n]));
  row_start.assign(row_fill.begin(), row_fill.end());
  for (int p = 0; p < n; ++p)
  {
    grouped_entry[row_fill[p]] = -1;
    column[row_fill[p]++] = p;
  }
  for (std::size_t k = 0; k < entries.size(); ++k)
  {
    KnownEntry_s& e = entries[k];
    int const p = unknown[e.i];
    int const q = unknown[e.j];
    e.slot = -1;
    e.unit = coefficient[e.i] == 1.0 && coefficient[e.j] == 1.0;
    if (p >= 0 && q >= 0)
    {
      grouped_entry[row_fill[p]] = static_cast<int>(k);
      column[row_fill[p]++] = q;
    }
  }
  // Row by row, in place: the grouped columns are kept aside while the
  // row's sorted distinct columns are written from `out` on.
  slot_of_column.resize(static_cast<std::size_t>(n));
  grouped_column.assign(column.begin(), column.end());
  int out = 0;
  for (int p = 0; p < n; ++p)
  {
    int const first = row_start[p];
    int const last = row_start[p + 1];
    int* const row = column.data() + first;
    std::sort(row, row + (last - first));
    int* const end = std::unique(row, row + (last - first));
    row_start[p] = out;
    for (int* c = row; c != end; ++c)
    {
      slot_of_column[*c] = out;
      column[out++] = *c;
    }
    for (int g = first; g < last; ++g)
      if (grouped_entry[g] >= 0)
        entries[grouped_entry[g]].slot = slot_of_column[grouped_column[g]];
  }
  row_start[n] = out;
  column.resize(static_cast<std::size_t>(out));
  values.assign(static_cast<std::size_t>(out), 0.0);
  diagonal.resize(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p)
    diagonal[p] = slot(p, p);
  held_load.assign(static_cast<std::size_t>(n), 0.0);
  next_entry = 0;
}

void MechanicalSystem::update_held_values(EndConditions const& ends)
{
  for (unsigned i = 0; i < held_value.size(); ++i)
    if (ends.kind[i] == EndConditions::held_dof)
      held_value[i] = ends.value[i];
}

// ---------------------------------------------------------------------------
// MechanicalSystem: assembly

int MechanicalSystem::slot(int p, int q) const
{
  int const* const first = column.data() + row_start[p];
  int const* const last = column.data() + row_start[p + 1];
  int const* c;
  if (last - first <= 16)
  {
    c = first;
    while (c != last && *c != q)
      ++c;
  }
  else
    c = std::lower_bound(first, last, q);
  if (c == last || *c != q)
    fatal("Internal error: matrix entry (" + std::to_string(p) + ", " + std::to_string(q) +
          ") is not in the pattern of the mechanical system");
  return static_cast<int>(c - column.data());
}

void MechanicalSystem::zero()
{
  std::fill(values.begin(), values.end(), 0.0);
  std::fill(held_load.begin(), held_load.end(), 0.0);
  next_entry = 0;
}

void MechanicalSystem::add_the_long_way(unsigned i, unsigned j, double v)
{
  int const p = unknown[i];
  int const q = unknown[j];
  if (p >= 0 && q >= 0)
    values[slot(p, q)] += (coefficient[i] * v) * coefficient[j];
  else
    add_held(i, j, v);
}

void MechanicalSystem::add_held(unsigned i, unsigned j, double v)
{
  int const p = unknown[i];
  if (p < 0)
    return; // the row of a held dof: its equation is the hold itself
  // A held column: its displacement times the entry moves to the right-hand side.
  held_load[p] -= (coefficient[i] * v) * held_value[j];
}

void MechanicalSystem::reduce(dealii::Vector<double> const& F, std::vector<double>& b) const
{
  b.assign(held_load.begin(), held_load.end());
  unsigned const N = n_dofs();
  for (unsigned i = 0; i < N; ++i)
    if (unknown[i] >= 0)
      b[unknown[i]] += coefficient[i] * F[i];
}

void MechanicalSystem::expand(std::vector<double> const& x, dealii::Vector<double>& d) const
{
  unsigned const N = n_dofs();
  for (unsigned i = 0; i < N; ++i)
    d[i] = unknown[i] >= 0 ? coefficient[i] * x[unknown[i]] : held_value[i];
}

void MechanicalSystem::expand_residual(std::vector<double> const& b, dealii::Vector<double>& F) const
{
  F = 0.0;
  for (std::size_t p = 0; p < carrier.size(); ++p)
    F[carrier[p]] = b[p];
}

// ---------------------------------------------------------------------------
// SystemSolver

namespace
{
// A pivot below this fraction of its diagonal entry has lost nearly all its
// digits to cancellation: the elimination without pivoting is not to be
// trusted there.
constexpr double pivot_tolerance = 1e-12;
} // namespace

void SystemSolver::factorize(MechanicalSystem const& system)
{
  std::vector<double> const& values = system.values;
  bool const new_structure = !analysed || analysed_version != system.structure_version();
  if (!new_structure && factorised_values.size() == values.size() &&
      std::memcmp(factorised_values.data(), values.data(), values.size() * sizeof(double)) == 0)
    return;
  factorised_values.assign(values.begin(), values.end());

  int* const Ap = const_cast<int*>(system.row_start.data());
  int* const Ai = const_cast<int*>(system.column.data());
  double* const Ax = const_cast<double*>(values.data());
  if (new_structure)
  {
    n = static_cast<int>(system.n_unknowns());
    Lp.resize(static_cast<std::size_t>(n) + 1);
    parent.resize(static_cast<std::size_t>(n));
    Lnz.resize(static_cast<std::size_t>(n));
    flag.resize(static_cast<std::size_t>(n));
    pattern.resize(static_cast<std::size_t>(n));
    D.resize(static_cast<std::size_t>(n));
    Y.resize(static_cast<std::size_t>(n));
    // The matrix is symmetric: its rows are its columns.
    ldl_symbolic(n, Ap, Ai, Lp.data(), parent.data(), Lnz.data(), flag.data(), nullptr, nullptr);
    Li.resize(static_cast<std::size_t>(Lp[n]));
    Lx.resize(static_cast<std::size_t>(Lp[n]));
    analysed = true;
    analysed_version = system.structure_version();
  }

  int const done = ldl_numeric(n, Ap, Ai, Ax, Lp.data(), parent.data(), Lnz.data(), Li.data(),
                               Lx.data(), D.data(), Y.data(), pattern.data(), flag.data(), nullptr,
                               nullptr);
  bool trusted = (done == n);
  for (int k = 0; trusted && k < n; ++k)
  {
    double const pivot = D[k];
    double const a = std::fabs(values[system.diagonal[k]]);
    if (!std::isfinite(pivot) || !(std::fabs(pivot) > pivot_tolerance * a))
      trusted = false;
  }
  general = !trusted;
  if (general)
    factorize_general(system);
}

void SystemSolver::factorize_general(MechanicalSystem const& system)
{
  unsigned const un = system.n_unknowns();
  dealii::DynamicSparsityPattern dsp(un, un);
  for (unsigned p = 0; p < un; ++p)
    for (int s = system.row_start[p]; s < system.row_start[p + 1]; ++s)
      dsp.add(p, static_cast<unsigned>(system.column[s]));
  general_matrix.clear();
  general_pattern.copy_from(dsp);
  general_matrix.reinit(general_pattern);
  for (unsigned p = 0; p < un; ++p)
    for (int s = system.row_start[p]; s < system.row_start[p + 1]; ++s)
      general_matrix.set(p, static_cast<unsigned>(system.column[s]), system.values[s]);
  general_solver.factorize(general_matrix);
}

void SystemSolver::solve(std::vector<double>& b)
{
  if (general)
  {
    general_rhs.reinit(static_cast<unsigned>(b.size()));
    std::copy(b.begin(), b.end(), general_rhs.begin());
    general_solver.solve(general_rhs);
    std::copy(general_rhs.begin(), general_rhs.end(), b.begin());
    return;
  }
  ldl_lsolve(n, b.data(), Lp.data(), Li.data(), Lx.data());
  ldl_dsolve(n, b.data(), D.data());
  ldl_ltsolve(n, b.data(), Lp.data(), Li.data(), Lx.data());
}
