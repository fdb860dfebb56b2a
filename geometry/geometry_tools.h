#ifndef TOLVEK_GEOMETRY_GEOMETRY_TOOLS_H
#define TOLVEK_GEOMETRY_GEOMETRY_TOOLS_H

#include <deal.II/base/point.h>

// Radii of the thin and the thick filament in the cross-section (nm).
struct GeometryParameters_s
{
  double radius_actin;
  double radius_myosin;
};

// The angle brought into (-pi, pi]; -pi itself becomes pi.
double normalise_angle(double a);
// |normalise_angle(a - b)|, in [0, pi].
double angular_distance(double a, double b);
// True when the direction opposite to v lies strictly within 90 degrees of angle.
bool check_sight(dealii::Point<2, double> const& v, double angle);
// For the site at azimuth alpha on the thin filament centred at A and the head
// at azimuth beta on the thick filament centred at B: false (outputs untouched)
// when either cannot see the other, else the two mismatch angles and true.
bool find_angle(dealii::Point<2, double> const& A, dealii::Point<2, double> const& B, double alpha,
                double beta, GeometryParameters_s const& radii, double& head_mismatch,
                double& site_mismatch);

#endif
