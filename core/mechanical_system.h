#ifndef TOLVEK_CORE_MECHANICAL_SYSTEM_H
#define TOLVEK_CORE_MECHANICAL_SYSTEM_H

// The solve stack of one Newton iteration, on one page.
//
// What is numbered. The global dofs are the kept nodes of every filament
// (the end nodes of every sub-filament and the nodes that carry attached
// heads; the nodes between them follow by interpolation), each filament's
// contiguous from its offset, and last the free end of the series elastic
// element. The step's boundary condition (EndConditions) ties a few of them
// to a master (d = a * m) and holds others at a displacement. Every dof
// that is neither tied nor held is one unknown of the linear system
// (MechanicalSystem): unknowns are numbered filament by filament in axial
// order, the dofs that several filaments share last; a tied dof adds into
// its master's unknown, a held one moves to the right-hand side. The matrix
// is the upper triangle of the symmetric system in compressed columns, and
// SystemSolver factorises it (sparse LDL^T, UMFPACK where that fails).
//
// What is kept, and why. The attached heads change only in the Monte Carlo
// step, and in most steps few or none do; the ties and holds keep their
// layout as long as the boundary mode and the dofs do (only the held
// displacements move). So, from step to step and iteration to iteration:
// - the numbering, the pattern and every entry's places (number(),
//   build()), as long as no filament's attached_heads_version() has moved
//   and the ends keep their layout (EndConditions::same_layout); the
//   sarcomere checks both once per step (Sarcomer::set_up_system) and
//   otherwise only passes on the held displacements (update_held_values);
// - the bars' entries, whose stiffness does not follow the displacements:
//   recorded by the first assembly after build() between begin_constant()
//   and end_constant(), replayed in place by later ones;
// - within a step, the whole matrix, when every force law's stiffness is
//   constant and the last assembly was complete (matrix_complete()): the
//   right-hand side alone is assembled, the held columns reapplied
//   (reapply_held_columns());
// - the factor: SystemSolver redoes the symbolic analysis only for a new
//   structure_version() and the numeric factorisation only for a new
//   values_version().
// The filaments keep their own part alike: the kept nodes and each head's
// local dofs until the next Monte Carlo step, the crossbridge terms of the
// last matrix assembly until the next preparation (core/filament.h).
//
// What invalidates it. number() starts a new pattern: the next assembly (or
// a pass of add()/add_spring()) records it and build() places it, which
// moves structure_version(). Every zero(), build(), replayed range and
// added entry moves values_version(), which an assembly of the right-hand
// side alone leaves. An entry out of the pattern's order is placed the long
// way and clears matrix_complete() and the range being recorded, so the
// next assembly does the work in full.
//
// The version counters. MechanicalSystem::structure_version() (one per
// build) and values_version() (one per possible change of a matrix value);
// Filament::attached_heads_version() (one per preparation that finds other
// attached heads or other sites than the one before). Each is compared
// with the value seen last, never read for its size.

#include <deal.II/lac/sparse_direct.h>
#include <deal.II/lac/sparse_matrix.h>
#include <deal.II/lac/sparsity_pattern.h>
#include <deal.II/lac/vector.h>

#include <cstdint>
#include <utility>
#include <vector>

// What the numbering of the unknowns needs of one filament, and no more: its
// range of global dofs and, per sub-filament, the first global dof of the
// sub-filament's block of kept nodes, their count, and their reference
// positions and displacements in dof order. The filament hands it out
// (Filament::kept_nodes); the arrays stay the filament's, valid until it
// prepares its kept nodes again.
struct KeptNodes_s
{
  struct Block_s
  {
    unsigned first_dof;
    unsigned n;
    double const* x;
    double const* u;
  };
  unsigned dof_offset;
  unsigned n_dofs;
  Block_s const* blocks;
  unsigned n_blocks;
};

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
  // Becomes a copy of other.
  void copy_from(EndConditions const& other);

  std::vector<std::uint8_t> kind;
  std::vector<unsigned> master;
  std::vector<double> coefficient;
  std::vector<double> value;
  // The dofs tied or held since reinit, each once, in the order first set:
  // a few ends among all dofs, so that reinit resets only them.
  std::vector<unsigned> set_dofs;

private:
  void mark_set(unsigned d)
  {
    if (kind[d] == free_dof)
      set_dofs.push_back(d);
  }
};

// The linear system of one Newton iteration on its unknowns: every global dof
// that the boundary condition neither ties nor holds is one unknown; a tied
// dof adds into its master's row and column with its coefficient; a held dof
// is eliminated, its column times its displacement moving to the right-hand
// side. This is the system that condensation and boundary values leave, with
// the tied and held rows taken out.
//
// Unknowns are numbered filament by filament, each filament's in axial order
// (the kept nodes of all its sub-filaments merged by current position), and
// the unknowns that several filaments share (the tied ends' masters, the
// series element) last. Bars join axial neighbours and a crossbridge spans
// only the reach window, so in this order every filament's block is a thin
// band and the factor fills little beyond it.
//
// The matrix is symmetric and kept as its upper triangle in compressed
// columns: every column's diagonal in one place that sums its terms, every
// other pattern entry in a place of its own (repeated entries are summed by
// the factorisation), so that the structure is built in one pass over the
// pattern without sorting. The assembly must be symmetric (every
// spring and bar adds (i, j) and (j, i) alike): the entries below the
// diagonal are the mirrors of stored ones and are skipped. Numbering
// (number()), pattern and places (build()) are kept until the attached heads
// or the ties change them.
//
// The pattern may come from a pass of its own (add(i, j), add_spring(i, j))
// or from the first assembly itself: an assembly between number() and
// build() records its entries with their values, and build() then places
// them and puts the values in, in the order a separate assembly would.
class MechanicalSystem
{
public:
  // --- Structure
  // Numbers the unknowns from the ties and holds and the filaments' kept
  // nodes (each filament's dofs contiguous from its offset, dof n_dofs - 1
  // the series element's) and starts a new pattern (storage reused).
  void number(EndConditions const& ends, std::vector<KeptNodes_s> const& filaments);
  // Pattern entry (i, j) of the global numbering, as on a sparsity pattern.
  // The assembly adds its entries in the same order as the pattern does.
  void add(unsigned i, unsigned j) { record(i, j, 0.0); }
  // The entries (i, i), (j, j), (i, j), (j, i) of a spring between dofs i
  // and j, as one pattern entry.
  void add_spring(unsigned i, unsigned j) { record_spring(i, j, 0.0); }
  // Places the pattern's entries in the compressed columns (once per
  // number()). When an assembly gave every entry its value, the values go
  // in too and the matrix is complete.
  void build();
  // Between number() and build(): the entries being recorded.
  bool collecting() const { return collecting_pattern; }
  // The held displacements of ends, whose layout must be that of number().
  void update_held_values(EndConditions const& ends);
  // Incremented by every build().
  unsigned long structure_version() const { return structure_changes; }
  // Changes whenever a matrix value may have changed: with every zero(),
  // build() and added entry. An assembly of the right-hand side alone
  // leaves it.
  unsigned long values_version() const { return value_changes; }

  // --- Assembly: entries in the global numbering
  // All matrix values and the eliminated held columns to zero.
  void zero();
  // K(i, j) += v, as on a sparse matrix. Inline: every assembly adds its
  // entries in the order of the pattern, whose places build() has found; an
  // entry out of that order is placed the long way.
  void add(unsigned i, unsigned j, double v)
  {
    ++value_changes;
    if (collecting_pattern)
    {
      record(i, j, v);
      ++valued_entries;
      return;
    }
    if (next_entry < entries.size())
    {
      Entry_s const& e = entries[next_entry];
      if (!e.spring && e.i == i && e.j == j)
      {
        entry_value[next_entry++] = v;
        apply(e, v);
        return;
      }
    }
    add_the_long_way(i, j, v);
  }
  // The spring k between dofs i and j: k at (i, i) and (j, j), -k at (i, j)
  // and (j, i), in that order.
  void add_spring(unsigned i, unsigned j, double k)
  {
    ++value_changes;
    if (collecting_pattern)
    {
      record_spring(i, j, k);
      ++valued_entries;
      return;
    }
    if (next_entry < entries.size())
    {
      Entry_s const& e = entries[next_entry];
      if (e.spring && e.i == i && e.j == j)
      {
        entry_value[next_entry++] = k;
        apply(e, k);
        return;
      }
    }
    add_the_long_way(i, i, k);
    add_the_long_way(j, j, k);
    add_the_long_way(i, j, -k);
    add_the_long_way(j, i, -k);
  }
  // Entries whose values stay those of the first assembly as long as the
  // structure does (the bars): begin_constant() before them, end_constant()
  // after. The first assembly after build() adds them and they are
  // recorded (begin_constant() true); later assemblies replay them in their
  // place in the pattern instead (false: the caller adds nothing).
  bool begin_constant();
  void end_constant();
  // True when the last assembly since zero() reached every pattern entry in
  // the pattern's order: then its values stand for every entry, and an
  // assembly of the right-hand side alone may keep its matrix.
  bool matrix_complete() const { return in_order && next_entry == entries.size(); }
  // For an assembly that keeps the last matrix (complete, its values
  // unchanged): the held columns of its entries moved to the right-hand side
  // again, for the held displacements now, in the order of a full assembly.
  void reapply_held_columns();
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
  unsigned n_dofs() const { return static_cast<unsigned>(places.size()); }

  // The upper triangle in compressed columns: column q holds the rows
  // row[column_start[q]] .. row[column_start[q+1] - 1] (each <= q; the
  // diagonal first, in a place of its own that sums every (q, q) entry; the
  // others in pattern order, repeated rows summed), values alike.
  std::vector<int> column_start;
  std::vector<int> row;
  std::vector<double> values;

private:
  // A pattern entry and its places: indexes into values (0 and up), or one
  // of the slot codes below. A single entry (i, j) has its place in
  // slot[0]; a spring has the places of (i, i), (j, j), (i, j), (j, i) in
  // slot[0..3]. The codes to_place and on_diagonal live only between
  // number() and build(), which turns them into indexes.
  enum SlotCode : int
  {
    not_stored = -1,  // a held row, or the mirror of a stored entry: nothing to add
    held_column = -2, // a held dof's column: moves to the right-hand side
    to_place = -3,    // stored, its place not yet found
    on_diagonal = -4  // the diagonal place of its column, not yet found
  };
  struct Entry_s
  {
    unsigned i;
    unsigned j;
    int slot[4];
    bool spring;
    bool unit; // both coefficients 1.0: values go in as they are
    // A spring between two distinct unknowns with unit coefficients: until
    // build() gives it its places, slot[0] and slot[1] hold the unknowns.
    bool plain;
  };
  // A global dof's unknown (no_unknown when held) and coefficient.
  static constexpr int no_unknown = -1;
  struct Place_s
  {
    int unknown;
    double coefficient;
  };
  bool unit(unsigned i, unsigned j) const
  {
    return places[i].coefficient == 1.0 && places[j].coefficient == 1.0;
  }
  // The kind of place K(i, j) needs; an entry to be stored is counted in
  // its column.
  int classify(unsigned i, unsigned j) { return classify(places[i].unknown, places[j].unknown); }
  // The same for the unknowns p of row i and q of column j.
  int classify(int p, int q)
  {
    if (p < 0)
      return not_stored; // the row of a held dof: its equation is the hold itself
    if (q < 0)
      return held_column;
    if (p > q)
      return not_stored; // below the diagonal: the mirror of (j, i)
    if (p == q)
      return on_diagonal; // the column's diagonal place, counted by number()
    ++fill[q + 1];
    return to_place;
  }
  // K(a, b) += v at one place.
  void put(int slot, unsigned a, unsigned b, double v, bool as_is)
  {
    if (slot >= 0)
      values[static_cast<unsigned>(slot)] +=
        as_is ? v : (places[a].coefficient * v) * places[b].coefficient;
    else if (slot == held_column)
      held_load[places[a].unknown] -= (places[a].coefficient * v) * held_value[b];
  }
  // The entry's value v (a spring's k) at its places; with held_only, at
  // its held columns alone.
  template <bool held_only = false>
  void apply(Entry_s const& e, double v)
  {
    auto const at = [&](int slot, unsigned a, unsigned b, double value) {
      if (!held_only || slot == held_column)
        put(slot, a, b, value, e.unit);
    };
    if (!e.spring)
    {
      at(e.slot[0], e.i, e.j, v);
      return;
    }
    at(e.slot[0], e.i, e.i, v);
    at(e.slot[1], e.j, e.j, v);
    at(e.slot[2], e.i, e.j, -v);
    at(e.slot[3], e.j, e.i, -v);
  }
  void add_the_long_way(unsigned i, unsigned j, double v);
  // The steps of number(): the filament that owns each dof; the shared dofs
  // and the tied and held ones listed; one filament's unknowns in axial
  // order; the shared dofs' unknowns last and the tied dofs on their
  // masters'; an empty pattern.
  void find_owners(unsigned n_dofs, std::vector<KeptNodes_s> const& filaments);
  void list_shared_and_ends(EndConditions const& ends);
  void number_in_axial_order(EndConditions const& ends, KeptNodes_s const& filament);
  void number_shared_and_tied(EndConditions const& ends);
  void start_pattern();
  // A pattern entry and its value recorded. Written in place: an entry
  // built aside and copied in would be read back before its parts are
  // stored.
  void record(unsigned i, unsigned j, double v)
  {
    Entry_s& e = entries.emplace_back();
    e.i = i;
    e.j = j;
    e.slot[0] = classify(i, j);
    e.slot[1] = e.slot[2] = e.slot[3] = not_stored;
    e.spring = false;
    e.unit = unit(i, j);
    e.plain = false;
    entry_value.push_back(v);
  }
  void record_spring(unsigned i, unsigned j, double v)
  {
    int const p = places[i].unknown;
    int const q = places[j].unknown;
    Entry_s& e = entries.emplace_back();
    e.i = i;
    e.j = j;
    e.spring = true;
    if (p >= 0 && q >= 0 && p != q && unit(i, j))
    {
      // Between two distinct unknowns, as nearly every spring is: both
      // diagonals and the one stored off-diagonal entry in column max(p, q).
      ++fill[(p < q ? q : p) + 1];
      e.slot[0] = p;
      e.slot[1] = q;
      e.slot[2] = p < q ? to_place : not_stored;
      e.slot[3] = p < q ? not_stored : to_place;
      e.unit = true;
      e.plain = true;
    }
    else
    {
      e.slot[0] = classify(p, p);
      e.slot[1] = classify(q, q);
      e.slot[2] = classify(p, q);
      e.slot[3] = classify(q, p);
      e.unit = unit(i, j);
      e.plain = false;
    }
    entry_value.push_back(v);
  }
  std::vector<Entry_s> entries;
  std::size_t next_entry = 0;
  // Between number() and build(), and the entries recorded with a value.
  bool collecting_pattern = false;
  std::size_t valued_entries = 0;
  // No entry placed the long way since zero().
  bool in_order = true;
  // The entries with a place in a held column, in pattern order.
  std::vector<std::size_t> held_entries;
  // The value each entry received in the last assembly that reached it in
  // pattern order; the recorded constant ranges of entries, the next one to
  // replay, and the range being recorded.
  std::vector<double> entry_value;
  std::vector<std::pair<std::size_t, std::size_t>> constant_ranges;
  std::size_t next_range = 0;
  bool recording = false;
  bool recording_in_order = false;
  std::size_t recording_start = 0;
  std::vector<Place_s> places;

  // The counters behind structure_version() and values_version().
  unsigned long structure_changes = 0;
  unsigned long value_changes = 0;
  std::vector<double> held_value;
  // Per unknown: the global dof that carries it.
  std::vector<unsigned> carrier;
  // The held columns moved to the right-hand side.
  std::vector<double> held_load;
  // Scratch of number() and build().
  // A sub-filament's run of kept nodes being merged: the next one and the
  // end, as places in merge_position.
  struct Run_s
  {
    unsigned next;
    unsigned end;
  };
  std::vector<int> owner;
  std::vector<std::uint8_t> shared;
  std::vector<unsigned> tied_dofs;
  std::vector<unsigned> shared_dofs;
  std::vector<Run_s> runs;
  std::vector<double> merge_position;
  std::vector<int> fill;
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
  // Factorises the system's matrix, unless no value of it has changed since
  // the last factorisation on the same structure (linear force laws keep
  // the tangent of the step's first iteration).
  void factorize(MechanicalSystem const& system);
  // Solves in place: b holds the right-hand side, then the solution.
  void solve(std::vector<double>& b);
  // True while the last factorisation is the general LU's.
  bool uses_general_solver() const { return general; }

private:
  void factorize_general(MechanicalSystem const& system);

  MechanicalSystem const* analysed_system = nullptr;
  unsigned long analysed_version = 0;
  bool analysed = false;
  bool general = false;
  int n = 0;
  unsigned long factorised_values_version = 0;
  // The factor L (unit diagonal, compressed columns) and D.
  std::vector<int> Lp, parent, Lnz, Li, flag, pattern;
  std::vector<double> Lx, D, Y;
  // The general LU and its copy of the matrix.
  dealii::SparsityPattern general_pattern;
  dealii::SparseMatrix<double> general_matrix;
  dealii::SparseDirectUMFPACK general_solver;
  dealii::Vector<double> general_rhs;
};

// The four entries of a spring between dofs i and j, on a sparsity pattern
// and on a matrix: (i, i), (j, j), (i, j), (j, i), the stiffness k on the
// diagonal and -k off it. The solve's system takes a spring as one entry.
template <typename Pattern>
void add_spring_pattern(Pattern& pattern, unsigned i, unsigned j)
{
  pattern.add(i, i);
  pattern.add(j, j);
  pattern.add(i, j);
  pattern.add(j, i);
}
inline void add_spring_pattern(MechanicalSystem& system, unsigned i, unsigned j)
{
  system.add_spring(i, j);
}
template <typename Matrix>
void add_spring_matrix(Matrix& K, unsigned i, unsigned j, double k)
{
  K.add(i, i, k);
  K.add(j, j, k);
  K.add(i, j, -k);
  K.add(j, i, -k);
}
inline void add_spring_matrix(MechanicalSystem& system, unsigned i, unsigned j, double k)
{
  system.add_spring(i, j, k);
}

#endif
