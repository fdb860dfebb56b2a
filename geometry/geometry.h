#ifndef TOLVEK_GEOMETRY_GEOMETRY_H
#define TOLVEK_GEOMETRY_GEOMETRY_H

#include "core/filament_data.h"

#include <cstdint>
#include <string>
#include <vector>

// Handed to every lattice constructor by the registry; no lattice reads it.
struct GeometryParameter_s
{
};

// The lattice shared by every filament of a run: node layout, heads and
// sites, sub-filament stiffness, the binding-site search of a free head and
// the mapping of regulatory segments onto actin sites. Immutable once built.
class Geometry
{
public:
  Geometry();
  Geometry(Geometry const&) = delete;
  Geometry& operator=(Geometry const&) = delete;
  virtual ~Geometry();

  virtual bool is_actin(unsigned fibre) const = 0;
  // Appends the candidate sites of a free head (base: none).
  virtual void get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                                 std::vector<BindingSite_s>& out) const;
  virtual void initialize_filament(FilamentData& data) const = 0;
  virtual void get_fibre_stiffness(unsigned fibre, double& E, double& A) const = 0;
  virtual unsigned n_actin_chains() const;
  virtual void n_actin_segments(unsigned unit, std::vector<unsigned>& segment_counts) const;
  virtual unsigned get_fibre(unsigned unit, unsigned chain, unsigned segment, unsigned position) const;
  virtual unsigned get_site(unsigned unit, unsigned chain, unsigned segment, unsigned position) const;

  std::uint32_t n_myosin_nodes;
  std::uint32_t n_actin_nodes;
  int titin_enabled;
  std::string titin_stiffness;
  double titin_length;
  double titin_gap;
  double z_line_position;
  double myosin_axial_stiffness;
  std::string see_stiffness;
  double see_damping_factor;
  int proteinC_enabled;
  std::uint32_t proteinCStartPosition;
  std::uint32_t proteinCNumber;
};

#endif
