#ifndef TOLVEK_GEOMETRY_GEOMETRY_SIMPLE_H
#define TOLVEK_GEOMETRY_GEOMETRY_SIMPLE_H

#include "geometry/geometry.h"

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

#endif
