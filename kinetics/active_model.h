#ifndef TOLVEK_KINETICS_ACTIVE_MODEL_H
#define TOLVEK_KINETICS_ACTIVE_MODEL_H

#include "kinetics/model.h"

#include <cstddef>


// A transition of a crossbridge cycle, from -> to.
struct Transition_s
{
  unsigned from;
  unsigned to;
};

// The rate k of from -> to with the site's factor on it: the binding factor
// on binding (0 -> 1), the stroke factor on the stroke (1 -> 2), the
// detachment factor on each of the model's detaching transitions; k itself
// on any other transition.
template <std::size_t N>
inline double with_site_factor(double k, unsigned from, unsigned to, ActinSite_s const& site,
                               Transition_s const (&detaching)[N])
{
  if (from == 0 && to == 1)
    return k * site.binding_factor;
  if (from == 1 && to == 2)
    return k * site.stroke_factor;
  for (Transition_s const& t : detaching)
    if (from == t.from && to == t.to)
      return k * site.detach_factor;
  return k;
}

// A model whose rates depend on the actin site: its regulatory state and its
// binding, stroke and detachment factors. Every concrete model derives from it.
class ActiveModel : public Model
{
public:
  ActiveModel(ModelParameter_s const& p, unsigned n) : Model(p, n) {}

  // The rate law on an open site with neutral factors.
  double get_k(double x, unsigned from, unsigned to) const override
  {
    return get_k(x, from, to, open_site());
  }
  virtual double get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const = 0;
  void get_k_strains(unsigned from, unsigned to, std::size_t n, double const* x,
                     double* k) const override
  {
    ActinSite_s const& site = open_site();
    for (std::size_t c = 0; c < n; ++c)
      k[c] = get_k(x[c], from, to, site);
  }
  // The rates from -> to of n candidate sites at once: k[c] for strain x[c]
  // on site *sites[c]. One call per free head and to-state instead of one per
  // candidate; a model may override it with the same rate law inlined.
  virtual void get_k_sites(unsigned from, unsigned to, std::size_t n, double const* x,
                           ActinSite_s const* const* sites, double* k) const
  {
    for (std::size_t c = 0; c < n; ++c)
      k[c] = get_k(x[c], from, to, *sites[c]);
  }

  // An unregulated site: open, all factors 1.0.
  static ActinSite_s const& open_site()
  {
    static ActinSite_s const site = {0u, 1.0, 1.0, 1.0, nullptr, 0u};
    return site;
  }
};

#endif
