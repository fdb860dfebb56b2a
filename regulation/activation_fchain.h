#ifndef TOLVEK_REGULATION_ACTIVATION_FCHAIN_H
#define TOLVEK_REGULATION_ACTIVATION_FCHAIN_H

#include "regulation/AnalyticalChainModel.h"
#include "regulation/fem_fc.h"
#include "regulation/flex_chain_parameter.h"

#include <valarray>
#include <vector>

// Site values of the flexible chain, kept per segment position.
enum FChainSiteValue : unsigned
{
  SITE_TROPONIN_PIN = 0, // troponin site of a blocked unit
  SITE_FREE = 1,
  SITE_WEAK_HEAD = 2,    // carries a weakly bound head
  SITE_STRONG_HEAD = 3   // carries a strongly bound head
};

// The five profiles of one regulatory chain, indexed by chain position.
struct ChainProfiles
{
  std::valarray<double> mean;          // strand position
  std::valarray<double> deviation;     // its standard deviation
  std::valarray<double> alt_mean;      // accounting for weak heads that are not pins
  std::valarray<double> alt_deviation;
  std::valarray<double> curvature;     // detachment factor from the strand's curvature
};

// Work lists of the profile computation, kept from step to step so that a
// step allocates nothing once they have grown to the chain's size.
struct FlexChainWork
{
  std::vector<PinningSite_s> pins;     // P: the pins that hold the strand
  std::vector<PinningSite_s> all_pins; // Q: every troponin pin and every bound head
  std::valarray<double> tmean;
  std::valarray<double> tdeviation;
};

// Recomputes the five profiles of a chain of values.size() positions from its
// current site values (FChainSiteValue).
void compute_flexible_chain(std::vector<unsigned> const& values, AnalyticalChainModel<double>& analytical,
                            FEMFlexChainModel& fem, FlexChainParameter_s const& p, double k_cur,
                            FlexChainWork& work, ChainProfiles& out);

// Whether an entry of the sorted list is at the given position.
bool IsPinned(unsigned position, std::vector<PinningSite_s> const& list);

// False only for three equal heights (no curvature).
bool CheckCoordinates(double a, double b, double c);

inline double sqr(double x) { return x * x; }

// Detachment factor 1 + k_cur * kappa / |UW| at the pin V, kappa being the
// inverse radius of the circle through U, V and W with heights scaled by R.
// 1.0 for three equal heights and where two of the points coincide.
double curvature_factor(double xu, double yu, double xv, double yv, double xw, double yw, double R,
                        double k_cur);

#endif
