/*
 * Turns one row of transition rates into a unit's next state and stops the run on values that
 * would spoil that step. Transition::propose draws first, gathers running sums and their target
 * states, then lets pick close the list and map the draw. The require functions act earlier, when
 * rates are read or the matrix is filled. The scratch lists are members refilled on each call, so
 * concurrent calls must not share one Transition.
 */
#include "regulation/regulatory_unit.h"

#include "core/error.h"
#include "core/parameter_file.h"
#include "core/protocol.h"
#include "core/run_state.h"
#include "geometry/geometry.h"
#include "regulation/activation.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace regulatory_unit
{
Transition::Transition(unsigned n, char const* name) : n_states(n), unit_name(name)
{
  // Room for the leading 0.0, at most n moves and the closing entry: nine states need at most 11.
  cumulative.reserve(n + 2);
  candidates.reserve(n);
}

double Transition::draw() const
{
  return random_draw();
}

void Transition::check_state(int s) const
{
  if (s < 0 || static_cast<unsigned>(s) >= n_states)
    fatal(std::string(unit_name) + ": a segment in state " + std::to_string(s) +
          ", which the unit does not have (states 0 to " + std::to_string(n_states - 1) + ")");
}

unsigned Transition::pick(unsigned s, double r, double sum)
{
  // This test must come first: NaN fails the comparison below and would pass as an ordinary sum,
  // and an infinite sum would spoil the division.
  if (!std::isfinite(sum))
    fatalf("%s: the probability of leaving state %u in one step is %g, not a finite "
           "number",
           unit_name, s, sum);
  if (sum > 1.0)
  {
    // The time step is too long for the rates: one of the moves is taken,
    // each with its share of the total.
    cumulative.push_back(sum);
    // Running sums 0, 0.9, 1.5 with the closing 1.5 become 0, 0.6, 1, 1, so no interval is left
    // for staying.
    for (double& p : cumulative)
      p /= sum;
    std::printf("Internal Error!!!! Actin Binding, Sum %e\n", sum);
  }
  else
    cumulative.push_back(1.0); // from sum to 1.0: the unit stays

  // Interval i (from 1) covers (P[i-1], P[i]]: the first entry not below r.
  std::size_t i = 0;
  // With entries 0, 0.2, 0.5, 1.0 a draw of 0.3 stops at i = 2 and takes the second candidate. A
  // draw of 0.7 stops at 3, past the two candidates, and the unit stays; a draw of 0.0 stops at 0
  // and stays too.
  while (i < cumulative.size() && cumulative[i] < r)
    ++i;
  if (i >= 1 && i <= candidates.size())
    return candidates[i - 1];
  return s;
}

void require_finite(double value, char const* unit_name, std::string const& file,
                    char const* what)
{
  if (std::isfinite(value))
    return;
  fatalf("%s (%s): %s = %g is not finite", unit_name,
         file.c_str(), what, value);
}

void require_not_negative(double value, std::string const& file, char const* key)
{
  // NaN passes this comparison; get_triples catches it with require_finite on the reverse rate and
  // the product.
  if (value < 0.0)
    reject_value(file, key, text_of(value),
                 "must not be negative (a rate or an equilibrium constant)");
}

void require_protocol_not_negative(double value, char const* what, char const* unit_name,
                                   std::string const& file, Protocol const* source)
{
  // NaN returns here as well; in fill_calcium_rates it makes the rates multiplied by it NaN, which
  // require_finite refuses.
  if (!(value < 0.0))
    return;
  std::string const origin = source != nullptr ? source->value_origin() : std::string();
  fatalf("%s (%s): the %s %g from %s is negative; the rates it multiplies must not be%s%s",
         unit_name, file.c_str(), what, value, calcium_protocol_file, origin.empty() ? "" : "\n",
         origin.c_str());
}

std::uint32_t checked_segment_length(long value, std::string const& file)
{
  return checked_count(value, 1, INT_MAX, "segment_length",
                                "sites of one regulatory segment", file);
}

std::string triple_documentation(std::string const& section, std::string const& key,
                                 bool constant)
{
  // The size test runs first, so size() - 2 cannot wrap on a short key. A key "x_p" yields "_p",
  // while a bare "_p" yields no suffix.
  std::string const suffix =
    key.size() > 2 && key[key.size() - 2] == '_' ? key.substr(key.size() - 2) : std::string();
  bool const second = suffix == "_s";
  // Ca_regulation is left out because its constant serves the first ion too and its text names the
  // indicator itself.
  std::string const only =
    second && section != "Ca_regulation" ? "; read with caActivationModelIndicator 2 only" : "";
  if (section == "Ca_regulation")
  {
    std::string const position = suffix == "_p" ? "closed" : second ? "open" : "blocked";
    if (constant)
      return "Calcium-binding constant of troponin in a " + position +
             " unit (l/mol): binding rate this constant times the release rate times the calcium "
             "concentration, for the first ion and, with caActivationModelIndicator 2, the second";
    return "Calcium-release rate of troponin in a " + position + " unit (1/s)";
  }
  std::string const ions = suffix == "_p" ? "one calcium ion" : second ? "two calcium ions" : "no calcium";
  // A section with another name is described as the step between closed and open.
  bool const blocking = section == "Blocket2Closed_regulation";
  std::string const from = blocking ? "blocked" : "closed";
  std::string const to = blocking ? "closed" : "open";
  if (constant)
    return "Equilibrium constant from " + from + " to " + to + " with " + ions +
           " bound (dimensionless): the forward rate is this constant times the reverse rate" + only;
  return "Rate from " + to + " back to " + from + " with " + ions + " bound (1/s)" + only;
}
} // namespace regulatory_unit
