#ifndef TOLVEK_GEOMETRY_GEOMETRY_FLIGHT_H
#define TOLVEK_GEOMETRY_GEOMETRY_FLIGHT_H

#include "geometry/geometry.h"

#include <cstdint>
#include <vector>

// The flight-muscle lattice: crowns of four slow-model heads in two
// alternating crown rotations, three thin sub-filaments around the thick
// filament, one strand of site azimuths that turns once every actin_period
// sites, and an orientation weight for every (residue, rotation, head, thin
// sub-filament), tabulated once. Reads "geom_flight.prm"; key "Flight".
class GeometryFlight : public Lattice
{
public:
  explicit GeometryFlight(GeometryParameter_s const& p);
  ~GeometryFlight() override;

  void get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                         std::vector<BindingSite_s>& out) const override;
  void initialize_filament(FilamentData& data) const override;

  // Appends the weighted candidates of head h of crown rotation q facing site s
  // of thin sub-filament f, straight from the cross-section (table build).
  void get_angles(unsigned head, unsigned rotation, std::uint32_t site, unsigned fibre,
                  std::vector<BindingSite_s>& out) const;
  // Appends {tabulated weight * factor, site, fibre} when the tabulated weight
  // is positive; thin sub-filaments other than 1, 2, 3 append nothing.
  void get_angles_cached(unsigned head, unsigned rotation, std::uint32_t site, unsigned fibre,
                         std::vector<BindingSite_s>& out, double factor) const;

  // Index 8 * (site mod actin_period) + 4 * rotation + head; negative where the
  // head cannot reach the site.
  std::vector<double> site_weights1;
  std::vector<double> site_weights2;
  std::vector<double> site_weights3;
};

#endif
