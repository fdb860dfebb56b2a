/*
 * Plane geometry in the cross-section that decides whether a head and a site face each other and
 * by what angles they miss, with every difference wrapped by normalise_angle.
 */
#include "geometry/geometry_tools.h"

#include <cmath>

double normalise_angle(double a)
{
  while (a >= M_PI)
    a -= 2.0 * M_PI;
  // Must run second: an input of pi leaves the first loop as -pi and is turned back to pi here.
  while (a <= -M_PI)
    a += 2.0 * M_PI;
  return a;
}

double angular_distance(double a, double b)
{
  return std::fabs(normalise_angle(a - b));
}

bool check_sight(dealii::Point<2, double> const& v, double angle)
{
  return angular_distance(std::atan2(v[1], v[0]) + M_PI, angle) < M_PI / 2.0;
}

bool find_angle(dealii::Point<2, double> const& A, dealii::Point<2, double> const& B, double alpha,
                double beta, GeometryParameters_s const& radii, double& head_mismatch,
                double& site_mismatch)
{
  dealii::Point<2, double> const Pa(A[0] + radii.radius_actin * std::cos(alpha),
                                    A[1] + radii.radius_actin * std::sin(alpha));
  dealii::Point<2, double> const Pm(B[0] + radii.radius_myosin * std::cos(beta),
                                    B[1] + radii.radius_myosin * std::sin(beta));
  dealii::Point<2, double> const to_thick(B[0] - Pa[0], B[1] - Pa[1]);
  dealii::Point<2, double> const to_thin(A[0] - Pm[0], A[1] - Pm[1]);
  // Reversed, to_thick points from B to the site, which must lie in the half-plane the head faces.
  bool const site_seen = check_sight(to_thick, beta);
  bool const head_seen = check_sight(to_thin, alpha);
  if (!site_seen || !head_seen)
    return false;
  head_mismatch = normalise_angle(std::atan2(Pa[1] - Pm[1], Pa[0] - Pm[0]) - beta);
  // Zero when the site points straight back at the head: alpha = pi with A due east of Pm gives pi
  // - 0 - pi.
  site_mismatch = normalise_angle(alpha - std::atan2(A[1] - Pm[1], A[0] - Pm[0]) - M_PI);
  return true;
}
