#include "regulation/activation_fchain.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "geometry/geometry.h"
#include "kinetics/model.h"
#include "regulation/CaActivation3x2SModel.h"
#include "regulation/KbActivationModelE.h"

#include <boost/math/special_functions/erf.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Registration; Boost.Math prepares the tables of its inverse error
// functions on first use, here before main rather than in the first step.
bool register_fchain()
{
  boost::math::erfc_inv(1.0);
  return ActivationFactory::instance().register_type(
    "FChain", &FactoryHelper<ActivationFChainModel, ActivationModel, ActivationModelParameter>::create);
}
[[maybe_unused]] bool const registered = register_fchain();

char const* const chain_file = "kq_old.prm";
char const* const mutated_xi_file = "xi_mutated.dat";

// sigma0 * sqrt(2) of the reference distribution of a head-free strand by
// which km and kps are scaled (fixed, whatever sd_fac is).
double const reference_sd_sqrt2 = 0.7330756847961304;

// Position of the troponin site in a segment.
unsigned const troponin_position = 3;

// The one number that text holds, white space aside; false when it holds
// none, more than one, or a number run into other characters ("3.5e7abc",
// "1,5e7").
bool one_number(std::string const& text, double& value)
{
  std::size_t const begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos)
    return false;
  char const* const start = text.c_str() + begin;
  char* end = nullptr;
  value = std::strtod(start, &end);
  if (end == start)
    return false;
  return text.find_first_not_of(" \t\r\n\f\v", static_cast<std::size_t>(end - text.c_str())) ==
         std::string::npos;
}

// A file's text as one line of a message: its white space runs as single
// blanks, without those at either end (the message quotes it, cut when long).
std::string shown_text(std::string const& text)
{
  std::string shown;
  bool blank = false;
  for (char c : text)
  {
    if (std::isspace(static_cast<unsigned char>(c)))
    {
      blank = !shown.empty();
      continue;
    }
    if (blank)
      shown += ' ';
    blank = false;
    shown += c;
  }
  return shown;
}

// Below this a deviation means the strand is pinned at the site.
double const pinned_sd = 1e-10;

// The doubles of "kq_old.prm": section, key, default, field, and what the
// entry sets.
struct ChainKey_s
{
  char const* section;
  char const* key;
  char const* default_value;
  double FChainModel::*field;
  double FlexChainParameter_s::*chain_field;
  char const* documentation;
};
ChainKey_s const chain_keys[] = {
  {"rates", "km", "2.4e6", &FChainModel::km, nullptr,
   "Weak-binding scale (dimensionless): a free site's binding factor is km times the chance that "
   "the strand lies at or above 0, cut to 1; calcium-driven units divide it by that chance for a "
   "free strand"},
  {"rates", "kps", "4820", &FChainModel::kps, nullptr,
   "Stroke scale (dimensionless): a weakly bound head's stroke factor is kps times the chance that "
   "the strand lies at or above phi_plus, cut to 1; calcium-driven units divide it by that chance "
   "for a free strand"},
  {"rates", "k_cur", "0", &FChainModel::k_cur, nullptr,
   "Curvature coefficient of the detachment factor, 1 + k_cur times the strand's curvature over "
   "the span of its three points; 0 leaves every detachment factor at 1"},
  {"chain", "actin_distance", "5.5e-9", nullptr, &FlexChainParameter_s::actin_distance,
   "Distance between neighbouring sites of a chain (m, not nm)"},
  {"chain", "radius_actin", "3.5", nullptr, &FlexChainParameter_s::radius_actin,
   "Radius of the strand's path around the thin filament (nm); turns the strand's angles into "
   "lengths for its curvature"},
  {"chain", "xi", "4.5e7", nullptr, &FlexChainParameter_s::xi,
   "Inverse decay length of the strand's deflection (1/m); xi_mutated.dat replaces it for the "
   "filaments drawn as mutated"},
  {"chain", "phi_plus", "0.2", nullptr, &FlexChainParameter_s::phi_plus,
   "Angle at which a strongly bound head holds the strand (rad)"},
  {"chain", "phi_minus", "-0.3", nullptr, &FlexChainParameter_s::phi_minus,
   "Angle at which troponin of a blocked unit holds the strand, the blocking angle (rad)"},
  {"chain", "sd_fac", "0.518", nullptr, &FlexChainParameter_s::sd_fac,
   "Standard deviation of the angle of a free strand (rad); scales every deviation of the chain"},
};

// Whether the two-pin records of 1 to 40 sites and the beam coefficients are
// finite: a site spacing times decay so small that sinh and sin of it cancel,
// or a decay so large that its fourth power overflows, would fill every
// profile with NaN.
bool strand_is_finite(FlexChainParameter_s const& p, AnalyticalChainModel<double> const& analytical)
{
  for (int i = 1; i <= 40; ++i)
  {
    SelvsValue_s r;
    analytical.selvs(i, r);
    for (double v : {r.r0, r.r1, r.r2, r.r3, r.r4, r.r5})
      if (!std::isfinite(v))
        return false;
  }
  double const h = p.actin_distance;
  double const kf = -(2.0 / 3.0) * p.xi * p.xi * p.xi * p.xi * h;
  double const stiffness = 1.0 / (h * h * h);
  return std::isfinite(kf) && std::isfinite(stiffness) && std::isfinite(4.0 * kf - 6.0 * stiffness);
}

[[noreturn]] void bad_value(char const* file, char const* key, double value, char const* why)
{
  fatalf("%s: %s = %g %s", file, key, value, why);
}
} // namespace

bool IsPinned(unsigned position, std::vector<PinningSite_s> const& list)
{
  if (list.empty())
    return false;
  if (position <= list.front().position)
    return position == list.front().position;
  // The first entry whose position is not below the given one.
  auto const it = std::lower_bound(list.begin(), list.end(), position,
                                   [](PinningSite_s const& s, unsigned p) { return s.position < p; });
  return it != list.end() && it->position == position;
}

bool CheckCoordinates(double a, double b, double c)
{
  return !(std::abs(a - b) < 1e-8 && std::abs(c - b) < 1e-8);
}

double curvature_factor(double xu, double yu, double xv, double yv, double xw, double yw, double R,
                        double k_cur)
{
  if (!CheckCoordinates(yu, yv, yw))
    return 1.0;
  double const uv = std::sqrt(sqr(xu - xv) + sqr(R) * sqr(yu - yv));
  double const vw = std::sqrt(sqr(xv - xw) + sqr(R) * sqr(yv - yw));
  double const uw = std::sqrt(sqr(xu - xw) + sqr(R) * sqr(yu - yw));
  // A pin at the chain's first position coincides with the chain start: no
  // circle passes through two equal points.
  if (uv == 0.0 || vw == 0.0 || uw == 0.0)
    return 1.0;
  double const D = xu * yv + xv * yw + yu * xw - xu * yw - xv * yu - yv * xw;
  double const kappa = 2.0 * R * std::abs(D) / (uv * vw * uw);
  return 1.0 + k_cur * kappa / uw;
}

namespace
{
// Pins of the strand: every troponin pin and strongly bound head, and of the
// weakly bound heads on the negative side (first-pass mean below 0) the first
// after a troponin pin and the last before the next one, unless a strongly
// bound head lies between the head and the troponin pin.
void select_pins(std::vector<unsigned> const& values, std::valarray<double> const& mean,
                 std::vector<PinningSite_s>& pins)
{
  enum { NONE, AFTER_TROPONIN, WEAK_PENDING } state = NONE;
  unsigned pending = 0;
  pins.clear();
  for (unsigned i = 0; i < values.size(); ++i)
  {
    unsigned const v = values[i];
    if (v == SITE_TROPONIN_PIN)
    {
      if (state == WEAK_PENDING)
        pins.push_back({pending, PIN_WEAK});
      pins.push_back({i, PIN_TROPONIN});
      state = AFTER_TROPONIN;
    }
    else if (v == SITE_STRONG_HEAD)
    {
      pins.push_back({i, PIN_STRONG});
      state = NONE;
    }
    else if (v == SITE_WEAK_HEAD && mean[i] < 0.0)
    {
      if (state == AFTER_TROPONIN)
      {
        pins.push_back({i, PIN_WEAK});
        state = NONE;
      }
      else
      {
        state = WEAK_PENDING;
        pending = i;
      }
    }
  }
}
} // namespace

void compute_flexible_chain(std::vector<unsigned> const& values, AnalyticalChainModel<double>& analytical,
                            FEMFlexChainModel& fem, FlexChainParameter_s const& p, double k_cur,
                            FlexChainWork& work, ChainProfiles& out)
{
  unsigned const n = static_cast<unsigned>(values.size());
  std::vector<PinningSite_s>& P = work.pins;
  std::vector<PinningSite_s>& Q = work.all_pins;

  // First pass: troponin pins and strong heads hold the strand; Q lists every head.
  P.clear();
  Q.clear();
  for (unsigned i = 0; i < n; ++i)
  {
    unsigned const v = values[i];
    if (v == SITE_TROPONIN_PIN || v == SITE_STRONG_HEAD)
    {
      PinningSite_s const pin{i, v == SITE_TROPONIN_PIN ? PIN_TROPONIN : PIN_STRONG};
      P.push_back(pin);
      Q.push_back(pin);
    }
    else if (v == SITE_WEAK_HEAD)
      Q.push_back({i, PIN_WEAK});
  }
  // The strand from P is its analytical mean and deviation with the
  // finite-element mean in place of the analytical mean. The first-pass strand
  // only decides, by its finite-element mean, which weak heads become pins:
  // its analytical profiles would be overwritten unread.
  fem.compute_chain(P, n, work.first_mean);

  // Second pass: some weak heads become pins too; the strand from the new P.
  select_pins(values, work.first_mean, work.second_pins);
  analytical.compute_chain(work.second_pins, n, out.mean, out.deviation);
  if (work.second_pins == P)
    out.mean = work.first_mean;  // the same pins hold the same strand
  else
    fem.compute_chain(work.second_pins, n, out.mean);
  P.swap(work.second_pins);

  // Alternative profiles: where a weak head that is not a pin sits next to
  // another head of Q, the strand with every head pinned (computed only when
  // such a pair exists).
  if (out.alt_mean.size() != n)
    out.alt_mean.resize(n);
  if (out.alt_deviation.size() != n)
    out.alt_deviation.resize(n);
  out.alt_mean = out.mean;
  out.alt_deviation = out.deviation;
  auto const unpinned_weak = [&P](PinningSite_s const& s) {
    return s.kind == PIN_WEAK && !IsPinned(s.position, P);
  };
  bool all_pinned_strand = false;
  for (std::size_t k = 1; k < Q.size(); ++k)
    if (unpinned_weak(Q[k]) || unpinned_weak(Q[k - 1]))
    {
      if (!all_pinned_strand)
      {
        analytical.compute_chain(Q, n, work.tmean, work.tdeviation);
        all_pinned_strand = true;
      }
      for (unsigned i = Q[k - 1].position; i <= Q[k].position; ++i)
      {
        out.alt_mean[i] = work.tmean[i];
        out.alt_deviation[i] = work.tdeviation[i];
      }
    }

  // Curvature factors at the pins of the strand, each with its neighbouring
  // pins (or the chain's start and end) in the plane of (nm along the chain,
  // height).
  if (out.curvature.size() != n)
    out.curvature.resize(n);
  out.curvature = 1.0;
  double const d = p.actin_distance * 1e9;
  double const R = p.radius_actin;
  for (std::size_t k = 0; k < P.size(); ++k)
  {
    unsigned const v = P[k].position;
    double const xu = k == 0 ? 0.0 : P[k - 1].position * d;
    double const yu = k == 0 ? out.mean[0] : out.mean[P[k - 1].position];
    double const xw = k + 1 == P.size() ? n * d : P[k + 1].position * d;
    double const yw = k + 1 == P.size() ? out.mean[n - 1] : out.mean[P[k + 1].position];
    out.curvature[v] = curvature_factor(xu, yu, v * d, out.mean[v], xw, yw, R, k_cur);
  }
}

// ---------------------------------------------------------------------------
// FChainModel

FChainModel::FChainModel(double dt_)
  : number_of_states(4), dt(dt_), parameters{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, km(0.0), kps(0.0), k_cur(0.0),
    segment_length(7), map{1, 2, 2, 0}
{
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(chain_file);
  get_parameters(prm);
  WriteToTolvekOutput();
}

void FChainModel::declare_parameters(ParameterFile& prm)
{
  for (ChainKey_s const& k : chain_keys)
  {
    prm.enter_subsection(k.section);
    prm.declare_entry(k.key, k.default_value, dealii::Patterns::Double(), k.documentation);
    prm.leave_subsection();
  }
  prm.enter_subsection("chain");
  prm.declare_entry("segment_length", "7", dealii::Patterns::Integer(),
                    "Sites per regulatory segment; read and listed only: the segments take the "
                    "length of the regulatory unit's file (7 with a blocking constant)");
  prm.leave_subsection();
}

void FChainModel::get_parameters(ParameterFile& prm)
{
  for (ChainKey_s const& k : chain_keys)
  {
    prm.enter_subsection(k.section);
    double const value = prm.get_double(k.key);
    prm.leave_subsection();
    if (k.field != nullptr)
      this->*k.field = value;
    else
      parameters.*k.chain_field = value;
  }
  prm.enter_subsection("chain");
  segment_length = static_cast<std::uint32_t>(prm.get_int("segment_length"));
  prm.leave_subsection();

  // The strand's decay and the site spacing scale every distance; the
  // positions are angles around the thin filament; a negative curvature
  // coefficient would make detachment factors below 1, even negative.
  if (!(parameters.xi > 0.0))
    bad_value(chain_file, "xi", parameters.xi, "must be greater than 0");
  if (!(parameters.actin_distance > 0.0))
    bad_value(chain_file, "actin_distance", parameters.actin_distance, "must be greater than 0");
  if (!(std::abs(parameters.phi_minus) < M_PI))
    bad_value(chain_file, "phi_minus", parameters.phi_minus, "must lie between -pi and pi");
  if (!(std::abs(parameters.phi_plus) < M_PI))
    bad_value(chain_file, "phi_plus", parameters.phi_plus, "must lie between -pi and pi");
  if (k_cur < 0.0)
    bad_value(chain_file, "k_cur", k_cur, "must not be negative");
}

void FChainModel::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** FCHAIN MODEL *********************\n\n");
  std::fprintf(fOutputFile, "\tkm:\t\t\t%15.10lf\n", km);
  std::fprintf(fOutputFile, "\tkps:\t\t\t%15.10lf\n\n", kps);
  std::fprintf(fOutputFile, "\tk_cur:\t\t\t%15.10lf\n\n", k_cur);
  std::fprintf(fOutputFile, "\tactin_distance:\t\t%15.10lf\n", parameters.actin_distance);
  std::fprintf(fOutputFile, "\txi:\t\t\t\t%15.10lf\n", parameters.xi);
  std::fprintf(fOutputFile, "\tphi_plus:\t\t\t%15.10lf\n", parameters.phi_plus);
  std::fprintf(fOutputFile, "\tphi_minus:\t\t\t%15.10lf\n", parameters.phi_minus);
  std::fprintf(fOutputFile, "\tsd_fac:\t\t\t%15.10lf\n", parameters.sd_fac);
  std::fprintf(fOutputFile, "\tsegment_length:\t\t\t%d\n\n", static_cast<int>(segment_length));
}

double FChainModel::belowProbability(double x, double m, double s, double t, double s_t, double m_t) const
{
  auto const E = [](double z, double mu, double sigma) { return std::erfc((z - mu) / (sigma * M_SQRT2)); };
  if (x < t)
    return s_t > pinned_sd ? 1.0 - 0.5 * E(x, m_t, s_t) : 0.0;
  if (s_t > pinned_sd)
    return 1.0 + 0.5 * (-E(t, m_t, s_t) - E(x, m, s) + E(t, m, s));
  return 1.0 - 0.5 * E(x, m, s);
}

double FChainModel::belowProbability(double x, double s) const
{
  return 0.5 * std::erfc(x / (-s * M_SQRT2));
}

double FChainModel::threshold_mean(double m, double s, double m_alt, double s_alt) const
{
  // q is kept inside (0, 1): erfc_inv has no finite value at 0 and 2 (a
  // strand far above or below the threshold).
  double q = 0.5 * std::erfc((m_alt - m) / (s * M_SQRT2));
  q = std::max(1e-9, std::min(0.999999999, q));
  return m_alt - s_alt * boost::math::erfc_inv(2.0 * q);
}

unsigned FChainModel::update_status(unsigned /*position*/, double m, double s, double m_alt, double s_alt,
                                    unsigned kind, double& factor) const
{
  double P_mid, P_above;
  if (std::abs(s) <= pinned_sd)
  {
    P_mid = 0.0 <= m && m < parameters.phi_plus ? 1.0 : 0.0;
    P_above = m >= parameters.phi_plus ? 1.0 : 0.0;
  }
  else
  {
    double const m2 = threshold_mean(m, s, m_alt, s_alt);
    auto const B = [&](double x) { return belowProbability(x, m, s, m_alt, s_alt, m2); };
    double const b0 = B(parameters.phi_minus);
    double const b1 = B(0.0) - b0;
    double const b2 = B(parameters.phi_plus) - (b1 + b0);
    double const b3 = 1.0 - (b2 + (b1 + b0));
    P_mid = b2;
    P_above = b3;
  }
  if (kind == SITE_FREE)
    factor = (P_mid + P_above) * km;
  else if (kind == SITE_WEAK_HEAD)
    factor = kps * P_above;
  else
    factor = 0.0;
  // The two distributions joined at the threshold can leave a band
  // probability slightly outside [0, 1]; a factor is a probability.
  if (factor > 1.0)
    factor = 1.0;
  if (factor < 0.0)
    factor = 0.0;
  return kind;
}

// ---------------------------------------------------------------------------
// ActivationFChainModel

ActivationFChainModel::ActivationFChainModel(ActivationModelParameter const& p)
  : ActivationModel(p), slow_model(p.model_slow), ca_protocol(calcium_protocol_file), chain_model(p.dt),
    segment_length(7), xi_file(chain_file)
{
  if (fOutputFile != nullptr)
  {
    std::fprintf(fOutputFile, "\t*** CALCIUM PROTOCOL *****************\n\n");
    ca_protocol.WriteToTolvekOutput();
  }

  FlexChainParameter_s const& chain = chain_model.get_fc_parameter();
  std::string unit_file;
  bool mutated_xi = false;
  if (ca_indicator > 0)
  {
    // Reference distribution of a head-free strand: pb below phi_minus, q0
    // between 0 and phi_plus. km and kps are scaled so that both factors
    // equal the file's rates there, and the unit's way back to blocked is
    // divided by pb.
    double const pb = 1.0 - 0.5 * std::erfc(chain.phi_minus / reference_sd_sqrt2);
    double const q0 = 0.5 - 0.5 * std::erfc(chain.phi_plus / reference_sd_sqrt2);
    if (!(pb > 0.0))
      bad_value(chain_file, "phi_minus", chain.phi_minus,
                "leaves a head-free strand no chance to lie below it: km and the units' way back to "
                "blocked cannot be scaled");
    if (!(0.5 - q0 > 0.0))
      bad_value(chain_file, "phi_plus", chain.phi_plus,
                "leaves a head-free strand no chance to lie above it: kps cannot be scaled");
    chain_model.km = chain_model.km / (pb + (0.5 - pb));
    chain_model.kps = chain_model.kps / (1.0 - (q0 + (0.5 - pb) + pb));

    double const r = random_draw();
    bool const mutated = r > p.healthy_percent * 0.01;
    unit_file = mutated ? "CaActivation3x2s_mutated.prm" : "CaActivation3x2s.prm";
    if (mutated)
      mutated_xi = apply_mutated_xi();
    ca_unit.reset(new CaActivation3x2SModel(unit_file, ca_indicator, pb));
    segment_length = ca_unit->get_segment_length();
  }
  else
  {
    double const r = random_draw();
    bool const mutated = r > p.healthy_percent * 0.01;
    unit_file = mutated ? "KbActivationExtensible_mutated.prm" : "KbActivationExtensible.prm";
    if (mutated)
      mutated_xi = apply_mutated_xi();
    kb_unit.reset(new KbActivationModelE(unit_file));
    segment_length = kb_unit->get_segment_length();
  }
  // Every segment holds a troponin site at its fourth position.
  if (segment_length <= troponin_position)
    bad_value(unit_file.c_str(), "segment_length", segment_length,
              "must be at least 4: the troponin site of a segment is its fourth position");

  analytical_chain.reset(new AnalyticalChainModel<double>(chain));
  fem_chain.reset(new FEMFlexChainModel(chain));
  if (!strand_is_finite(chain, *analytical_chain))
  {
    char rule[160];
    std::snprintf(rule, sizeof rule,
                  "with actin_distance = %g gives the strand no finite solution (its two-pin records or "
                  "its beam coefficients overflow)",
                  chain.actin_distance);
    bad_value(mutated_xi ? mutated_xi_file : chain_file, "xi", chain.xi, rule);
  }

  // Segments start blocked with the troponin site pinned.
  segments = build_segments(*geometry, segment_length, unit_file,
                            [](unsigned position) { return position == troponin_position ? 0u : 1u; });
  profiles.resize(segments.size());
  for (std::size_t c = 0; c < segments.size(); ++c)
  {
    for (ActivationStateData* segment : segments[c])
      segment->unit_state = 0;
    std::size_t const n = segments[c].size() * segment_length;
    ChainProfiles& profile = profiles[c];
    for (std::valarray<double>* v : {&profile.mean, &profile.deviation, &profile.alt_mean,
                                     &profile.alt_deviation, &profile.curvature})
      v->resize(n, 0.0);
  }
}

double ActivationFChainModel::footprint() const
{
  // Besides the segments, five profile values per chain position.
  double positions = 0.0;
  for (ChainProfiles const& profile : profiles)
    positions += static_cast<double>(profile.mean.size());
  return segments_footprint(segments) + positions * 5.0 * sizeof(double);
}

ActivationFChainModel::~ActivationFChainModel()
{
  delete_segments(segments);
}

bool ActivationFChainModel::apply_mutated_xi()
{
  std::ifstream file(mutated_xi_file);
  if (!file)
  {
    std::printf("%s cannot be opened: the mutated filament keeps xi = %g of %s\n", mutated_xi_file,
                chain_model.get_fc_parameter().xi, chain_file);
    std::fflush(stdout);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  double value = 0.0;
  if (!one_number(text.str(), value) || !std::isfinite(value) || !(value > 0.0))
  {
    fatal(std::string(mutated_xi_file) + ": the decay constant xi of a mutated chain must be a number "
                                         "greater than 0\n" +
          mutated_xi_file + " holds " + quoted(shown_text(text.str())) +
          ": it must hold one number and nothing else");
  }
  chain_model.ChangeXi(value);
  xi_file = mutated_xi_file;
  return true;
}

int ActivationFChainModel::unit_update(int s, double p)
{
  return ca_unit ? ca_unit->update_status(s, dt, p) : kb_unit->update_status(s, dt, p);
}

int ActivationFChainModel::unit_lumped(int s) const
{
  return ca_unit ? ca_unit->GetLumpedSegmentState(s) : kb_unit->GetLumpedSegmentState(s);
}

void ActivationFChainModel::state_change(FilamentData& data, double t, std::vector<int>& counts)
{
  double const v = calcium_value(ca_protocol, t);
  ca_protocol.checkForNewProtocol(t);
  if (ca_unit)
    ca_unit->set_calcium(v, &ca_protocol);
  else
    kb_unit->set_kb(v, &ca_protocol);

  for (unsigned c = 0; c < segments.size(); ++c)
  {
    update_flexible_chain(c);
    unsigned position = 0;
    for (ActivationStateData* segment : segments[c])
    {
      state_change_segment(c, segment, data, position);
      segment->copy_to_filament(data, chain_model.map);
    }
  }

  write_detach_factors(data);

  state_counts.assign(6, 0);
  for (std::vector<ActivationStateData*> const& chain : segments)
    for (ActivationStateData const* segment : chain)
      if (segment->unit_state < state_counts.size())
        ++state_counts[segment->unit_state];
  counts = state_counts;
}

void ActivationFChainModel::update_flexible_chain(unsigned chain)
{
  std::vector<ActivationStateData*> const& list = segments[chain];
  chain_values.resize(list.size() * segment_length);
  std::size_t i = 0;
  for (ActivationStateData const* segment : list)
    for (unsigned k = 0; k < segment_length; ++k)
      chain_values[i++] = segment->values[k];
  compute_flexible_chain(chain_values, *analytical_chain, *fem_chain, chain_model.get_fc_parameter(),
                         chain_model.k_cur, work, profiles[chain]);
  check_profiles(chain);
}

void ActivationFChainModel::check_profiles(unsigned chain) const
{
  ChainProfiles const& pr = profiles[chain];
  std::valarray<double> const* const lists[] = {&pr.mean, &pr.deviation, &pr.alt_mean,
                                                &pr.alt_deviation, &pr.curvature};
  char const* const names[] = {"mean position", "deviation", "alternative mean position",
                               "alternative deviation", "curvature factor"};
  for (std::size_t l = 0; l < 5; ++l)
    for (std::size_t i = 0; i < lists[l]->size(); ++i)
      if (!std::isfinite((*lists[l])[i]))
      {
        FlexChainParameter_s const& fc = chain_model.get_fc_parameter();
        fatalf("%s: the strand's %s at position %zu of chain %u is %g, not a finite number, "
               "with xi = %g%s%s, actin_distance = %g and radius_actin = %g",
               chain_file, names[l], i, chain, (*lists[l])[i], fc.xi,
               xi_file == chain_file ? "" : " from ", xi_file == chain_file ? "" : xi_file,
               fc.actin_distance, fc.radius_actin);
      }
}

void ActivationFChainModel::state_change_segment(unsigned chain, ActivationStateData* segment,
                                                 FilamentData const& data, unsigned& position)
{
  ChainProfiles const& pr = profiles[chain];
  FlexChainParameter_s const& fc = chain_model.get_fc_parameter();

  // The unit's step, with the probability that the strand lies below the
  // blocking angle at the troponin site (0 where the strand is pinned there).
  int const s = static_cast<int>(segment->unit_state);
  unsigned const p3 = position + troponin_position;
  double p = 0.0;
  if (!(std::abs(pr.deviation[p3]) <= pinned_sd))
  {
    double const m = pr.mean[p3], sd = pr.deviation[p3];
    double const m_alt = pr.alt_mean[p3], sd_alt = pr.alt_deviation[p3];
    p = chain_model.belowProbability(fc.phi_minus, m, sd, m_alt, sd_alt,
                                     chain_model.threshold_mean(m, sd, m_alt, sd_alt));
  }
  int const s_new = unit_update(s, p);
  segment->unit_state = static_cast<std::uint32_t>(s_new);
  bool const blocked = unit_lumped(s_new) == 1;
  bool const was_blocked = unit_lumped(s) == 1;

  // Site values from the bound heads: strong where the head is in a
  // power-stroke state.
  for (unsigned k = 0; k < segment_length; ++k)
  {
    std::uint32_t& value = segment->values[k];
    if (segment->head_bound(k, data))
      value = slow_model->IsPowerStrokeState(static_cast<int>(segment->head_state(k, data)))
                ? SITE_STRONG_HEAD
                : SITE_WEAK_HEAD;
    else if (value > SITE_FREE)
      value = SITE_FREE;
  }

  for (unsigned k = 0; k < segment_length; ++k, ++position)
  {
    if (k == troponin_position)
    {
      if (blocked)
      {
        // Troponin holds the strand: the site is blocked, even under a head.
        segment->values[k] = SITE_TROPONIN_PIN;
        segment->binding_factors[k] = 0.0;
        segment->stroke_factors[k] = 0.0;
        continue;
      }
      if (was_blocked)
        segment->values[k] = SITE_FREE;  // the pin is released
    }
    double factor = 0.0;
    chain_model.update_status(position, pr.mean[position], pr.deviation[position], pr.alt_mean[position],
                              pr.alt_deviation[position], segment->values[k], factor);
    segment->binding_factors[k] = factor;
    segment->stroke_factors[k] = factor;
  }
}

void ActivationFChainModel::write_detach_factors(FilamentData& data) const
{
  for (unsigned f = 1; f <= 2; ++f)
  {
    unsigned const even = 2 * (f - 1), odd = even + 1;
    if (odd >= profiles.size() || f >= data.actin_sites.size())
      return;
    std::valarray<double> const& A = profiles[even].curvature;
    std::valarray<double> const& B = profiles[odd].curvature;
    std::valarray<ActinSite_s>& sites = data.actin_sites[f];
    std::size_t const n = sites.size();
    std::size_t site = 0, j = 0;
    // The even chain on the even sites, the odd chain on the odd sites.
    for (; j < A.size() && j < B.size() && site < n; ++j)
    {
      sites[site++].detach_factor = A[j];
      if (site < n)
        sites[site++].detach_factor = B[j];
    }
    // Then the longer chain's remaining entries, one per site.
    std::valarray<double> const& rest = A.size() > B.size() ? A : B;
    for (; j < rest.size() && site < n; ++j)
      sites[site++].detach_factor = rest[j];
  }
}

void ActivationFChainModel::state_info(std::vector<double>& values)
{
  std::vector<double> bins(4, 0.0);
  for (std::vector<ActivationStateData*> const& chain : segments)
    for (ActivationStateData const* segment : chain)
      for (std::uint32_t v : segment->values)
        if (v < bins.size())
          bins[v] += 1.0;
  values = bins;
}

void ActivationFChainModel::write_state_data(FilamentData const& /*data*/, FILE* file, bool flag) const
{
  if (!flag || profiles.empty() || profiles[0].mean.size() == 0)
    return;
  unsigned const L = segment_length;
  std::size_t const n = profiles[0].mean.size();
  for (std::size_t i = 0; i < n; ++i)
    for (unsigned c = 0; c < 4; ++c)
    {
      char const* end = c < 3 ? ",," : "\n";
      // A chain shorter than chain 0 (an odd-site chain with one segment
      // fewer) has empty fields where it has no position.
      if (c < profiles.size() && i < profiles[c].mean.size())
        std::fprintf(file, "%f,%f,%d%s", profiles[c].mean[i], profiles[c].deviation[i],
                     static_cast<int>(segments[c][i / L]->values[i % L]), end);
      else
        std::fprintf(file, ",,%s", end);
    }
}
