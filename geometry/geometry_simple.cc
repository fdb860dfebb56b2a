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
  : myosin_offset(0.0), dx_myosin(0.0), dx_actin(0.0), xamax(0.0)
{
  ParameterFile prm;
  prm.enter_subsection("myosin");
  prm.declare_entry("myosin_offset", "125.0", dealii::Patterns::Double());
  prm.declare_entry("myosin_heads", "49", dealii::Patterns::Integer());
  prm.declare_entry("dx_myosin", "14.3", dealii::Patterns::Double());
  prm.declare_entry("e_mysoin", "3.25e3", dealii::Patterns::Double());
  prm.declare_entry("a_mysoin", "5.0", dealii::Patterns::Double());
  prm.leave_subsection();
  prm.enter_subsection("actin");
  prm.declare_entry("dx_actin", "2.77", dealii::Patterns::Double());
  prm.declare_entry("length_actin", "1050.0", dealii::Patterns::Double());
  prm.declare_entry("e_actin", "1.27e3", dealii::Patterns::Double());
  prm.declare_entry("a_actin", "5.04", dealii::Patterns::Double());
  prm.leave_subsection();
  prm.enter_subsection("numerics");
  prm.declare_entry("xamax", "20.0", dealii::Patterns::Double());
  prm.leave_subsection();

  prm.read_input(parameter_file);

  prm.enter_subsection("myosin");
  myosin_offset = prm.get_double("myosin_offset");
  n_myosin_nodes = lattice::checked_myosin_nodes(prm.get_integer("myosin_heads"), parameter_file);
  dx_myosin = lattice::checked_spacing(prm.get_double("dx_myosin"), "dx_myosin", parameter_file);
  e_fibres.push_back(prm.get_double("e_mysoin"));
  a_fibres.push_back(prm.get_double("a_mysoin"));
  prm.leave_subsection();
  prm.enter_subsection("actin");
  dx_actin = lattice::checked_spacing(prm.get_double("dx_actin"), "dx_actin", parameter_file);
  n_actin_nodes =
    lattice::checked_actin_nodes(prm.get_double("length_actin"), dx_actin, parameter_file);
  e_fibres.push_back(prm.get_double("e_actin"));
  a_fibres.push_back(prm.get_double("a_actin"));
  prm.leave_subsection();
  prm.enter_subsection("numerics");
  xamax = prm.get_double("xamax");
  prm.leave_subsection();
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
