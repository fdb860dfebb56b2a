#include "kinetics/model_varsk9_C3.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "kinetics/model_util.h"
#include "kinetics/xratesc.h"
#include "kinetics/xratesc_c4.h"
#include "kinetics/xratesc_c5.h"
#include "kinetics/xratesc_c6.h"
#include "kinetics/xratesc_c7.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace
{
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "Varsk9", &FactoryHelper<ModelVarsk9_C3, Model, ModelParameter_s>::create);

char const* const variant_names[] = {"C3", "C4", "C5", "C6", "C7"};

// Spacing (nm) of the actin sites assumed by the rescaling of the binding
// constants, and the strain step of its samples.
double const site_spacing = 5.5;
double const sample_step = 0.1;

// Bounds that keep a bad file from a construction that would not end or not
// fit in memory: grid points of the rate table (81 rates each, 650 MB at the
// bound), samples of the rescaling (a binding range of half-width up to
// 5000 nm).
double const max_grid_points = 1e6;
double const max_samples = 1e5;

// The force laws build their integral tables with kT = 4.0 pN nm.
double const integral_table_kT = 4.0;

// The rate constants of section "rates", in the order of declaration. k_28,
// k_82 and k_73 are declared twice; the later default, "0.0", is in force.
// Entries from c7_only_from on are read under "C7" only.
struct RateKey
{
  char const* key;
  char const* value;
};
RateKey const rate_keys[] = {
  {"k_13", "100.0"}, {"k_31", "10.0"},   {"k_94", "80.0"},    {"k_49", "8.0"},   {"k_32", "0.1"},
  {"k_23", "1e-3"},  {"k_21", "1.0"},    {"k_12", "0.0"},     {"k_19", "100.0"}, {"k_91", "10.0"},
  {"k_26", "5.0"},   {"k_62", "0.2"},    {"k_28", "100.0"},   {"k_82", "0.002"}, {"k_34", "100.0"},
  {"k_43", "10.0"},  {"k_45", "10000.0"}, {"k_54", "200.0"},  {"k_57", "2.0e5"}, {"k_75", "100.0"},
  {"k_68", "2.0e5"}, {"k_86", "100.0"},  {"k_56", "50.0"},    {"k_65", "5.0"},   {"k_78", "80.0"},
  {"k_87", "8.0"},   {"k_81", "5000.0"}, {"k_18", "5000.0"},  {"k_53", "0.0"},   {"k_73", "0.0"},
  {"k_14", "0.0"},   {"k_41", "0.0"},    {"k_95", "0.0"},     {"k_59", "0.0"},   {"k_28", "0.0"},
  {"k_82", "0.0"},   {"k_36", "0.0"},    {"k_63", "0.0"},     {"k_37", "0.0"},   {"k_73", "0.0"},
  {"k_67", "0.0"},   {"k_76", "0.0"}};
std::size_t const c7_only_from = 30;

// The states of a key "k_ij".
unsigned key_from(char const* key) { return static_cast<unsigned>(key[2] - '0'); }
unsigned key_to(char const* key) { return static_cast<unsigned>(key[3] - '0'); }

char const* const misc_keys[] = {"dco", "kmax", "gmax", "eta1", "eta2", "eta3", "eta4", "eta5",
                                 "g1", "g2", "g3", "lambda", "phod", "kkstar"};
char const* const misc_defaults[] = {"7.0", "1e6", "1e5", "10.0", "10.0", "10.0", "10.0", "10.0",
                                     "314", "631", "1e9", "1.0", "1.0", "1.0"};
char const* const state_keys[] = {"cc", "ccm", "dm", "dp", "gm", "gp"};
char const* const powerstroke_keys[] = {"h", "hd", "ht", "ha", "hb"};
char const* const powerstroke_defaults[] = {"4.0", "4.0", "1.0", "0.0", "0.0"};

// What the entries of the sections "misc", "state4" to "state9" and
// "powerstroke" set, in the order of the keys above.
char const* const misc_documentation[] = {
  "Half-width of the binding window (nm); also the range of the binding-constant rescaling",
  "Cap of every rate of the kernels (1/s)",
  "Rate outside the strain range of a state's unbinding, variants C3 to C5 (1/s)",
  "Binding saturation of the binding between states 1 and 9 (dimensionless)",
  "Binding saturation of the bindings of state 2 to states 6 and 8 (dimensionless)",
  "Binding saturation of the binding between states 3 and 4, and in C5 of state 3 to 5 and 7 "
  "(dimensionless)",
  "Kernel constant of variant C7 (dimensionless)",
  "Kernel constant of variant C7 (dimensionless)",
  "Rate constant of the end of the cycle, variants C4 and C5 (1/s)",
  "Rate constant of the end of the cycle, variants C4 and C5 (1/s)",
  "Rate constant of the end of the cycle, variant C4 (1/s)",
  "Factor on the exchanges of state 8 towards 7 and 6, variant C4 (dimensionless)",
  "Kernel constant of variant C6 (dimensionless)",
  "Kernel constant of variant C6 (dimensionless)"};
char const* const state_documentation[] = {
  "Strain coefficient of the state's Boltzmann factor, exp(cc t / kT) with t the tension (nm): for "
  "tension of either sign, or of at least 0 in the variants that also read ccm",
  "Strain coefficient of the state's Boltzmann factor for negative tension, variants C5 to C7 (nm)",
  "The state's unbinding rate applies below the strain -dm (nm)",
  "The state's unbinding rate applies above the strain dp (nm)",
  "The state's unbinding rate below -dm, variants C6 and C7 (1/s)",
  "The state's unbinding rate above dp, variants C6 and C7 (1/s)"};
char const* const powerstroke_documentation[] = {
  "First power stroke (nm): the head displacement of the states after it",
  "Second power stroke (nm): the states after it are displaced by h + hd",
  "End distance beyond the second stroke, the step from state 8 to 1 (nm); C7: of the exchange of "
  "states 7 and 8",
  "C5: extra offset of state 6 (nm); C7: end distance of the step from state 8 to 1",
  "C5: extra offset of state 8 (nm)"};

// What a key "k_ij" of section "rates" sets.
std::string rate_documentation(std::size_t index)
{
  RateKey const& r = rate_keys[index];
  bool every_variant = index < c7_only_from;
  for (std::size_t i = 0; i < c7_only_from; ++i)
    every_variant = every_variant || std::string(rate_keys[i].key) == r.key;
  return std::string("Rate constant from state ") + r.key[2] + " to state " + r.key[3] +
         " (1/s), the constant that the rate kernel starts from" +
         (every_variant ? "" : "; read under variant C7 only");
}

// The name of the force law in the table of force laws; a law that the
// table does not hold (a test's own) is named by its kind.
std::string law_name(XB_Model const& law)
{
  std::string const name = force_law_name(law);
  return name.empty() ? "of kind " + std::to_string(law.kind) : name;
}

void copy9(double* to, double const* from)
{
  for (int i = 0; i < 9; ++i)
    to[i] = from[i];
}

// The "C6" integral table as the lookup of its strokes. Its slope follows from
// its definition T(u) = exp(-E(u)/kT) * integral of exp(E/kT) from 0 to u:
// T'(u) = 1 - T(u) E'(u) / kT, with E' the law's force and kT the table's.
struct IntegralTableLookup final : varsk_kernel::StrokeLookup
{
  IntegralTableLookup(MyDiscreteFunction const& t, XB_Model const& l) : table(t), law(l) {}
  double operator()(double z) const override { return table.GetY(z); }
  double zero_distance_ratio(double u, double sigma, double start_force, double kT) const override
  {
    double const T = table.GetY(u);
    double const slope = 1.0 - T * law.GetForce(u) / integral_table_kT;
    return sigma / (sigma * slope + T * start_force / kT);
  }
  MyDiscreteFunction const& table;
  XB_Model const& law;
};

// The binding transitions, which take the site's binding factor: 1 to 9,
// 2 to 6, 2 to 8 and 3 to 4, by interface index, for every variant ("C7"
// keeps the binding set of "C3").
bool is_binding(unsigned from, unsigned to)
{
  return (from == 0 && to == 8) || (from == 1 && (to == 5 || to == 7)) || (from == 2 && to == 3);
}
} // namespace

double exprot(double z) { return exprot_(z); }

double dawson(double z) { return dawson_rybicki(z, 0.2, 0.5641895835); }

ModelVarsk9_C3::ModelVarsk9_C3(ModelParameter_s const& p, bool ten)
  : ActiveModel(p, ten ? 10 : 9), integral_table(4.0), variant(C4), interpolation(LINEAR), KbT(0.0),
    h(0.0), hd(0.0), ht(0.0), ha(0.0), hb(0.0), power_stroke_table(), eta1(0.0), eta2(0.0),
    eta3(0.0), eta4(0.0), eta5(0.0), g1(0.0), g2(0.0), g3(0.0), lambda(0.0), phod(0.0),
    kkstar(0.0), k(), dco(0.0), kmax(0.0), gmax(0.0), cc(), ccm(), dm(), dp(), gm(), gp(),
    xs(0.0), xe(0.0), dx(0.0), ten_states(ten), kernel_size(9), bind_rescaling_factor(1.0),
    file_(p.file_name), blocks_(), cached_strain_(0.0), cache_valid_(false), exact_rates_()
{
  integral_table.SetFunction(force_law->get_integral_table().GetTable());
  // Replaced at every construction: a second model leaves its own copy.
  integral_table.PrintFunctionAtFile("model_varsk_integral.dat");

  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file_);
  get_parameters(prm);
  check_grid();
  check_variant_law();

  set_attached_and_allowed();
  set_power_strokes();
  fill_block();

  cached_strain_ = xs - 5.0;
  build_rate_table();
  RescaleBindFactor();
  build_rate_table();
  WriteToTolvekOutput();
}

ModelVarsk9_C3::~ModelVarsk9_C3() {}

void ModelVarsk9_C3::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("numerics");
  prm.declare_entry("dx", "0.02", dealii::Patterns::Double(),
                    "Step of the strain grid of the rate table (nm); must be greater than 0");
  prm.declare_entry("xs", "-20.0", dealii::Patterns::Double(),
                    "First strain of the rate table (nm); a lower strain takes the first entry");
  prm.declare_entry("xe", "20.0", dealii::Patterns::Double(),
                    "Bound of the strain grid of the rate table (nm); must be greater than xs");
  prm.declare_entry("interpolation", "Linear", dealii::Patterns::Selection("Linear|Exact|Step"),
                    "Rates at a strain: Linear interpolates the rate table, Step takes its point "
                    "below, Exact runs the rate kernel at every strain; in each of the three a "
                    "binding rate is multiplied by the site's binding factor");
  prm.leave_subsection();

  prm.enter_subsection("varsk");
  prm.declare_entry("model", "C7", dealii::Patterns::Selection("C3|C4|C5|C6|C7"),
                    "Variant of the nine-state cycle, each with its own rate kernel");
  prm.declare_entry("KbT", "4.0", dealii::Patterns::Double(),
                    "Thermal energy of variant C6 (pN nm); must be greater than 0 under C6, the "
                    "other variants use 4.0");
  prm.leave_subsection();

  for (int s = 4; s <= 9; ++s)
  {
    prm.enter_subsection("state" + std::to_string(s));
    for (int i = 0; i < 6; ++i)
      prm.declare_entry(state_keys[i], "0.0", dealii::Patterns::Double(), state_documentation[i]);
    prm.leave_subsection();
  }

  prm.enter_subsection("powerstroke");
  for (int i = 0; i < 5; ++i)
    prm.declare_entry(powerstroke_keys[i], powerstroke_defaults[i], dealii::Patterns::Double(),
                      powerstroke_documentation[i]);
  prm.leave_subsection();

  prm.enter_subsection("misc");
  for (int i = 0; i < 14; ++i)
    prm.declare_entry(misc_keys[i], misc_defaults[i], dealii::Patterns::Double(),
                      misc_documentation[i]);
  prm.leave_subsection();

  prm.enter_subsection("rates");
  for (std::size_t i = 0; i < sizeof(rate_keys) / sizeof(rate_keys[0]); ++i)
    prm.declare_entry(rate_keys[i].key, rate_keys[i].value, dealii::Patterns::Double(),
                      rate_documentation(i));
  prm.leave_subsection();
}

void ModelVarsk9_C3::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("numerics");
  dx = prm.get_double("dx");
  xs = prm.get_double("xs");
  xe = prm.get_double("xe");
  std::string const mode = prm.get("interpolation");
  interpolation = mode == "Exact" ? EXACT : mode == "Step" ? STEP : LINEAR;
  prm.leave_subsection();

  prm.enter_subsection("varsk");
  std::string const name = prm.get("model");
  for (int v = C3; v <= C7; ++v)
    if (name == variant_names[v])
      variant = v;
  KbT = prm.get_double("KbT");
  if (variant == C6)
    check_thermal_energy("Varsk9", file_, "varsk KbT", KbT);
  prm.leave_subsection();

  for (int s = 4; s <= 9; ++s)
  {
    prm.enter_subsection("state" + std::to_string(s));
    double* const fields[] = {cc, ccm, dm, dp, gm, gp};
    for (int i = 0; i < 6; ++i)
      fields[i][s - 1] = prm.get_double(state_keys[i]);
    prm.leave_subsection();
  }

  prm.enter_subsection("powerstroke");
  double* const strokes[] = {&h, &hd, &ht, &ha, &hb};
  for (int i = 0; i < 5; ++i)
    *strokes[i] = prm.get_double(powerstroke_keys[i]);
  prm.leave_subsection();

  prm.enter_subsection("misc");
  double* const misc[] = {&dco, &kmax, &gmax, &eta1, &eta2, &eta3, &eta4,
                          &eta5, &g1, &g2, &g3, &lambda, &phod, &kkstar};
  for (int i = 0; i < 14; ++i)
    *misc[i] = prm.get_double(misc_keys[i]);
  prm.leave_subsection();

  prm.enter_subsection("rates");
  std::size_t const n_read = variant == C7 ? sizeof(rate_keys) / sizeof(rate_keys[0]) : c7_only_from;
  for (std::size_t i = 0; i < n_read; ++i)
    k[key_from(rate_keys[i].key)][key_to(rate_keys[i].key)] = prm.get_double(rate_keys[i].key);
  prm.leave_subsection();
}

// The rate table is built by adding dx to xs while below xe: a step that is
// not positive, a bound not above the start, or a grid too large to hold would
// never end or not fit in memory.
void ModelVarsk9_C3::check_grid() const
{
  if (!(dx > 0.0))
    fatalf("Varsk9 model file %s: numerics dx = %g must be greater than 0",
           file_name_shown(file_).c_str(), dx);
  if (!(xe > xs))
    fatalf("Varsk9 model file %s: numerics xe = %g must be greater than xs = %g",
           file_name_shown(file_).c_str(), xe, xs);
  if (!((xe - xs) / dx < max_grid_points))
    fatalf("Varsk9 model file %s: numerics xs = %g, xe = %g, dx = %g give a rate table of "
           "more than %g points",
           file_name_shown(file_).c_str(), xs, xe, dx, max_grid_points);
  if (!(std::fmax(std::fabs(xs), std::fabs(xe)) + dx > std::fmax(std::fabs(xs), std::fabs(xe))))
    fatalf("Varsk9 model file %s: numerics dx = %g is too small to advance the rate grid "
           "from xs = %g to xe = %g",
           file_name_shown(file_).c_str(), dx, xs, xe);
}

// "C6" looks its strokes up in the force law's integral table, which only
// some laws build; the table of force laws names them.
void ModelVarsk9_C3::check_variant_law() const
{
  if (variant != C6 || integral_table.GetTable().size() >= 2)
    return;
  fatal("Varsk9 model file " + file_name_shown(file_) +
        ": variant C6 needs a crossbridge force law with an integral table (" +
        force_law_names(ForceLawUse::integral_table, ", ", " or ") + "); the law " +
        law_name(*force_law) + " has none");
}

void ModelVarsk9_C3::set_attached_and_allowed()
{
  for (unsigned s = 0; s < states; ++s)
    attached[s] = s >= 3;
  if (variant == C7)
    attached[3] = false;

  if (ten_states)
  {
    k[6][10] = 18.0;
    k[10][6] = 8.0;
    k[8][10] = 200.0;
    k[10][8] = 60.0;
    k[6][8] = 0.0;
    k[8][6] = 0.0;
  }

  for (unsigned i = 0; i < states; ++i)
    for (unsigned j = 0; j < states; ++j)
      allowed[i][j] = k[i + 1][j + 1] > 0.0;
  // A kernel's strain limits can give these a rate although their constant
  // is 0.0 (the rates 6 to 4 and 8 to 4 stay 0.0).
  allowed[4][2] = true;
  allowed[6][2] = true;
  if (variant == C6)
    allowed[5][3] = allowed[7][3] = true;
}

// Offsets of the attached states, by interface state. Under "C5" state 9
// carries h + hd + ht for the force, although its kernel evaluates state 9 at
// the head's own strain.
void ModelVarsk9_C3::set_power_strokes()
{
  double const hh = h + hd;
  for (double& p : power_stroke_table)
    p = 0.0;
  double* const p = power_stroke_table;
  switch (variant)
  {
  case C5:
    p[4] = h, p[5] = h + ha, p[6] = hh, p[7] = hh + hb, p[8] = hh + ht, p[9] = h + ha;
    break;
  case C7:
    p[4] = 0.0, p[5] = h, p[6] = hh, p[7] = hh, p[9] = h;
    break;
  default:
    p[4] = h, p[5] = h, p[6] = hh, p[7] = hh, p[9] = h;
  }
}

// The model's own copy of its variant's block; the stiffness field is set
// before every kernel call.
void ModelVarsk9_C3::fill_block()
{
  double const kappa0 = force_law->GetStiffness(0.0);
  switch (variant)
  {
  case C3:
  {
    Bk1& b = blocks_.c3;
    copy9(b.cc, cc), copy9(b.dm, dm), copy9(b.dp, dp);
    b.eta1 = eta1, b.eta2 = eta2, b.eta3 = eta3, b.gmax = gmax;
    b.h = h, b.hd = hd, b.ht = ht, b.stiffness = kappa0, b.kmax = kmax;
    break;
  }
  case C4:
  {
    Bk2& b = blocks_.c4;
    copy9(b.cc, cc), copy9(b.dm, dm), copy9(b.dp, dp);
    b.eta1 = eta1, b.eta2 = eta2, b.eta3 = eta3, b.g1 = g1, b.g2 = g2, b.g3 = g3, b.gmax = gmax;
    b.h = h, b.hd = hd, b.ht = ht, b.stiffness = kappa0, b.kmax = kmax, b.lambda = lambda;
    break;
  }
  case C5:
  {
    Bk3& b = blocks_.c5;
    copy9(b.ccm, ccm), copy9(b.cc, cc), copy9(b.dm, dm), copy9(b.dp, dp);
    b.eta1 = eta1, b.eta2 = eta2, b.eta3 = eta3, b.g1 = g1, b.g2 = g2, b.gmax = gmax;
    b.h = h, b.hd = hd, b.ha = ha, b.hb = hb, b.ht = ht, b.stiffness = kappa0, b.kmax = kmax;
    break;
  }
  case C6:
  {
    Bk4& b = blocks_.c6;
    copy9(b.ccm, ccm), copy9(b.cc, cc), copy9(b.dm, dm), copy9(b.dp, dp);
    b.eta1 = eta1, b.eta2 = eta2, b.eta3 = eta3;
    copy9(b.gm, gm), copy9(b.gp, gp);
    b.h = h, b.hd = hd, b.ht = ht, b.kkstar = kkstar, b.stiffness = kappa0, b.kmax = kmax;
    b.phod = phod, b.KbT = KbT;
    break;
  }
  case C7:
  {
    Bk5& b = blocks_.c7;
    copy9(b.ccm, ccm), copy9(b.cc, cc), copy9(b.dm, dm), copy9(b.dp, dp);
    b.eta1 = eta1, b.eta2 = eta2, b.eta3 = eta3, b.eta4 = eta4, b.eta5 = eta5;
    copy9(b.gm, gm), copy9(b.gp, gp);
    b.h = h, b.hd = hd, b.ht = ht, b.ha = ha, b.stiffness = kappa0, b.kmax = kmax;
    break;
  }
  }
}

// One kernel run per grid point: the first request at a strain fills the
// exact rate matrix, the other n * n - 1 are served from it.
void ModelVarsk9_C3::build_rate_table()
{
  unsigned const n = states;
  std::size_t const points = static_cast<std::size_t>((xe - xs) / dx) + 2;
  grid.clear();
  rate_table.clear();
  grid.reserve(points);
  rate_table.reserve(points * n * n);
  double x = xs;
  while (x < xe)
  {
    grid.push_back(x);
    std::size_t const base = rate_table.size();
    rate_table.resize(base + n * n);
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j)
        rate_table[base + n * j + i] = get_k_exact(x, i, j);
    double const next = x + dx;
    if (!(next > x))
      fatalf("Varsk9 model file %s: numerics dx = %g does not advance the rate grid at "
             "strain %g",
             file_name_shown(file_).c_str(), dx, x);
    x = next;
  }
}

double ModelVarsk9_C3::get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const
{
  // The rate from the kernel ("Exact") or from its table; a binding takes the
  // site's binding factor in every mode.
  double const rate =
    interpolation == EXACT ? get_k_exact(x, from, to) : table_rate(x, from, to);
  return is_binding(from, to) ? rate * site.binding_factor : rate;
}

// One index computation and at most one interpolation. The index is clamped
// to the table before the cast; the end entries serve every strain beyond.
double ModelVarsk9_C3::table_rate(double x, unsigned from, unsigned to) const
{
  unsigned const n = states;
  std::size_t const nn = static_cast<std::size_t>(n) * n;
  std::size_t const pos = static_cast<std::size_t>(n) * to + from;
  std::size_t const last = grid.size() - 1;
  double const q = (x - xs) / dx;
  if (std::isnan(q))
    strain_not_a_number(from, to);
  // (x - xs) / dx truncated toward zero below 0: the first entry.
  if (q <= -1.0)
    return rate_table[pos];
  if (q >= static_cast<double>(last))
    return rate_table[last * nn + pos];
  std::size_t const idx = static_cast<std::size_t>(static_cast<long>(q));
  if (idx >= last)
    return rate_table[last * nn + pos];
  double const t0 = rate_table[idx * nn + pos];
  if (interpolation == STEP)
    return t0;
  double const t1 = rate_table[(idx + 1) * nn + pos];
  return t0 + (x - grid[idx]) * (t1 - t0) / (grid[idx + 1] - grid[idx]);
}

void ModelVarsk9_C3::strain_not_a_number(unsigned from, unsigned to) const
{
  fatalf("Varsk9 model file %s: the rate from state %u to %u was asked at a strain that "
         "is not a number",
         file_name_shown(file_).c_str(), from + 1, to + 1);
}

double ModelVarsk9_C3::get_k_exact(double x, unsigned from, unsigned to) const
{
  if (!(cache_valid_ && x == cached_strain_))
  {
    if (std::isnan(x))
      strain_not_a_number(from, to);
    run_kernel(x);
  }
  if (from <= 8 && to <= 8)
    return exact_rates_[9 * to + from];
  return k[from + 1][to + 1];
}

// Fills the exact rate matrix at x: the constants, then the variant's kernel
// on the process-wide block loaded from the model's own copy.
void ModelVarsk9_C3::run_kernel(double x) const
{
  for (unsigned j = 0; j < 9; ++j)
    for (unsigned i = 0; i < 9; ++i)
      exact_rates_[9 * j + i] = k[i + 1][j + 1];
  double const kappa = force_law->GetStiffness(x);
  double scratch[9];
  std::int64_t const m = 3, n = 9, ld = 9;
  switch (variant)
  {
  case C3:
    bk1_ = blocks_.c3;
    bk1_.stiffness = kappa;
    xratesc_(x, exact_rates_, scratch, dco, m, n, ld);
    break;
  case C4:
    bk2_ = blocks_.c4;
    bk2_.stiffness = kappa;
    xratesc4_(x, exact_rates_, scratch, dco, m, n, ld);
    break;
  case C5:
    bk3_ = blocks_.c5;
    bk3_.stiffness = kappa;
    xratesc5_(x, exact_rates_, scratch, dco, m, n, ld);
    break;
  case C6:
    bk4_ = blocks_.c6;
    set_c6_state_values(x, kappa);
    XRates(x, exact_rates_);
    break;
  case C7:
    bk5_ = blocks_.c7;
    bk5_.stiffness = kappa;
    xratesc7_(x, exact_rates_, scratch, dco, m, n, ld);
    break;
  }
  cached_strain_ = x;
  cache_valid_ = true;
  check_rates(x);
}

// The force law's stiffness, energy and force of every state at its strain:
// state 4 and 9 at x, 5 and 6 at x + h, 7 and 8 at x + h + hd (states 1 to 3
// detached: 0.0), and the energy at the end of the cycle.
void ModelVarsk9_C3::set_c6_state_values(double x, double kappa) const
{
  double const offset[9] = {0.0, 0.0, 0.0, 0.0, h, h, h + hd, h + hd, 0.0};
  bk4_.stiffness = kappa;
  for (int s = 0; s < 9; ++s)
  {
    bool const bound = s >= 3;
    double const y = x + offset[s];
    bk4_.state_stiffness[s] = bound ? force_law->GetStiffness(y) : 0.0;
    bk4_.state_energy[s] = bound ? force_law->GetEnergy(y) : 0.0;
    bk4_.state_force[s] = bound ? force_law->GetForce(y) : 0.0;
  }
  bk4_.end_energy = force_law->GetEnergy(x + h + hd + ht);
}

void ModelVarsk9_C3::XRates(double x, double* rates) const
{
  varsk_kernel::KernelCall w(x, rates, 9);
  for (int s = 0; s < 9; ++s)
  {
    w.t[s] = bk4_.state_force[s];
    w.e[s] = bk4_.state_energy[s];
  }
  w.e[9] = bk4_.end_energy;
  varsk_kernel::c6_rates(w, bk4_, KbT, dco, IntegralTableLookup(integral_table, *force_law), 4000.0);
  varsk_kernel::cap_rates(w, bk4_.kmax);
}

// A rate that is not a number would corrupt the Monte Carlo step; it is
// caught where the kernel made it. Every other value goes to the stepper as
// computed; a negative one (such as a negative limit rate from the file)
// ends the run there, naming the model, when a head meets it.
void ModelVarsk9_C3::check_rates(double x) const
{
  for (unsigned j = 0; j < 9; ++j)
    for (unsigned i = 0; i < 9; ++i)
    {
      double const r = exact_rates_[9 * j + i];
      if (std::isnan(r))
        fatalf("Varsk9 model file %s, variant %s: the rate from state %u to %u at strain %g "
               "is %g%s",
               file_name_shown(file_).c_str(), variant_names[variant], i + 1, j + 1, x, r,
               rate_cause_text(*this).c_str());
    }
}

namespace
{
// Number of samples every 0.1 nm over [-half_width, half_width], clamped
// before the cast: none for a width that is not positive or not a number.
long sample_count(double half_width, std::string const& file)
{
  double const n = 2.0 * half_width / sample_step + 1.0;
  if (!(n >= 1.0))
    return 0;
  if (!(n <= max_samples))
    fatalf("Varsk9 model file %s: a binding range of half-width %g nm is too wide to sample",
           file_name_shown(file).c_str(), half_width);
  return static_cast<long>(n);
}
} // namespace

// Divides the four binding constants by the mean number of sites of a row
// 5.5 nm apart that a head finds within its binding range. The range is the
// width w of the binding probability r = k34 / (k43 + k34) over [-dco, dco]
// relative to its value at zero strain; A sums the binding rate over [-w, w]
// and B adds it twice more for every other site of the row inside the range.
// Every variant uses the pair 3 and 4 and rescales the binding constants of
// "C3", also "C7", where 3 to 4 is a move between detached states.
void ModelVarsk9_C3::RescaleBindFactor()
{
  long const n1 = sample_count(dco, file_);
  double S = 0.0;
  double r0 = 0.0;
  bool at_zero = false;
  double x = -dco;
  for (long i = 0; i < n1; ++i)
  {
    double const a = get_k(x, 2, 3);
    double const b = get_k(x, 3, 2);
    double const r = a / (b + a);
    S += r;
    if (std::fabs(x) < 1e-5)
    {
      r0 = r;
      at_zero = true;
    }
    x += sample_step;
  }
  if (!at_zero)
    fatalf("Varsk9 model file %s: misc dco = %g gives no binding sample at zero strain "
           "(dco must be a positive multiple of 0.1): no binding rescaling factor",
           file_name_shown(file_).c_str(), dco);
  if (!(r0 > 0.0))
    fatalf("Varsk9 model file %s: the binding rate from state 3 to 4 is 0 at zero strain "
           "(dco = %g): no binding rescaling factor",
           file_name_shown(file_).c_str(), dco);
  double const w = sample_step * S / r0;

  long const n2 = sample_count(w, file_);
  double A = 0.0;
  double B = 0.0;
  x = -w;
  for (long i = 0; i < n2; ++i)
  {
    double const a = get_k(x, 2, 3);
    A += a;
    double const next = x + sample_step;
    for (int m = 1; site_spacing * m - w < w; ++m)
      if (next >= site_spacing * m - w)
        B += 2.0 * a;
    x += sample_step;
  }
  double const f = (B + A) / A;
  if (!(f > 0.0 && f <= DBL_MAX))
    fatalf("Varsk9 model file %s: the binding rescaling factor is %g (dco = %g): the binding "
           "rate from state 3 to 4 must be positive within the binding range",
           file_name_shown(file_).c_str(), f, dco);
  bind_rescaling_factor = f;
  std::cout << "bind_rescaling_factor = " << f << std::endl;
  k[3][4] /= f;
  k[2][6] /= f;
  k[2][8] /= f;
  k[1][9] /= f;
  // The exact rates were computed with the constants before the rescaling.
  cache_valid_ = false;
}

void ModelVarsk9_C3::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** tVARSK9 MODEL ********************\n\n");
}
