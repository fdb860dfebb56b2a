#include "core/mechanical_system.h"

#include "core/error.h"
#include "core/filament.h"

#include <deal.II/lac/dynamic_sparsity_pattern.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// LAPACK: Cholesky factorisation and solve of a symmetric positive definite
// band matrix and of a dense one (lower triangle); the trailing arguments are
// the lengths of the character arguments.
extern "C" {
void dpbtrf_(char const* uplo, int const* n, int const* kd, double* ab, int const* ldab, int* info,
             std::size_t uplo_len);
void dpbtrs_(char const* uplo, int const* n, int const* kd, int const* nrhs, double const* ab,
             int const* ldab, double* b, int const* ldb, int* info, std::size_t uplo_len);
void dpotrf_(char const* uplo, int const* n, double* a, int const* lda, int* info,
             std::size_t uplo_len);
void dpotrs_(char const* uplo, int const* n, int const* nrhs, double const* a, int const* lda,
             double* b, int const* ldb, int* info, std::size_t uplo_len);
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

  // The owner of every dof: the filament whose range holds it, -1 for the
  // series element's dof. Positions are current ones (reference plus
  // displacement): the filaments slide far against each other during a run,
  // and a crossbridge joins nodes that are near now.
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
  block_of.clear();
  local_of.clear();
  blocks.clear();
  for (Filament const* f : filaments)
  {
    Block_s block{static_cast<unsigned>(carrier.size()), 0u, 0u, 0u, 0u};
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
        block_of.push_back(static_cast<int>(blocks.size()));
        local_of.push_back(block.n++);
      }
    }
    blocks.push_back(block);
  }
  first_shared = static_cast<unsigned>(carrier.size());
  n_shared = 0;
  for (unsigned i = 0; i < N; ++i)
    if (ends.kind[i] == EndConditions::free_dof && shared[i])
    {
      unknown[i] = static_cast<int>(carrier.size());
      carrier.push_back(i);
      block_of.push_back(-1);
      local_of.push_back(n_shared++);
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

  // Each block's half-bandwidth: the widest distance, in the block's axial
  // order, between two of its unknowns that the pattern joins.
  for (Entry_s const& e : entries)
  {
    int const p = unknown[e.i];
    int const q = unknown[e.j];
    if (p < 0 || q < 0)
      continue;
    int const bp = block_of[p];
    int const bq = block_of[q];
    if (bp >= 0 && bq >= 0)
    {
      if (bp != bq)
        fatal("Internal error: the mechanical system couples two filaments through dofs " +
              std::to_string(e.i) + " and " + std::to_string(e.j) + ", which neither shares");
      unsigned const w = local_of[p] > local_of[q] ? local_of[p] - local_of[q]
                                                   : local_of[q] - local_of[p];
      blocks[bp].bandwidth = std::max(blocks[bp].bandwidth, w);
    }
  }
  std::size_t size = 0;
  for (Block_s& b : blocks)
  {
    b.band = size;
    size += static_cast<std::size_t>(b.bandwidth + 1) * b.n;
    b.coupling = size;
    size += static_cast<std::size_t>(b.n) * n_shared;
  }
  shared_storage = size;
  size += static_cast<std::size_t>(n_shared) * n_shared;
  values.assign(size, 0.0);
  held_load.assign(carrier.size(), 0.0);
  for (Entry_s& e : entries)
  {
    e.slot = place(e.i, e.j);
    e.unit = coefficient[e.i] == 1.0 && coefficient[e.j] == 1.0;
  }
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

std::int64_t MechanicalSystem::place(unsigned i, unsigned j) const
{
  int const p = unknown[i];
  if (p < 0)
    return not_stored; // the row of a held dof: its equation is the hold itself
  int const q = unknown[j];
  if (q < 0)
    return held_column;
  int const bp = block_of[p];
  int const bq = block_of[q];
  unsigned const lp = local_of[p];
  unsigned const lq = local_of[q];
  if (bp < 0 && bq < 0)
    return static_cast<std::int64_t>(shared_storage + lq * static_cast<std::size_t>(n_shared) + lp);
  if (bp < 0)
    return not_stored; // B_f^T: the mirror of B_f
  Block_s const& b = blocks[bp];
  if (bq < 0)
    return static_cast<std::int64_t>(b.coupling + lq * static_cast<std::size_t>(b.n) + lp);
  if (bp != bq || lp - lq > b.bandwidth)
  {
    if (bp == bq && lp < lq)
      return not_stored; // above the diagonal: the mirror of the lower band
    outside_pattern(i, j);
  }
  return static_cast<std::int64_t>(b.band + lq * static_cast<std::size_t>(b.bandwidth + 1) + (lp - lq));
}

void MechanicalSystem::add_the_long_way(unsigned i, unsigned j, double v)
{
  std::int64_t const slot = place(i, j);
  if (slot >= 0)
    values[static_cast<std::size_t>(slot)] += (coefficient[i] * v) * coefficient[j];
  else if (slot == held_column)
    held_load[unknown[i]] -= (coefficient[i] * v) * held_value[j];
}

void MechanicalSystem::outside_pattern(unsigned i, unsigned j) const
{
  fatal("Internal error: matrix entry (" + std::to_string(i) + ", " + std::to_string(j) +
        ") is not in the pattern of the mechanical system");
}

void MechanicalSystem::zero()
{
  std::fill(values.begin(), values.end(), 0.0);
  std::fill(held_load.begin(), held_load.end(), 0.0);
  next_entry = 0;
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
// digits to cancellation: the elimination is not to be trusted there.
constexpr double pivot_tolerance = 1e-12;

// The Cholesky pivots L_kk^2 of a factor against the diagonal of the matrix:
// a factor that LAPACK completed can still hide a system that is singular
// to rounding.
bool pivot_trusted(double l, double a)
{
  double const pivot = l * l;
  return std::isfinite(pivot) && pivot > pivot_tolerance * std::fabs(a);
}
} // namespace

void SystemSolver::factorize(MechanicalSystem const& system)
{
  std::vector<double> const& values = system.values;
  bool const same_structure = factorised && factorised_system == &system &&
                              factorised_version == system.structure_version();
  if (same_structure && factorised_values.size() == values.size() &&
      std::memcmp(factorised_values.data(), values.data(), values.size() * sizeof(double)) == 0)
    return;
  factorised_values.assign(values.begin(), values.end());
  factorised_system = &system;
  factorised_version = system.structure_version();
  factorised = true;
  general = !factorize_blocks(system);
  if (general)
    factorize_general(system);
}

bool SystemSolver::factorize_blocks(MechanicalSystem const& system)
{
  std::vector<double> const& values = system.values;
  factor.assign(values.begin(), values.end());
  int const s = static_cast<int>(system.n_shared);
  char const lower = 'L';
  int info = 0;
  double* const S = factor.data() + system.shared_storage;
  for (MechanicalSystem::Block_s const& b : system.blocks)
  {
    if (b.n == 0)
      continue;
    int const n = static_cast<int>(b.n);
    int const kd = static_cast<int>(b.bandwidth);
    int const ld = kd + 1;
    double* const L = factor.data() + b.band;
    dpbtrf_(&lower, &n, &kd, L, &ld, &info, 1);
    if (info != 0)
      return false;
    for (unsigned k = 0; k < b.n; ++k)
      if (!pivot_trusted(L[k * static_cast<std::size_t>(ld)],
                         values[b.band + k * static_cast<std::size_t>(ld)]))
        return false;
    if (s == 0)
      continue;
    // W_f = A_f^-1 B_f in place of B_f, then S -= B_f^T W_f.
    double* const W = factor.data() + b.coupling;
    dpbtrs_(&lower, &n, &kd, &s, L, &ld, W, &n, &info, 1);
    if (info != 0)
      return false;
    double const* const B = values.data() + b.coupling;
    for (int c = 0; c < s; ++c)
      for (int r = 0; r < s; ++r)
      {
        double const* const Br = B + static_cast<std::size_t>(r) * b.n;
        double const* const Wc = W + static_cast<std::size_t>(c) * b.n;
        double sum = 0.0;
        for (unsigned k = 0; k < b.n; ++k)
          sum += Br[k] * Wc[k];
        S[static_cast<std::size_t>(c) * s + r] -= sum;
      }
  }
  if (s == 0)
    return true;
  dpotrf_(&lower, &s, S, &s, &info, 1);
  if (info != 0)
    return false;
  double const* const C = values.data() + system.shared_storage;
  for (int k = 0; k < s; ++k)
    if (!pivot_trusted(S[static_cast<std::size_t>(k) * s + k], C[static_cast<std::size_t>(k) * s + k]))
      return false;
  return true;
}

void SystemSolver::factorize_general(MechanicalSystem const& system)
{
  // The whole matrix from the block storage, both triangles: the band of
  // every block, B_f and its transpose, C.
  unsigned const un = system.n_unknowns();
  std::vector<double> const& v = system.values;
  unsigned const s = system.n_shared;
  auto for_each_entry = [&](auto&& visit) {
    for (MechanicalSystem::Block_s const& b : system.blocks)
    {
      std::size_t const ld = b.bandwidth + 1;
      for (unsigned c = 0; c < b.n; ++c)
        for (unsigned r = c; r < b.n && r - c <= b.bandwidth; ++r)
        {
          double const a = v[b.band + c * ld + (r - c)];
          visit(b.first + r, b.first + c, a);
          if (r != c)
            visit(b.first + c, b.first + r, a);
        }
      for (unsigned c = 0; c < s; ++c)
        for (unsigned r = 0; r < b.n; ++r)
        {
          double const a = v[b.coupling + static_cast<std::size_t>(c) * b.n + r];
          visit(b.first + r, system.first_shared + c, a);
          visit(system.first_shared + c, b.first + r, a);
        }
    }
    for (unsigned c = 0; c < s; ++c)
      for (unsigned r = 0; r < s; ++r)
        visit(system.first_shared + r, system.first_shared + c,
              v[system.shared_storage + static_cast<std::size_t>(c) * s + r]);
  };
  dealii::DynamicSparsityPattern dsp(un, un);
  for_each_entry([&](unsigned r, unsigned c, double) { dsp.add(r, c); });
  general_matrix.clear();
  general_pattern.copy_from(dsp);
  general_matrix.reinit(general_pattern);
  for_each_entry([&](unsigned r, unsigned c, double a) { general_matrix.set(r, c, a); });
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
  if (factorised_system == nullptr)
    return;
  MechanicalSystem const& system = *factorised_system;
  std::vector<double> const& values = factorised_values;
  int const s = static_cast<int>(system.n_shared);
  char const lower = 'L';
  int const one = 1;
  int info = 0;
  double* const g = b.data() + system.first_shared;
  // y_f = A_f^-1 b_f, and g = b_s - sum_f B_f^T y_f.
  for (MechanicalSystem::Block_s const& blk : system.blocks)
  {
    if (blk.n == 0)
      continue;
    int const n = static_cast<int>(blk.n);
    int const kd = static_cast<int>(blk.bandwidth);
    int const ld = kd + 1;
    double* const y = b.data() + blk.first;
    dpbtrs_(&lower, &n, &kd, &one, factor.data() + blk.band, &ld, y, &n, &info, 1);
    double const* const B = values.data() + blk.coupling;
    for (int r = 0; r < s; ++r)
    {
      double sum = 0.0;
      for (unsigned k = 0; k < blk.n; ++k)
        sum += B[static_cast<std::size_t>(r) * blk.n + k] * y[k];
      g[r] -= sum;
    }
  }
  if (s == 0)
    return;
  // x_s = S^-1 g, then x_f = y_f - W_f x_s.
  dpotrs_(&lower, &s, &one, factor.data() + system.shared_storage, &s, g, &s, &info, 1);
  for (MechanicalSystem::Block_s const& blk : system.blocks)
  {
    double* const y = b.data() + blk.first;
    double const* const W = factor.data() + blk.coupling;
    for (int c = 0; c < s; ++c)
    {
      double const xc = g[c];
      for (unsigned k = 0; k < blk.n; ++k)
        y[k] -= W[static_cast<std::size_t>(c) * blk.n + k] * xc;
    }
  }
}
