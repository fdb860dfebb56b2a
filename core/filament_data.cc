/*
 * Grows the five per-node lists in step, so one sub-filament index fits them all, and derives the
 * least memory from node and head counts.
 */
#include "core/filament_data.h"

void FilamentData::initialize(std::vector<unsigned>& node_counts)
{
  ActinSite_s const free_site = {0u, 1.0, 1.0, 1.0, nullptr, 0u};
  for (unsigned n : node_counts)
  {
    // std::valarray takes the value before the count, the reverse of std::vector.
    bound_heads.push_back(std::valarray<unsigned>(0u, n));
    actin_sites.push_back(std::valarray<ActinSite_s>(free_site, n));
    ref_positions.push_back(std::valarray<double>(0.0, n));
    positions.push_back(std::valarray<double>(0.0, n));
    displacements.push_back(std::valarray<double>(0.0, n));
  }
}

double FilamentData::footprint() const
{
  double nodes = 0.0;
  // One list stands for all five, since initialize gives them equal lengths; summing in double
  // cannot wrap around.
  for (std::valarray<double> const& x : ref_positions)
    nodes += static_cast<double>(x.size());
  return nodes * bytes_per_node() + static_cast<double>(heads.size()) * bytes_per_head();
}
