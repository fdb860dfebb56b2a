#ifndef TOLVEK_REGULATION_ACTIVATION_STATE_DATA_H
#define TOLVEK_REGULATION_ACTIVATION_STATE_DATA_H

#include "core/filament_data.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Geometry;

// A regulatory segment: a run of consecutive actin sites along one
// regulatory chain that switch together (one tropomyosin-troponin unit).
// Owns, per position, the model's value for the site, the site's thin
// sub-filament and node index, and the binding and stroke factors that are
// copied into the site. Nothing outside the model that built it writes it.
//
// A position may name a site that does not exist (the last segment of a
// chain is cut at the segment length and may run past the end of its
// sub-filament); every query and the copy skip such positions, which still
// hold values and factors.
class ActivationStateData
{
public:
  // n positions; both factors 1.0. The values, sub-filament and site indices
  // are left for the building model to fill (zero here); so is the unit state.
  explicit ActivationStateData(unsigned n);
  ActivationStateData(ActivationStateData const&) = delete;
  ActivationStateData& operator=(ActivationStateData const&) = delete;
  ~ActivationStateData();

  unsigned get_segment_length() const { return segment_length; }

  // The site of position i exists in data: its sub-filament is one of
  // data's and its node index lies below that sub-filament's node count.
  bool site_exists(unsigned i, FilamentData const& data) const
  {
    return fibres[i] < data.bound_heads.size() && sites[i] < data.bound_heads[fibres[i]].size();
  }
  // The site of position i exists and a head is bound to it.
  bool head_bound(unsigned i, FilamentData const& data) const
  {
    return site_exists(i, data) && data.bound_heads[fibres[i]][sites[i]] != 0;
  }
  // Cycle state of the head bound at position i; 0 when the site does not
  // exist or carries no head (ask head_bound first).
  unsigned head_state(unsigned i, FilamentData const& data) const;
  // Positions whose site carries a head (sites, not heads).
  unsigned n_heads_bound(FilamentData const& data) const;
  bool heads_bound(FilamentData const& data) const { return n_heads_bound(data) != 0; }

  // For every position whose site exists, writes into the site, in this
  // order: binding_factor, stroke_factor and state = map[value]. No other
  // field is written.
  void copy_to_filament(FilamentData& data, std::vector<unsigned> const& map) const;

  std::uint32_t segment_length;
  // State of the segment's regulatory unit; set by the model that uses it.
  std::uint32_t unit_state;
  std::vector<std::uint32_t> values;
  std::vector<std::uint32_t> fibres;
  std::vector<std::uint32_t> sites;
  std::vector<double> binding_factors;
  std::vector<double> stroke_factors;
};

// The segments of a filament built from the lattice's chain mapping, one list
// per chain in chain order, segment after segment along each chain: for
// every chain c and segment s, a new ActivationStateData(unit) whose position
// p holds initial_value(p), the lattice's get_fibre(unit, c, s, p) and
// get_site(unit, c, s, p). A lattice without chains gives an empty list.
// The caller owns the segments. unit below 1 is fatal (a programming error
// of the model: every model checks its own segment length first). Segments
// whose arrays need more memory than the run can have are refused before
// any is made, naming file, the parameter file that set unit.
std::vector<std::vector<ActivationStateData*>>
build_segments(Geometry const& geometry, unsigned unit, std::string const& file,
               std::function<unsigned(unsigned position)> const& initial_value);

// The bytes that the five arrays of one segment position take.
double segment_position_bytes();
// The bytes of the segments' arrays (positions of all segments together).
double segments_footprint(std::vector<std::vector<ActivationStateData*>> const& chains);
double segments_footprint(std::vector<ActivationStateData*> const& segments);

// Deletes every segment of the lists and empties them.
void delete_segments(std::vector<std::vector<ActivationStateData*>>& chains);
void delete_segments(std::vector<ActivationStateData*>& segments);

#endif
