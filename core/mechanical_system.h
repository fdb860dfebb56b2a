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
// Unknowns are numbered filament by filament, each filament's in axial order
// (the kept nodes of all its sub-filaments merged by reference position),
// and the unknowns that several filaments share (the tied ends, the series
// element) last. Bars join axial neighbours and a crossbridge spans only the
// reach window, so in this order the factor of the matrix fills little
// beyond the filaments' thin bands.
//
// The matrix is stored in compressed rows holding both triangles, which the
// factorisation reads in place. Pattern, numbering and order are built by
// build() and kept until the attached heads or the ties change them.
class MechanicalSystem
{
public:
  // --- Structure
  // Starts a new pattern over n_dofs global dofs (storage reused).
  void begin_pattern(unsigned n_dofs);
  // Pattern entry (i, j) of the global numbering, as on a sparsity pattern.
  // The assembly adds its entries in the same order as the pattern does.
  void add(unsigned i, unsigned j) { entries.push_back(KnownEntry_s{i, j, -1, false}); }
  // Numbers the unknowns from the ties and holds and the filaments' dofs
  // (each filament's dofs contiguous from its offset, dof n_dofs - 1 the
  // series element's) and builds the compressed rows.
  void build(EndConditions const& ends, std::vector<Filament*> const& filaments);
  // The held displacements of ends, whose layout must be that of build().
  void update_held_values(EndConditions const& ends);
  // Incremented by every build().
  unsigned long structure_version() const { return version; }

  // --- Assembly: entries in the global numbering
  // All matrix values and the eliminated held columns to zero.
  void zero();
  // K(i, j) += v, as on a sparse matrix. Inline: every assembly adds its
  // entries in the order of the pattern, whose storage indexes build() has
  // found; an entry out of that order is looked up.
  void add(unsigned i, unsigned j, double v)
  {
    if (next_entry < entries.size())
    {
      KnownEntry_s const& e = entries[next_entry];
      if (e.i == i && e.j == j)
      {
        ++next_entry;
        if (e.slot >= 0)
          values[e.slot] += e.unit ? v : (coefficient[i] * v) * coefficient[j];
        else
          add_held(i, j, v);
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

  unsigned n_unknowns() const { return static_cast<unsigned>(row_start.size()) - 1; }
  unsigned n_dofs() const { return static_cast<unsigned>(unknown.size()); }

  // Compressed rows: row p holds columns column[row_start[p]] ..
  // column[row_start[p+1] - 1] in increasing order, values alike.
  std::vector<int> row_start;
  std::vector<int> column;
  std::vector<double> values;
  // Storage index of every unknown's diagonal entry.
  std::vector<int> diagonal;

private:
  int slot(int p, int q) const;

  // The pattern's entries in the order they were added, with the storage
  // index of each once build() has placed them.
  struct KnownEntry_s
  {
    unsigned i;
    unsigned j;
    int slot;  // -1: a held row or column
    bool unit; // both coefficients 1.0: v goes in as it is
  };
  void add_the_long_way(unsigned i, unsigned j, double v);
  // An entry in the row or the column of a held dof.
  void add_held(unsigned i, unsigned j, double v);
  std::vector<KnownEntry_s> entries;
  std::size_t next_entry = 0;

  unsigned long version = 0;
  // Per global dof: its unknown (-1 when held) and its coefficient.
  std::vector<int> unknown;
  std::vector<double> coefficient;
  std::vector<double> held_value;
  // Per unknown: the global dof that carries it; the held columns moved to
  // the right-hand side.
  std::vector<unsigned> carrier;
  std::vector<double> held_load;
  // Scratch of build().
  std::vector<double> position;
  std::vector<int> owner;
  std::vector<std::uint8_t> shared;
  std::vector<unsigned> cursor;
  std::vector<int> row_fill;
  std::vector<int> grouped_entry;
  std::vector<int> grouped_column;
  std::vector<int> slot_of_column;
};

// Direct solve of a MechanicalSystem: a sparse LDL^T factorisation in the
// system's own order (symbolic analysis once per structure). The matrix is
// symmetric and, wherever the force laws' stiffnesses are positive, positive
// definite; an indefinite matrix factorises as long as no pivot collapses.
// A pivot that is zero, not finite, or tiny against its diagonal entry hands
// the matrix to the general sparse LU (UMFPACK), which also reports a
// singular system.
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
  void factorize_general(MechanicalSystem const& system);

  unsigned long analysed_version = 0;
  bool analysed = false;
  bool general = false;
  int n = 0;
  std::vector<double> factorised_values;
  // The factor L (unit diagonal, compressed columns) and D.
  std::vector<int> Lp, parent, Lnz, Li, flag, pattern;
  std::vector<double> Lx, D, Y;
  // The general LU and its copy of the matrix.
  dealii::SparsityPattern general_pattern;
  dealii::SparseMatrix<double> general_matrix;
  dealii::SparseDirectUMFPACK general_solver;
  dealii::Vector<double> general_rhs;
};

#endif
