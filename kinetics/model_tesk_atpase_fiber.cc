/*
 * Computes the transition rates of an eight-state cycle from strain laws and file constants. The
 * constructor tags each pair of states as forward, reverse or no transition, reads the parameters,
 * derives the stroke threshold and the rescaled binding constant, and writes two tables; the later
 * steps rely on fields set by the earlier ones. A rate request enters at get_k, which goes by the
 * tag: forward pairs use forward_rate, the reverses of the first three transitions combine
 * forward_rate with get_G, and the other reverses are constants. The strain laws themselves come
 * from free_energy_laws.
 */
#include "kinetics/model_tesk_atpase_fiber.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "kinetics/model_3state.h"
#include "kinetics/model_util.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "TeskAtpaseFiber", &FactoryHelper<ModelTeskAtpaseFiber, Model, ModelParameter_s>::create);

char const* const model_name = "TeskAtpaseFiber";
unsigned const n_states_tesk = 8;

// Section "tesk_atpase_fiber", in the order of declaration, with what each
// entry sets. States are counted from 0: 0 free, 1 bound, 2 after the
// stroke, 3 after ADP release, 4 to 6 further attached states, 7 free again.
struct Entry
{
  char const* key;
  char const* default_value;
  char const* documentation;
};
// get_parameters looks these keys up by name, so renaming one means changing it there, or in
// constant_rates, as well.
Entry const entries[] = {
  {"k_bind", "170.0",
   "Binding constant (1/s): binding rate k_bind exp(-E(x)/kBT), E the crossbridge energy at strain "
   "x; binding uses its value rescaled for the several sites a free head reaches, unbinding the value "
   "read"},
  {"k_12", "10000.0", "Power-stroke rate (state 1 to 2) below the threshold strain (1/s)"},
  {"k_21_cap", "1000.0", "Reverse-stroke rate at the threshold strain (1/s); fixes the threshold"},
  {"k_adp", "51.0", "ADP-release rate (state 2 to 3) at zero strain (1/s)"},
  {"kBT", "4.14",
   "Thermal energy (pN nm); the free-energy levels of the file are in units of it; must be greater "
   "than 0"},
  {"D", "10.5", "Power-stroke distance (nm): the offset of state 2"},
  {"delta", "1.0", "Further displacement on ADP release (nm): states 3 to 6 are offset by D + delta"},
  {"GBind", "3.63", "Free-energy drop on binding, state 1 below the free state (kBT)"},
  {"GStroke", "13.96", "Free-energy drop of the power stroke, state 2 below state 1 (kBT)"},
  {"ener_cycle", "24.155", "Free energy of one ATP cycle (kBT); read and not used by the rates"},
  {"eta", "0.0", "Binding saturation (dimensionless); a magnitude below 1e-10 switches it off"},
  {"G_ATP", "24.0",
   "Free-energy rise of state 4 above state 3 (kBT); shown in energy.csv only, no rate uses it"},
  {"G_ADP", "24.0", "Free-energy drop on ADP release, state 3 below state 2 (kBT)"},
  {"detachment_multiplier", "1.0",
   "Divisor of kBT in the binding law at positive strain (dimensionless): binding there goes as "
   "exp(-E(x) / (kBT detachment_multiplier))"},
  {"k_34", "1.0", "Rate from state 3 to 4 (1/s)"},
  {"k_43", "1.0", "Rate from state 4 to 3 (1/s)"},
  {"k_45", "1.0", "Rate from state 4 to 5 (1/s)"},
  {"k_54", "1.0", "Rate from state 5 to 4 (1/s)"},
  {"k_56", "1.0", "Rate from state 5 to 6 (1/s)"},
  {"k_65", "1.0", "Rate from state 6 to 5 (1/s)"},
  {"k_67", "1.0", "Detachment rate from state 6 to the free state 7 (1/s)"},
  {"k_76", "1.0", "Rebinding rate from the free state 7 to state 6 (1/s)"},
  {"k_70", "1.0", "Rate from the free state 7 to the free state 0 (1/s)"},
  {"k_07", "1.0", "Rate from the free state 0 to the free state 7 (1/s)"},
  {"k_16", "1.0", "Side-link rate from state 1 to 6 (1/s)"},
  {"k_61", "1.0", "Side-link rate from state 6 to 1 (1/s)"}};

// The twelve constant rates, read in this order after the strain laws.
struct ConstantRate
{
  char const* key;
  double ModelTeskAtpaseFiber::*field;
};
// Pointers to members let one loop in get_parameters fill the twelve fields; each key must stand
// beside its own field, since nothing else ties the two together.
ConstantRate const constant_rates[] = {
  {"k_34", &ModelTeskAtpaseFiber::k_34}, {"k_43", &ModelTeskAtpaseFiber::k_43},
  {"k_45", &ModelTeskAtpaseFiber::k_45}, {"k_54", &ModelTeskAtpaseFiber::k_54},
  {"k_56", &ModelTeskAtpaseFiber::k_56}, {"k_65", &ModelTeskAtpaseFiber::k_65},
  {"k_67", &ModelTeskAtpaseFiber::k_67}, {"k_76", &ModelTeskAtpaseFiber::k_76},
  {"k_70", &ModelTeskAtpaseFiber::k_70}, {"k_07", &ModelTeskAtpaseFiber::k_07},
  {"k_16", &ModelTeskAtpaseFiber::k_16}, {"k_61", &ModelTeskAtpaseFiber::k_61}};

// The strains of both tables: -10 nm to 10 nm in steps of 0.01 nm.
double const table_from = -10.0;
double const table_to = 10.0;
// Gives about 2000 rows per table, (10 - (-10)) / 0.01. The strain is built up by repeated
// addition, so it carries a small rounding error.
double const table_step = 0.01;

// Returns null after a message when the file cannot be opened, and the run goes on without the
// table. Callers must test for null and close the file themselves.
FILE* open_table(char const* name)
{
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr)
    std::cout << model_name << ": " << name << " cannot be opened; the table is not written"
              << std::endl;
  return f;
}
} // namespace

ModelTeskAtpaseFiber::ModelTeskAtpaseFiber(ModelParameter_s const& p)
  : ActiveModel(p, n_states_tesk), G1(0.0), G2(0.0), G3(0.0), neg_ener_cycle(0.0), k_bind(0.0),
    k_bind_rescaled(0.0), D(0.0), delta(0.0), kBT(0.0), G_ADP(0.0), G_ATP(0.0), eta(0.0),
    GBind(0.0), GStroke(0.0), dGStroke(0.0), k_12(0.0), k_21_cap(0.0), k_adp(0.0), x0(0.0),
    detachment_multiplier(0.0), k_34(0.0), k_43(0.0), k_45(0.0), k_54(0.0), k_56(0.0),
    k_65(0.0), k_67(0.0), k_76(0.0), k_70(0.0), k_07(0.0), k_16(0.0), k_61(0.0)
{
  SetAttached();
  SetRateTypes();
  SetTransitions();

  // Parameters come before the derived values: CalculateX0 needs D, kBT, the stroke energy and
  // both stroke rates, and the laws divide by kBT, which is 0 until it is read. The tables come
  // last because get_k uses x0, k_bind_rescaled and the transition tags.
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(p.file_name);
  get_parameters(prm);

  CalculateX0();
  RescaleBindFactor();
  // Every instance rewrites both tables: after the fast and the slow model
  // they hold the slow model's values.
  print_energy(table_from, table_to, table_step);
  print_rates(table_from, table_to, table_step);
}

ModelTeskAtpaseFiber::~ModelTeskAtpaseFiber() {}

void ModelTeskAtpaseFiber::SetAttached()
{
  for (unsigned s = 0; s < n_states_tesk; ++s)
    attached[s] = s >= 1 && s <= 6;
}

void ModelTeskAtpaseFiber::SetRateTypes()
{
  // The constructor's initialiser list leaves rate_type out, so the whole table is cleared before
  // the pairs that exist are tagged.
  for (unsigned i = 0; i < n_states_tesk; ++i)
    for (unsigned j = 0; j < n_states_tesk; ++j)
      rate_type[i][j] = NO_TRANSITION;
  // The cycle forward and back, its closure 7 -> 0 (reverse 0 -> 7) and the
  // side link 1 -> 6 (reverse 6 -> 1).
  for (unsigned i = 0; i + 1 < n_states_tesk; ++i)
    rate_type[i][i + 1] = FORWARD;
  for (unsigned i = 1; i < n_states_tesk; ++i)
    rate_type[i][i - 1] = REVERSE;
  // Direction is a matter of the tag, not of the state numbers: 7 -> 0 is forward although the
  // number falls. With the two loops above this makes 9 forward and 9 reverse pairs.
  rate_type[7][0] = FORWARD;
  rate_type[1][6] = FORWARD;
  rate_type[6][1] = REVERSE;
  rate_type[0][7] = REVERSE;
}

// Derives the allowed table from rate_type, so it has to run after SetRateTypes, and again if a
// tag changes.
void ModelTeskAtpaseFiber::SetTransitions()
{
  for (unsigned i = 0; i < n_states_tesk; ++i)
    for (unsigned j = 0; j < n_states_tesk; ++j)
      allowed[i][j] = rate_type[i][j] != NO_TRANSITION;
}

void ModelTeskAtpaseFiber::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("tesk_atpase_fiber");
  for (Entry const& e : entries)
    prm.declare_entry(e.key, e.default_value, dealii::Patterns::Double(), e.documentation);
  prm.leave_subsection();
}

void ModelTeskAtpaseFiber::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("tesk_atpase_fiber");
  k_bind = prm.get_double("k_bind");
  k_12 = prm.get_double("k_12");
  k_21_cap = prm.get_double("k_21_cap");
  k_adp = prm.get_double("k_adp");
  kBT = prm.get_double("kBT");
  // Stops the run on a kBT that is zero, negative or not a number, before the levels below are
  // scaled by it.
  check_thermal_energy(model_name, file_name, "kBT", kBT);
  D = prm.get_double("D");
  delta = prm.get_double("delta");
  GBind = prm.get_double("GBind");
  GStroke = prm.get_double("GStroke");
  double const g_adp = prm.get_double("G_ADP");
  double const g_atp = prm.get_double("G_ATP");
  // Levels are read in units of kBT and kept in pN nm.
  dGStroke = -GStroke * kBT;
  // The signs differ: the ADP level is stored as a negative drop, the ATP level as a positive
  // rise. With the default entries G1 = -3.63 * 4.14 = -15.03, G2 = -15.03 - 57.79 = -72.82 and G3
  // = -72.82 - 99.36 = -172.18 pN nm.
  G_ADP = -g_adp * kBT;
  G_ATP = g_atp * kBT;
  G1 = -GBind * kBT;
  G2 = G1 + dGStroke;
  G3 = G2 + G_ADP;
  neg_ener_cycle = -prm.get_double("ener_cycle") * kBT;
  eta = prm.get_double("eta");
  detachment_multiplier = prm.get_double("detachment_multiplier");
  for (ConstantRate const& c : constant_rates)
    this->*c.field = prm.get_double(c.key);
  prm.leave_subsection();
}

// The offsets, 10.5 nm for state 2 and 11.5 nm for states 3 to 6 with the default entries, must
// agree with those in attached_state_energy, or the free energies would no longer match the
// geometry. power_stroke_entries repeats the same branches.
double ModelTeskAtpaseFiber::power_stroke(unsigned state) const
{
  if (state == 2)
    return D;
  if (state >= 3 && state <= 6)
    return D + delta;
  return 0.0;
}

std::string ModelTeskAtpaseFiber::power_stroke_entries(unsigned state) const
{
  if (state == 2)
    return entries_text({{"D", D}});
  if (state >= 3 && state <= 6)
    return entries_text({{"D", D}, {"delta", delta}});
  return std::string();
}

// The free state 0 is the reference level at 0. States 5, 6 and 7 also come back as 0, so a
// detailed balance can be taken among states 0 to 4 only; get_k uses it up to state 3.
double ModelTeskAtpaseFiber::get_G(double x, unsigned state) const
{
  return free_energy_laws::attached_state_energy(*force_law, x, state, D, delta, G1, G2, G3, G_ATP);
}

// Expects a pair tagged FORWARD: apart from state 1, which has two forward exits, the target is
// not looked at, so 2 -> 1 would get the ADP-release law. kb matters for binding alone. Factor and
// exponent stay separate so that get_reverse_rate can add exponents before the exponential is
// taken.
BoltzmannRate ModelTeskAtpaseFiber::forward_rate(double x, unsigned from, unsigned to,
                                                 double kb) const
{
  switch (from)
  {
  case 0:
    return free_energy_laws::binding(*force_law, x, kb, kBT, detachment_multiplier, eta);
  case 1:
    if (to == 2)
      return free_energy_laws::stroke(*force_law, x, k_12, x0, D, kBT);
    if (to == 6)
      return {k_16, 0.0};
    return {0.0, 0.0};
  case 2:
    // The exponent is minus the extra spring energy of moving the offset from D to D + delta,
    // stiffness * delta * (x + D + delta / 2) / kBT. It is zero at x = -(D + delta / 2), -11 nm
    // with the default entries, and release slows as strain grows from there.
    return free_energy_laws::adp_release(*force_law, x, k_adp, D, delta, kBT);
  case 3:
    return {k_34, 0.0};
  case 4:
    return {k_45, 0.0};
  case 5:
    return {k_56, 0.0};
  case 6:
    return {k_67, 0.0};
  case 7:
    return {k_70, 0.0};
  default:
    return {0.0, 0.0};
  }
}

// a and b name the forward transition a -> b, and the result is the rate b -> a. For unbinding
// with a harmonic spring, eta = 0 and a multiplier of 1, the spring energy cancels and leaves
// k_bind exp(-GBind), about 170 * 0.0265 = 4.5 per second at any strain.
double ModelTeskAtpaseFiber::get_reverse_rate(double x, unsigned a, unsigned b,
                                              BoltzmannRate const& kf) const
{
  return kf.times_boltzmann(get_G(x, a) - get_G(x, b), kBT);
}

double ModelTeskAtpaseFiber::get_k(double x, unsigned from, unsigned to,
                                   ActinSite_s const& site) const
{
  // A blocked site stops every transition of a head on it.
  if (site.state == 1)
    return 0.0;
  // Must precede the lookup below, since rate_type has just 8 rows and columns.
  if (from >= n_states_tesk || to >= n_states_tesk)
    return 0.0;

  double k = 0.0;
  switch (rate_type[from][to])
  {
  case FORWARD:
    // Binding takes the rescaled constant while unbinding below takes the one read, so the two
    // rates balance at the free energies only when the rescaling leaves k_bind unchanged.
    k = get_forward_rate(x, from, to, k_bind_rescaled);
    break;
  case REVERSE:
    if ((from == 1 && to == 0) || (from == 2 && to == 1) || (from == 3 && to == 2))
      // Detailed balance against the forward law at the binding constant as
      // read, also for the reverse of binding.
      k = get_reverse_rate(x, to, from, forward_rate(x, to, from, k_bind));
    else if (from == 0 && to == 7)
      k = k_07;
    else if (from == 4 && to == 3)
      k = k_43;
    else if (from == 5 && to == 4)
      k = k_54;
    else if (from == 6 && to == 5)
      k = k_65;
    else if (from == 6 && to == 1)
      k = k_61;
    else if (from == 7 && to == 6)
      k = k_76;
    break;
  default:
    return 0.0;
  }

  // The two transitions that take a head from an attached state to a free one; a new detaching
  // transition has to be added here.
  static Transition_s const detaching[] = {{1, 0}, {6, 7}};
  return free_energy_laws::checked_rate(*this, model_name, from, to, x,
                                        with_site_factor(k, from, to, site, detaching));
}

std::string ModelTeskAtpaseFiber::rate_entries(unsigned from, unsigned to) const
{
  // The keys count the states from 0; a reverse rate of the first three
  // transitions follows from its forward law by detailed balance.
  std::string const shared = free_energy_laws::shared_cycle_entries(*this, from, to);
  // The shared entries take precedence; the table below serves the constant rates, and a pair
  // found in neither yields an empty string.
  if (!shared.empty())
    return shared;
  struct Fixed_s
  {
    unsigned from, to;
    char const* key;
    double value;
  };
  Fixed_s const fixed[] = {{3, 4, "k_34", k_34}, {4, 3, "k_43", k_43}, {4, 5, "k_45", k_45},
                           {5, 4, "k_54", k_54}, {5, 6, "k_56", k_56}, {6, 5, "k_65", k_65},
                           {6, 7, "k_67", k_67}, {7, 6, "k_76", k_76}, {7, 0, "k_70", k_70},
                           {0, 7, "k_07", k_07}, {1, 6, "k_16", k_16}, {6, 1, "k_61", k_61}};
  for (Fixed_s const& f : fixed)
    if (f.from == from && f.to == to)
      return entries_text({{f.key, f.value}});
  return std::string();
}

// The threshold is the strain at which the reverse stroke, by detailed balance, reaches k_21_cap.
// With the default entries the stroke must raise the spring energy by 57.79 - 4.14 * ln(10) =
// 48.26 pN nm there. The sign is turned because stroke_threshold takes the energy drop as a
// positive number.
void ModelTeskAtpaseFiber::CalculateX0()
{
  x0 = free_energy_laws::stroke_threshold(*force_law, D, kBT, k_12, k_21_cap, -dGStroke,
                                          model_name);
}

double ModelTeskAtpaseFiber::GetInverseValue(std::vector<std::pair<double, double>>& table,
                                             double y)
{
  // The leading :: selects the free function; without it the method would call itself.
  return ::GetInverseValue(table, y);
}

// Samples the binding law with k_bind as read and stores the result in a separate field, so
// unbinding keeps the original constant and a second call does not rescale twice. The result is
// k_bind * B / (A + B), with B the rate summed over the binding window and A the share of
// neighbouring sites; a k_bind of 0 stays 0.
void ModelTeskAtpaseFiber::RescaleBindFactor()
{
  k_bind_rescaled = free_energy_laws::rescaled_binding_constant(
    [this](double x) { return get_forward_rate(x, 0, 1, k_bind); }, k_bind, GBind, *this,
    model_name);
  std::cout << "k bind scaled: " << k_bind_rescaled << std::endl;
}

void ModelTeskAtpaseFiber::print_energy(double from, double to, double step) const
{
  FILE* f = open_table("energy.csv");
  if (f == nullptr)
    return;
  std::fprintf(f, "x[nm]/energy,");
  for (unsigned s = 0; s < n_states_tesk; ++s)
    std::fprintf(f, "State %u,", s);
  std::fprintf(f, "\n");
  // step must be positive, or the strain never passes the upper end.
  for (double x = from; x <= to; x += step)
  {
    std::fprintf(f, "%e,", x);
    for (unsigned s = 0; s < n_states_tesk; ++s)
      std::fprintf(f, "%e,", get_G(x, s));
    std::fprintf(f, "\n");
  }
  close_or_die(f, "energy.csv");
}

void ModelTeskAtpaseFiber::print_rates(double from, double to, double step) const
{
  FILE* f = open_table("rates.csv");
  if (f == nullptr)
    return;
  std::fprintf(f, "x[nm]/rates,");
  // The header and the rows walk the pairs in the same order under the same test, which keeps each
  // of the 18 rate columns under its label; change both together.
  for (unsigned i = 0; i < n_states_tesk; ++i)
    for (unsigned j = 0; j < n_states_tesk; ++j)
      if (rate_type[i][j] != NO_TRANSITION)
        std::fprintf(f, "%u -> %u,", i, j);
  std::fprintf(f, "\n");
  for (double x = from; x <= to; x += step)
  {
    std::fprintf(f, "%e,", x);
    for (unsigned i = 0; i < n_states_tesk; ++i)
      for (unsigned j = 0; j < n_states_tesk; ++j)
        if (rate_type[i][j] != NO_TRANSITION)
          std::fprintf(f, "%e,", get_k(x, i, j, open_site()));
    std::fprintf(f, "\n");
  }
  close_or_die(f, "rates.csv");
}
