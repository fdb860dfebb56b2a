#ifndef TOLVEK_CORE_FILAMENT_FE_H
#define TOLVEK_CORE_FILAMENT_FE_H

#include "core/filament_data.h"
#include "core/mechanical_system.h"

#include <deal.II/lac/dynamic_sparsity_pattern.h>
#include <deal.II/lac/sparse_matrix.h>
#include <deal.II/lac/vector.h>

#include <utility>
#include <valarray>
#include <vector>

// Linear bar elements of one sub-filament. Only the first node, the last node
// and the nodes where attached heads act are kept as degrees of freedom; bars
// join consecutive kept nodes. Refers into the filament's record (reference
// positions, displacements, attached heads) and copies no arrays.
class FilamentFEM
{
public:
  FilamentFEM(std::vector<MyosinHead_s*> const& attached, std::valarray<double> const& x,
              std::valarray<double>& u, double E, double A);
  FilamentFEM(FilamentFEM const&) = delete;
  FilamentFEM& operator=(FilamentFEM const&) = delete;
  ~FilamentFEM();

  // Chooses and numbers the kept nodes of sub-filament `fibre`: node 0, the
  // nodes of the attached heads on it, the last node; numbered by increasing
  // reference position, each node once.
  void prepare_nodes(unsigned fibre);
  // The same in steps, for a filament that gathers the kept nodes of all its
  // sub-filaments in one walk over its heads: start_kept_nodes() (node 0),
  // keep_node() for the node of every attached head on this sub-filament,
  // number_kept_nodes() (the last node added).
  void start_kept_nodes()
  {
    kept_nodes.clear();
    kept_nodes.push_back(0);
  }
  void keep_node(unsigned node) { kept_nodes.push_back(node); }
  void number_kept_nodes();
  unsigned n_dofs() const { return static_cast<unsigned>(node_dofs.size()); }
  // Local dof of a kept node (fatal for a node that is not kept).
  unsigned get_local_dof(unsigned node) const
  {
    if (!(node < local_dof_of_node.size()) || local_dof_of_node[node] < 0)
      not_kept(node);
    return static_cast<unsigned>(local_dof_of_node[node]);
  }
  // Global dof of the first (0) or last (1) kept node; valid once the
  // sub-filament's offset is set (set_boundary_dofs or create_sparsity).
  unsigned get_bnd_dof(unsigned end) const { return boundary_dofs[end]; }
  void set_boundary_dofs(unsigned offset);
  unsigned get_raw_nodes() const { return static_cast<unsigned>(x->size()); }
  double get_x(unsigned node) const { return (*x)[node]; }
  // The node's displacement, with the increments of the solve so far.
  double get_u(unsigned node) const
  {
    if (increments_pending && node < local_dof_of_node.size() && local_dof_of_node[node] >= 0)
      return kept_u[static_cast<unsigned>(local_dof_of_node[node])];
    return (*u)[node];
  }
  // Node index and local dof of the last kept node.
  unsigned last_node() const { return node_dofs.back().first; }
  unsigned last_local_dof() const { return node_dofs.back().second; }

  // Pattern and matrix targets: a deal.II sparsity pattern and sparse
  // matrix, or the solve's MechanicalSystem (instantiated for both).
  // Instantiated for the solve's MechanicalSystem and for a deal.II
  // sparsity pattern and sparse matrix; the latter serve only the tests'
  // reference solution.
  template <typename Pattern>
  void create_sparsity(Pattern& dsp, unsigned offset);
  template <typename Matrix>
  void create_matrix(Matrix& K, unsigned offset) const;
  void create_rhs(dealii::Vector<double>& F, unsigned offset) const;
  // Adds the increments of the kept nodes to their displacements: to the
  // packed ones at once, to the sub-filament's array when settled.
  void interpolate_displacement(dealii::Vector<double> const& d, unsigned offset);
  // Writes the kept nodes' displacements back into the sub-filament's array.
  void settle_displacements();

  // Kept node -> local dof, sorted by node index (storage reused across solves).
  // The local dofs are numbered in that order: the k-th kept node has local
  // dof k, which the passes of the solve use without reading the pair.
  std::vector<std::pair<unsigned, unsigned>> node_dofs;
  // Reference position and displacement of every kept node, by local dof:
  // taken when the nodes are numbered, the displacements moved with every
  // increment. The passes of the solve read them here, packed, instead of
  // one cache line per node across the sub-filament's arrays.
  std::vector<double> kept_x;
  std::vector<double> kept_u;
  double kept_position(unsigned dof) const { return kept_x[dof] + kept_u[dof]; }
  // True while kept_u holds increments that the array does not.
  bool increments_pending = false;
  double E;
  double A;
  unsigned boundary_dofs[2];
  std::valarray<double> const* x;
  std::valarray<double>* u;
  std::vector<MyosinHead_s*> const* attached;

private:
  // Local dof of every node of the sub-filament, -1 for a node not kept.
  std::vector<int> local_dof_of_node;
  // Scratch of prepare_nodes.
  std::vector<unsigned> kept_nodes;
  [[noreturn]] void not_kept(unsigned node) const;
  void take_kept_values();
};

#endif
