#include "geometry/geometry.h"

Geometry::Geometry()
  : n_myosin_nodes(0), n_actin_nodes(0), titin_enabled(0), titin_length(0.0), titin_gap(0.0),
    z_line_position(0.0), myosin_axial_stiffness(0.0), see_damping_factor(0.0),
    proteinC_enabled(0), proteinCStartPosition(0), proteinCNumber(0)
{
}

Geometry::~Geometry() {}

void Geometry::get_binding_sites(FilamentData const&, MyosinHead_s const&,
                                 std::vector<BindingSite_s>&) const
{
}

unsigned Geometry::n_actin_chains() const
{
  return 0;
}

void Geometry::n_actin_segments(unsigned, std::vector<unsigned>&) const
{
}

unsigned Geometry::get_fibre(unsigned, unsigned, unsigned, unsigned) const
{
  return 0;
}

unsigned Geometry::get_site(unsigned, unsigned, unsigned, unsigned) const
{
  return 0;
}
