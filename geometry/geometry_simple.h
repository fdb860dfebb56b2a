#ifndef TOLVEK_GEOMETRY_GEOMETRY_SIMPLE_H
#define TOLVEK_GEOMETRY_GEOMETRY_SIMPLE_H

#include "geometry/geometry.h"

#include <vector>

// The plainest lattice: one thick filament and one thin sub-filament, three
// slow-model heads of orientation code 0 on every crown, and no orientation
// weighting: every free, available site within reach is offered, weighted by
// its binding factor. Reads "geom_simple.prm"; key "Simple".
class GeometrySimple : public Lattice
{
public:
  explicit GeometrySimple(GeometryParameter_s const& p);
  ~GeometrySimple() override;

  void get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                         std::vector<BindingSite_s>& out) const override;
  void initialize_filament(FilamentData& data) const override;
};

#endif
