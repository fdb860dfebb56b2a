/*
 * Builds, queries and frees the regulatory segments of a filament. build_segments turns the
 * lattice's chain mapping into one list of heap-allocated segments per chain; the sub-filament and
 * node indices stored there later lead the head queries and copy_to_filament to their sites in
 * FilamentData. Both go through site_exists, so positions past the end of a chain stay inert. The
 * lists hold raw pointers, so whoever receives them must release them with delete_segments.
 */
#include "regulation/activation_state_data.h"

#include "core/error.h"
#include "core/parameter_file.h"
#include "geometry/geometry.h"

ActivationStateData::ActivationStateData(unsigned n)
  : segment_length(n), unit_state(0), values(n, 0u), fibres(n, 0u), sites(n, 0u),
    binding_factors(n, 1.0), stroke_factors(n, 1.0)
{
}

ActivationStateData::~ActivationStateData() {}

unsigned ActivationStateData::head_state(unsigned i, FilamentData const& data) const
{
  // site_exists takes its bounds from bound_heads while the lookup below indexes actin_sites, so
  // both tables must have the same shape.
  if (!site_exists(i, data))
    return 0;
  MyosinHead_s const* head = data.actin_sites[fibres[i]][sites[i]].bound_head;
  return head ? head->state : 0u;
}

unsigned ActivationStateData::n_heads_bound(FilamentData const& data) const
{
  unsigned n = 0;
  for (unsigned i = 0; i < segment_length; ++i)
    if (head_bound(i, data))
      ++n;
  return n;
}

void ActivationStateData::copy_to_filament(FilamentData& data, std::vector<unsigned> const& map) const
{
  for (unsigned i = 0; i < segment_length; ++i)
  {
    if (!site_exists(i, data))
      continue;
    ActinSite_s& site = data.actin_sites[fibres[i]][sites[i]];
    site.binding_factor = binding_factors[i];
    site.stroke_factor = stroke_factors[i];
    // The lookup is unchecked: map needs an entry for each value the model stores, so values up to
    // 2 need three entries.
    site.state = map[values[i]];
  }
}

std::vector<std::vector<ActivationStateData*>>
build_segments(Geometry const& geometry, unsigned unit, std::string const& file,
               std::function<unsigned(unsigned position)> const& initial_value)
{
  // The lattice divides by the unit when it cuts a chain into segments.
  if (unit < 1)
    fatal("A regulatory segment must hold at least one actin site (segment length 0)");

  unsigned const n_chains = geometry.n_actin_chains();
  std::vector<unsigned> segment_counts(n_chains, 0u);
  geometry.n_actin_segments(unit, segment_counts);

  // A segment holds all its positions, also those past the end of the chain:
  // a segment length far beyond the chain would fill or exhaust the memory
  // long before the first step.
  double n_segments = 0.0;
  // A chain without an entry in segment_counts counts as having no segments, here and in the
  // building loop.
  for (unsigned c = 0; c < n_chains && c < segment_counts.size(); ++c)
    n_segments += segment_counts[c];
  // Computed in double because the product could wrap in 32 bits. With 8-byte doubles, 100
  // segments of 7 sites need 100 * 7 * 28 = 19600 bytes.
  double const need = n_segments * unit * segment_position_bytes();
  double const limit = memory_limit();
  if (need > limit)
    fatal(file + ": segment_length = " + std::to_string(unit) + " asks for " +
          text_of(n_segments) + " regulatory segments of " + std::to_string(unit) +
          " sites on one filament, " + memory_text(need) + ", more than the " +
          memory_text(limit) + " of memory the run can have");

  std::vector<std::vector<ActivationStateData*>> chains(n_chains);
  for (unsigned c = 0; c < n_chains; ++c)
  {
    unsigned const n_segments = c < segment_counts.size() ? segment_counts[c] : 0u;
    chains[c].reserve(n_segments);
    for (unsigned s = 0; s < n_segments; ++s)
    {
      // The constructor leaves both factors at 1.0, so only the other three arrays are filled
      // here.
      ActivationStateData* segment = new ActivationStateData(unit);
      for (unsigned p = 0; p < unit; ++p)
      {
        segment->values[p] = initial_value(p);
        segment->fibres[p] = geometry.get_fibre(unit, c, s, p);
        segment->sites[p] = geometry.get_site(unit, c, s, p);
      }
      // The room reserved above lets push_back store the pointer without reallocating, so it
      // cannot throw and lose the segment.
      chains[c].push_back(segment);
    }
  }
  return chains;
}

void delete_segments(std::vector<ActivationStateData*>& segments)
{
  for (ActivationStateData* segment : segments)
    delete segment;
  // Emptying the list drops the dangling pointers; a second call then finds nothing to delete.
  segments.clear();
}

void delete_segments(std::vector<std::vector<ActivationStateData*>>& chains)
{
  for (std::vector<ActivationStateData*>& chain : chains)
    delete_segments(chain);
  chains.clear();
}

double segment_position_bytes()
{
  // Values, sub-filaments and sites are 32-bit, the two factors double: 3 * 4 + 2 * 8 = 28 bytes.
  // An array added to the segment must be added here, or the memory check and the footprint fall
  // short.
  return 3.0 * sizeof(std::uint32_t) + 2.0 * sizeof(double);
}

double segments_footprint(std::vector<ActivationStateData*> const& segments)
{
  double positions = 0.0;
  for (ActivationStateData const* segment : segments)
    positions += segment->segment_length;
  return positions * segment_position_bytes();
}

double segments_footprint(std::vector<std::vector<ActivationStateData*>> const& chains)
{
  double bytes = 0.0;
  for (std::vector<ActivationStateData*> const& chain : chains)
    bytes += segments_footprint(chain);
  return bytes;
}
