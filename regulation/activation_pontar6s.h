#ifndef TOLVEK_REGULATION_ACTIVATION_PONTAR6S_H
#define TOLVEK_REGULATION_ACTIVATION_PONTAR6S_H

#include "core/protocol.h"
#include "regulation/activation.h"
#include "regulation/activation_state_data.h"

#include <cstdint>
#include <memory>
#include <vector>

class CaActivation3x3SModel;
class KbActivationModelR;

// "Pontar6S": every regulatory chain is rigid, so each segment switches as a
// whole, driven by one regulatory unit per filament: the nine-state calcium
// unit (indicator above 0) or the six-state blocking-constant unit (0 or
// less). The unit's lumped state (0 open, 1 blocked, 2 closed) becomes the
// regulatory state of every site of the segment; blocked sites take no head,
// closed ones bind but do not stroke, open ones do both. A filament is drawn
// once, at construction, to be healthy or mutated, which picks the unit's
// parameter file.
//
// Owns its segments (one list per chain), its calcium protocol on
// "ca_protocol.dat" (advanced every step), its unit and the per-step
// histogram of sites carrying a head per segment; refers to the lattice.
class ActivationPontar6SModel : public ActivationModel
{
public:
  explicit ActivationPontar6SModel(ActivationModelParameter const& p);
  ~ActivationPontar6SModel() override;
  double footprint() const override;

  // Sets the unit for the protocol's value at t, moves every segment (one
  // draw each, chain by chain), copies it into the sites and counts the
  // segments per unit state into counts (nine entries).
  void state_change(FilamentData& data, double t, std::vector<int>& counts) override;
  void state_change_segment(ActivationStateData* segment, FilamentData const& data);
  // Six bins of positions per value (only 0 to 2 occur), then the histogram
  // of the last update: entry 6 + k counts the segments with k sites
  // carrying a head.
  void state_info(std::vector<double>& values) override;
  // One row per chain of raw 32-bit unsigned values, as long as the longest
  // chain: a bound head's state + 1, else 0 at the fourth position of a
  // segment and 1 elsewhere. flag is not used.
  void write_state_data(FilamentData const& data, FILE* file, bool flag) const override;

  // Site state of each value: the lumped state itself.
  std::vector<unsigned> map;
  std::vector<std::vector<ActivationStateData*>> segments;
  Protocol ca_protocol;
  std::unique_ptr<CaActivation3x3SModel> ca_unit;  // indicator above 0
  std::unique_ptr<KbActivationModelR> kb_unit;     // indicator 0 or less
  std::uint32_t segment_length;
  std::vector<unsigned> bound_site_histogram;  // segment_length + 1 entries
};

#endif
