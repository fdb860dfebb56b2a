#include "kinetics/model_vrel.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/generic_factory.h"
#include "core/logger.h"
#include "core/parameter_file.h"
#include "core/protocol.h"
#include "core/run_state.h"
#include "kinetics/model_util.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace
{
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "Vrel", &FactoryHelper<ModelVrel, Model, ModelParameter_s>::create);

char const* const model_name = "Vrel";
char const* const calcium_file = "ca_protocol.dat";

// The cycle 0 -> 1 -> 2 -> 3 -> 4 -> 0 with the reverses of binding, stroke
// and ADP release, the constant entries 0 -> 4 and 0 -> 5 of the free states,
// and the release 5 -> 0 from the OFF state.
unsigned const rate_type_vrel[6][6] = {
  {0, 1, 0, 0, 2, 2},
  {2, 0, 1, 0, 0, 0},
  {0, 2, 0, 1, 0, 0},
  {0, 0, 2, 0, 1, 0},
  {1, 0, 0, 0, 0, 0},
  {1, 0, 0, 0, 0, 0}};

// Section "vrel", in the order of declaration, with what each entry sets.
// The keys count the states from 1: 1 free, 2 bound, 3 after the stroke, 4
// after ADP release, 5 free after detachment, 6 the free OFF state.
struct Entry
{
  char const* key;
  char const* default_value;
  char const* documentation;
};
Entry const entries[] = {
  {"kBT", "4.14",
   "Thermal energy (pN nm); the free-energy levels of the file are in units of it; must be greater "
   "than 0"},
  {"k_bind", "170.0",
   "Binding constant (1/s): binding rate k_bind exp(-E(x)/kBT), E the crossbridge energy at strain "
   "x; binding uses its value rescaled for the several sites a free head reaches, unbinding the value "
   "read"},
  {"GBind", "3.63", "Free-energy drop on binding, state 2 below the free state (kBT)"},
  {"k_adp", "51.0", "ADP-release rate (state 3 to 4) at zero strain (1/s)"},
  {"D", "10.5", "Power-stroke distance (nm): the offset of state 3"},
  {"GStroke", "15.0", "Free-energy drop of the power stroke, state 3 below state 2 (kBT)"},
  {"k_12", "1000.0", "Power-stroke rate (state 2 to 3) below the threshold strain (1/s)"},
  {"k_21_cap", "100.0", "Reverse-stroke rate at the threshold strain (1/s); fixes the threshold"},
  {"delta", "1.0", "Further displacement on ADP release (nm): state 4 is offset by D + delta"},
  {"ener_cycle", "24.155", "Free energy of one ATP cycle (kBT); listed, not used by the rates"},
  {"eta", "0.0", "Binding saturation (dimensionless); a magnitude below 1e-10 switches it off"},
  {"G_ATP", "24.0", "Free-energy rise of state 5 above state 4 (kBT); no rate of the run uses it"},
  {"G_ADP", "24.0", "Free-energy drop on ADP release, state 4 below state 3 (kBT)"},
  {"k_45", "1000000.0", "Detachment rate from state 4 to the free state 5 (1/s)"},
  {"k_51", "100.0", "Rate from the free state 5 to the free state 1 (1/s)"},
  {"k_15", "10.0", "Rate from the free state 1 to the free state 5 (1/s)"},
  {"k_61", "10.0",
   "Read and not used (1/s): the OFF state is left at the calcium rate of k_ps_0, k_ps_max, ca_50 "
   "and b_param"},
  {"k_16", "10.0", "Rate from the free state 1 into the OFF state 6 (1/s)"},
  {"k_ps_0", "10.0", "Rate out of the OFF state without calcium (1/s)"},
  {"k_ps_max", "500.0",
   "Rate out of the OFF state at saturating calcium (1/s): k_ps_0 + (k_ps_max - k_ps_0) Ca^b / (Ca^b "
   "+ ca_50^b), Ca the calcium concentration of the first record of ca_protocol.dat"},
  {"ca_50", "1.0E-6", "Calcium concentration of half the rise of the OFF-state rate (mol/l)"},
  {"b_param", "2.0", "Hill exponent of the OFF-state rate (dimensionless)"},
  {"detachment_multiplier", "1.0",
   "Divisor of kBT in the binding law at positive strain (dimensionless): binding there goes as "
   "exp(-E(x) / (kBT detachment_multiplier))"}};

// The rows of the rate table: strains from -10 nm in steps of 0.01 nm.
double const table_from = -10.0;
double const table_to = 10.0;
double const table_step = 0.01;

// Formats into buffer, growing it to the length that the values need.
void format_into(std::vector<char>& buffer, char const* format, double a, double b, double c,
                 double d, double e)
{
  int const n = std::snprintf(buffer.data(), buffer.size(), format, a, b, c, d, e);
  if (n >= 0 && static_cast<std::size_t>(n) >= buffer.size())
  {
    buffer.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, a, b, c, d, e);
  }
}
} // namespace

ModelVrel::ModelVrel(ModelParameter_s const& p)
  : Model6State(p, model_name), eta(0.0), GBind(0.0), GStroke(0.0), dGStroke(0.0), k_12(0.0), k_21_cap(0.0),
    k_adp(0.0), x0(0.0), detachment_multiplier(0.0)
{
  calcium.reset(new Protocol(calcium_file));
  // Only the first record is ever evaluated; later ones must not pass unnoticed.
  calcium->note_first_record_only(model_name);

  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(p.file_name);
  get_parameters(prm);

  // The Hill law divides by ca_50^b and raises the calcium to b: a half-rise
  // calcium that is not positive, or a negative exponent, gives no law.
  if (!(ca_50 > 0.0))
    fatalf("Vrel model file %s: ca_50 = %g must be greater than 0",
           file_name_shown(p.file_name).c_str(), ca_50);
  if (!(b_param >= 0.0))
    fatalf("Vrel model file %s: b_param = %g must not be negative",
           file_name_shown(p.file_name).c_str(), b_param);

  set_rate_types(rate_type_vrel);
  CalculateX0();
  RescaleBindFactor();
  WriteToTolvekOutput();
  write_rate_table();
}

// The calcium protocol's files are closed here, before the base goes.
ModelVrel::~ModelVrel() {}

void ModelVrel::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("vrel");
  for (Entry const& e : entries)
    prm.declare_entry(e.key, e.default_value, dealii::Patterns::Double(), e.documentation);
  prm.leave_subsection();
}

void ModelVrel::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("vrel");
  k_adp = prm.get_double("k_adp");
  D = prm.get_double("D");
  kBT = prm.get_double("kBT");
  check_thermal_energy(model_name, file_name, "kBT", kBT);
  GStroke = prm.get_double("GStroke");
  GBind = prm.get_double("GBind");
  k_bind = prm.get_double("k_bind");
  double const ener_cycle = prm.get_double("ener_cycle");
  double const g_adp = prm.get_double("G_ADP");
  double const g_atp = prm.get_double("G_ATP");
  k_12 = prm.get_double("k_12");
  k_21_cap = prm.get_double("k_21_cap");
  delta = prm.get_double("delta");
  k_45 = prm.get_double("k_45");
  k_51 = prm.get_double("k_51");
  k_15 = prm.get_double("k_15");
  k_61 = prm.get_double("k_61");
  k_16 = prm.get_double("k_16");
  eta = prm.get_double("eta");
  k_ps_0 = prm.get_double("k_ps_0");
  k_ps_max = prm.get_double("k_ps_max");
  ca_50 = prm.get_double("ca_50");
  b_param = prm.get_double("b_param");
  detachment_multiplier = prm.get_double("detachment_multiplier");
  prm.leave_subsection();

  // Levels are read in units of kBT and kept in pN nm.
  dGStroke = -GStroke * kBT;
  G1 = -GBind * kBT;
  G2 = G1 + dGStroke;
  G_ADP = -g_adp * kBT;
  G_ATP = g_atp * kBT;
  G3 = G2 + G_ADP;
  neg_ener_cycle = -ener_cycle * kBT;
}

BoltzmannRate ModelVrel::forward_rate(double x, unsigned from, unsigned /*to*/, double kb) const
{
  switch (from)
  {
  case 0:
    return free_energy_laws::binding(*force_law, x, kb, kBT, detachment_multiplier, eta);
  case 1:
    return free_energy_laws::stroke(*force_law, x, k_12, x0, D, kBT);
  case 2:
    return free_energy_laws::adp_release(*force_law, x, k_adp, D, delta, kBT);
  case 3:
    return {k_45, 0.0};
  case 4:
    return {k_51, 0.0};
  case 5:
    return {calcium_release_rate(), 0.0};
  default:
    return {0.0, 0.0};
  }
}

std::string ModelVrel::rate_entries(unsigned from, unsigned to) const
{
  // A reverse rate follows from its forward law by detailed balance.
  std::string const shared = free_energy_laws::shared_cycle_entries(*this, from, to);
  if (!shared.empty())
    return shared;
  if (from == 3 && to == 4)
    return entries_text({{"k_45", k_45}});
  if (from == 4 && to == 0)
    return entries_text({{"k_51", k_51}});
  if (from == 0 && to == 4)
    return entries_text({{"k_15", k_15}});
  if (from == 0 && to == 5)
    return entries_text({{"k_16", k_16}});
  if (from == 5 && to == 0)
    return entries_text({{"k_ps_0", k_ps_0}, {"k_ps_max", k_ps_max}, {"ca_50", ca_50},
                         {"b_param", b_param}});
  return std::string();
}

double ModelVrel::calcium_release_rate() const
{
  // The first record at the model's time; a ramp's start value is 0.0.
  double const t = get_time_step();
  ControlMode mode = LENGTH_PRESCRIBED;
  double ca = 0.0;
  calcium->get_value(t, mode, ca, 0.0);
  if (!(ca >= 0.0) || !std::isfinite(ca))
    fatalf("Vrel: the calcium concentration of \"%s\" at time %g is %g; the release from "
           "the OFF state needs a finite concentration of 0 or more\n%s",
           calcium_file, t, ca, calcium->value_origin().c_str());
  // Hill law Ca^b / (Ca^b + ca_50^b). Where a power overflows or both
  // underflow, the same fraction as 1 / (1 + (ca_50 / Ca)^b).
  double const cb = std::pow(ca, b_param);
  double fraction = cb / (cb + std::pow(ca_50, b_param));
  if (!std::isfinite(fraction))
    fraction = 1.0 / (1.0 + std::pow(ca_50 / ca, b_param));
  return k_ps_0 + (k_ps_max - k_ps_0) * fraction;
}

void ModelVrel::CalculateX0()
{
  x0 = free_energy_laws::stroke_threshold(*force_law, D, kBT, k_12, k_21_cap, -dGStroke,
                                          model_name);
}

void ModelVrel::RescaleBindFactor()
{
  k_bind_rescaled = free_energy_laws::rescaled_binding_constant(
    [this](double x) { return get_forward_rate(x, 0, 1, k_bind); }, k_bind, GBind, *this,
    model_name);
  std::cout << "MODEL VREL C_ = " << k_bind_rescaled << "\n";
}

void ModelVrel::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** VREL MODEL ***********************\n\n");
  std::fprintf(fOutputFile, "\tk_adp:\t\t%15.8lf\n", k_adp);
  std::fprintf(fOutputFile, "\tD:\t\t\t%15.8lf\n", D);
  std::fprintf(fOutputFile, "\tRT:\t\t\t%15.8lf\n", kBT);
  std::fprintf(fOutputFile, "\tdGStroke:\t%15.8lf\n", dGStroke);
  std::fprintf(fOutputFile, "\tc_1:\t\t%15.8lf\n", G1);
  std::fprintf(fOutputFile, "\tc_2:\t\t%15.8lf\n", G2);
  std::fprintf(fOutputFile, "\tc_3:\t\t%15.8lf\n", k_bind);
  std::fprintf(fOutputFile, "\tc_4:\t\t%15.8lf\n", neg_ener_cycle);
  std::fprintf(fOutputFile, "\tk12:\t\t%15.8lf\n", k_12);
  std::fprintf(fOutputFile, "\tk_cap:\t\t%15.8lf\n", k_21_cap);
  std::fprintf(fOutputFile, "\tdelta:\t\t%15.8lf\n", delta);
  std::fprintf(fOutputFile, "\teta:\t\t%15.8lf\n\n", eta);
}

// Binding, unbinding, stroke and reverse stroke on an open site, one row per
// strain, to "model_vrel_rates.csv" (log 0, opened once per run: the rows of
// every instance follow one another).
void ModelVrel::write_rate_table() const
{
  std::vector<char> row(128);
  for (double x = table_from; x <= table_to; x += table_step)
  {
    format_into(row, "%10.8lf,%10.8lf,%10.8lf, %10.8lf,%10.8lf\n", x, get_k(x, 0, 1),
                get_k(x, 1, 0), get_k(x, 1, 2), get_k(x, 2, 1));
    Logger::Write(row.data(), LOG_MODEL_VREL_RATES, false);
  }
}
