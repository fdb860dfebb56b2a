/*
 * Turns strain, free energies and a table of transition kinds into the rates of a six-state
 * crossbridge head. get_k looks a transition up in the table copied by set_rate_types, then uses
 * the derived class's forward law directly or balances it against get_G. The constructor leaves
 * the constants zero and the table empty, so a derived class has to fill both before rates are
 * asked for.
 */
#include "kinetics/model_6state.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "kinetics/model_util.h"

#include <cstdio>

Model6State::Model6State(ModelParameter_s const& p, char const* name)
  : ActiveModel(p, 6), G1(0.0), G2(0.0), G3(0.0), k_bind(0.0), k_bind_rescaled(0.0),
    neg_ener_cycle(0.0), D(0.0), delta(0.0), kBT(0.0), G_ADP(0.0), G_ATP(0.0), k_45(0.0),
    k_51(0.0), k_15(0.0), k_16(0.0), k_61(0.0), k_ps_0(0.0), k_ps_max(0.0), ca_50(0.0),
    b_param(0.0), name_(name)
{
  static bool const flags[6] = {false, true, true, true, false, false};
  for (unsigned s = 0; s < 6; ++s)
    attached[s] = flags[s];
  for (unsigned i = 0; i < 6; ++i)
    for (unsigned j = 0; j < 6; ++j)
      rate_type[i][j] = NO_TRANSITION;
}

Model6State::~Model6State() {}

void Model6State::set_rate_types(unsigned const (&types)[6][6])
{
  for (unsigned i = 0; i < 6; ++i)
    for (unsigned j = 0; j < 6; ++j)
    {
      // get_k reads rate_type, and allowed holds the same choice as yes or no, so both are set
      // from one entry.
      rate_type[i][j] = types[i][j];
      allowed[i][j] = types[i][j] != NO_TRANSITION;
    }
}

double Model6State::power_stroke(unsigned state) const
{
  if (state == 2)
    return D;
  if (state == 3)
    return D + delta;
  return 0.0;
}

// Lists the terms that power_stroke adds up for the same state; the two have to change together.
std::string Model6State::power_stroke_entries(unsigned state) const
{
  if (state == 2)
    return entries_text({{"D", D}});
  if (state == 3)
    return entries_text({{"D", D}, {"delta", delta}});
  return std::string();
}

double Model6State::get_G(double x, unsigned state) const
{
  return free_energy_laws::attached_state_energy(*force_law, x, state, D, delta, G1, G2, G3, G_ATP);
}

// For 2 -> 1 get_k passes a = 1, b = 2 and the law of 1 -> 2: with state 2 lying 4 kBT lower, the
// result is that rate times exp(-4).
double Model6State::get_reverse_rate(double x, unsigned a, unsigned b, BoltzmannRate const& kf) const
{
  return kf.times_boltzmann(get_G(x, a) - get_G(x, b), kBT);
}

double Model6State::get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const
{
  // A blocked site stops every transition of a head on it.
  if (site.state == 1)
    return 0.0;
  // Has to precede the lookup, as an index of 6 would run past the 6 x 6 table.
  if (from > 5 || to > 5)
    return 0.0;

  double k = 0.0;
  switch (rate_type[from][to])
  {
  case FORWARD:
    k = get_forward_rate(x, from, to, k_bind_rescaled);
    break;
  case REVERSE:
    if (from == 0 && to == 4)
      k = k_15;
    else if (from == 0 && to == 5)
      k = k_16;
    else
      // Detailed balance against the forward law at the binding constant as
      // read, also for the reverse of binding.
      k = get_reverse_rate(x, to, from, forward_rate(x, to, from, k_bind));
    break;
  default:
    return 0.0;
  }

  static Transition_s const detaching[] = {{1, 0}, {2, 1}, {3, 4}};
  return free_energy_laws::checked_rate(*this, name_, from, to, x,
                                        with_site_factor(k, from, to, site, detaching));
}

void Model6State::print_energy(double from, double to, double step) const
{
  // A step of zero or less would never bring x up to the end. An empty range passes and gives a
  // file without rows.
  if (from < to && !(step > 0.0))
    fatalf("Free-energy table: the strain step %g does not advance from %g to %g", step,
           from, to);
  FILE* f = create_or_fatal("energy.dat", "wb");
  for (double x = from; x < to; x += step)
  {
    std::fprintf(f, "%e ", x);
    for (unsigned s = 0; s < n_states(); ++s)
      std::fprintf(f, "%e ", get_G(x, s));
    std::fprintf(f, "\n");
  }
  close_or_die(f, "energy.dat");
}
