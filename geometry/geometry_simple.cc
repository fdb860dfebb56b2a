/*
 * Builds the plainest arrangement, one thick and one thin sub-filament with three heads on each
 * crown, and lists the free sites within a head's reach. The constructor reads and checks the
 * spacings that initialize_filament lays the nodes out with. get_binding_sites then works on the
 * current positions, with no orientation involved.
 */
#include "geometry/geometry_simple.h"

#include "core/generic_factory.h"
#include "core/parameter_file.h"

namespace
{
[[maybe_unused]] bool const registered = Factory<Geometry, GeometryParameter_s>::instance().register_type(
  "Simple", &FactoryHelper<GeometrySimple, Geometry, GeometryParameter_s>::create);

char const* const parameter_file = "geom_simple.prm";
lattice::KeyDefaults const defaults = {"14.3", "3.25e3", "5.0", "5.04", "20.0"};
} // namespace

GeometrySimple::GeometrySimple(GeometryParameter_s const&) : Lattice(1)
{
  file_name = parameter_file;
  lattice::SharedRead read;
  std::vector<ParameterEntry> keys;
  add_myosin_keys(keys, thick_node_count(read.thick_count), defaults);
  // A highest period of 0 leaves the actin_period key out, since the search here does not depend
  // on a site's place in a helical repeat.
  add_actin_keys(keys, read, 0, defaults);
  add_xamax_key(keys, defaults);
  ParameterFile prm;
  declare_table(prm, keys);
  prm.read_input(parameter_file);
  get_table(prm, keys);

  n_myosin_nodes = static_cast<std::uint32_t>(read.thick_count);
  // The thin sub-filament starts at the first crown.
  check_shared(read, 3, "myosin_heads", myosin_offset, "myosin_offset", parameter_file);
}

GeometrySimple::~GeometrySimple() {}

void GeometrySimple::initialize_filament(FilamentData& data) const
{
  // One thin sub-filament, starting at the first crown.
  lattice::place_nodes(data, 1, n_myosin_nodes, n_actin_nodes, myosin_offset, dx_myosin, dx_actin,
                       myosin_offset);

  // Thick node 0 carries no crown: 3 thick nodes give 2 crowns and 6 heads, three on node 1 and
  // three on node 2.
  std::uint32_t const crowns = n_myosin_nodes - 1;
  data.heads.resize(3 * static_cast<std::size_t>(crowns));
  std::size_t next = 0;
  for (std::uint32_t c = 0; c < crowns; ++c)
    for (unsigned h = 0; h < 3; ++h)
      data.heads[next++] = lattice::make_head(c + 1, 0, SLOW_HEAD);
  lattice::copy_reference_positions(data);
}

void GeometrySimple::get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                                       std::vector<BindingSite_s>& out) const
{
  out.reserve(20);
  double const x = data.positions[0][head.node];
  std::valarray<unsigned> const& bound = data.bound_heads[1];
  std::valarray<ActinSite_s> const& sites = data.actin_sites[1];
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  lattice::reach_window(data.positions[1], x, xamax, lo, hi);
  for (std::uint32_t i = lo; i < hi; ++i)
  {
    double const b = sites[i].binding_factor;
    // With no orientation weight, the site's binding factor is the whole weight; occupied sites
    // and those with a factor of 0 are left out.
    if (bound[i] == 0 && b > 0.0)
      out.push_back(BindingSite_s{b, i, 1u});
  }
}
