/*
 * Draws a random on/off pattern for the actin sites and expresses it through their binding and
 * stroke factors alone. state_change tallies the pattern as it writes it, and state_info reports
 * those tallies, both zero before the first update.
 */
#include "regulation/activation_fixed.h"

#include "core/generic_factory.h"
#include "core/run_state.h"

namespace
{
[[maybe_unused]] bool const registered = ActivationFactory::instance().register_type(
  "Fixed", &FactoryHelper<ActivationFixedModel, ActivationModel, ActivationModelParameter>::create);
} // namespace

ActivationFixedModel::ActivationFixedModel(ActivationModelParameter const& p)
  : ActivationModel(p), on_count(0), off_count(0), last_value(-1.0), ca_protocol(calcium_protocol_file)
{
  note_first_record_only("Fixed", ca_protocol);
}

ActivationFixedModel::~ActivationFixedModel() {}

void ActivationFixedModel::state_change(FilamentData& data, double t, std::vector<int>& /*counts*/)
{
  // The value is the probability that a site is switched off.
  double const v = calcium_value(ca_protocol, t);
  // Exact comparison works because last_value is a plain copy of an earlier v; its initial -1.0
  // equals no probability, so the first call draws.
  if (v == last_value)
    return; // the sites keep what the last update wrote; nothing is drawn

  on_count = 0;
  off_count = 0;
  for (std::size_t f = 1; f < data.actin_sites.size(); ++f)
    for (ActinSite_s& site : data.actin_sites[f])
    {
      double const r = random_draw();
      // With v = 0.3, a draw of 0.2 gives 0.0, while 0.3 gives 1.0: a tie leaves the site on.
      double const factor = v > r ? 0.0 : 1.0;
      site.state = 0;
      site.binding_factor = factor;
      site.stroke_factor = factor;
      if (v > r)
        ++off_count;
      else
        ++on_count;
    }
  last_value = v;
}

void ActivationFixedModel::state_info(std::vector<double>& values)
{
  values.resize(2);
  values[0] = off_count;
  values[1] = on_count;
}
