#ifndef TOLVEK_KINETICS_ACTIVE_MODEL_H
#define TOLVEK_KINETICS_ACTIVE_MODEL_H

#include "kinetics/model.h"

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

  // An unregulated site: open, all factors 1.0.
  static ActinSite_s const& open_site()
  {
    static ActinSite_s const site = {0u, 1.0, 1.0, 1.0, nullptr, 0u};
    return site;
  }
};

#endif
