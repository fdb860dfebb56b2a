#include "core/mechanical_system.h"

#include "core/error.h"

#include <deal.II/lac/dynamic_sparsity_pattern.h>

#include <algorithm>
#include <cmath>
#include <string>

extern "C" {
#include <suitesparse/ldl.h>
}

// ---------------------------------------------------------------------------
// EndConditions

void EndConditions::reinit(unsigned n_dofs)
{
  if (kind.size() == n_dofs)
  {
    for (unsigned d : set_dofs)
    {
      kind[d] = free_dof;
      master[d] = 0u;
      coefficient[d] = 1.0;
      value[d] = 0.0;
    }
    set_dofs.clear();
    return;
  }
  kind.assign(n_dofs, free_dof);
  master.assign(n_dofs, 0u);
  coefficient.assign(n_dofs, 1.0);
  value.assign(n_dofs, 0.0);
  set_dofs.clear();
}

void EndConditions::add_line(unsigned d)
{
  mark_set(d);
  kind[d] = tied_dof;
}

void EndConditions::add_entry(unsigned d, unsigned m, double a)
{
  mark_set(d);
  kind[d] = tied_dof;
  master[d] = m;
  coefficient[d] = a;
}

double& EndConditions::operator[](unsigned d)
{
  mark_set(d);
  kind[d] = held_dof;
  return value[d];
}

bool EndConditions::same_layout(EndConditions const& other) const
{
  // Every dof that other ties or holds is in its list, once: lists of one
  // length whose dofs all match are the same set.
  if (kind.size() != other.kind.size() || set_dofs.size() != other.set_dofs.size())
    return false;
  for (unsigned i : set_dofs)
  {
    if (kind[i] != other.kind[i])
      return false;
    if (kind[i] == tied_dof &&
        (master[i] != other.master[i] || coefficient[i] != other.coefficient[i]))
      return false;
  }
  return true;
}

void EndConditions::copy_from(EndConditions const& other)
{
  reinit(other.n_dofs());
  for (unsigned i : other.set_dofs)
  {
    kind[i] = other.kind[i];
    master[i] = other.master[i];
    coefficient[i] = other.coefficient[i];
    value[i] = other.value[i];
  }
  set_dofs.assign(other.set_dofs.begin(), other.set_dofs.end());
}

// ---------------------------------------------------------------------------
// MechanicalSystem: structure

void MechanicalSystem::number(EndConditions const& ends, std::vector<KeptNodes_s> const& filaments)
{
  find_owners(ends.n_dofs(), filaments);
  list_shared_and_ends(ends);
  carrier.clear();
  for (KeptNodes_s const& f : filaments)
    number_in_axial_order(ends, f);
  number_shared_and_tied(ends);
  start_pattern();
}

void MechanicalSystem::find_owners(unsigned N, std::vector<KeptNodes_s> const& filaments)
{
  // The owner of every dof: the filament whose range holds it, -1 for the
  // series element's dof.
  owner.assign(N, -1);
  for (std::size_t j = 0; j < filaments.size(); ++j)
  {
    KeptNodes_s const& f = filaments[j];
    if (f.dof_offset + f.n_dofs > N)
      fatal("Internal error: the boundary condition and the filaments number the dofs differently");
    std::fill(owner.begin() + f.dof_offset, owner.begin() + f.dof_offset + f.n_dofs,
              static_cast<int>(j));
  }
}

void MechanicalSystem::list_shared_and_ends(EndConditions const& ends)
{
  // A free dof that dofs of another filament are tied to, or that no
  // filament owns, is shared: it is numbered last. Ties and holds are few
  // (the ends): they are listed for the passes below.
  unsigned const N = ends.n_dofs();
  shared.assign(N, 0);
  places.assign(N, Place_s{no_unknown, 1.0});
  held_value.assign(N, 0.0);
  tied_dofs.clear();
  shared_dofs.clear();
  for (unsigned i = 0; i < N; ++i)
  {
    std::uint8_t const kind = ends.kind[i];
    if (kind == EndConditions::free_dof)
    {
      if (owner[i] < 0)
        shared[i] = 1;
      continue;
    }
    if (kind == EndConditions::tied_dof)
    {
      unsigned const m = ends.master[i];
      if (ends.kind[m] != EndConditions::free_dof)
        fatal("Internal error: the boundary condition ties dof " + std::to_string(i) +
              " to dof " + std::to_string(m) + ", which is tied or held itself");
      if (owner[i] != owner[m])
        shared[m] = 1;
      tied_dofs.push_back(i);
    }
    else if (kind == EndConditions::held_dof)
      held_value[i] = ends.value[i];
  }
  for (unsigned i = 0; i < N; ++i)
    if (shared[i])
      shared_dofs.push_back(i);
}

void MechanicalSystem::number_in_axial_order(EndConditions const& ends, KeptNodes_s const& f)
{
  // Axial order within the filament: its sub-filaments' blocks, each in
  // position order already, merged by position (the lower sub-filament
  // first where positions are equal). Positions are current ones
  // (reference plus displacement): the filaments slide far against each
  // other during a run, and a crossbridge joins nodes that are near now.
  //
  // The filament's kept positions in its dof order, each sub-filament's
  // block a run of its own; one more place, which a run that has ended may
  // read (and ignore), ends the array.
  unsigned const total = f.n_dofs;
  merge_position.resize(static_cast<std::size_t>(total) + 1);
  merge_position[total] = 0.0;
  runs.clear();
  for (unsigned b = 0; b < f.n_blocks; ++b)
  {
    KeptNodes_s::Block_s const& block = f.blocks[b];
    unsigned const n = block.n;
    if (n == 0)
      continue;
    unsigned const start = block.first_dof - f.dof_offset;
    double const* const x = block.x;
    double const* const u = block.u;
    double* const out = merge_position.data() + start;
    for (unsigned k = 0; k < n; ++k)
      out[k] = x[k] + u[k];
    runs.push_back(Run_s{start, start + n});
  }
  // The lowest next position of the runs that go on, the first such run
  // where positions are equal (a NaN is never lower: it is taken where it
  // comes first). Written without branches, as the choice is the data's.
  double const* const position = merge_position.data();
  std::size_t const n_runs = runs.size();
  for (unsigned t = 0; t < total; ++t)
  {
    std::size_t best = 0;
    bool best_on = runs[0].next < runs[0].end;
    double lowest = position[runs[0].next];
    for (std::size_t s = 1; s < n_runs; ++s)
    {
      double const v = position[runs[s].next];
      bool const take = (runs[s].next < runs[s].end) & (!best_on | (v < lowest));
      lowest = take ? v : lowest;
      best = take ? s : best;
      best_on = best_on | take;
    }
    unsigned const i = f.dof_offset + runs[best].next++;
    if (ends.kind[i] == EndConditions::free_dof && !shared[i])
    {
      places[i].unknown = static_cast<int>(carrier.size());
      carrier.push_back(i);
    }
  }
}

void MechanicalSystem::number_shared_and_tied(EndConditions const& ends)
{
  for (unsigned i : shared_dofs)
    if (ends.kind[i] == EndConditions::free_dof)
    {
      places[i].unknown = static_cast<int>(carrier.size());
      carrier.push_back(i);
    }
  // A tied dof goes where its master goes, with its own coefficient.
  for (unsigned i : tied_dofs)
    places[i] = Place_s{places[ends.master[i]].unknown, ends.coefficient[i]};
}

void MechanicalSystem::start_pattern()
{
  entries.clear();
  entry_value.clear();
  next_entry = 0;
  collecting_pattern = true;
  valued_entries = 0;
  constant_ranges.clear();
  next_range = 0;
  recording = false;
  // Every column has its diagonal place; the pattern counts the others.
  fill.assign(carrier.size() + 1, 1);
  fill[0] = 0;
}

void MechanicalSystem::build()
{
  ++structure_changes;
  ++value_changes;
  // Every entry on or above the diagonal of the unknowns gets a place of
  // its own, grouped by column (a counting sort in pattern order; the
  // pattern has counted the entries of every column).
  int const n = static_cast<int>(carrier.size());
  for (int q = 0; q < n; ++q)
    fill[q + 1] += fill[q];
  column_start.assign(fill.begin(), fill.end());
  row.resize(static_cast<std::size_t>(fill[n]));
  for (int q = 0; q < n; ++q)
    row[static_cast<std::size_t>(fill[q]++)] = q;
  values.assign(row.size(), 0.0);
  held_load.assign(carrier.size(), 0.0);
  held_entries.clear();
  collecting_pattern = false;
  in_order = true;
  next_range = 0;
  recording = false;
  // The values too when the assembly that gave the pattern gave them all:
  // each entry's in its turn, as that assembly would have put them.
  bool const with_values = valued_entries == entries.size();
  // A spring's entries in the order (i, i), (j, j), (i, j), (j, i), so that
  // every column holds its entries after its diagonal in the order a sparse
  // matrix receives them, and its diagonal sums its terms in that order.
  auto const place = [this](int& slot, int p, int q) {
    if (slot == to_place)
    {
      slot = fill[q]++;
      row[slot] = p;
    }
    else if (slot == on_diagonal)
      slot = column_start[q];
  };
  for (std::size_t k = 0; k < entries.size(); ++k)
  {
    Entry_s& e = entries[k];
    if (e.plain)
    {
      int const p = e.slot[0];
      int const q = e.slot[1];
      int const column = p < q ? q : p;
      int const off = fill[column]++;
      row[off] = p < q ? p : q;
      e.slot[0] = column_start[p];
      e.slot[1] = column_start[q];
      e.slot[p < q ? 2 : 3] = off;
      if (with_values)
      {
        double const v = entry_value[k];
        values[e.slot[0]] += v;
        values[e.slot[1]] += v;
        values[off] += -v;
      }
      continue;
    }
    int const p = places[e.i].unknown;
    int const q = places[e.j].unknown;
    if (!e.spring)
      place(e.slot[0], p, q);
    else
    {
      place(e.slot[0], p, p);
      place(e.slot[1], q, q);
      place(e.slot[2], p, q);
      place(e.slot[3], q, p);
    }
    for (int s = 0; s < (e.spring ? 4 : 1); ++s)
      if (e.slot[s] == held_column)
      {
        held_entries.push_back(k);
        break;
      }
    if (with_values)
      apply(e, entry_value[k]);
  }
  if (with_values)
  {
    next_entry = entries.size();
    next_range = constant_ranges.size();
    return;
  }
  // A pattern of its own: the values come with the next assembly.
  std::fill(entry_value.begin(), entry_value.end(), 0.0);
  constant_ranges.clear();
  next_entry = 0;
}

void MechanicalSystem::update_held_values(EndConditions const& ends)
{
  for (unsigned i : ends.set_dofs)
    if (ends.kind[i] == EndConditions::held_dof)
      held_value[i] = ends.value[i];
}

// ---------------------------------------------------------------------------
// MechanicalSystem: assembly

void MechanicalSystem::zero()
{
  ++value_changes;
  std::fill(values.begin(), values.end(), 0.0);
  std::fill(held_load.begin(), held_load.end(), 0.0);
  next_entry = 0;
  next_range = 0;
  in_order = true;
}

void MechanicalSystem::reapply_held_columns()
{
  // What apply() puts into the held columns, entry by entry as the full
  // assembly reaches them; the other places keep their values.
  std::fill(held_load.begin(), held_load.end(), 0.0);
  for (std::size_t k : held_entries)
    apply<true>(entries[k], entry_value[k]);
}

bool MechanicalSystem::begin_constant()
{
  if (collecting_pattern)
  {
    recording = true;
    recording_in_order = true;
    recording_start = entries.size();
    return true;
  }
  if (next_range < constant_ranges.size() && constant_ranges[next_range].first == next_entry)
  {
    std::pair<std::size_t, std::size_t> const r = constant_ranges[next_range++];
    ++value_changes;
    for (std::size_t k = r.first; k < r.second; ++k)
      apply(entries[k], entry_value[k]);
    next_entry = r.second;
    return false;
  }
  // Recorded only where the ranges so far are in the pattern's order.
  recording = next_range == constant_ranges.size();
  recording_in_order = true;
  recording_start = next_entry;
  return true;
}

void MechanicalSystem::end_constant()
{
  if (recording && recording_in_order)
  {
    constant_ranges.emplace_back(recording_start,
                                 collecting_pattern ? entries.size() : next_entry);
    ++next_range;
  }
  recording = false;
}

void MechanicalSystem::add_the_long_way(unsigned i, unsigned j, double v)
{
  // An entry out of the pattern's order: a range being recorded cannot be
  // replayed, nor the matrix kept.
  recording_in_order = false;
  in_order = false;
  int const p = places[i].unknown;
  if (p < 0)
    return;
  int const q = places[j].unknown;
  if (q < 0)
  {
    held_load[p] -= (places[i].coefficient * v) * held_value[j];
    return;
  }
  if (p > q)
    return; // the mirror of (q, p)
  for (int s = column_start[q]; s < column_start[q + 1]; ++s)
    if (row[s] == p)
    {
      values[s] += (places[i].coefficient * v) * places[j].coefficient;
      return;
    }
  fatal("Internal error: matrix entry (" + std::to_string(i) + ", " + std::to_string(j) +
        ") is not in the pattern of the mechanical system");
}

void MechanicalSystem::reduce(dealii::Vector<double> const& F, std::vector<double>& b) const
{
  b.assign(held_load.begin(), held_load.end());
  unsigned const N = n_dofs();
  for (unsigned i = 0; i < N; ++i)
    if (places[i].unknown >= 0)
      b[places[i].unknown] += places[i].coefficient * F[i];
}

void MechanicalSystem::expand(std::vector<double> const& x, dealii::Vector<double>& d) const
{
  unsigned const N = n_dofs();
  for (unsigned i = 0; i < N; ++i)
    d[i] = places[i].unknown >= 0 ? places[i].coefficient * x[places[i].unknown] : held_value[i];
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
  bool const new_structure = !analysed || analysed_system != &system ||
                             analysed_version != system.structure_version();
  if (!new_structure && factorised_values_version == system.values_version())
    return;
  factorised_values_version = system.values_version();

  int* const Ap = const_cast<int*>(system.column_start.data());
  int* const Ai = const_cast<int*>(system.row.data());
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
    ldl_symbolic(n, Ap, Ai, Lp.data(), parent.data(), Lnz.data(), flag.data(), nullptr, nullptr);
    Li.resize(static_cast<std::size_t>(Lp[n]));
    Lx.resize(static_cast<std::size_t>(Lp[n]));
    analysed = true;
    analysed_system = &system;
    analysed_version = system.structure_version();
  }

  int const done = ldl_numeric(n, Ap, Ai, Ax, Lp.data(), parent.data(), Lnz.data(), Li.data(),
                               Lx.data(), D.data(), Y.data(), pattern.data(), flag.data(), nullptr,
                               nullptr);
  bool trusted = (done == n);
  if (trusted)
  {
    // Every column's diagonal entry is its first place.
    for (int k = 0; trusted && k < n; ++k)
    {
      double const pivot = D[k];
      double const diagonal = values[static_cast<std::size_t>(Ap[k])];
      if (!std::isfinite(pivot) || !(std::fabs(pivot) > pivot_tolerance * std::fabs(diagonal)))
        trusted = false;
    }
  }
  general = !trusted;
  if (general)
    factorize_general(system);
}

void SystemSolver::factorize_general(MechanicalSystem const& system)
{
  // The whole matrix from its upper triangle.
  unsigned const un = system.n_unknowns();
  dealii::DynamicSparsityPattern dsp(un, un);
  for (unsigned q = 0; q < un; ++q)
    for (int s = system.column_start[q]; s < system.column_start[q + 1]; ++s)
    {
      unsigned const p = static_cast<unsigned>(system.row[s]);
      dsp.add(p, q);
      dsp.add(q, p);
    }
  general_matrix.clear();
  general_pattern.copy_from(dsp);
  general_matrix.reinit(general_pattern);
  for (unsigned q = 0; q < un; ++q)
    for (int s = system.column_start[q]; s < system.column_start[q + 1]; ++s)
    {
      unsigned const p = static_cast<unsigned>(system.row[s]);
      general_matrix.add(p, q, system.values[s]);
      if (p != q)
        general_matrix.add(q, p, system.values[s]);
    }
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
