#ifndef TOLVEK_REGULATION_ACTIVATION_2S_H
#define TOLVEK_REGULATION_ACTIVATION_2S_H

#include "core/protocol.h"
#include "regulation/activation.h"
#include "regulation/activation_state_data.h"

#include <vector>

class ParameterFile;

// "Lumped2S": the actin sites grouped into regulatory segments along the
// lattice's chains, each segment off (sites blocked) or on (sites open). A
// segment switches on with probability k_12 dt per step and off with
// lti(c) k_12 dt, using one draw for both, and cannot switch off while a head
// is bound to one of its sites. Owns its segments (one flat list, chain
// after chain) and its calcium protocol on "ca_protocol.dat", which holds the
// decimal logarithm of the calcium concentration; only its first record is
// ever evaluated. Parameters from "activ_2s.prm".
class Activation2SModel : public ActivationModel
{
public:
  explicit Activation2SModel(ActivationModelParameter const& p);
  ~Activation2SModel() override;
  double footprint() const override;

  // Every segment in list order: its switch, then its copy into the sites.
  // counts is left alone.
  void state_change(FilamentData& data, double t, std::vector<int>& counts) override;
  // [0] positions of all segments that are off, [1] those that are on
  // (positions whose site does not exist included).
  void state_info(std::vector<double>& values) override;

  // Off rate over on rate at calcium concentration c.
  double get_lti(double c) const;
  // One draw; decided on position 0 and copied to the other positions.
  void state_change_segment(ActivationStateData* segment, FilamentData const& data, double c);

  std::vector<ActivationStateData*> segments;
  int segment_length;
  double k1t;
  double k2t;
  double ep;
  double lam;
  double e0;
  double k_12;
  Protocol ca_protocol;
  // Segment value to site state: 0 (off) -> 1 (blocked), 1 (on) -> 0 (open).
  std::vector<unsigned> map;

private:
  static void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);
};

#endif
