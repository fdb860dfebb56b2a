#ifndef TOLVEK_KINETICS_MODEL_H
#define TOLVEK_KINETICS_MODEL_H

#include "core/filament_data.h"

#include <cstddef>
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

// A crossbridge-cycle model: states, attached flag per state, strain- and
// site-dependent transition rates, power-stroke offsets and the force law.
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
  // For a binding from -> to on an open site with neutral factors: true when
  // the rate is known to be 0 at every strain outside [low, high] (nm) and at
  // most k_max inside, which bounds a free head's chance to bind without its
  // candidates' strains. false (the default): no such bound is known.
  virtual bool binding_rate_bound(unsigned /*from*/, unsigned /*to*/, double& /*low*/,
                                  double& /*high*/, double& /*k_max*/) const
  {
    return false;
  }
  // Offset (nm) that a state adds to the strain for the crossbridge force.
  virtual double power_stroke(unsigned /*state*/) const { return 0.0; }

  unsigned n_states() const { return states; }
  void set_time_step(double t) { time = t; }
  double get_time_step() const { return time; }
  bool is_attached(unsigned state) const { return attached[state]; }

  unsigned states;
  // One flag per state, filled by every concrete constructor.
  std::vector<bool> attached;
  double time;
  XB_Model* force_law;
  // The registry key that chose the model ("Ralm", "Huxley", ...), named in
  // the messages about its rates; empty for a model built directly.
  std::string name;
  // allowed[from][to]; all true but the diagonal unless a model sets its own.
  std::vector<std::vector<bool>> allowed;
};

#endif
