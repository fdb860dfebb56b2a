#ifndef TOLVEK_KINETICS_FIXED_DT_MC_H
#define TOLVEK_KINETICS_FIXED_DT_MC_H

#include "core/filament_data.h"
#include "core/run_state.h"

#include <cstdio>
#include <cstdlib>
#include <iosfwd>
#include <vector>

class Model;
class ActiveModel;
class Geometry;

// One possible outcome of a head's Monte Carlo draw: the to-state and, for a
// binding, the candidate site (NO_SITE in both indices otherwise).
struct StateBin_s
{
  unsigned to;
  unsigned site;
  unsigned fibre;
};

// Fixed-time-step Monte Carlo kinetics of the myosin heads: once per step every
// head draws one number and stays or makes one transition, with probabilities
// rate * dt (times the candidate's weight for a binding). Also draws the
// initial detached state of every head, records bindings and unbindings in the
// filament's bookkeeping and counts the transitions.
//
// This stepper hands the models an open site with neutral factors;
// FixedTimeStepMCActiv hands them the real, regulated site.
class FixedTimeStepMC
{
public:
  // Creates "detached_states_init.csv" with its header. The slow model's state
  // count bounds the to-states of every head and sizes the transition counts.
  FixedTimeStepMC(Model const& slow, Model const& fast, double dt, Model const* proteinC);
  FixedTimeStepMC(FixedTimeStepMC const&) = delete;
  FixedTimeStepMC& operator=(FixedTimeStepMC const&) = delete;

  // The rate from -> to at strain x of a bound head of the given kind at
  // site, by the model of its kind (model_of); the site is ignored here.
  virtual double get_k_site(HeadKind kind, double x, unsigned from, unsigned to,
                            ActinSite_s const& site) const;
  // The binding rates from -> to of a head of the given kind for n candidates
  // (strain x[c], site *sites[c]) into k: what get_k_site gives for each, in
  // one call per head and to-state.
  virtual void get_k_sites(HeadKind kind, unsigned from, unsigned to, std::size_t n,
                           double const* x, ActinSite_s const* const* sites, double* k) const;
  // A bound on what get_k_sites gives for a binding from -> to of a head of
  // the given kind, on every site it may be handed: when true, exactly 0.0
  // at strains outside [low, high] and at most k_max inside (but for the
  // rounding of the rate law), for the whole run. Here: the model's own
  // binding_rate_bound, which holds on the open site that this class hands
  // the models. A stepper that hands the models other sites or rates
  // overrides this with them (FixedTimeStepMCActiv); false takes no
  // shortcut.
  virtual bool binding_rate_bound(HeadKind kind, unsigned from, unsigned to, double& low,
                                  double& high, double& k_max) const;

  // Closes "detached_states_init.csv".
  virtual ~FixedTimeStepMC();

  // Draws every head's initial detached state from the slow model's stationary
  // occupancy at zero strain (one draw per head) and appends the filament's row
  // to "detached_states_init.csv".
  virtual void initialize_filament(FilamentData& data) const;

  // One Monte Carlo step of one head: exactly one draw, taken first. sites are
  // the candidate binding sites, read only for a head in a detached state.
  void state_change(FilamentData& data, MyosinHead_s& head,
                    std::vector<BindingSite_s>& sites) const
  {
    state_change(data, head, sites, random_draw());
  }
  // The same step with the head's draw r already taken.
  void state_change(FilamentData& data, MyosinHead_s& head, std::vector<BindingSite_s>& sites,
                    double r) const;

  // Whether the free head surely stays where it is at the draw r: its chance
  // to move in this step, bounded from above by the bound of its kind and
  // state (FreeHeadBound_s) and the lattice's bound on its candidates'
  // weights (Geometry::candidate_weight_cap, candidate_weight_bound), is
  // below r. Then state_change(data, head, candidates, r) would leave it as
  // it is, and its candidates need not be searched nor their rates formed.
  // Right only while binding_rate_bound holds against get_k_sites and the
  // lattice's bounds hold against get_binding_sites; false whenever a bound
  // is lacking, the bound reaches 1, or the draw falls below it.
  bool free_head_stays(FilamentData const& data, MyosinHead_s const& head,
                       Geometry const& geometry, double r) const;
  // For a free head whose every move is a binding with a rate that
  // binding_rate_bound bounds: the strain range outside which all its
  // binding rates vanish (true), so that its candidates outside it need not
  // be listed (Geometry::get_binding_sites_in_range): state_change finds
  // the same outcome among the candidates inside as among all of them.
  bool binding_strain_range(MyosinHead_s const& head, double& low, double& high) const;

  // Records the binding just chosen (head.site and head.actin_fibre set).
  void attach(FilamentData& data, MyosinHead_s& head) const;
  // Completes an unbinding: releases both counts and the site, frees the head's
  // site fields; the head's state and detach flag are left alone.
  void detach(FilamentData& data, MyosinHead_s& head) const;

  void set_dt(double t) { dt = t; }
  double get_dt() const { return dt; }

  // Write the counts of the transitions that the slow (fast) model allows, row
  // by row, each followed by a blank, then a line break; reset every count.
  void print_transitions_slow(std::ostream& out);
  void print_transitions_fast(std::ostream& out);

  Model const& slow;
  Model const& fast;
  double dt;
  unsigned n_states;
  // transitions[from * n_states + to]: transitions made by all heads.
  mutable std::vector<unsigned> transitions;
  Model const* proteinC;
  FILE* detached_states_init;

protected:
  // The model that drives a head of the given kind (model_of_kind; inline:
  // asked for every head at every step); fatal for a protein-C head when the
  // run has no protein-C model.
  Model const& model_of(HeadKind kind) const
  {
    Model const* const model = model_of_kind(kind, &slow, &fast, proteinC);
    if (!model)
      no_protein_c_model(kind);
    return *model;
  }

private:
  [[noreturn]] static void no_protein_c_model(HeadKind kind);
  void print_transitions(std::ostream& out, Model const& model);

  // The outcomes of one head's step as they are gathered (fixed_dt_mc.cc).
  struct MoveBins_s;

  // The steps of state_change, in its order (inline there).
  // Empty bins with room for most_bins outcomes (the scratch grown to the
  // largest need met, never shrunk).
  MoveBins_s empty_bins(std::size_t most_bins) const;
  // The moves of a head bound at its site: one bin per to-state with a
  // positive rate.
  void gather_bound_moves(FilamentData const& data, MyosinHead_s const& head, Model const& model,
                          unsigned last_to, double head_position, MoveBins_s& moves) const;
  // The moves of a free head: one bin per binding candidate with positive
  // rate and weight, one per detached to-state with a positive rate.
  void gather_free_moves(FilamentData const& data, MyosinHead_s const& head, Model const& model,
                         unsigned last_to, double head_position,
                         std::vector<BindingSite_s> const& sites, MoveBins_s& moves) const;
  // The candidates' sites and strains, for their rates.
  void gather_candidates(FilamentData const& data, std::vector<BindingSite_s> const& sites,
                         double head_position) const;
  // Closes the distribution for the draw: the last entry, where the head
  // stays, or the whole renormalised when the chance to move exceeds 1.
  // The number of entries of P.
  static std::size_t close_moves(MoveBins_s& moves, bool bound);
  // Applies the drawn outcome to the head: its new state, and the binding or
  // the unbinding it makes.
  void apply_outcome(FilamentData& data, MyosinHead_s& head, Model const& model, bool bound,
                     StateBin_s const& outcome) const;
  // A bound head's step of the ATPase cycle that the logs record.
  static void log_atpase_step(unsigned from, unsigned to);
  // Counts a head's transition from -> to among all heads' transitions.
  void count_transition(unsigned from, unsigned to) const;

  // Scratch reused across calls: cumulative probabilities, their outcomes,
  // the rates of the binding candidates, the initial occupancy.
  mutable std::vector<double> cumulative;
  mutable std::vector<StateBin_s> bins;
  mutable std::vector<double> site_rates;
  mutable std::vector<double> site_strains;
  mutable std::vector<ActinSite_s const*> site_pointers;
  mutable std::vector<double> occupancy;
  mutable std::vector<unsigned> detached;
  mutable std::vector<double> detached_cumulative;

  // What bounds the step of a free head of one kind in one state, found at
  // its first need and kept for the run (binding_rate_bound holds for the
  // whole run, and the models' attached flags and allowed transitions never
  // change): whether it has a bound at all (usable: no move between
  // detached states, every binding bounded) and, then, the widest strain
  // range of its bindings, outside which all their rates are 0.0, and the
  // sum of their largest rates, which bounds their sum at any strain.
  struct FreeHeadBound_s
  {
    bool found = false;
    bool usable = false;
    double low = 0.0;
    double high = 0.0;
    double k_max = 0.0;
  };
  mutable std::vector<FreeHeadBound_s> free_head_bounds;
  // The plan of (kind, from), worked out at its first use.
  FreeHeadBound_s const& free_head_bound(HeadKind kind, unsigned from) const
  {
    std::size_t const index = static_cast<std::size_t>(kind) * n_states + from;
    if (index < free_head_bounds.size() && free_head_bounds[index].found)
      return free_head_bounds[index];
    return find_free_head_bound(kind, from);
  }
  FreeHeadBound_s const& find_free_head_bound(HeadKind kind, unsigned from) const;
};

// The stepper under thin-filament regulation: slow and fast heads see the
// regulatory state and rate factors of their actual site; protein-C heads
// see the open site, as in the plain stepper.
class FixedTimeStepMCActiv : public FixedTimeStepMC
{
public:
  FixedTimeStepMCActiv(ActiveModel const& slow, ActiveModel const& fast, double dt,
                       Model const* proteinC);

  double get_k_site(HeadKind kind, double x, unsigned from, unsigned to,
                    ActinSite_s const& site) const override;
  void get_k_sites(HeadKind kind, unsigned from, unsigned to, std::size_t n, double const* x,
                   ActinSite_s const* const* sites, double* k) const override;
  // The regulated sites' factors scale the rates of slow and fast heads, by
  // factors that change from step to step: no bound for them. Protein-C
  // heads see the open site here too: the model's bound.
  bool binding_rate_bound(HeadKind kind, unsigned from, unsigned to, double& low, double& high,
                          double& k_max) const override;
  ~FixedTimeStepMCActiv() override;

private:
  // The model of a slow or fast head as the ActiveModel that the stepper was
  // built with; null for a protein-C head, which sees the open site.
  ActiveModel const* active_model_of(HeadKind kind) const;

  // The slow and fast models as the ActiveModels that the stepper was built
  // with: the same objects as slow and fast, typed so that they take the
  // real sites.
  ActiveModel const* slow_active;
  ActiveModel const* fast_active;
};

#endif
