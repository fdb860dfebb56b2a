#include "core/filament_fe.h"

#include "core/error.h"
#include "core/mechanical_system.h"

#include <algorithm>
#include <cstdio>
#include <string>

FilamentFEM::FilamentFEM(std::vector<MyosinHead_s*> const& attached_heads,
                         std::valarray<double> const& ref_positions,
                         std::valarray<double>& displacements, double E_, double A_)
  : E(E_), A(A_), boundary_dofs{0u, 0u}, x(&ref_positions), u(&displacements),
    attached(&attached_heads)
{
}

FilamentFEM::~FilamentFEM() = default;

void FilamentFEM::prepare_nodes(unsigned fibre)
{
  start_kept_nodes();
  for (MyosinHead_s const* head : *attached)
  {
    if (fibre == 0)
      keep_node(head->node);
    else if (head->actin_fibre == fibre)
      keep_node(head->site);
  }
  number_kept_nodes();
}

void FilamentFEM::number_kept_nodes()
{
  settle_displacements();
  for (auto const& nd : node_dofs)
    local_dof_of_node[nd.first] = -1;
  node_dofs.clear();
  unsigned const n_nodes = get_raw_nodes();
  if (n_nodes == 0)
    return;
  local_dof_of_node.resize(n_nodes, -1);

  // The lattices lay their nodes out at strictly increasing positions, so
  // node order is position order and a node collected twice (several heads
  // on one thick node) is the only repeated position: the kept nodes each
  // taken once, numbered in node order.
  kept_nodes.push_back(n_nodes - 1);
  unsigned dof = 0;
  if (kept_nodes.size() * 8 >= n_nodes)
  {
    // Many of the nodes (a thick filament with many heads attached): marked,
    // then taken in one pass over the nodes.
    constexpr int marked = -2;
    bool outside = false;
    unsigned beyond = 0; // the first node beyond the last, as the sorted list meets it
    for (unsigned node : kept_nodes)
      if (node < n_nodes)
        local_dof_of_node[node] = marked;
      else if (!outside || node < beyond)
      {
        outside = true;
        beyond = node;
      }
    if (outside)
      not_kept(beyond);
    for (unsigned node = 0; node < n_nodes; ++node)
      if (local_dof_of_node[node] == marked)
      {
        local_dof_of_node[node] = static_cast<int>(dof);
        node_dofs.emplace_back(node, dof++);
      }
    take_kept_values();
    return;
  }
  // Few of them: sorted.
  std::sort(kept_nodes.begin(), kept_nodes.end());
  for (std::size_t k = 0; k < kept_nodes.size(); ++k)
  {
    unsigned const node = kept_nodes[k];
    if (k > 0 && node == kept_nodes[k - 1])
      continue;
    if (!(node < n_nodes))
      not_kept(node);
    local_dof_of_node[node] = static_cast<int>(dof);
    node_dofs.emplace_back(node, dof++);
  }
  take_kept_values();
}

void FilamentFEM::take_kept_values()
{
  kept_x.resize(node_dofs.size());
  kept_u.resize(node_dofs.size());
  for (std::size_t k = 0; k < node_dofs.size(); ++k)
  {
    kept_x[k] = (*x)[node_dofs[k].first];
    kept_u[k] = (*u)[node_dofs[k].first];
  }
}

void FilamentFEM::not_kept(unsigned node) const
{
  fatal("Node " + std::to_string(node) + " of a sub-filament is not a degree of freedom of the solve");
}

void FilamentFEM::set_boundary_dofs(unsigned offset)
{
  if (node_dofs.empty())
    return;
  boundary_dofs[0] = offset + node_dofs.front().second;
  boundary_dofs[1] = offset + node_dofs.back().second;
}

template <typename Pattern>
void FilamentFEM::create_sparsity(Pattern& dsp, unsigned offset)
{
  if (node_dofs.empty())
    return;
  set_boundary_dofs(offset);
  for (std::size_t e = 1; e < node_dofs.size(); ++e)
  {
    unsigned const i = offset + node_dofs[e - 1].second;
    unsigned const j = offset + node_dofs[e].second;
    // In the order in which create_matrix adds the bar.
    add_spring_pattern(dsp, i, j);
  }
}

template <typename Matrix>
void FilamentFEM::create_matrix(Matrix& K, unsigned offset) const
{
  double const EA = E * A;
  unsigned const n = n_dofs();
  for (unsigned e = 1; e < n; ++e)
  {
    unsigned const i = offset + e - 1;
    unsigned const j = offset + e;
    double const L = kept_x[e] - kept_x[e - 1];
    if (L < 0.0)
    {
      std::printf("Negative Element length\n");
      std::fflush(stdout);
    }
    add_spring_matrix(K, i, j, EA / L);
  }
}

// The deal.II targets serve only the tests' reference solution; the run
// assembles into the MechanicalSystem.
template void FilamentFEM::create_sparsity(dealii::DynamicSparsityPattern&, unsigned);
template void FilamentFEM::create_sparsity(MechanicalSystem&, unsigned);
template void FilamentFEM::create_matrix(dealii::SparseMatrix<double>&, unsigned) const;
template void FilamentFEM::create_matrix(MechanicalSystem&, unsigned) const;

void FilamentFEM::create_rhs(dealii::Vector<double>& F, unsigned offset) const
{
  double const EA = E * A;
  unsigned const n = n_dofs();
  if (n < 2)
    return;
  double* const f = F.begin() + offset;
  for (unsigned e = 1; e < n; ++e)
  {
    double const T = (kept_u[e] - kept_u[e - 1]) / (kept_x[e] - kept_x[e - 1]) * EA;
    f[e - 1] += T;
    f[e] -= T;
  }
}

void FilamentFEM::interpolate_displacement(dealii::Vector<double> const& d, unsigned offset)
{
  unsigned const n = n_dofs();
  if (n == 0)
    return;
  double const* const dk = d.begin() + offset;
  for (unsigned k = 0; k < n; ++k)
    kept_u[k] += dk[k];
  increments_pending = true;
}

void FilamentFEM::settle_displacements()
{
  if (!increments_pending)
    return;
  for (std::size_t k = 0; k < node_dofs.size(); ++k)
    (*u)[node_dofs[k].first] = kept_u[k];
  increments_pending = false;
}
