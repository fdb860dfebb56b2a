#include "geometry/geometry_simple.h"

#include "core/generic_factory.h"
#include "core/parameter_file.h"

namespace
{
[[maybe_unused]] bool const registered = Factory<Geometry, GeometryParameter_s>::instance().register_type(
  "Simple", &FactoryHelper<GeometrySimple, Geometry, GeometryParameter_s>::create);

char const* const parameter_file = "geom_simple.prm";
} // namespace

GeometrySimple::GeometrySimple(GeometryParameter_s const&)
  : myosin_offset(0.0), dx_myosin(0.0), dx_actin(0.0), xamax(0.0), e_fibres(2, 0.0),
    a_fibres(2, 0.0)
{
  long myosin_heads = 0;
  double length_actin = 0.0;
  std::vector<ParameterEntry> const keys = {
    real_entry("myosin", "myosin_offset", "125.0", myosin_offset),
    count_entry("myosin", "myosin_heads", "49", 2, 4294967295L, "thick nodes, node 0 included",
                myosin_heads),
    positive_entry("myosin", "dx_myosin", "14.3", lattice::spacing_rule, dx_myosin),
    positive_entry("myosin", "e_mysoin", "3.25e3", lattice::modulus_rule, e_fibres[0]),
    positive_entry("myosin", "a_mysoin", "5.0", lattice::section_rule, a_fibres[0]),
    positive_entry("actin", "dx_actin", "2.77", lattice::spacing_rule, dx_actin),
    real_entry("actin", "length_actin", "1050.0", length_actin),
    positive_entry("actin", "e_actin", "1.27e3", lattice::modulus_rule, e_fibres[1]),
    positive_entry("actin", "a_actin", "5.04", lattice::section_rule, a_fibres[1]),
    real_entry("numerics", "xamax", "20.0", xamax),
  };
  ParameterFile prm;
  declare_table(prm, keys);
  prm.read_input(parameter_file);
  get_table(prm, keys);

  n_myosin_nodes = static_cast<std::uint32_t>(myosin_heads);
  n_actin_nodes = lattice::checked_actin_nodes(length_actin, dx_actin, parameter_file);
  lattice::check_filament_memory(n_myosin_nodes, 3, 1, n_actin_nodes, "myosin_heads", myosin_heads,
                                 length_actin, dx_actin, parameter_file);
  // The thin sub-filament starts at the first crown.
  lattice::check_node_positions(n_myosin_nodes, myosin_offset, dx_myosin, n_actin_nodes,
                                myosin_offset, "myosin_offset", dx_actin, parameter_file);
  lattice::check_axial_stiffness(e_fibres, a_fibres, {"e_mysoin", "e_actin"},
                                 {"a_mysoin", "a_actin"}, parameter_file);
}

GeometrySimple::~GeometrySimple() {}

bool GeometrySimple::is_actin(unsigned fibre) const
{
  return fibre != 0;
}

void GeometrySimple::get_fibre_stiffness(unsigned fibre, double& E, double& A) const
{
  lattice::fibre_stiffness(e_fibres, a_fibres, fibre, E, A);
}

void GeometrySimple::initialize_filament(FilamentData& data) const
{
  // One thin sub-filament, starting at the first crown.
  lattice::place_nodes(data, 1, n_myosin_nodes, n_actin_nodes, myosin_offset, dx_myosin, dx_actin,
                       myosin_offset);

  std::uint32_t const crowns = n_myosin_nodes - 1;
  data.heads.resize(3 * static_cast<std::size_t>(crowns));
  std::size_t next = 0;
  for (std::uint32_t c = 0; c < crowns; ++c)
    for (unsigned h = 0; h < 3; ++h)
      data.heads[next++] = lattice::make_head(c + 1, 0, 0);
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
    if (bound[i] == 0 && b > 0.0)
      out.push_back(BindingSite_s{b, i, 1u});
  }
}
