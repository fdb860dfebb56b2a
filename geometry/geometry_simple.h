#ifndef TOLVEK_GEOMETRY_GEOMETRY_SIMPLE_H
#define TOLVEK_GEOMETRY_GEOMETRY_SIMPLE_H

#include "geometry/geometry.h"

#include <cstdint>
#include <string>
#include <valarray>
#include <vector>

// The plainest lattice: one thick filament and one thin sub-filament, three
// slow-model heads of orientation code 0 on every crown, and no orientation
// weighting: every free, available site within reach is offered, weighted by
// its binding factor. Reads "geom_simple.prm"; key "Simple".
class GeometrySimple : public Geometry
{
public:
  explicit GeometrySimple(GeometryParameter_s const& p);
  ~GeometrySimple() override;

  bool is_actin(unsigned fibre) const override;
  void get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                         std::vector<BindingSite_s>& out) const override;
  void initialize_filament(FilamentData& data) const override;
  void get_fibre_stiffness(unsigned fibre, double& E, double& A) const override;

  double myosin_offset;
  double dx_myosin;
  double dx_actin;
  double xamax;
  std::vector<double> e_fibres;
  std::vector<double> a_fibres;
};

// Pieces that the simple, flight and Varsk lattices share.
namespace lattice
{
// Reach window of a head whose thick node lies at x: the nodes lo <= i < hi of
// a thin sub-filament whose current positions lie within [x - xamax, x + xamax]
// (bisection; the positions increase with the node index).
void reach_window(std::valarray<double> const& positions, double x, double xamax,
                  std::uint32_t& lo, std::uint32_t& hi);

// The values of a lattice file that size or space the layout, checked where
// they are read; anything that would divide by zero, make an infinite count or
// wrap an unsigned count ends the run naming the file, the key and the value.
// myosin_heads: the thick node count, node 0 included (at least 2).
std::uint32_t checked_myosin_nodes(long myosin_heads, std::string const& file);
// A node spacing (dx_myosin, dx_actin): must not be 0 or NaN.
double checked_spacing(double dx, char const* key, std::string const& file);
// length_actin / dx_actin truncated: a count from 0 to 4294967295.
std::uint32_t checked_actin_nodes(double length_actin, double dx_actin, std::string const& file);
// actin_period: sites per helical repeat, at least 1.
std::uint32_t checked_period(long actin_period, std::string const& file);

// Thick node 0 at 0.0 and node k at myosin_offset + (k - 1) * dx_myosin; every
// thin sub-filament's node i at i * dx_actin + actin_offset; current positions
// equal to the reference positions. The data already holds its sub-filaments.
void place_nodes(FilamentData& data, double myosin_offset, double dx_myosin, double dx_actin,
                 double actin_offset);
// A free head of the given crown-carrying node, orientation code and model kind.
MyosinHead_s make_head(std::uint32_t node, std::uint32_t orientation, std::uint32_t kind);
} // namespace lattice

#endif
