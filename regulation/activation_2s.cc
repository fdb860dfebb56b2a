/*
 * Switches whole segments of actin sites on and off by a Monte Carlo draw whose odds follow the
 * calcium concentration. The constructor reads the parameters, then cuts the lattice's chains into
 * segments and keeps them in one flat list. In each step state_change turns the protocol value
 * into a concentration, refuses an unusable off/on ratio, and for each segment makes the draw and
 * copies the result into the filament's sites. The segments carry the state from one step to the
 * next, and the time step dt must be set before the call.
 */
#include "regulation/activation_2s.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "geometry/geometry.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Initialising this constant is what enters the model in the registry; nothing reads its value.
[[maybe_unused]] bool const registered = ActivationFactory::instance().register_type(
  "Lumped2S", &FactoryHelper<Activation2SModel, ActivationModel, ActivationModelParameter>::create);

char const* const parameter_file = "activ_2s.prm";

// The segment values.
unsigned const off = 0;
// Both values also serve as indices into map, so changing them means reordering map.
unsigned const on = 1;
} // namespace

Activation2SModel::Activation2SModel(ActivationModelParameter const& p)
  : ActivationModel(p), segment_length(7), k1t(0.0), k2t(0.0), ep(0.0), lam(0.0), e0(0.0), k_12(0.0),
    ca_protocol(calcium_protocol_file)
{
  // state_change evaluates the protocol but never moves it on to a later record.
  ca_protocol.note_first_record_only("Lumped2S");

  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(parameter_file);
  // Must come before the segments are built, since it sets the segment_length by which the chains
  // are cut.
  get_parameters(prm);

  // All segments start off, with both factors 1.0.
  std::vector<std::vector<ActivationStateData*>> chains =
    build_segments(*geometry, static_cast<unsigned>(segment_length), parameter_file,
                   [](unsigned) { return off; });
  // Flattening drops the chain borders, which nothing here needs: each segment is decided on its
  // own. The list now holds the pointers that the destructor deletes.
  for (std::vector<ActivationStateData*> const& chain : chains)
    segments.insert(segments.end(), chain.begin(), chain.end());

  map = {1, 0};
}

double Activation2SModel::footprint() const
{
  return segments_footprint(segments);
}

Activation2SModel::~Activation2SModel()
{
  // The list holds raw pointers; the base class forbids copying, so no second object can delete
  // them again.
  delete_segments(segments);
}

void Activation2SModel::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  prm.declare_entry("segment_length", "7", dealii::Patterns::Integer(),
                    "Sites per regulatory segment, switched on and off as a whole");
  prm.leave_subsection();
  prm.enter_subsection("two_state");
  prm.declare_entry("k1t", "1.24e6", dealii::Patterns::Double(),
                    "Binding constant of the first calcium ion (l/mol)");
  prm.declare_entry("k2t", "0.16e6", dealii::Patterns::Double(),
                    "Binding constant of the second calcium ion (l/mol)");
  prm.declare_entry("ep", "0.001", dealii::Patterns::Double(),
                    "Factor of the calcium-free and one-ion terms of the denominator of the "
                    "switching-off factor (dimensionless)");
  prm.declare_entry("lam", "10.0", dealii::Patterns::Double(),
                    "Divisor of the switching-off factor (dimensionless)");
  prm.declare_entry("e0", "0.0", dealii::Patterns::Double(),
                    "Calcium-free term of the denominator of the switching-off factor "
                    "(dimensionless)");
  prm.declare_entry("k_12", "30.0", dealii::Patterns::Double(),
                    "Switching-on rate of a segment (1/s); a segment without bound heads switches "
                    "off at k_12 (1 + k1t c + k1t k2t c^2) / (lam (ep e0 + ep k1t c + k1t k2t "
                    "c^2)), c the calcium concentration");
  prm.leave_subsection();
}

void Activation2SModel::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  // Kept as a long until the range check is done, so that a value too large for an int is refused
  // instead of being cut down.
  long const length = prm.get_integer("segment_length");
  prm.leave_subsection();
  // A segment holds at least one site; the lattice cuts its chains by this
  // length.
  if (length < 1 || length > INT_MAX)
    fatal(std::string(parameter_file) + ": segment_length = " + std::to_string(length) +
          (length < 1 ? " must be at least 1" : " is too large"));
  segment_length = static_cast<int>(length);

  prm.enter_subsection("two_state");
  k1t = prm.get_double("k1t");
  k2t = prm.get_double("k2t");
  ep = prm.get_double("ep");
  lam = prm.get_double("lam");
  e0 = prm.get_double("e0");
  k_12 = prm.get_double("k_12");
  prm.leave_subsection();
  // The switching rate and the off/on ratio are rates: a negative one would
  // never pass the draw and leave every segment where it is without a word.
  if (k_12 < 0.0)
    reject_value(parameter_file, "k_12", text_of(k_12), "must not be negative (a rate)");
}

double Activation2SModel::get_lti(double c) const
{
  // Example with the default parameters at c = 1e-6: k1t c = 1.24 and k1t k2t c^2 = 0.1984, so the
  // ratio is 2.4384 / (10 * 0.19964), about 1.22. At high c it tends to 1 / lam = 0.1; with e0 = 0
  // it grows without bound as c falls towards 0.
  return (1.0 + k1t * c + k1t * k2t * c * c) / (lam * (ep * e0 + ep * k1t * c + k1t * k2t * c * c));
}

void Activation2SModel::state_change(FilamentData& data, double t, std::vector<int>& /*counts*/)
{
  // The protocol holds log10 of the calcium concentration.
  double const log_c = calcium_value(ca_protocol, t);
  // A protocol value of -6 thus means 1e-6 mol/l.
  double const c = std::pow(10.0, log_c);
  // A ratio that is NaN (an infinite concentration) would stop every
  // segment from switching off without a word.
  if (std::isnan(get_lti(c)))
    fatalf("%s: the off/on ratio lti is NaN at the calcium concentration 10^%g from %s at time "
           "%g\n%s",
           parameter_file, log_c, calcium_protocol_file, t, ca_protocol.value_origin().c_str());
  // A negative ratio could never exceed the draw, so segments would stay on for good; zero is let
  // through.
  if (get_lti(c) < 0.0)
    fatalf("%s: the off/on ratio lti is %g at the calcium concentration 10^%g from %s at time "
           "%g; with k1t = %g, k2t = %g, ep = %g, lam = %g and e0 = %g it must not be negative",
           parameter_file, get_lti(c), log_c, calcium_protocol_file, t, k1t, k2t, ep, lam, e0);
  for (ActivationStateData* segment : segments)
  {
    // The bound heads are read from data, so the decision comes first and the sites are written
    // afterwards from its result.
    state_change_segment(segment, data, c);
    segment->copy_to_filament(data, map);
  }
}

void Activation2SModel::state_change_segment(ActivationStateData* segment, FilamentData const& data,
                                             double c)
{
  double const L = get_lti(c);
  // Drawn whatever the segment's state, so each step uses up the same count of random numbers.
  double const r = random_draw();

  std::uint32_t& value = segment->values[0];
  double& binding = segment->binding_factors[0];
  double& stroke = segment->stroke_factors[0];
  // Both tests use the same draw: a segment switched on here may switch off
  // again at once.
  if (value == off && k_12 * dt > r)
  {
    value = on;
    binding = 1.0;
    stroke = 1.0;
  }
  // With k_12 dt = 0.03 and L = 0.5 the limits are 0.03 and 0.015: an off segment without heads
  // stays on after this step just for draws from 0.015 up to 0.03. The heads are looked up last,
  // once the draw has passed.
  if (value == on && L * k_12 * dt > r && !segment->heads_bound(data))
  {
    value = off;
    binding = 0.0;
    stroke = 0.0;
  }

  // The references still point at position 0, so its outcome, changed or not, is spread over the
  // rest and the segment stays uniform.
  for (unsigned i = 1; i < segment->segment_length; ++i)
  {
    segment->values[i] = value;
    segment->binding_factors[i] = binding;
    segment->stroke_factors[i] = stroke;
  }
}

void Activation2SModel::state_info(std::vector<double>& values)
{
  double n_off = 0.0, n_on = 0.0;
  for (ActivationStateData const* segment : segments)
    for (std::uint32_t v : segment->values)
    {
      if (v == 0)
        n_off += 1.0;
      else
        n_on += 1.0;
    }
  // Sites are counted, not segments: three segments of 7 with two of them on give 7 and 14.
  values.resize(2);
  values[0] = n_off;
  values[1] = n_on;
}
