#include "kinetics/model_ralm.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "kinetics/model_util.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace
{
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "Ralm", &FactoryHelper<ModelRalm, Model, ModelParameter_s>::create);
} // namespace

// The full cycle: binding and unbinding, the stroke and its reverse, detachment
// from state 2.
ModelRalm::ModelRalm(ModelParameter_s const& p)
  : ModelRalm(p, Variant{"Ralm", p.file_name, false,
                         {{NO_TRANSITION, FORWARD, NO_TRANSITION},
                          {REVERSE, NO_TRANSITION, FORWARD},
                          {FORWARD, REVERSE, NO_TRANSITION}}})
{
}

ModelRalm::ModelRalm(ModelParameter_s const& p, Variant const& variant)
  : Model3State(p), eta(0.0), GBind(0.0), GStroke(0.0), dGStroke(0.0), k_12(0.0), k_21_cap(0.0),
    k_adp(0.0), delta(0.0), x0(0.0), E_D(0.0), name_(variant.name)
{
  construct(variant);
}

void ModelRalm::construct(Variant const& variant)
{
  if (variant.banner)
    std::cout << std::string(22, '<') << variant.name << std::string(24, '>') << " " << std::endl;

  // The file that is read is the one the rate messages name: the protein-C
  // variant reads its own, not the file name the run hands every model.
  file_name = variant.file;
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(variant.file);
  get_parameters(prm);

  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j)
      transition_type[i][j] = variant.types[i][j];

  CalculateX0();
  E_D = force_law->GetEnergy(D);
  RescaleBindFactor();
  WriteToTolvekOutput();
}

void ModelRalm::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("ralm");
  prm.declare_entry("kBT", "4.14", dealii::Patterns::Double(),
                    "Thermal energy (pN nm); the free-energy levels of the file are in units of it; "
                    "must be greater than 0");
  prm.declare_entry("k_bind", "170.0", dealii::Patterns::Double(),
                    "Binding constant (1/s): binding rate k_bind exp(-E(x)/kBT), E the crossbridge "
                    "energy at strain x; rescaled at construction for the several sites a free head "
                    "reaches (the listing shows the rescaled value)");
  prm.declare_entry("GBind", "3.63", dealii::Patterns::Double(),
                    "Free-energy drop on binding, weakly bound state below the free one (kBT)");
  prm.declare_entry("k_adp", "51.0", dealii::Patterns::Double(),
                    "Detachment constant of the strongly bound state by ADP release (1/s)");
  prm.declare_entry("D", "10.5", dealii::Patterns::Double(),
                    "Power-stroke distance (nm): the offset of the strongly bound state");
  prm.declare_entry("GStroke", "15.0", dealii::Patterns::Double(),
                    "Free-energy drop of the power stroke (kBT)");
  prm.declare_entry("k_12", "1000.0", dealii::Patterns::Double(),
                    "Power-stroke rate below the threshold strain (1/s); slowed above it");
  prm.declare_entry("k_21_cap", "100.0", dealii::Patterns::Double(),
                    "Reverse-stroke rate at the threshold strain (1/s); fixes the threshold");
  prm.declare_entry("delta", "1.0", dealii::Patterns::Double(),
                    "Strain step of the detachment law (nm): detachment rate k_adp exp((E(x + D) - E(x "
                    "+ D + delta)) / kBT)");
  prm.declare_entry("ener_cycle", "24.155", dealii::Patterns::Double(),
                    "Free energy of one ATP cycle: level of the free state after a completed cycle "
                    "(kBT)");
  prm.declare_entry("eta", "0.0", dealii::Patterns::Double(),
                    "Binding saturation (dimensionless); a magnitude below 1e-10 switches it off");
  prm.leave_subsection();
}

void ModelRalm::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("ralm");
  k_adp = prm.get_double("k_adp");
  D = prm.get_double("D");
  kBT = prm.get_double("kBT");
  check_thermal_energy(name_, file_name, "kBT", kBT);
  GStroke = prm.get_double("GStroke");
  GBind = prm.get_double("GBind");
  k_bind = prm.get_double("k_bind");
  double const ener_cycle = prm.get_double("ener_cycle");
  k_12 = prm.get_double("k_12");
  k_21_cap = prm.get_double("k_21_cap");
  delta = prm.get_double("delta");
  eta = prm.get_double("eta");
  prm.leave_subsection();

  // Levels are read in units of kBT and kept in pN nm.
  dGStroke = -GStroke * kBT;
  G1 = -GBind * kBT;
  G2 = G1 + dGStroke;
  G3 = -ener_cycle * kBT;
}

double ModelRalm::get_forward_rate(double x, unsigned from, unsigned to) const
{
  return get_forward_rate_terms(x, from, to).value();
}

BoltzmannRate ModelRalm::get_forward_rate_terms(double x, unsigned from, unsigned) const
{
  switch (from)
  {
  case 0:
  {
    double const e = force_law->GetEnergy(x) / kBT;
    if (std::fabs(eta) < 1e-10)
      return {k_bind, -e};
    return {k_bind * (1.0 + eta) / (1.0 + eta * std::exp(-e)), -e};
  }
  case 1:
    if (x0 > x)
      return {k_12, 0.0};
    // Above the threshold the stroke must stretch the spring further: slowed
    // by the extra elastic energy relative to the stroke at rest.
    return {k_12,
            (E_D - (force_law->GetEnergy(D + (x - x0)) - force_law->GetEnergy(x - x0))) / kBT};
  case 2:
    return {k_adp, (force_law->GetEnergy(x + D) - force_law->GetEnergy(x + D + delta)) / kBT};
  default:
    return {0.0, 0.0};
  }
}

std::string ModelRalm::rate_entries(unsigned from, unsigned to) const
{
  // A reverse rate follows from its forward law by detailed balance.
  unsigned const a = from < to ? from : to;
  unsigned const b = from < to ? to : from;
  if (a == 0 && b == 1)
    return entries_text({{"k_bind", k_bind}, {"GBind", GBind}, {"kBT", kBT}, {"eta", eta}});
  if (a == 1 && b == 2)
    return entries_text(
      {{"k_12", k_12}, {"k_21_cap", k_21_cap}, {"D", D}, {"GStroke", GStroke}, {"kBT", kBT}});
  if (a == 0 && b == 2)
    return entries_text({{"k_adp", k_adp}, {"D", D}, {"delta", delta}, {"kBT", kBT}});
  return std::string();
}

void ModelRalm::CalculateX0()
{
  // Increase of the elastic energy by the stroke, E(x + D) - E(x), on a strain grid.
  std::vector<std::pair<double, double>> table;
  table.reserve(101);
  double x = -25.0;
  for (unsigned i = 0; i < 101; ++i)
  {
    table.emplace_back(x, force_law->GetEnergy(x + D) - force_law->GetEnergy(x));
    x += 0.29;
  }
  // x0: where the reverse stroke taken from k_12 by detailed balance is k_21_cap.
  x0 = GetInverseValue(table, -(kBT * std::log(k_12 / k_21_cap) + dGStroke));
  // x0 enters the stroke rate only. A threshold at +infinity (k_12 = 0: the
  // stroke switched off) keeps the stroke at k_12 at every strain; NaN or
  // -infinity would make the stroke rate above it not a number. A model
  // without the stroke never reads x0.
  bool const strokes = transition_type[1][2] != NO_TRANSITION;
  if (strokes && (std::isnan(x0) || x0 == -std::numeric_limits<double>::infinity()))
    fatalf("%s: the stroke threshold strain is not finite (%g) with k_12 = %g, "
           "k_21_cap = %g, kBT = %g",
           name_, x0, k_12, k_21_cap, kBT);
}

void ModelRalm::RescaleBindFactor()
{
  // The three-state models need a bound fraction at zero strain to measure
  // the binding range against (k_bind = 0 included): without one the
  // rescaling has no width and no normalisation.
  double const f0 = get_forward_rate(0.0, 0, 1);
  double const p0 = f0 / (k_bind / std::exp(GBind) + f0);
  if (!(p0 > 0.0))
    fatalf("%s: the rescaling of k_bind has a zero normalisation (binding range %g nm, bound "
           "fraction %g at zero strain)%s",
           name_, std::nan(""), p0, rate_cause_text(*this, 0, 1).c_str());
  k_bind = free_energy_laws::rescaled_binding_constant(
    [this](double x) { return get_forward_rate(x, 0, 1); }, k_bind, GBind, *this, name_);
}

void ModelRalm::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** RALM MODEL ***********************\n\n");
  std::fprintf(fOutputFile, "\tk_adp:\t\t%15.8lf\n", k_adp);
  std::fprintf(fOutputFile, "\tD:\t\t\t%15.8lf\n", D);
  std::fprintf(fOutputFile, "\tRT:\t\t\t%15.8lf\n", kBT);
  std::fprintf(fOutputFile, "\tdGStroke:\t%15.8lf\n", dGStroke);
  std::fprintf(fOutputFile, "\tc_1:\t\t%15.8lf\n", G1);
  std::fprintf(fOutputFile, "\tc_2:\t\t%15.8lf\n", G2);
  std::fprintf(fOutputFile, "\tc_3:\t\t%15.8lf\n", k_bind);
  std::fprintf(fOutputFile, "\tc_4:\t\t%15.8lf\n", G3);
  std::fprintf(fOutputFile, "\tk12:\t\t%15.8lf\n", k_12);
  std::fprintf(fOutputFile, "\tk_cap:\t\t%15.8lf\n", k_21_cap);
  std::fprintf(fOutputFile, "\tdelta:\t\t%15.8lf\n", delta);
  std::fprintf(fOutputFile, "\teta:\t\t%15.8lf\n\n", eta);
}
