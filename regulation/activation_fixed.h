#ifndef TOLVEK_REGULATION_ACTIVATION_FIXED_H
#define TOLVEK_REGULATION_ACTIVATION_FIXED_H

#include "core/protocol.h"
#include "regulation/activation.h"

#include <cstdint>
#include <vector>

// "Fixed": every actin site is switched off at random with the probability
// that the calcium protocol gives, anew whenever that value changes; the
// sites' regulatory state stays open. Owns its calcium protocol on
// "ca_protocol.dat", of which only the first record is ever evaluated.
class ActivationFixedModel : public ActivationModel
{
public:
  explicit ActivationFixedModel(ActivationModelParameter const& p);
  ~ActivationFixedModel() override;

  // When the protocol value v at t differs from the last one: for every site
  // of every thin sub-filament in order one draw r; v > r switches the site
  // off (factors 0.0), otherwise on (factors 1.0). counts is left alone.
  void state_change(FilamentData& data, double t, std::vector<int>& counts) override;
  // [0] sites switched off, [1] sites switched on by the last update.
  void state_info(std::vector<double>& values) override;

  std::uint32_t on_count;
  std::uint32_t off_count;
  // Protocol value of the last update; -1.0 before the first.
  double last_value;
  Protocol ca_protocol;
};

#endif
