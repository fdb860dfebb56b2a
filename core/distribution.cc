/*
 * Writes plain-text tables over a range of filaments to a stream the caller supplies, and
 * evaluates strain, energy and force of a crossbridge at a given extension. The table writers only
 * read the filaments and keep no state between calls. The energy and force functions share one
 * check of the model and its law, then shift the extension by the state's power stroke before
 * asking for the stiffness.
 */
#include "core/distribution.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/filament.h"
#include "geometry/geometry.h"
#include "kinetics/model.h"

#include <cstdio>

void Distribution::create_crowns_distribution(std::ostream& out, Iterator first, Iterator last) const
{
  for (Iterator it = first; it != last; ++it)
  {
    Filament const& filament = **it;
    unsigned const n_nodes = filament.get_geometry().n_actin_nodes;
    for (unsigned f = 1; f <= 2; ++f)
    {
      // The outer size is tested first, so positions[f] is never indexed out of range.
      if (!(f < filament.data.positions.size()) || filament.data.positions[f].size() < n_nodes)
        fatal("Node spacing asked of thin sub-filament " + std::to_string(f) +
              ", which the filament does not lay out in full");
      std::valarray<double> const& p = filament.data.positions[f];
      for (unsigned k = 1; k < n_nodes; ++k)
        out << p[k] - p[k - 1] << std::endl;
    }
  }
}

void Distribution::create_xray_distribution(std::ostream& out, Iterator first, Iterator last) const
{
  for (Iterator it = first; it != last; ++it)
  {
    Filament const& filament = **it;
    unsigned const n_heads = static_cast<unsigned>(filament.data.heads.size());
    for (unsigned i = 0; i < n_heads; ++i)
    {
      MyosinHead_s const& head = filament.data.heads[i];
      // A free head has no site to look up, so its position is written as 0.
      double const actin =
        head.actin_fibre == NO_SITE ? 0.0 : filament.get_actin_position(head.actin_fibre, head.site);
      out << i << " " << filament.get_myosin_position(i) << " " << actin << " " << head.actin_fibre
          << " " << head.site << "\n";
    }
  }
}

void Distribution::create_state_distribution(std::ostream& out, Iterator first, Iterator last) const
{
  if (first == last)
    return;
  unsigned const H = static_cast<unsigned>((*first)->data.heads.size());
  unsigned const S = (*first)->n_states();
  // One flat array, row by row: with S = 5, head 2 in state 3 counts at index 13.
  std::vector<unsigned> counts(static_cast<std::size_t>(H) * S, 0u);
  double const n_filaments = static_cast<double>(last - first);
  for (Iterator it = first; it != last; ++it)
  {
    std::vector<MyosinHead_s> const& heads = (*it)->data.heads;
    // Heads beyond the first filament's count and states from S up are skipped, yet n_filaments
    // still divides by every filament, so a row may sum to less than 1.
    for (unsigned h = 0; h < H && h < heads.size(); ++h)
      if (heads[h].state < S)
        ++counts[static_cast<std::size_t>(h) * S + heads[h].state];
  }
  for (unsigned h = 0; h < H; ++h)
  {
    out << h << " ";
    for (unsigned s = 0; s < S; ++s)
      out << counts[static_cast<std::size_t>(h) * S + s] / n_filaments << " ";
    out << "\n";
  }
}

double DFuncStrain(double x, unsigned /*state*/, Model const* /*model*/)
{
  return x;
}

namespace
{
XB_Model const& law_of(Model const* model)
{
  if (model == nullptr || model->force_law == nullptr)
    fatal("A crossbridge distribution needs a model with a force law");
  // The warning does not end the run and is repeated on each call.
  if (model->force_law->kind != 0)
  {
    std::printf("Jedino je moguce pustiti proracun sa konstantnim stifnesom!\n");
    std::fflush(stdout);
  }
  return *model->force_law;
}
} // namespace

double DFuncEnergy(double x, unsigned state, Model const* model)
{
  XB_Model const& law = law_of(model);
  double const s = x + model->power_stroke(state);
  // K s^2 / 2 is the stored energy only when the stiffness is constant: x = 2, stroke 3 and K = 2
  // give s = 5 and energy 25.
  return 0.5 * s * s * law.GetStiffness(s);
}

double DFuncForce(double x, unsigned state, Model const* model)
{
  // Comes first because it ends the run on a null model, which the next line dereferences.
  XB_Model const& law = law_of(model);
  double const s = x + model->power_stroke(state);
  return law.GetStiffness(s) * s;
}
