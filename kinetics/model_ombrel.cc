/*
 * Supplies the forward rate laws, energy levels and transition table of a three-state crossbridge
 * cycle. The constructor reads the parameters, converts the levels to pN nm and fills the table
 * that the base class's get_k consults. The base class derives the reverse rates from the same
 * laws and levels, so changing a forward law changes its reverse too.
 */
#include "kinetics/model_ombrel.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "kinetics/model_util.h"

#include <cmath>
#include <cstdio>

namespace
{
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "Ombrel", &FactoryHelper<ModelOmbrel, Model, ModelParameter_s>::create);
} // namespace

ModelOmbrel::ModelOmbrel(ModelParameter_s const& p) : Model3State(p)
{
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(p.file_name);
  get_parameters(prm);

  // Rows are the state left, columns the state entered. 2 -> 0 closes the cycle, so its reverse 0
  // -> 2 is balanced against G3, the free state one cycle further on, and not against the free
  // state at level 0.
  unsigned const types[3][3] = {{NO_TRANSITION, FORWARD, REVERSE_CYCLE},
                                {REVERSE, NO_TRANSITION, FORWARD},
                                {FORWARD, REVERSE, NO_TRANSITION}};
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j)
      transition_type[i][j] = types[i][j];

  // The binding normalisation takes the square root of stiffness / (2 pi kBT):
  // a negative (or undefined) value would make every binding and unbinding
  // rate not a number.
  double const stiffness = force_law->GetStiffness(0.0);
  double const spread = stiffness / (2.0 * M_PI * kBT);
  // The negated comparison also catches NaN. Zero stiffness passes and gives a zero prefactor at
  // that strain.
  if (!(spread >= 0.0) || !std::isfinite(spread))
    fatalf("Ombrel: the binding rate is not a number: stiffness %g at zero strain over "
           "2 pi kBT (kBT = %g) gives %g under the square root",
           stiffness, kBT, spread);
}

void ModelOmbrel::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("ombrel");
  prm.declare_entry("kBT", "4.14", dealii::Patterns::Double(),
                    "Thermal energy (pN nm); the free-energy levels of the file are in units of it; "
                    "must be greater than 0");
  prm.declare_entry("k_bind", "1000.0", dealii::Patterns::Double(),
                    "Binding prefactor (nm/s): binding rate k_bind (k(x) / (2 pi kBT))^0.5 exp(-E(x) "
                    "/ kBT), k and E the crossbridge stiffness and energy at strain x; not rescaled");
  prm.declare_entry("GBind", "4.3", dealii::Patterns::Double(),
                    "Free-energy drop on binding, pre-stroke state below the free one (kBT)");
  prm.declare_entry("ener_cycle", "24.155", dealii::Patterns::Double(),
                    "Free energy of one ATP cycle: level of the free state after a completed cycle, "
                    "used by the direct entry of a free head into the post-stroke state (kBT)");
  prm.declare_entry("D", "7.0", dealii::Patterns::Double(),
                    "Power-stroke distance (nm): the offset of the post-stroke state");
  prm.declare_entry("GStroke", "6.423", dealii::Patterns::Double(),
                    "Free-energy drop of the power stroke (kBT)");
  prm.leave_subsection();
}

void ModelOmbrel::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("ombrel");
  D = prm.get_double("D");
  kBT = prm.get_double("kBT");
  // Checked before kBT scales the levels below and divides in the binding law.
  check_thermal_energy("Ombrel", file_name, "kBT", kBT);
  double const GStroke = prm.get_double("GStroke");
  double const GBind = prm.get_double("GBind");
  k_bind = prm.get_double("k_bind");
  double const ener_cycle = prm.get_double("ener_cycle");
  prm.leave_subsection();

  // Levels are read in units of kBT and kept in pN nm.
  G1 = -GBind * kBT;
  // The stroke's drop counts from state 1, whereas G3 counts from the free state at 0. The default
  // entries give G1 = -17.8, G2 = -17.8 - 26.6 = -44.4 and G3 = -100.0.
  G2 = G1 - GStroke * kBT;
  G3 = -ener_cycle * kBT;
}

double ModelOmbrel::get_forward_rate(double x, unsigned from, unsigned to) const
{
  return get_forward_rate_terms(x, from, to).value();
}

// The target state is left unnamed because the table gives each state a single FORWARD exit: 0 ->
// 1, 1 -> 2 and 2 -> 0. A second one from the same state would need it.
BoltzmannRate ModelOmbrel::get_forward_rate_terms(double x, unsigned from, unsigned) const
{
  switch (from)
  {
  case 0:
    // The energy stays an exponent so that it can cancel in the unbinding rate 1 -> 0, where G(1)
    // contains it as well. What remains is the prefactor times exp(G1 / kBT), exp(-4.3) by
    // default, even where the binding rate itself underflows to 0.
    return {k_bind * std::pow(force_law->GetStiffness(x) / (2.0 * M_PI * kBT), 0.5),
            -force_law->GetEnergy(x) / kBT};
  case 1:
    // Gives 6000 at zero strain, falls towards 1000 at large positive strain and grows
    // exponentially at negative strain.
    return {1000.0 + 5000.0 / std::exp(x), 0.0};
  case 2:
    // Both branches are non-negative and meet at 0 for zero strain; x = 3 gives 6, x = -3 gives
    // 300.
    return {x > 0 ? 2.0 * x : -100.0 * x, 0.0};
  default:
    return {0.0, 0.0};
  }
}
