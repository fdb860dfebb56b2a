#include "kinetics/fixed_dt_mc.h"

#include "core/error.h"
#include "core/logger.h"
#include "core/run_state.h"
#include "geometry/geometry.h"
#include "kinetics/active_model.h"
#include "kinetics/model.h"
#include "kinetics/model_util.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

namespace
{
char const* const detached_states_file = "detached_states_init.csv";

// A rate is a finite number, 0 or more; written so that NaN fails too. Tested
// for every rate of every head, so kept to two comparisons.
inline bool usable_rate(double k)
{
  return k >= 0.0 && k <= std::numeric_limits<double>::max();
}

// A rate that is NaN, negative or infinite cannot be a probability per unit
// time: dropping it would silently remove a transition (a stretched head that
// never detaches), so the run ends naming the model.
[[noreturn]] __attribute__((noinline, cold)) void bad_rate(Model const& model, double k, double x,
                                                          unsigned from, unsigned to)
{
  fatalf("Crossbridge model %s: the rate of the transition %u -> %u at strain %g nm is %g; "
         "a rate must be a finite number, 0 or more%s",
         model.name.empty() ? "(unnamed)" : model.name.c_str(), from, to, x, k,
         rate_cause_text(model, from, to).c_str());
}
// The first of the count entries of p not below r: std::lower_bound's halving
// with each step chosen by a select instead of a branch, so the same entries
// are compared in the same order and the answer is the same whatever the
// list holds (the draw falls in no predictable bin).
inline std::size_t first_not_below(double const* p, std::size_t count, double r)
{
  std::size_t first = 0;
  std::size_t len = count;
  while (len > 0)
  {
    std::size_t const half = len >> 1;
    bool const below = p[first + half] < r;
    first = below ? first + half + 1 : first;
    len = below ? len - half - 1 : half;
  }
  return first;
}
} // namespace

FixedTimeStepMC::FixedTimeStepMC(Model const& slow_model, Model const& fast_model, double t,
                                 Model const* proteinC_model)
  : slow(slow_model)
  , fast(fast_model)
  , dt(t)
  , n_states(slow_model.n_states())
  , transitions(static_cast<std::size_t>(n_states) * n_states, 0u)
  , proteinC(proteinC_model)
  , detached_states_init(nullptr)
{
  detached_states_init = create_or_fatal(detached_states_file, "w");
  std::fputs("State 1,State 5,State 6\n", detached_states_init);

  // Room for every to-state of one step, so that a step never allocates.
  cumulative.reserve(2 * n_states + 2);
  bins.reserve(2 * n_states);
  site_rates.reserve(64);
  site_strains.reserve(64);
  site_pointers.reserve(64);
  // Slow, fast and protein-C heads.
  free_head_bounds.resize(3 * static_cast<std::size_t>(n_states));
}

FixedTimeStepMC::~FixedTimeStepMC()
{
  if (detached_states_init)
    close_or_die(detached_states_init, detached_states_file);
}

double FixedTimeStepMC::get_k_site(HeadKind kind, double x, unsigned from, unsigned to,
                                   ActinSite_s const&) const
{
  return model_of(kind).get_k(x, from, to);
}

void FixedTimeStepMC::get_k_sites(HeadKind kind, unsigned from, unsigned to, std::size_t n,
                                  double const* x, ActinSite_s const* const*, double* k) const
{
  model_of(kind).get_k_strains(from, to, n, x, k);
}

bool FixedTimeStepMC::binding_rate_bound(HeadKind kind, unsigned from, unsigned to, double& low,
                                         double& high, double& k_max) const
{
  return model_of(kind).binding_rate_bound(from, to, low, high, k_max);
}

FixedTimeStepMC::FreeHeadBound_s const& FixedTimeStepMC::find_free_head_bound(HeadKind kind,
                                                                              unsigned from) const
{
  std::size_t const index = static_cast<std::size_t>(kind) * n_states + from;
  if (free_head_bounds.size() <= index)
    free_head_bounds.resize(index + 1);
  FreeHeadBound_s& b = free_head_bounds[index];
  if (b.found)
    return b;
  b.found = true;
  Model const& model = model_of(kind);
  if (from >= model.n_states() || model.attached[from])
    return b;
  std::vector<bool> const& allowed = model.allowed[from];
  unsigned const last_to = std::min(n_states, model.n_states());
  bool any = false;
  for (unsigned to = 0; to < last_to; ++to)
  {
    if (!allowed[to])
      continue;
    double low = 0.0;
    double high = 0.0;
    double k_max = 0.0;
    // A detached move has no candidates to bound.
    if (!model.attached[to] || !binding_rate_bound(kind, from, to, low, high, k_max) ||
        !usable_rate(k_max) || !(low <= high))
      return b;
    // Several bindings: the widest range and the summed rates bound them all.
    b.low = any ? std::min(b.low, low) : low;
    b.high = any ? std::max(b.high, high) : high;
    b.k_max += k_max;
    any = true;
  }
  b.usable = any && usable_rate(b.k_max);
  return b;
}

bool FixedTimeStepMC::free_head_stays(FilamentData const& data, MyosinHead_s const& head,
                                      Geometry const& geometry, double r) const
{
  unsigned const from = head.state;
  HeadKind const kind = head.kind;
  if (from >= n_states)
    return false;
  FreeHeadBound_s const& b = free_head_bound(kind, from);
  if (!b.usable)
    return false;
  // state_change forms and sums the terms (k * dt) * weight of the
  // candidates, each at most (k_max * dt) * weight: a relative margin far
  // above their rounding.
  auto const chance = [&](double weights) { return ((b.k_max * dt) * weights) * (1.0 + 1e-9); };
  // The lattice's coarse cap first, which settles most heads in a few
  // operations; the finer bound for the draws it leaves open.
  double cap = 0.0;
  if (geometry.candidate_weight_cap(data, head, b.low, b.high, cap))
  {
    double const bound = chance(cap);
    if (bound < 1.0 && r > bound)
      return true;
  }
  double weights = 0.0;
  if (!geometry.candidate_weight_bound(data, head, b.low, b.high, weights))
    return false;
  double const bound = chance(weights);
  return bound < 1.0 && r > bound;
}

bool FixedTimeStepMC::binding_strain_range(MyosinHead_s const& head, double& low,
                                           double& high) const
{
  if (head.state >= n_states)
    return false;
  FreeHeadBound_s const& b = free_head_bound(head.kind, head.state);
  if (!b.usable)
    return false;
  low = b.low;
  high = b.high;
  return true;
}

void FixedTimeStepMC::no_protein_c_model(HeadKind kind)
{
  fatal("A protein-C head (model kind " + std::to_string(kind) +
        ") has no protein-C model to drive it");
}

void FixedTimeStepMC::initialize_filament(FilamentData& data) const
{
  ModelUtil::get_detached_states(slow, occupancy);

  // The slow model's detached states in increasing order with the cumulative
  // occupancy up to each of them.
  detached.clear();
  detached_cumulative.clear();
  double c = 0.0;
  for (unsigned s = 0; s < n_states; ++s)
    if (!slow.attached[s])
    {
      c += occupancy[s];
      detached.push_back(s);
      detached_cumulative.push_back(c);
    }

  for (MyosinHead_s& head : data.heads)
  {
    // One draw per head, also when there is nothing to choose from.
    double const r = random_draw();
    if (detached.empty())
      continue;
    std::size_t k = 0;
    while (k < detached_cumulative.size() && !(detached_cumulative[k] > r))
      ++k;
    if (k == detached_cumulative.size())
      continue; // no cumulative value exceeds the draw: the lattice's state stays
    unsigned state = detached[k];

    // The slow model's detached state may not be one of the head's own model
    // (a protein-C head under a slow model with more detached states): such a
    // head starts in its own model's lowest detached state.
    Model const& own = model_of(head.kind);
    if (state >= own.n_states() || own.attached[state])
    {
      unsigned lowest = own.n_states();
      for (unsigned s = 0; s < own.n_states(); ++s)
        if (!own.attached[s])
        {
          lowest = s;
          break;
        }
      if (lowest == own.n_states())
        fatal("The model of head kind " + std::to_string(head.kind) + " has no detached state");
      state = lowest;
    }
    head.state = state;
  }

  for (unsigned d : detached)
  {
    int count = 0;
    for (MyosinHead_s const& head : data.heads)
      if (head.state == d)
        ++count;
    std::fprintf(detached_states_init, "%d,", count);
  }
  std::fputs("\n", detached_states_init);
}

struct FixedTimeStepMC::MoveBins_s
{
  // bin[k - 1] is the outcome of the draws in (P[k - 1], P[k]], with P[0] = 0,
  // for the n bins kept; S = P[n] is the head's chance to move in this step.
  double* P;
  StateBin_s* bin;
  std::size_t n;
  double S;

  // A move with probability p > 0 that needs no site.
  void add(double p, unsigned to)
  {
    S = S + p;
    P[++n] = S;
    bin[n - 1] = {to, NO_SITE, NO_SITE};
  }
  // A binding to candidate b with probability p, kept when kept holds: the
  // bin is written either way and counted only when kept (whether it is
  // follows the strain, which no branch could predict); S, which starts at
  // +0.0, plus 0.0 is S itself, so the sum grows by the kept terms only.
  void add_candidate(bool kept, double p, unsigned to, BindingSite_s const& b)
  {
    S = S + kept_or_zero(kept, p);
    P[n + 1] = S;
    bin[n] = {to, b.site, b.fibre};
    n += static_cast<std::size_t>(kept);
  }
};

void FixedTimeStepMC::state_change(FilamentData& data, MyosinHead_s& head,
                                   std::vector<BindingSite_s>& sites, double r) const
{
  unsigned const from = head.state;
  Model const& model = model_of(head.kind);
  unsigned const model_states = model.n_states();
  if (from >= model_states)
    fatal("Head at thick node " + std::to_string(head.node) + " is in state " +
          std::to_string(from) + ", which its model does not have");
  bool const bound = model.attached[from];
  unsigned const last_to = std::min(n_states, model_states);

  // At most one bin per to-state or, for a binding, one per candidate site.
  std::size_t const n_sites = bound ? 0 : sites.size();
  MoveBins_s moves =
    empty_bins(static_cast<std::size_t>(last_to) * std::max<std::size_t>(n_sites, 1));
  double const head_position = data.positions[head.myosin_fibre][head.node];
  if (bound)
    gather_bound_moves(data, head, model, last_to, head_position, moves);
  else
    gather_free_moves(data, head, model, last_to, head_position, sites, moves);
  std::size_t const n_entries = close_moves(moves, bound);

  // Bin k (from 1) covers (P[k-1], P[k]]: the first entry not below the draw.
  std::size_t const i = first_not_below(moves.P, n_entries, r);
  if (i == 0 || i > moves.n)
    return;
  apply_outcome(data, head, model, bound, moves.bin[i - 1]);
  count_transition(from, head.state);
}

inline FixedTimeStepMC::MoveBins_s FixedTimeStepMC::empty_bins(std::size_t most_bins) const
{
  // Room for the bins and for the entries P[0] .. P[bins + 1].
  if (bins.size() < most_bins)
    bins.resize(most_bins);
  if (cumulative.size() < most_bins + 2)
    cumulative.resize(most_bins + 2);
  MoveBins_s moves{cumulative.data(), bins.data(), 0, 0.0};
  moves.P[0] = 0.0;
  return moves;
}

inline void FixedTimeStepMC::gather_bound_moves(FilamentData const& data, MyosinHead_s const& head,
                                                Model const& model, unsigned last_to,
                                                double head_position, MoveBins_s& moves) const
{
  unsigned const from = head.state;
  HeadKind const kind = head.kind;
  std::vector<bool> const& allowed = model.allowed[from];
  ActinSite_s const& site = data.actin_sites[head.actin_fibre][head.site];
  double const x = data.positions[head.actin_fibre][head.site] - head_position;
  for (unsigned to = 0; to < last_to; ++to)
  {
    if (!allowed[to])
      continue;
    double const k = get_k_site(kind, x, from, to, site);
    if (!usable_rate(k))
      bad_rate(model, k, x, from, to);
    if (k > 0.0)
      moves.add(k * dt, to);
  }
}

inline void FixedTimeStepMC::gather_free_moves(FilamentData const& data, MyosinHead_s const& head,
                                               Model const& model, unsigned last_to,
                                               double head_position,
                                               std::vector<BindingSite_s> const& sites,
                                               MoveBins_s& moves) const
{
  unsigned const from = head.state;
  std::vector<bool> const& allowed = model.allowed[from];
  std::size_t const n_sites = sites.size();
  bool gathered = false;
  for (unsigned to = 0; to < last_to; ++to)
  {
    if (!allowed[to])
      continue;
    if (model.attached[to])
    {
      // A binding: one bin per candidate with positive rate and weight. The
      // candidates' strains and sites are gathered once per head.
      if (!gathered)
      {
        gather_candidates(data, sites, head_position);
        gathered = true;
      }
      get_k_sites(head.kind, from, to, n_sites, site_strains.data(), site_pointers.data(),
                  site_rates.data());
      for (std::size_t c = 0; c < n_sites; ++c)
      {
        BindingSite_s const& b = sites[c];
        double const k = site_rates[c];
        if (!usable_rate(k))
          bad_rate(model, k, site_strains[c], from, to);
        moves.add_candidate((k > 0.0) & (b.weight > 0.0), (k * dt) * b.weight, to, b);
      }
    }
    else
    {
      // A move between detached states: zero strain, open site, every kind.
      double const k = model.get_k(0.0, from, to);
      if (!usable_rate(k))
        bad_rate(model, k, 0.0, from, to);
      if (k > 0.0)
        moves.add(k * dt, to);
    }
  }
}

inline void FixedTimeStepMC::gather_candidates(FilamentData const& data,
                                               std::vector<BindingSite_s> const& sites,
                                               double head_position) const
{
  std::size_t const n_sites = sites.size();
  if (site_rates.size() < n_sites)
  {
    // Grown to the most candidates met, never shrunk.
    site_rates.resize(n_sites);
    site_strains.resize(n_sites);
    site_pointers.resize(n_sites);
  }
  for (std::size_t c = 0; c < n_sites; ++c)
  {
    BindingSite_s const& b = sites[c];
    site_pointers[c] = &data.actin_sites[b.fibre][b.site];
    site_strains[c] = data.positions[b.fibre][b.site] - head_position;
  }
}

inline std::size_t FixedTimeStepMC::close_moves(MoveBins_s& moves, bool bound)
{
  double* const P = moves.P;
  double const S = moves.S;
  std::size_t n_entries = moves.n + 1;
  if (S > 1.0)
  {
    // The time step is too large for the rates: renormalise so that one of
    // the transitions is always taken.
    P[n_entries++] = S;
    for (std::size_t e = 0; e < n_entries; ++e)
      P[e] /= S;
    if (!bound)
      std::printf("Internal Error!!!! Attach, Sum %e\n", S);
  }
  else
    P[n_entries++] = 1.0; // from S to 1.0: the head stays
  return n_entries;
}

inline void FixedTimeStepMC::apply_outcome(FilamentData& data, MyosinHead_s& head,
                                           Model const& model, bool bound,
                                           StateBin_s const& outcome) const
{
  unsigned const from = head.state;
  unsigned const to = outcome.to;
  if (bound)
  {
    if (!model.attached[to])
    {
      // The unbinding is completed by detach at the head's next visit.
      ++numberOfDetachments;
      head.detach_pending = 1;
    }
    log_atpase_step(from, to);
  }
  else if (model.attached[to])
  {
    head.site = outcome.site;
    head.actin_fibre = outcome.fibre;
    attach(data, head);
    ++numberOfAtachments;
  }
  head.state = to;
}

inline void FixedTimeStepMC::log_atpase_step(unsigned from, unsigned to)
{
  if ((from == 2 && to == 3) || (from == 3 && to == 4))
  {
    char text[64];
    std::snprintf(text, sizeof text, "%lf,%d\n", timeForAll, 1);
    Logger::Write(text, from == 2 ? LOG_ATP_ASE_RATES_6STATES : LOG_ATP_ASE_RATES_8STATES, false);
  }
}

inline void FixedTimeStepMC::count_transition(unsigned from, unsigned to) const
{
  if (to != from && from < n_states)
    ++transitions[static_cast<std::size_t>(from) * n_states + to];
}

void FixedTimeStepMC::attach(FilamentData& data, MyosinHead_s& head) const
{
  data.bound_heads[head.myosin_fibre][head.node] += 1;
  data.bound_heads[head.actin_fibre][head.site] += 1;
  data.actin_sites[head.actin_fibre][head.site].bound_head = &head;
}

void FixedTimeStepMC::detach(FilamentData& data, MyosinHead_s& head) const
{
  data.bound_heads[head.myosin_fibre][head.node] -= 1;
  data.bound_heads[head.actin_fibre][head.site] -= 1;
  data.actin_sites[head.actin_fibre][head.site].bound_head = nullptr;
  head.site = NO_SITE;
  head.actin_fibre = NO_SITE;
}

void FixedTimeStepMC::print_transitions(std::ostream& out, Model const& model)
{
  unsigned const m = model.n_states();
  for (unsigned from = 0; from < n_states; ++from)
    for (unsigned to = 0; to < n_states; ++to)
    {
      unsigned& count = transitions[static_cast<std::size_t>(from) * n_states + to];
      if (from < m && to < m && model.allowed[from][to])
        out << count << ' ';
      count = 0;
    }
  out << std::endl;
}

void FixedTimeStepMC::print_transitions_slow(std::ostream& out)
{
  print_transitions(out, slow);
}

void FixedTimeStepMC::print_transitions_fast(std::ostream& out)
{
  print_transitions(out, fast);
}

FixedTimeStepMCActiv::FixedTimeStepMCActiv(ActiveModel const& slow_model,
                                           ActiveModel const& fast_model, double t,
                                           Model const* proteinC_model)
  : FixedTimeStepMC(slow_model, fast_model, t, proteinC_model)
  , slow_active(&slow_model)
  , fast_active(&fast_model)
{
}

FixedTimeStepMCActiv::~FixedTimeStepMCActiv() = default;

inline ActiveModel const* FixedTimeStepMCActiv::active_model_of(HeadKind kind) const
{
  return model_of_kind<ActiveModel>(kind, slow_active, fast_active, nullptr);
}

double FixedTimeStepMCActiv::get_k_site(HeadKind kind, double x, unsigned from, unsigned to,
                                        ActinSite_s const& site) const
{
  if (ActiveModel const* const model = active_model_of(kind))
    return model->get_k(x, from, to, site);
  return FixedTimeStepMC::get_k_site(kind, x, from, to, site);
}

void FixedTimeStepMCActiv::get_k_sites(HeadKind kind, unsigned from, unsigned to, std::size_t n,
                                       double const* x, ActinSite_s const* const* sites,
                                       double* k) const
{
  if (ActiveModel const* const model = active_model_of(kind))
    model->get_k_sites(from, to, n, x, sites, k);
  else
    FixedTimeStepMC::get_k_sites(kind, from, to, n, x, sites, k);
}

bool FixedTimeStepMCActiv::binding_rate_bound(HeadKind kind, unsigned from, unsigned to,
                                              double& low, double& high, double& k_max) const
{
  if (is_slow_or_fast(kind))
    return false;
  return FixedTimeStepMC::binding_rate_bound(kind, from, to, low, high, k_max);
}
