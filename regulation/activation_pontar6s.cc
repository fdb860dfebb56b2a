#include "regulation/activation_pontar6s.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/run_state.h"
#include "regulation/CaActivation3x3SModel.h"
#include "regulation/KbActivationModelR.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
[[maybe_unused]] bool const registered = ActivationFactory::instance().register_type(
  "Pontar6S",
  &FactoryHelper<ActivationPontar6SModel, ActivationModel, ActivationModelParameter>::create);

// Unit states counted per step, whichever unit runs (the blocking-constant
// unit leaves the last three at 0).
std::size_t const n_counted_states = 9;

// Binding and stroke factors of a site in each lumped state.
struct Factors_s
{
  double binding;
  double stroke;
};
Factors_s const factors_of[3] = {
  {1.0, 1.0},  // open
  {0.0, 0.0},  // blocked
  {1.0, 0.0},  // closed: heads bind but do not stroke
};

// The unit's parameter file: healthy unless the filament's draw exceeds the
// healthy share.
std::string unit_file(char const* healthy, char const* mutated, int healthy_percent)
{
  double const r = random_draw();
  return r > healthy_percent * 0.01 ? mutated : healthy;
}
} // namespace

ActivationPontar6SModel::ActivationPontar6SModel(ActivationModelParameter const& p)
  : ActivationModel(p), ca_protocol(calcium_protocol_file), segment_length(0)
{
  if (fOutputFile != nullptr)
  {
    std::fputs("\t\tCALCIUM PROTOCOL\n\n", fOutputFile);
    ca_protocol.WriteToTolvekOutput();
  }

  // One draw per filament, after the filament's own construction draws
  // (lattice and initial head states), for the healthy or mutated file.
  std::string unit_file_name;
  if (ca_indicator > 0)
  {
    unit_file_name =
      unit_file("CaActivation3x3s.prm", "CaActivation3x3s_mutated.prm", p.healthy_percent);
    ca_unit.reset(new CaActivation3x3SModel(unit_file_name, ca_indicator));
    segment_length = ca_unit->get_segment_length();
  }
  else
  {
    unit_file_name =
      unit_file("KbActivationRigid.prm", "KbActivationRigid_mutated.prm", p.healthy_percent);
    kb_unit.reset(new KbActivationModelR(unit_file_name));
    segment_length = kb_unit->get_segment_length();
  }
  // Every segment starts in unit state 0 with its sites blocked; both
  // factors keep 1.0 until the first update. The segments come first: they
  // weigh the segment length against the memory.
  segments = build_segments(*geometry, segment_length, unit_file_name, [](unsigned) { return 1u; });
  bound_site_histogram.assign(segment_length + 1, 0u);
  for (std::vector<ActivationStateData*> const& chain : segments)
    for (ActivationStateData* segment : chain)
      segment->unit_state = 0;

  map = {0, 1, 2};
  state_counts.reserve(n_counted_states);
}

double ActivationPontar6SModel::footprint() const
{
  return segments_footprint(segments) +
         static_cast<double>(bound_site_histogram.size()) * sizeof(unsigned);
}

ActivationPontar6SModel::~ActivationPontar6SModel()
{
  delete_segments(segments);
}

void ActivationPontar6SModel::state_change(FilamentData& data, double t, std::vector<int>& counts)
{
  double const v = calcium_value(ca_protocol, t);
  ca_protocol.checkForNewProtocol(t);  // moves to the next record when it starts
  if (ca_unit)
    ca_unit->set_calcium(v, &ca_protocol);
  else
    kb_unit->set_kb(v, &ca_protocol);

  std::fill(bound_site_histogram.begin(), bound_site_histogram.end(), 0u);
  for (std::vector<ActivationStateData*> const& chain : segments)
    for (ActivationStateData* segment : chain)
    {
      state_change_segment(segment, data);
      segment->copy_to_filament(data, map);
    }

  state_counts.assign(n_counted_states, 0);
  for (std::vector<ActivationStateData*> const& chain : segments)
    for (ActivationStateData const* segment : chain)
      ++state_counts[segment->unit_state];
  counts = state_counts;
}

void ActivationPontar6SModel::state_change_segment(ActivationStateData* segment,
                                                   FilamentData const& data)
{
  unsigned const nb = segment->n_heads_bound(data);
  int const from = static_cast<int>(segment->unit_state);
  int s, lumped;
  if (ca_unit)
  {
    s = ca_unit->update_status(from, static_cast<int>(nb), dt);
    lumped = ca_unit->GetLumpedSegmentState(s);
  }
  else
  {
    s = kb_unit->update_status(from, static_cast<int>(nb), dt);
    lumped = kb_unit->GetLumpedSegmentState(s);
  }
  segment->unit_state = static_cast<std::uint32_t>(s);

  Factors_s const f = factors_of[lumped];
  for (unsigned i = 0; i < segment->segment_length; ++i)
  {
    segment->values[i] = static_cast<std::uint32_t>(lumped);
    segment->binding_factors[i] = f.binding;
    segment->stroke_factors[i] = f.stroke;
  }
  ++bound_site_histogram[nb];
}

void ActivationPontar6SModel::state_info(std::vector<double>& values)
{
  double bins[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (std::vector<ActivationStateData*> const& chain : segments)
    for (ActivationStateData const* segment : chain)
      for (std::uint32_t v : segment->values)
        bins[v] += 1.0;
  values.resize(6 + bound_site_histogram.size());
  std::copy(bins, bins + 6, values.begin());
  for (std::size_t k = 0; k < bound_site_histogram.size(); ++k)
    values[6 + k] = bound_site_histogram[k];
}

void ActivationPontar6SModel::write_state_data(FilamentData const& data, FILE* file,
                                               bool /*flag*/) const
{
  std::size_t n = 0;
  for (std::vector<ActivationStateData*> const& chain : segments)
    n = std::max(n, chain.size() * segment_length);
  if (n == 0)
    return;
  std::vector<std::uint32_t> row(n);
  for (std::vector<ActivationStateData*> const& chain : segments)
  {
    std::fill(row.begin(), row.end(), 0u);
    std::size_t j = 0;
    for (ActivationStateData const* segment : chain)
      for (unsigned p = 0; p < segment->segment_length; ++p, ++j)
      {
        if (segment->head_bound(p, data))
          row[j] = segment->head_state(p, data) + 1;
        else
          row[j] = p == 3 ? 0u : 1u;  // the fourth position: the troponin site
      }
    // Raw 32-bit values in the machine's byte order, no separators, although
    // the file is named ".csv": the stored dumps are read this way.
    if (std::fwrite(row.data(), sizeof(std::uint32_t), n, file) != n)
      fatal("TroponinAngles.csv: the dump could not be written");
  }
}
