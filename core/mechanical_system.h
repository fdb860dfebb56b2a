#ifndef TOLVEK_CORE_MECHANICAL_SYSTEM_H
#define TOLVEK_CORE_MECHANICAL_SYSTEM_H

#include <deal.II/lac/sparse_direct.h>
#include <deal.II/lac/sparse_matrix.h>
#include <deal.II/lac/sparsity_pattern.h>
#include <deal.II/lac/vector.h>

#include <cstdint>
#include <utility>
#include <vector>

class Filament;

// The ties and holds that a boundary condition sets on the global degrees of
// freedom: a dof tied to a master (d = a * m) or held at a displacement. The
// sarcomere's boundary builders write into it with the operations they use
// on a constraint matrix (add_line, add_entry) and on a map of boundary
// values (operator[]), so one object takes both roles. Storage is kept
// between steps.
class EndConditions
{
public:
  enum Kind : std::uint8_t
  {
    free_dof = 0,
    tied_dof = 1,
    held_dof = 2
  };

  // n_dofs free dofs.
  void reinit(unsigned n_dofs);
  unsigned n_dofs() const { return static_cast<unsigned>(kind.size()); }

  // d = a * m is add_line(d), then add_entry(d, m, a).
  void add_line(unsigned d);
  void add_entry(unsigned d, unsigned m, double a);
  // Holds d; the reference takes its displacement.
  double& operator[](unsigned d);

  // The same dofs tied to the same masters with the same coefficients and
  // the same dofs held (the held displacements may differ).
  bool same_layout(EndConditions const& other) const;

  std::vector<std::uint8_t> kind;
  std::vector<unsigned> master;
  std::vector<double> coefficient;
  std::vector<double> value;
};

// The linear system of one Newton iteration on its unknowns: every global dof
// that the boundary condition neither ties nor holds is one unknown; a tied
// dof adds into its master's row and column with its coefficient; a held dof
// is eliminated, its column times its displacement moving to the right-hand
// side. This is the system that condensation and boundary values leave, with
// the tied and held rows taken out.
//
// The unknowns of one filament couple among themselves only, except through
// the few unknowns that several filaments share (the tied ends' masters, the
// series element's free end). The system is therefore kept as one block per
// filament, the shared unknowns apart:
//
//     [ A_1            B_1 ]
//     [      ...       ... ]
//     [           A_m  B_m ]
//     [ B_1^T ... B_m^T  C ]
//
// Each filament's unknowns are numbered in axial order (the kept nodes of all
// its sub-filaments merged by current position): bars join axial neighbours
// and a crossbridge spans only the reach window, so every A_f is a band of
// small half-bandwidth, stored as LAPACK's lower band. B_f (the block's rows
// of the shared columns) is stored dense by columns, C dense. Numbering and
// bandwidths are built by build() and kept until the attached heads or the
// ties change them; the assembly adds straight into this storage.
//
// The assembly must be symmetric (every spring and bar adds (i, j) and (j, i)
// alike): the storage keeps the lower triangle and B, and the mirrored entries
// are skipped.
class MechanicalSystem
{
public:
  // --- Structure
  // Starts a new pattern over n_dofs global dofs (storage reused).
  void begin_pattern(unsigned n_dofs);
  // Pattern entry (i, j) of the global numbering, as on a sparsity pattern.
  void add(unsigned i, unsigned j) { entries.push_back(Entry_s{i, j, not_stored, false}); }
  // Numbers the unknowns from the ties and holds and the filaments' dofs
  // (each filament's dofs contiguous from its offset, dof n_dofs - 1 the
  // series element's), finds each block's bandwidth from the pattern and
  // sizes the storage.
  void build(EndConditions const& ends, std::vector<Filament*> const& filaments);
  // The held displacements of ends, whose layout must be that of build().
  void update_held_values(EndConditions const& ends);
  // Incremented by every build().
  unsigned long structure_version() const { return version; }

  // --- Assembly: entries in the global numbering
  // All matrix values and the eliminated held columns to zero.
  void zero();
  // K(i, j) += v, as on a sparse matrix. Inline: every assembly adds its
  // entries in the order of the pattern, whose storage places build() has
  // found; an entry out of that order is placed the long way.
  void add(unsigned i, unsigned j, double v)
  {
    if (next_entry < entries.size())
    {
      Entry_s const& e = entries[next_entry];
      if (e.i == i && e.j == j)
      {
        ++next_entry;
        if (e.slot >= 0)
          values[static_cast<std::size_t>(e.slot)] += e.unit ? v : (coefficient[i] * v) * coefficient[j];
        else if (e.slot == held_column)
          held_load[unknown[i]] -= (coefficient[i] * v) * held_value[j];
        return;
      }
    }
    add_the_long_way(i, j, v);
  }
  // Right-hand side of the unknowns from the global F: each dof's entry
  // times its coefficient into its unknown, plus the held columns.
  void reduce(dealii::Vector<double> const& F, std::vector<double>& b) const;
  // The global increment from the unknowns' solution x: tied dofs follow
  // their master, held dofs take their displacement.
  void expand(std::vector<double> const& x, dealii::Vector<double>& d) const;
  // The condensed global residual: b at the dof that carries each unknown,
  // 0 at tied dofs and at held dofs (whose displacements are met).
  void expand_residual(std::vector<double> const& b, dealii::Vector<double>& F) const;

  unsigned n_unknowns() const { return static_cast<unsigned>(carrier.size()); }
  unsigned n_dofs() const { return static_cast<unsigned>(unknown.size()); }

  // One filament's block: unknowns first .. first + n - 1, the half-bandwidth
  // of A_f, and the storage indexes of its band ((bandwidth + 1) x n, column
  // by column, diagonal first) and of B_f (n x n_shared, column by column).
  struct Block_s
  {
    unsigned first;
    unsigned n;
    unsigned bandwidth;
    std::size_t band;
    std::size_t coupling;
  };
  std::vector<Block_s> blocks;
  // The shared unknowns: first_shared .. first_shared + n_shared - 1; C at
  // shared_storage (n_shared x n_shared, column by column).
  unsigned first_shared = 0;
  unsigned n_shared = 0;
  std::size_t shared_storage = 0;
  // Every block's band and coupling, then C.
  std::vector<double> values;

private:
  // A pattern entry and its place: an index into values, or one of the
  // codes below.
  static constexpr std::int64_t not_stored = -1;  // a held row, or the mirror of a stored entry
  static constexpr std::int64_t held_column = -2; // moves to the right-hand side
  struct Entry_s
  {
    unsigned i;
    unsigned j;
    std::int64_t slot;
    bool unit; // both coefficients 1.0: v goes in as it is
  };
  // The place of K(i, j) in the storage; fatal when the pattern has no room
  // for it.
  std::int64_t place(unsigned i, unsigned j) const;
  void add_the_long_way(unsigned i, unsigned j, double v);
  [[noreturn]] void outside_pattern(unsigned i, unsigned j) const;
  std::vector<Entry_s> entries;
  std::size_t next_entry = 0;

  unsigned long version = 0;
  // Per global dof: its unknown (-1 when held) and its coefficient.
  std::vector<int> unknown;
  std::vector<double> coefficient;
  std::vector<double> held_value;
  // Per unknown: the global dof that carries it, its block (-1 for a shared
  // unknown) and its index within the block (or among the shared unknowns).
  std::vector<unsigned> carrier;
  std::vector<int> block_of;
  std::vector<unsigned> local_of;
  // The held columns moved to the right-hand side.
  std::vector<double> held_load;
  // Scratch of build().
  std::vector<double> position;
  std::vector<int> owner;
  std::vector<std::uint8_t> shared;
  std::vector<unsigned> cursor;
};

// Direct solve of a MechanicalSystem by its block structure: each filament's
// band A_f by LAPACK's banded Cholesky factorisation, the shared unknowns
// through their Schur complement S = C - sum_f B_f^T A_f^-1 B_f (dense
// Cholesky). The matrix is symmetric and, wherever the force laws'
// stiffnesses are positive, positive definite. A matrix that is not (a
// pivot that is not positive, not finite, or tiny against its diagonal
// entry) goes to the general sparse LU (UMFPACK), which solves an indefinite
// system and reports a singular one.
class SystemSolver
{
public:
  // Factorises the system's matrix, unless it is bit for bit the matrix of
  // the last factorisation on the same structure (linear force laws give the
  // same tangent in every iteration).
  void factorize(MechanicalSystem const& system);
  // Solves in place: b holds the right-hand side, then the solution.
  void solve(std::vector<double>& b);
  // True while the last factorisation is the general LU's.
  bool uses_general_solver() const { return general; }

private:
  bool factorize_blocks(MechanicalSystem const& system);
  void factorize_general(MechanicalSystem const& system);

  MechanicalSystem const* factorised_system = nullptr;
  unsigned long factorised_version = 0;
  bool factorised = false;
  bool general = false;
  std::vector<double> factorised_values;
  // The factors: each band's Cholesky factor, A_f^-1 B_f in place of B_f,
  // the Cholesky factor of S in place of C (laid out as the system's values).
  std::vector<double> factor;
  // The general LU and its copy of the matrix.
  dealii::SparsityPattern general_pattern;
  dealii::SparseMatrix<double> general_matrix;
  dealii::SparseDirectUMFPACK general_solver;
  dealii::Vector<double> general_rhs;
};

#endif
