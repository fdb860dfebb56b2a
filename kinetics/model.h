#ifndef TOLVEK_KINETICS_MODEL_H
#define TOLVEK_KINETICS_MODEL_H

#include "core/filament_data.h"

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

class XB_Model;

// What every crossbridge-model constructor receives from the registry.
struct ModelParameter_s
{
  XB_Model* force_law;     // not owned; lives until the process ends
  std::string file_name;   // the model's parameter file
  std::string key = "";    // the registry key that chose the model, for messages
};

// What a protein-C model's constructor receives from the registry of the
// protein-C models, Factory<Model, ProteinCParameter_s>: the keys that
// modelMyBPC of simulation.prm admits. A protein-C model registers under its
// key there and, like every model, with Factory<Model, ModelParameter_s>.
struct ProteinCParameter_s : ModelParameter_s
{
};

// A crossbridge-cycle model: states, attached flag per state, strain- and
// site-dependent transition rates, power-stroke offsets and the force law.
//
// A concrete model derives from ActiveModel (kinetics/active_model.h), which
// takes the actin site into its rates, unless it is meant for unregulated
// runs only: a regulated run (numeric_mc.prm: activation other than None)
// whose slow or fast model is a plain Model ends at start-up, once the
// lattice is read and before any filament is laid out, with "The fast
// crossbridge model cannot see regulated actin sites" (the fast model is
// checked first; "slow" where the slow model alone is a plain Model). The
// protein-C model is handed the open site in every run and need not be an
// ActiveModel.
class Model
{
public:
  Model(ModelParameter_s const& p, unsigned n);
  Model(Model const&) = delete;
  Model& operator=(Model const&) = delete;

  virtual bool IsPowerStrokeState(int state) const = 0;
  virtual ~Model();
  // Rate (per unit time) of from -> to at strain x (nm); 0.0 where the model
  // has no such transition.
  virtual double get_k(double x, unsigned from, unsigned to) const = 0;
  // The rates from -> to at n strains at once: k[c] = get_k(x[c], from, to).
  // One call per free head and to-state instead of one per candidate site; a
  // model may override it with its rate law inlined.
  virtual void get_k_strains(unsigned from, unsigned to, std::size_t n, double const* x,
                             double* k) const
  {
    for (std::size_t c = 0; c < n; ++c)
      k[c] = get_k(x[c], from, to);
  }
  // A speed shortcut, not a rate: a bound on the binding from -> to on an
  // open site with neutral factors, with which the stepper settles most free
  // heads without searching their candidates (free_head_stays) and lists
  // only the candidates inside [low, high] (get_binding_sites_in_range).
  // When it returns true:
  //  - get_k(x, from, to) and get_k_strains are exactly 0.0 at every strain
  //    x (nm) outside [low, high], a NaN strain included;
  //  - inside, they are at most k_max (finite, 0 or more), but for the
  //    rounding of the rate law itself (a relative 1e-12 at most);
  //  - both hold for the whole run, whatever the time (set_time_step) and
  //    the calcium: the stepper asks once and keeps the answer.
  // The stepper's results are right only while this holds: a model that
  // overrides it keeps the bound in step with its rate law (a test holds
  // every registered model to it). false (the default): no
  // bound, no shortcut; a new model is right without one.
  virtual bool binding_rate_bound(unsigned /*from*/, unsigned /*to*/, double& /*low*/,
                                  double& /*high*/, double& /*k_max*/) const
  {
    return false;
  }
  // The entries of the model's file that give the rate from -> to (the
  // binding rate for 0 -> 1), with their values ("k_15 = 1e+300, kBT =
  // 4.14"); empty where the model does not say. For messages only.
  virtual std::string rate_entries(unsigned /*from*/, unsigned /*to*/) const
  {
    return std::string();
  }
  // Offset (nm) that a state adds to the strain for the crossbridge force.
  virtual double power_stroke(unsigned /*state*/) const { return 0.0; }
  // The entries of the model's file that give that offset, with their
  // values ("D = 10.5"); empty where the model does not say. For messages
  // only.
  virtual std::string power_stroke_entries(unsigned /*state*/) const { return std::string(); }

  unsigned n_states() const { return states; }
  // Despite their names, these set and give the current time of the run (s),
  // not the time step: the time loop sets it on the slow and fast models at
  // every step, before their heads move (0 until the first step; a model
  // that reads a calcium protocol evaluates it at this time). The protein-C
  // model's time is never set.
  void set_time_step(double t) { time = t; }
  double get_time_step() const { return time; }
  bool is_attached(unsigned state) const { return attached[state]; }

  unsigned states;
  // One flag per state, filled by every concrete constructor.
  std::vector<bool> attached;
  double time;  // the current time (set_time_step)
  XB_Model* force_law;
  // The registry key that chose the model ("Ralm", "Huxley", ...), named in
  // the messages about its rates; empty for a model built directly.
  std::string name;
  // The model's parameter file, named in the messages about its rates.
  std::string file_name;
  // allowed[from][to]; all true but the diagonal unless a model sets its own.
  std::vector<std::vector<bool>> allowed;
};

// The lines that follow a message about a rate of the model: where the run
// is (time, step and the mechanical protocol's record, within the time loop)
// and the files that give the rate (the model's, with the entries of the
// rate from -> to when given, and its force law's). Starts with a line
// break; built only when a fault occurs.
unsigned const no_transition = ~0u;
std::string rate_cause_text(Model const& model, unsigned from = no_transition,
                            unsigned to = no_transition);
// "k_15 = 1e+300, kBT = 4.14" from pairs of keys and values.
std::string entries_text(std::initializer_list<std::pair<char const*, double>> entries);

#endif
