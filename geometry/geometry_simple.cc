#include "geometry/geometry_simple.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
[[maybe_unused]] bool const registered = Factory<Geometry, GeometryParameter_s>::instance().register_type(
  "Simple", &FactoryHelper<GeometrySimple, Geometry, GeometryParameter_s>::create);

char const* const parameter_file = "geom_simple.prm";
} // namespace

namespace lattice
{
void reach_window(std::valarray<double> const& positions, double x, double xamax,
                  std::uint32_t& lo, std::uint32_t& hi)
{
  double const* const first = std::begin(positions);
  double const* const last = std::end(positions);
  lo = static_cast<std::uint32_t>(std::lower_bound(first, last, x - xamax) - first);
  hi = static_cast<std::uint32_t>(std::upper_bound(first, last, x + xamax) - first);
}

std::uint32_t checked_myosin_nodes(long myosin_heads, std::string const& file)
{
  if (myosin_heads < 2)
  {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "%s: myosin_heads = %ld must be at least 2 (thick nodes, node 0 included)",
                  file.c_str(), myosin_heads);
    fatal(text);
  }
  return static_cast<std::uint32_t>(myosin_heads);
}

double checked_spacing(double dx, char const* key, std::string const& file)
{
  if (dx == 0.0 || std::isnan(dx))
  {
    char text[256];
    std::snprintf(text, sizeof(text), "%s: %s = %g must be a non-zero node spacing", file.c_str(),
                  key, dx);
    fatal(text);
  }
  return dx;
}

std::uint32_t checked_actin_nodes(double length_actin, double dx_actin, std::string const& file)
{
  double const count = length_actin / dx_actin;
  if (!(count >= 0.0 && count < 4294967296.0))
  {
    char text[320];
    std::snprintf(text, sizeof(text),
                  "%s: length_actin = %g with dx_actin = %g gives %g thin nodes; the count must "
                  "lie between 0 and 4294967295",
                  file.c_str(), length_actin, dx_actin, count);
    fatal(text);
  }
  return static_cast<std::uint32_t>(count);
}

std::uint32_t checked_period(long actin_period, std::string const& file)
{
  if (actin_period < 1)
  {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "%s: actin_period = %ld must be at least 1 (sites per repeat)",
                  file.c_str(), actin_period);
    fatal(text);
  }
  return static_cast<std::uint32_t>(actin_period);
}

void place_nodes(FilamentData& data, double myosin_offset, double dx_myosin, double dx_actin,
                 double actin_offset)
{
  std::valarray<double>& thick = data.ref_positions[0];
  if (thick.size() > 0)
    thick[0] = 0.0;
  for (std::size_t k = 1; k < thick.size(); ++k)
    thick[k] = myosin_offset + static_cast<double>(k - 1) * dx_myosin;
  for (std::size_t f = 1; f < data.ref_positions.size(); ++f)
  {
    std::valarray<double>& thin = data.ref_positions[f];
    for (std::size_t i = 0; i < thin.size(); ++i)
      thin[i] = static_cast<double>(i) * dx_actin + actin_offset;
  }
  for (std::size_t f = 0; f < data.ref_positions.size(); ++f)
    data.positions[f] = data.ref_positions[f];
}

MyosinHead_s make_head(std::uint32_t node, std::uint32_t orientation, std::uint32_t kind)
{
  MyosinHead_s head;
  head.node = node;
  head.myosin_fibre = 0;
  head.state = 0;
  head.site = NO_SITE;
  head.actin_fibre = NO_SITE;
  head.orientation = orientation;
  head.kind = kind;
  head.detach_pending = 0;
  head.value1 = 0.0;
  head.value2 = 0.0;
  return head;
}
} // namespace lattice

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
  if (fibre < e_fibres.size() && fibre < a_fibres.size())
  {
    E = e_fibres[fibre];
    A = a_fibres[fibre];
  }
  else
  {
    E = 0.0;
    A = 0.0;
  }
}

void GeometrySimple::initialize_filament(FilamentData& data) const
{
  std::vector<unsigned> node_counts{n_myosin_nodes, n_actin_nodes};
  data.initialize(node_counts);
  lattice::place_nodes(data, myosin_offset, dx_myosin, dx_actin, myosin_offset);

  std::uint32_t const crowns = n_myosin_nodes - 1;
  data.heads.resize(3 * static_cast<std::size_t>(crowns));
  std::size_t next = 0;
  for (std::uint32_t c = 0; c < crowns; ++c)
    for (unsigned h = 0; h < 3; ++h)
      data.heads[next++] = lattice::make_head(c + 1, 0, 0);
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
