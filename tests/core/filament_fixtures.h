#ifndef TOLVEK_TESTS_CORE_FILAMENT_FIXTURES_H
#define TOLVEK_TESTS_CORE_FILAMENT_FIXTURES_H

// Small doubles for driving a Filament in isolation: a lattice with a handful
// of nodes laid out by hand, a two-state crossbridge model with constant
// rates, simple force laws and a scripted draw source for the stepper.

#include "core/XB_Models.h"
#include "core/filament.h"
#include "core/run_state.h"
#include "geometry/geometry.h"
#include "kinetics/fixed_dt_mc.h"
#include "kinetics/model.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace filament_fixtures
{
// Lattice given node by node: per sub-filament its reference positions and
// its E and A; the heads it lays out; the sites it offers to any free head
// (a site is offered only while nothing is bound to it).
class HandLattice : public Geometry
{
public:
  struct Fibre
  {
    std::vector<double> x;
    double E;
    double A;
  };

  bool is_actin(unsigned fibre) const override { return fibre != 0; }

  void initialize_filament(FilamentData& data) const override
  {
    std::vector<unsigned> counts;
    for (Fibre const& f : fibres)
      counts.push_back(static_cast<unsigned>(f.x.size()));
    data.initialize(counts);
    for (std::size_t f = 0; f < fibres.size(); ++f)
      for (std::size_t n = 0; n < fibres[f].x.size(); ++n)
        data.ref_positions[f][n] = data.positions[f][n] = fibres[f].x[n];
    data.heads = heads;
  }

  void get_fibre_stiffness(unsigned fibre, double& E, double& A) const override
  {
    E = fibres[fibre].E;
    A = fibres[fibre].A;
  }

  void get_binding_sites(FilamentData const& data, MyosinHead_s const& /*head*/,
                         std::vector<BindingSite_s>& out) const override
  {
    ++searches;
    for (BindingSite_s const& b : offer)
      if (data.bound_heads[b.fibre][b.site] == 0)
        out.push_back(b);
  }

  void add_head(unsigned node, HeadKind kind = SLOW_HEAD)
  {
    heads.push_back({node, 0u, 0u, NO_SITE, NO_SITE, 0u, kind, 0u, 0.0, 0.0});
  }

  std::vector<Fibre> fibres;
  std::vector<MyosinHead_s> heads;
  std::vector<BindingSite_s> offer;
  mutable int searches = 0;
};

// State 0 detached, state 1 attached; constant rates; a power stroke per state.
class TwoStateModel : public Model
{
public:
  TwoStateModel(XB_Model* law, double k_bind, double k_unbind, std::vector<double> stroke = {0.0, 0.0})
    : Model(ModelParameter_s{law, ""}, 2), k_bind(k_bind), k_unbind(k_unbind), stroke(stroke)
  {
    attached[1] = true;
  }
  bool IsPowerStrokeState(int) const override { return false; }
  double get_k(double, unsigned from, unsigned to) const override
  {
    if (from == 0 && to == 1)
      return k_bind;
    if (from == 1 && to == 0)
      return k_unbind;
    return 0.0;
  }
  double power_stroke(unsigned state) const override { return stroke[state]; }

  double k_bind;
  double k_unbind;
  std::vector<double> stroke;
};

// F = a x + b x^2, K = a + 2 b x: a linear spring for b = 0.
class PolyLaw : public XB_Model
{
public:
  PolyLaw(double a, double b = 0.0) : a(a), b(b) {}
  double GetStiffness(double x) const override { return a + 2.0 * b * x; }
  double GetForce(double x) const override { return a * x + b * x * x; }
  double GetEnergy(double x) const override { return 0.5 * a * x * x + b * x * x * x / 3.0; }
  bool IsNonLinear() const override { return b != 0.0; }
  double a;
  double b;
};

// Draws served from a script through the stepper's test hook; counts them.
struct ScriptedDraws
{
  ScriptedDraws()
  {
    queue().clear();
    taken() = 0;
    random_draw_hook = &next;
  }
  ~ScriptedDraws() { random_draw_hook = nullptr; }
  void push(std::vector<double> const& r) { queue().insert(queue().end(), r.begin(), r.end()); }
  static std::deque<double>& queue()
  {
    static std::deque<double> q;
    return q;
  }
  static int& taken()
  {
    static int n = 0;
    return n;
  }
  static double next()
  {
    ++taken();
    if (queue().empty())
    {
      ADD_FAILURE() << "more draws than scripted";
      return 0.5;
    }
    double const r = queue().front();
    queue().pop_front();
    return r;
  }
};

// Binds the head to a site by hand, as the stepper's binding leaves it.
inline void bind_by_hand(Filament& filament, unsigned head, unsigned fibre, unsigned site,
                         unsigned state = 1)
{
  MyosinHead_s& h = filament.data.heads[head];
  h.state = state;
  h.site = site;
  h.actin_fibre = fibre;
  filament.data.attached_heads.push_back(&h);
  // The heads changed outside a Monte Carlo step: its counts are stale.
  filament.head_states_valid = false;
}
} // namespace filament_fixtures

#endif
