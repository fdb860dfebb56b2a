#ifndef TOLVEK_REGULATION_ACTIVATION_FCHAIN_H
#define TOLVEK_REGULATION_ACTIVATION_FCHAIN_H

#include "core/protocol.h"
#include "regulation/AnalyticalChainModel.h"
#include "regulation/activation.h"
#include "regulation/activation_state_data.h"
#include "regulation/fem_fc.h"
#include "regulation/flex_chain_parameter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <valarray>
#include <vector>

class CaActivation3x2SModel;
class KbActivationModelE;
class Model;
class ParameterFile;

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
  std::vector<PinningSite_s> second_pins;
  std::valarray<double> first_mean;    // strand from the first-pass pins
  std::valarray<double> tmean;         // strand with every head pinned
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

// The chain parameters of "kq_old.prm" and the rule that turns the strand's
// distribution at a site into the site's rate factor. Owns the site-value
// map; refers to nothing.
class FChainModel
{
public:
  explicit FChainModel(double dt);
  ~FChainModel() = default;

  FlexChainParameter_s& get_fc_parameter() { return parameters; }
  FlexChainParameter_s const& get_fc_parameter() const { return parameters; }
  void ChangeXi(double value) { parameters.xi = value; }

  // Rate factor of a site of the given kind (a FChainSiteValue) from the
  // strand's mean m and deviation s there and the alternative ones: a free
  // site binds where the strand lies above 0, a weak head strokes where it
  // lies above phi_plus. Returns kind; position is not used.
  unsigned update_status(unsigned position, double m, double s, double m_alt, double s_alt, unsigned kind,
                         double& factor) const;
  // Probability that the strand lies below x when it follows N(m_t, s_t)
  // below the threshold t and N(m, s) above it.
  double belowProbability(double x, double m, double s, double t, double s_t, double m_t) const;
  double belowProbability(double x, double s) const;
  // The mean m_t below the threshold m_alt that the probability above the
  // threshold under N(m, s) gives; s must be above 1e-10.
  double threshold_mean(double m, double s, double m_alt, double s_alt) const;

  void WriteToTolvekOutput() const;
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);
  unsigned n_states() const { return number_of_states; }

  unsigned number_of_states;
  double dt;
  FlexChainParameter_s parameters;
  double km;    // weak-binding rate scale
  double kps;   // stroke rate scale
  double k_cur; // curvature coefficient of the detachment factor
  std::uint32_t segment_length;
  // Site value -> ActinSite_s state: troponin pin blocked, free site and weak
  // head closed, strong head open.
  std::vector<unsigned> map;
};

// "FChain": every regulatory chain is an elastic tropomyosin strand pinned by
// troponin of blocked units (at phi_minus), by strongly bound heads (at
// phi_plus) and by some weakly bound heads (at 0.0). Every step each chain's
// profiles are recomputed from its site values, then each segment's unit
// moves (falling back to blocked with the probability that the strand lies
// below phi_minus at its troponin site), and the sites get their binding and
// stroke factors from the strand's distribution and, on thin sub-filaments 1
// and 2, their detachment factors from its curvature.
//
// Owns its calcium protocol, the chain model, the one regulatory unit of its
// kind (calcium-driven above indicator 0, blocking-constant otherwise), both
// chain solvers, its segments (one list per chain) and the profiles of every
// chain. Refers to the lattice and the slow crossbridge model.
class ActivationFChainModel : public ActivationModel
{
public:
  explicit ActivationFChainModel(ActivationModelParameter const& p);
  ~ActivationFChainModel() override;
  double footprint() const override;

  void set_slow_model(Model const* slow) override { slow_model = slow; }
  void state_change(FilamentData& data, double t, std::vector<int>& counts) override;
  // Four bins: positions of all segments per site value.
  void state_info(std::vector<double>& values) override;
  // With flag set, one text line per position of chain 0: mean, deviation and
  // site value of each of the four chains at that position.
  void write_state_data(FilamentData const& data, FILE* file, bool flag) const override;

  // One segment's unit step and site values and factors; position is the
  // chain position of its first site and is advanced by one per site.
  void state_change_segment(unsigned chain, ActivationStateData* segment, FilamentData const& data,
                            unsigned& position);
  // The five profiles of the chain from its current site values.
  void update_flexible_chain(unsigned chain);

  Model const* slow_model;
  std::vector<std::vector<ActivationStateData*>> segments;
  Protocol ca_protocol;
  FChainModel chain_model;
  std::unique_ptr<CaActivation3x2SModel> ca_unit;
  std::unique_ptr<KbActivationModelE> kb_unit;
  unsigned segment_length;
  std::unique_ptr<AnalyticalChainModel<double>> analytical_chain;
  std::unique_ptr<FEMFlexChainModel> fem_chain;
  std::vector<ChainProfiles> profiles;

private:
  // Reads "xi_mutated.dat" for a mutated filament; whether it set xi.
  bool apply_mutated_xi();
  // The unit's next state and lumped state (1 blocked) of a state.
  int unit_update(int s, double p);
  int unit_lumped(int s) const;
  // Interleaves the curvature factors of the two chains of each of thin
  // sub-filaments 1 and 2 into their sites' detachment factors.
  void write_detach_factors(FilamentData& data) const;
  // Fatal when a profile of the chain is not a finite number: the chain's
  // lengths (xi, actin_distance, radius_actin) lie beyond what the strand's
  // mechanics can resolve, and a NaN would otherwise reach the units and the
  // heads as if it were a probability or a factor.
  void check_profiles(unsigned chain) const;

  FlexChainWork work;
  std::vector<unsigned> chain_values;
  // The file from which the chain's xi comes: "kq_old.prm", or
  // "xi_mutated.dat" for a mutated filament that read it.
  char const* xi_file;
};

#endif
