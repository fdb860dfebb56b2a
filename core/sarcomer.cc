#include "core/sarcomer.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/filament.h"
#include "core/logger.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "geometry/geometry.h"
#include "kinetics/model.h"

#include <deal.II/base/exceptions.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
// Limits of the two start-up searches. The titin fixed point contracts by
// the ratio of titin to thick-filament stiffness per iteration; the SEE
// search walks 10 nm per step and halves its bracket per bisection.
constexpr unsigned titin_iteration_limit = 100000;
constexpr double see_step = 10.0;
constexpr unsigned see_step_limit = 100000;
constexpr unsigned see_bisection_limit = 200;
constexpr unsigned newton_iteration_limit = 100;

// Named once: the files are opened, flushed at every assembly or row, and
// closed by these names.
std::string const see_velocity_name = "SEE_velocity.csv";
std::string const head_states_name = "Myosin_head_states.csv";

// The SEE and titin law of the name that the lattice gives, read from
// "<prefix><name>.prm": one of the laws of the table that serve the series
// element and titin, chosen by exact name; null for any other name. The laws
// live until the process ends.
XB_Model* make_law(std::string const& name, char const* prefix)
{
  std::unique_ptr<XB_Model> law =
    create_force_law(name, prefix + name + ".prm", ForceLawUse::see_and_titin);
  return law ? keep_until_exit(std::move(law)) : nullptr;
}

// The balance of the series elastic element is the first extension, walking
// out from 0 on the side of `sign`, at which its force taken with that sign
// comes up to titin's force `target`. The steps of see_step nm see the force
// at their ends only: a force that comes up to target and falls back between
// two of them shows only at a point where the law's force turns. `end` is
// the point found so far (a distance from 0: the step's balance, or the
// reach), `end_short` whether its force falls short of target. This finds
// the first turn nearer 0 than end whose force comes up to target and
// brackets the crossing that leads to it: [a, b], b that turn and a the last
// extension before it whose force fell short (a turn, the end of a step that
// the walk passed, or 0); between them the force only rises. That crossing
// comes before the one found only where the force falls short again between
// the turn and end (at a later turn, at a step's end that the walk passed,
// or at end itself); where it stays up to target, the two are one crossing
// (a turn within the last halving of a force that rises) and the bracket
// found stands. False where no earlier crossing shows.
bool bracket_at_turn(XB_Model const& law, double sign, double target, double end, bool end_short,
                     double& a, double& b)
{
  std::vector<double> turns = law.force_turns();
  if (sign < 0.0)
    std::reverse(turns.begin(), turns.end());
  double inner = 0.0;
  bool reached = false;
  for (double const t : turns)
  {
    double const out = sign * t;
    if (!(out > 0.0))
      continue;
    if (!(out < end))
      break;
    bool const up = sign * law.GetForce(t) >= target;
    if (reached)
    {
      if (!up)
        return true;
      continue;
    }
    if (up)
    {
      double const passed_step_end = see_step * (std::ceil(out / see_step) - 1.0);
      a = sign * std::max(inner, passed_step_end);
      b = t;
      reached = true;
      // The walk's steps that end between the turn and end fell short.
      if (end_short || passed_step_end + see_step < end)
        return true;
      continue;
    }
    inner = out;
  }
  return false;
}

// Halves [a, b], whose inner end a falls short of target and whose outer end
// b comes up to it, until the force `pull` at the midpoint lies within 1e-10
// of target; false where see_bisection_limit halvings do not get there.
template <typename Pull>
bool bisect_to(Pull const& pull, double target, double a, double b, double& at)
{
  for (unsigned i = 0; i < see_bisection_limit; ++i)
  {
    double const m = (a + b) / 2;
    double const f = pull(m);
    if (std::fabs(f - target) < 1e-10)
    {
      at = m;
      return true;
    }
    if (f < target)
      a = m;
    else
      b = m;
  }
  return false;
}

// The first line of the text that a library exception carries.
std::string exception_text(std::exception const& e)
{
  std::string text;
  if (dealii::ExceptionBase const* de = dynamic_cast<dealii::ExceptionBase const*>(&e))
  {
    std::ostringstream info;
    de->print_info(info);
    text = info.str();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
      text = de->get_exc_name();
  }
  else
    text = e.what();
  std::size_t const b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return std::string();
  std::size_t const end = text.find_first_of("\r\n", b);
  std::string line = text.substr(b, end == std::string::npos ? std::string::npos : end - b);
  std::size_t const l = line.find_last_not_of(" \t");
  return line.substr(0, l + 1);
}
} // namespace

void VectorAdd(std::vector<int>& a, std::vector<int>& b)
{
  if (a.size() != b.size())
    fatal("Error: vectors addition!");
  for (std::size_t i = 0; i < a.size(); ++i)
    a[i] += b[i];
}

NewtonMeasures_s newton_measures(dealii::Vector<double> const& d, dealii::Vector<double> const& F,
                                 unsigned n)
{
  // One pass over each vector; written out by hand because the library's
  // norms refuse non-finite entries, and a NaN must reach the test below.
  NewtonMeasures_s m = {0.0, 0.0, 0.0, 0.0, 0u, 0u};
  double sd = 0.0;
  bool nan_d = false;
  for (unsigned i = 0; i < d.size(); ++i)
  {
    double const a = std::fabs(d[i]);
    sd += d[i] * d[i];
    if (a != a)
      nan_d = true;
    if (a > m.maxD)
    {
      m.maxD = a;
      m.maxD_index = i;
    }
  }
  double sf = 0.0;
  bool nan_f = false;
  for (unsigned i = 0; i < F.size(); ++i)
  {
    double const a = std::fabs(F[i]);
    sf += F[i] * F[i];
    if (a != a)
      nan_f = true;
    if (a > m.maxF)
    {
      m.maxF = a;
      m.maxF_index = i;
    }
  }
  m.rmsD = std::sqrt(sd / n);
  m.rmsF = std::sqrt(sf / n);
  // The scan for the largest entry skips a NaN (no comparison holds); the
  // maximum must still show that the vector is broken.
  if (nan_d)
    m.maxD = std::nan("");
  if (nan_f)
    m.maxF = std::nan("");
  return m;
}

bool newton_diverged(NewtonMeasures_s const& m)
{
  return !std::isfinite(m.rmsD) || !std::isfinite(m.rmsF) || !std::isfinite(m.maxD) ||
         !std::isfinite(m.maxF);
}

bool newton_converged(NewtonMeasures_s const& m, SarcomerParameter_s const& limits)
{
  if (newton_diverged(m))
    return false;
  return m.rmsD <= limits.dispSqLimit && m.rmsF <= limits.forceSqLimit &&
         m.maxD <= limits.dispCBLimit && m.maxF <= limits.forceCBLimit;
}

// ---------------------------------------------------------------------------
// Set-up

Sarcomer::Sarcomer(SarcomerParameter_s const& param, Geometry const& geometry_)
  : force(0.0), disp_last_actin(0.0), disp_last_myosin(0.0), cb_per_filament(0.0),
    cb_proteinC_per_filament(0.0), sarcomer_param(param), geometry(geometry_),
    boundary_mode(BOUNDARY_MODE_NOT_SET),
    prescribed_value(0.0), see_dof(0), see_displacement(0.0), see_extension_start(0.0),
    initial_prescribed_displacement(0.0), see_law(nullptr), result_file(nullptr),
    stiffness_file(nullptr), actin_sites_file(nullptr), actin_forces_file(nullptr),
    titin_law(nullptr), see_velocity_file(nullptr), head_states_file(nullptr)
{
  result_file = create_or_fatal("result.csv", "w");
  std::fprintf(result_file, "Time,Force,Displacement_last_myosin_node,Displacement_last_actin_node,"
                            "CB_per_filament,CB_ProteinC_per_filement\n");
  stiffness_file = create_or_fatal("stiffness.csv", "w");
  std::fprintf(stiffness_file, "Time,Stiffness\n");
  actin_sites_file = create_or_fatal("actinSites.csv", "w");
  actin_forces_file = create_or_fatal("actinForces.csv", "w");
  create_or_fatal(segment_states_file, "ActinSegmentStates_Statistics.csv");
  segment_states_file << "Time,state 1,state 2,state 3,state 4,state 5,state 6,state 7,state 8,state 9"
                      << '\n';
  flush_or_die(segment_states_file, "ActinSegmentStates_Statistics.csv");

  see_law = make_law(geometry.see_stiffness, "see_");
  if (see_law == nullptr)
  {
    // Only a lattice that names a series elastic element law can be run; the
    // lattice may be the default of a missing or empty "numeric_mc.prm".
    std::string const law = geometry.see_stiffness.empty()
                              ? std::string("names no series elastic element law (see_stiffness)")
                              : "names the series elastic element law '" + geometry.see_stiffness +
                                  "', which is neither " +
                                  force_law_names(ForceLawUse::see_and_titin, ", ", " nor ");
    fatal("No See stiffness model? \nThe lattice in use (geometry = " + sarcomer_param.lattice +
          " in numeric_mc.prm) " + law);
  }
  // The load reaches the half-sarcomere through the series elastic element:
  // a law that can carry none is refused before titin is balanced against it.
  see_law->check_series_element();

  if (geometry.titin_enabled != 1)
  {
    initial_prescribed_displacement = 0.0;
    return;
  }
  titin_law = make_law(geometry.titin_stiffness, "titin_");
  if (titin_law == nullptr)
    fatal("No Titin stiffness model? ");

  double const F = FindTitinForce();
  SetInitialPrescribedDisplacement(F);
  std::cout << "Force Titin: " << F << '\n';
  std::cout << "See Force: " << see_law->GetForce(initial_prescribed_displacement) << '\n';
  std::cout << "SetInitialPrescribedDisplacement: " << initial_prescribed_displacement << '\n';
}

Sarcomer::~Sarcomer()
{
  for (Filament* f : filament_list)
    delete f;
  // The result files are complete only once closed: a write that failed on
  // the way ends the run (the last one through the close).
  if (result_file != nullptr)
    close_or_die(result_file, "result.csv");
  if (stiffness_file != nullptr)
    close_or_die(stiffness_file, "stiffness.csv");
  if (actin_sites_file != nullptr)
    close_or_die(actin_sites_file, "actinSites.csv");
  if (actin_forces_file != nullptr)
    close_or_die(actin_forces_file, "actinForces.csv");
  if (see_velocity_file != nullptr)
    close_or_die(see_velocity_file, see_velocity_name);
  if (head_states_file != nullptr)
    close_or_die(head_states_file, head_states_name);
  close_or_die(segment_states_file, "ActinSegmentStates_Statistics.csv");
}

bool Sarcomer::add_filament(Filament* filament)
{
  if (filament->n_fibre() < Filament::min_fibres)
  {
    unsigned const n = filament->n_fibre();
    delete filament;
    fatal("A filament with " + std::to_string(n) +
          " sub-filaments cannot be solved: the sarcomere needs the thick filament and at least "
          "two thin sub-filaments");
  }
  filament_list.push_back(filament);
  return true;
}

double Sarcomer::FindTitinForce()
{
  double const K = geometry.myosin_axial_stiffness;
  double const g = geometry.titin_gap;
  double x = g;
  double F = 0.0;
  double r = 0.0;
  unsigned n = 0;
  // The search runs off to infinity, or circles without settling, when
  // titin is the stiffer of the two. A negative gap (the thick filament
  // reaching past the Z-line) also names the entries that make it.
  auto const no_balance = [&](char const* how) {
    std::string const entries = geometry.titin_gap_entries();
    std::string const gap =
      g < 0.0 ? "; the gap is negative" + (entries.empty() ? "" : ": " + entries) : std::string();
    fatalf("%s: titin and the thick filament find no balance across the gap of %g nm "
           "(titin_length = %g): the search %s after %u iterations; the titin law "
           "(titin_stiffness = %s, %s) must be less stiff than the thick filament (%s)%s",
           geometry.file_name, g, geometry.titin_length, how, n,
           geometry.titin_stiffness.c_str(), law_text(*titin_law).c_str(),
           thick_stiffness_text().c_str(), gap.c_str());
  };
  do
  {
    double const extension = x;
    F = titin_law->GetForce(x);
    r = F / K + x - g;
    x = x - r;
    ++n;
    // A NaN residual would end the loop below as if it had converged.
    if (!std::isfinite(r) || !std::isfinite(F))
    {
      if (n > 1)
        no_balance("runs off to infinity");
      fatalf("%s: titin has no finite force at its extension %g nm (titin_length = %g leaves "
             "this gap to the Z-line; titin_stiffness = %s, %s; %s)",
             geometry.file_name, extension, geometry.titin_length,
             geometry.titin_stiffness.c_str(), law_text(*titin_law).c_str(),
             thick_stiffness_text().c_str());
    }
    if (n >= titin_iteration_limit && std::fabs(r) > 1e-8)
      no_balance("does not settle");
  } while (std::fabs(r) > 1e-8);
  return F;
}

double Sarcomer::SetInitialPrescribedDisplacement(double F)
{
  if (F != F)
    fatal("SetInitialPrescribedDisplacement: the titin force to balance is not a number");
  // The series elastic element balances titin at the first extension, walking
  // out from 0 on the side of the titin force's sign, at which its force taken
  // with that sign comes up to titin's: a force that first turns against
  // titin is no balance, however large it grows, and of several crossings
  // the element reaches the nearest first. A titin force of 0 (titin at its
  // rest length over the gap) is met by the element's size of force alone:
  // the first step brackets it and the halving closes in on the extension
  // where the element's force vanishes.
  double const sign = F >= 0.0 ? 1.0 : -1.0;
  double const target = std::fabs(F);
  bool const slack = target == 0.0;
  auto const pull = [&](double at) {
    double const f = see_law->GetForce(at);
    return slack ? std::fabs(f) : sign * f;
  };
  double const step = see_step * sign;
  double const reach = step * see_step_limit;
  double const shown = slack ? 0.0 : F;  // titin's force as the messages show it

  // Out 10 nm at a time to the first step whose end comes up to target, and
  // halving that step: the crossing within it, for a force that rises there.
  double a = 0.0;
  double b = 0.0;
  bool stepped = false;
  double x = 0.0;
  for (unsigned n = 1; n <= see_step_limit; ++n)
  {
    x = x + step;
    if (pull(x) >= target)
    {
      a = x - step;
      b = x;
      stepped = true;
      break;
    }
  }
  double at = 0.0;
  bool const halved = stepped && bisect_to(pull, target, a, b, at);

  // A force that comes up to target and falls back before that point shows at
  // one of the law's turns, which then holds the first crossing.
  double const end = halved ? at : stepped ? b : reach;
  bool const turned =
    !slack && bracket_at_turn(*see_law, sign, target, sign * end, !(pull(end) >= target), a, b);
  if (!stepped && !turned)
    fatalf("%s: the series elastic element (see_stiffness = %s, %s) does not reach the "
           "titin force %g pN within %g nm of extension (titin_length = %g, "
           "titin_stiffness = %s, %s)",
           geometry.file_name, geometry.see_stiffness.c_str(), law_text(*see_law).c_str(), shown,
           reach, geometry.titin_length, geometry.titin_stiffness.c_str(),
           titin_law != nullptr ? law_text(*titin_law).c_str() : "no titin law");
  if (turned ? !bisect_to(pull, target, a, b, at) : !halved)
    fatalf("%s: no extension of the series elastic element (see_stiffness = %s, %s) comes "
           "within 1e-10 pN of the titin force %g pN",
           geometry.file_name, geometry.see_stiffness.c_str(), law_text(*see_law).c_str(), shown);
  initial_prescribed_displacement = at;
  return at;
}

std::string Sarcomer::thick_stiffness_text() const
{
  double E = 0.0;
  double A = 0.0;
  geometry.get_fibre_stiffness(0, E, A);
  char text[200];
  std::snprintf(text, sizeof text, "e_mysoin = %g and a_mysoin = %g give %g pN/nm", E, A,
                geometry.myosin_axial_stiffness);
  return text;
}

// ---------------------------------------------------------------------------
// Boundary conditions

unsigned Sarcomer::chain_length() const
{
  return sarcomer_param.full_sarcomer != 0 ? 2u * sarcomer_param.full_sarcomer : 1u;
}

bool Sarcomer::set_boundary_mode(BoundaryMode mode, double value)
{
  boundary_mode = mode;
  if (mode == LENGTH_CONTROL)
    prescribed_value = value - see_displacement + initial_prescribed_displacement;
  else if (mode == CHAIN_LENGTH_CONTROL)
    // The SEE is not in the load path of a fibre: its pre-stretch would move
    // the Z-lines at position 0 instead of stretching the element.
    prescribed_value = value - see_displacement;
  else
    prescribed_value = value;
  return true;
}

namespace
{
// d = a * m, a line with one entry and no inhomogeneity.
template <typename Constraints>
void constrain(Constraints& c, unsigned d, double a, unsigned m)
{
  c.add_line(d);
  c.add_entry(d, m, a);
}
} // namespace

template <typename Constraints, typename Holds>
void Sarcomer::tie_thin_ends_hold_thick(Constraints& c, Holds& bv)
{
  bool have_master = false;
  unsigned master = 0;
  for (Filament* f : filament_list)
  {
    Geometry const& g = f->get_geometry();
    unsigned const nf = f->n_fibre();
    for (unsigned fibre = 0; fibre < nf; ++fibre)
    {
      if (g.is_actin(fibre))
      {
        unsigned const dof = f->get_bnd_dof(1, fibre);
        if (!have_master)
        {
          master = dof;
          have_master = true;
        }
        else
          constrain(c, dof, 1.0, master);
      }
      else
        bv[f->get_bnd_dof(0, fibre)] = 0.0;
    }
  }
}

template <typename Constraints, typename Holds>
void Sarcomer::create_bnd_displacement(Constraints& c, Holds& bv)
{
  tie_thin_ends_hold_thick(c, bv);
  bv[see_dof] = prescribed_value;
}

template <typename Constraints, typename Holds>
void Sarcomer::create_bnd_force(Constraints& c, dealii::Vector<double>& rhs, Holds& bv)
{
  tie_thin_ends_hold_thick(c, bv);
  rhs[see_dof] = prescribed_value;
}


template <typename Constraints, typename Holds, typename FreeEnd>
void Sarcomer::tie_chain(Constraints& c, Holds& bv, bool by_orientation, FreeEnd free_end)
{
  unsigned const cl = chain_length();
  if (filament_list.size() % cl != 0)
  {
    std::printf("Number of half sarcomeres does not match the number of filaments in series!\n");
    std::fflush(stdout);
  }
  interface_dofs.assign(cl - 1, 0u);
  for (std::size_t j = 0; j < filament_list.size(); ++j)
  {
    Filament* f = filament_list[j];
    Geometry const& g = f->get_geometry();
    unsigned const h = j % cl;
    std::size_t const k = j / cl;
    bool const plain = by_orientation ? f->orientation == 1 : h % 2 == 0;
    bool const mirrored = by_orientation ? f->orientation == -1 : h % 2 == 1;
    unsigned const nf = f->n_fibre();
    bool first_thin = true;
    for (unsigned fibre = 0; fibre < nf; ++fibre)
    {
      if (!g.is_actin(fibre))
      {
        unsigned const dof = f->get_bnd_dof(0, fibre);
        if (plain && k == 0)
          interface_dofs[h] = dof;
        else if (mirrored)
          constrain(c, dof, -1.0, interface_dofs[h - 1]);
        else
          constrain(c, dof, 1.0, interface_dofs[h]);
      }
      else
      {
        unsigned const dof = f->get_bnd_dof(1, fibre);
        if (h == 0)
          free_end(dof, first_thin && k == 0);
        else if (h == cl - 1)
          bv[dof] = 0.0;
        else if (mirrored && first_thin && k == 0)
          interface_dofs[h] = dof;
        else if (plain)
          constrain(c, dof, -1.0, interface_dofs[h - 1]);
        else
          constrain(c, dof, 1.0, interface_dofs[h]);
        first_thin = false;
      }
    }
  }
}

template <typename Constraints, typename Holds>
void Sarcomer::create_fibre_bnd_displacement(Constraints& c, Holds& bv)
{
  // The free end of the chain is displaced as prescribed.
  tie_chain(c, bv, true, [&](unsigned dof, bool) { bv[dof] = prescribed_value; });
}

template <typename Constraints, typename Holds>
void Sarcomer::create_fibre_bnd_force(Constraints& c, dealii::Vector<double>& rhs, Holds& bv)
{
  // The load acts on the free end's first thin end; the others move with it.
  unsigned load_master = 0;
  tie_chain(c, bv, false, [&](unsigned dof, bool first) {
    if (first)
    {
      rhs[dof] = prescribed_value;
      load_master = dof;
    }
    else
      constrain(c, dof, 1.0, load_master);
  });
}

template void Sarcomer::create_bnd_displacement(dealii::AffineConstraints<double>&,
                                                 BoundaryValues&);
template void Sarcomer::create_bnd_force(dealii::AffineConstraints<double>&,
                                          dealii::Vector<double>&, BoundaryValues&);
template void Sarcomer::create_fibre_bnd_displacement(dealii::AffineConstraints<double>&,
                                                       BoundaryValues&);
template void Sarcomer::create_fibre_bnd_force(dealii::AffineConstraints<double>&,
                                                dealii::Vector<double>&, BoundaryValues&);
template void Sarcomer::create_bnd_displacement(EndConditions&, EndConditions&);
template void Sarcomer::create_bnd_force(EndConditions&, dealii::Vector<double>&, EndConditions&);
template void Sarcomer::create_fibre_bnd_displacement(EndConditions&, EndConditions&);
template void Sarcomer::create_fibre_bnd_force(EndConditions&, dealii::Vector<double>&,
                                                EndConditions&);

void Sarcomer::build_boundary()
{
  switch (boundary_mode)
  {
  case CHAIN_LENGTH_CONTROL:
    create_fibre_bnd_displacement(ends, ends);
    break;
  case CHAIN_FORCE_CONTROL:
    create_fibre_bnd_force(ends, F, ends);
    break;
  case FORCE_CONTROL:
    create_bnd_force(ends, F, ends);
    break;
  default:
    create_bnd_displacement(ends, ends);
    break;
  }
}

// ---------------------------------------------------------------------------
// Newton solve

template <typename Pattern>
void Sarcomer::see_create_sparsity(Pattern& pattern, unsigned n_dofs)
{
  see_dof = n_dofs - 1;
  unsigned const z = filament_list[0]->get_bnd_dof(1, 1);
  // In the order in which see_create_matrix adds them.
  add_spring_pattern(pattern, z, see_dof);
}

template <typename Matrix>
void Sarcomer::see_create_matrix(Matrix& Km, dealii::Vector<double>& Fv)
{
  double const n = static_cast<double>(filament_list.size());
  double const c = geometry.see_damping_factor;
  double const dt = currentTimeStep;
  double const e = see_displacement - filament_list[0]->get_last_actin_displacement();
  double const e0 = see_extension_start;
  unsigned const z = filament_list[0]->get_bnd_dof(1, 1);

  double const k = (c / dt + see_law->GetStiffness(e)) * n;
  add_spring_matrix(Km, z, see_dof, k);
  double const one = see_law->GetForce(e);
  double const f = ((e - e0) * c / dt + one) * n;

  // Opened for appending at the first assembly and kept for the run; every
  // line is flushed at once, so the file on disk is what reopening it for
  // every line would leave.
  if (see_velocity_file == nullptr)
    see_velocity_file = create_or_fatal(see_velocity_name.c_str(), "a");
  std::fprintf(see_velocity_file, "%lf,%lf,%lf\n", timeForAll, one, (e - e0) / dt);
  flush_or_die(see_velocity_file, see_velocity_name);

  Fv[z] += f;
  Fv[see_dof] -= f;
}

// The deal.II targets serve only the tests' reference solution; the run
// assembles into the MechanicalSystem.
template void Sarcomer::see_create_sparsity(dealii::DynamicSparsityPattern&, unsigned);
template void Sarcomer::see_create_sparsity(MechanicalSystem&, unsigned);
template void Sarcomer::see_create_matrix(dealii::SparseMatrix<double>&, dealii::Vector<double>&);
template void Sarcomer::see_create_matrix(MechanicalSystem&, dealii::Vector<double>&);

double Sarcomer::create_stiffness_output(dealii::Vector<double> const& a,
                                         dealii::Vector<double> const& b)
{
  if (filament_list.empty())
    return -1;
  unsigned const cl = chain_length();
  double const rows = static_cast<double>(filament_list.size()) / cl;
  double R = 0.0;
  double D = 0.0;
  for (std::size_t j = 0; j < filament_list.size(); j += cl)
  {
    R += b[filament_list[j]->get_bnd_dof(0, 0)];
    D += a[filament_list[j]->get_bnd_dof(1, 1)];
  }
  double const s = (-R / rows - force) / (D / rows - disp_last_actin);
  std::fprintf(stiffness_file, "%e\n", s);
  return s;
}

int Sarcomer::assemble_and_solve(double t, bool update)
{
  if (filament_list.empty())
    fatal("Nemamo ni jedan filament!");
  try
  {
    newton_solve(t, update);
  }
  catch (std::exception const& e)
  {
    std::ostringstream msg;
    msg << "Newton solve failed at time " << std::setprecision(10) << t << " (step "
        << t_timeStep << "): " << exception_text(e);
    fatal(msg.str());
  }
  return 1;
}

void Sarcomer::newton_solve(double t, bool update)
{
  Filament& f0 = *filament_list[0];
  see_extension_start = see_displacement - f0.get_last_actin_displacement();
  unsigned const N = number_dofs();
  set_up_system(N);

  if (!is_length_control(boundary_mode))
  {
    unsigned attached = 0;
    for (Filament* f : filament_list)
      attached += f->n_attached_prepared();
    if (attached == 0)
      no_crossbridges(t);
  }

  assemble();
  unsigned const b0 = f0.get_bnd_dof(0, 0);
  unsigned const z = f0.get_bnd_dof(1, 1);
  unsigned k = 0;
  for (;;)
  {
    solve_increment(t);
    if (update)
    {
      see_displacement += d[see_dof];
      // The assembly reads the kept nodes only; the nodes in between follow
      // once the step has converged.
      for (Filament* f : filament_list)
        f->add_increment(d);
    }
    ++k;
    if (k == 1 && is_length_control(boundary_mode))
      hold_ends_in_place();

    // Within the step the structure stays: with constant stiffnesses only
    // the right-hand side follows the new positions.
    assemble_keeping_matrix();

    double S = 0.0;
    for (Filament* f : filament_list)
      S += F[f->get_bnd_dof(0, 0)];
    // The iteration's line of "convergence_data.csv", written once it is
    // complete; formatted only while the log takes it (the log is opened by
    // the first write all the same).
    bool const log = Logger::in_early_window();
    int used = 0;
    if (log)
      used = std::snprintf(log_line, sizeof log_line, "%lf,%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf",
                           timeForAll, static_cast<int>(k), see_displacement, S, F[b0], F[z],
                           F[see_dof], d[b0], d[z], d[see_dof]);

    if (update)
      calculate_results(d, F, true);
    else
    {
      std::fprintf(stiffness_file, "%e,", t);
      create_stiffness_output(F, zero);
    }

    // The residual that the next increment removes: condensed onto the
    // unknowns, so that held and tied dofs do not count.
    system.expand_residual(unknowns_rhs, condensed_F);
    NewtonMeasures_s const m = newton_measures(d, condensed_F, N);
    if (log && used >= 0)
      std::snprintf(log_line + used, sizeof log_line - static_cast<std::size_t>(used),
                    ",%lf,%u,%lf,%u,%lf\n", m.maxF, m.maxF_index, m.maxD, m.maxD_index,
                    f0.get_last_actin_displacement());
    Logger::Write(log ? log_line : "", LOG_CONVERGENCE_DATA, true);

    if (newton_converged(m, sarcomer_param))
    {
      if (update)
        for (Filament* f : filament_list)
          f->InterpolateDisplacements();
      return;
    }
    // A NaN or an infinity does not go away by iterating further.
    if (newton_diverged(m) || k == newton_iteration_limit)
      no_convergence(t, m, k);
  }
}

void Sarcomer::no_crossbridges(double t) const
{
  std::string const protocol = protocol_text();
  fatalf("Prescribed Force : NO CROSSBRIDGES -> displacement = inf\n"
         "At time %g (step %d) no crossbridge is attached to carry the prescribed force %g pN "
         "(all filaments)%s%s",
         t, t_timeStep, prescribed_value, protocol.empty() ? "" : ": ", protocol.c_str());
}

namespace
{
// The least and the largest of the extensions that are numbers; both NaN
// when none is.
void extension_span(std::vector<double> const& at, double& lo, double& hi)
{
  lo = std::nan("");
  hi = lo;
  for (double const x : at)
    if (x == x)
    {
      lo = lo == lo ? std::min(lo, x) : x;
      hi = hi == hi ? std::max(hi, x) : x;
    }
}

// "its extension 23.0418 nm", or where the filaments give an element
// extensions that differ as shown, "its extensions 13.2 to 13.6 nm over the
// filaments".
std::string extension_text(std::vector<double> const& at)
{
  double lo = 0.0;
  double hi = 0.0;
  extension_span(at, lo, hi);
  std::string const from = text_of(lo);
  std::string const to = text_of(hi);
  if (from == to)
    return "its extension " + from + " nm";
  return "its extensions " + from + " to " + to + " nm over the filaments";
}
} // namespace

std::string Sarcomer::out_of_scale_text() const
{
  // The laws and entries whose stiffness lies beyond a factor 1e12 of the
  // thick filament's axial stiffness: in double precision the matrix loses
  // the one against the other. The crossbridge laws are told by their
  // stiffness at zero extension (every head has a strain of its own). The
  // series element and titin are told by the stiffness that the matrix of the
  // step holds: the series element's at its extension in the last assembly,
  // titin's at the gap that titin_length leaves (the assembly takes it there
  // whatever the nodes' displacements). A law slack at no extension may be
  // stiff where the load has stretched it, and the reverse. A law whose
  // stiffness varies is named with that extension. The series element's
  // damping is told by its share of the stiffness over the time step.
  double const scale = geometry.myosin_axial_stiffness;
  double const factor = 1e12;
  auto const beyond = [&](double k) { return !(k >= scale / factor) || !(k <= scale * factor); };
  std::string far;
  auto const add = [&far](std::string const& item) {
    far += (far.empty() ? "" : "; ") + item;
  };
  auto const check_at = [&](XB_Model const* law, char const* role, std::vector<double> const& at,
                            bool told_at_extension) {
    if (law == nullptr)
      return;
    for (double const x : at)
      if (x == x && beyond(std::fabs(law->GetStiffness(x))))
      {
        std::string const where =
          told_at_extension && law->IsNonLinear() ? " at " + extension_text(at) : std::string();
        add(std::string(role) + where + ", " + law_text(*law));
        return;
      }
  };
  auto const check = [&](XB_Model const* law, char const* role) {
    check_at(law, role, {0.0}, false);
  };
  Filament const& f0 = *filament_list[0];
  // The series element's extension as see_create_matrix takes it. Titin
  // spans one gap per filament, each stretched by its own filament's nodes
  // (its extension differs between filaments that carry different heads):
  // where its force stands past the points of its table is told at every
  // filament's extension.
  std::vector<double> const see_at = {see_displacement -
                                      filament_list[0]->get_last_actin_displacement()};
  std::vector<double> titin_at;
  if (geometry.titin_enabled == 1 && titin_law != nullptr)
    for (Filament const* f : filament_list)
      titin_at.push_back(f->titin_extension());
  Model const* const slow = f0.get_model_slow();
  Model const* const fast = f0.get_model_fast();
  check(slow != nullptr ? slow->force_law : nullptr, "the crossbridge law");
  if (fast != nullptr && slow != nullptr && fast->force_law != slow->force_law)
    check(fast->force_law, "the fast crossbridge law");
  if (f0.proteinC_indicator != 0 && f0.get_proteinC_model() != nullptr)
    check(f0.get_proteinC_model()->force_law, "the protein-C law");
  check_at(see_law, "the series elastic element", see_at, true);
  if (!titin_at.empty())
    check_at(titin_law, "titin", {geometry.titin_gap}, true);
  double const c = geometry.see_damping_factor;
  char text[300];
  // A damping too small to count adds nothing: only one too large is told.
  if (currentTimeStep > 0.0 && !(std::fabs(c) / currentTimeStep <= scale * factor))
  {
    std::snprintf(text, sizeof text,
                  "the series elastic element's damping, see_damping_factor = %g over the time "
                  "step %g s (%g pN/nm)",
                  c, currentTimeStep, std::fabs(c) / currentTimeStep);
    add(text);
  }
  bool const scaled = std::isfinite(scale) && scale > 0.0;
  std::string const bars = scaled ? geometry.stiffness_out_of_scale(scale, factor) : std::string();
  if (!bars.empty())
    add(bars);
  std::string cause;
  if (scaled && !far.empty())
  {
    std::snprintf(text, sizeof text,
                  "\nBeyond a factor %g of the thick filament's axial stiffness %g pN/nm (%s): ",
                  factor, scale, geometry.file_name);
    cause = text + far;
  }

  // The series element and titin stretched or compressed past the points of
  // a table law (the law tells its range): there the stiffness and the force
  // each continue the end segment of their own table, and the stiffness is
  // the force's slope only where the end segment's stiffness is constant.
  // Extensions that are not a number have no place on the table.
  std::string past;
  auto const check_points = [&](XB_Model const* law, char const* role,
                                std::vector<double> const& at) {
    double first = 0.0;
    double last = 0.0;
    if (law == nullptr || !law->table_range(first, last))
      return;
    double lo = 0.0;
    double hi = 0.0;
    extension_span(at, lo, hi);
    if (!(lo < first) && !(hi > last))
      return;
    past += (past.empty() ? "" : "; ") + std::string(role) + " at " + extension_text(at) + ", " +
            law_text(*law) + ", whose points run from " + text_of(first) + " to " +
            text_of(last) + " nm";
  };
  check_points(see_law, "the series elastic element", see_at);
  check_points(titin_law, "titin", titin_at);
  if (!past.empty())
    cause += "\nBeyond the points of a stiffness table, where the stiffness and the force each "
             "continue the end segment of their own table: " +
             past;

  // The offsets of the bound states (power strokes) longer than the
  // half-sarcomere: the crossbridge force at such a strain swamps every
  // other force of the system.
  double const length = geometry.z_line_position;
  std::string strokes;
  for (Model const* m : {slow, fast})
  {
    // A fast model of the slow model's file has the same entries.
    if (m == nullptr || (m == fast && slow != nullptr && fast->file_name == slow->file_name))
      continue;
    for (unsigned s = 0; s < m->n_states(); ++s)
    {
      double const p = m->power_stroke(s);
      if (!m->is_attached(s) || std::fabs(p) <= length)
        continue;
      std::string const entries = m->power_stroke_entries(s);
      std::snprintf(text, sizeof text, "the power stroke of state %u, ", s);
      strokes += (strokes.empty() ? "" : "; ") + std::string(text) +
                 (entries.empty() ? text_of(p) + " nm" : entries) + " in " +
                 file_name_shown(m->file_name);
    }
  }
  if (std::isfinite(length) && length > 0.0 && !strokes.empty())
  {
    std::snprintf(text, sizeof text, "\nLonger than the half-sarcomere, %g nm to the Z-line (%s): ",
                  length, geometry.file_name);
    cause += text + strokes;
  }
  return cause;
}

void Sarcomer::not_factorised(double t, std::exception const& e) const
{
  std::string const cause = out_of_scale_text();
  fatalf("Newton solve failed at time %.10g (step %d): %s\n"
         "The linear system of the step (%u unknowns) could not be factorised: its stiffness "
         "matrix is singular or nearly so%s",
         t, t_timeStep, exception_text(e).c_str(), system.n_unknowns(), cause.c_str());
}

void Sarcomer::no_convergence(double t, NewtonMeasures_s const& m, unsigned k) const
{
  // The measures that fail their limits (written so that NaN fails), each
  // with the key of its limit in "numeric_mc.prm".
  struct Test_s
  {
    char const* key;
    double limit;
    double measure;
    char const* what;
  };
  SarcomerParameter_s const& p = sarcomer_param;
  Test_s const tests[] = {
    {"dispSqLimit", p.dispSqLimit, m.rmsD, "root mean square of the increment"},
    {"forceSqLimit", p.forceSqLimit, m.rmsF, "root mean square of the residual"},
    {"dispCBLimit", p.dispCBLimit, m.maxD, "largest increment"},
    {"forceCBLimit", p.forceCBLimit, m.maxF, "largest residual"},
  };
  std::string unmet;
  char text[400];
  for (Test_s const& c : tests)
    if (!(c.measure <= c.limit))
    {
      std::snprintf(text, sizeof text, "%s%s = %g (%s %g)", unmet.empty() ? "" : ", ", c.key,
                    c.limit, c.what, c.measure);
      unmet += text;
    }
  std::string const protocol = protocol_text();
  std::string const cause = out_of_scale_text();
  fatalf("No Convergence!\n"
         "At time %g (step %d) Newton iteration %u does not meet the limits of numeric_mc.prm: "
         "%s%s%s%s%s",
         t, t_timeStep, k, unmet.c_str(),
         newton_diverged(m) ? "; a measure that is not finite does not come down by iterating"
                            : "",
         protocol.empty() ? "" : "\nIn this step ", protocol.c_str(), cause.c_str());
}

unsigned Sarcomer::number_dofs()
{
  unsigned offset = 0;
  for (Filament* f : filament_list)
  {
    f->prepare_nodes_for_solve();
    f->set_offset(offset);
    offset += f->n_dofs();
  }
  // The series element's free end is the last dof.
  see_dof = offset;
  return offset + 1;
}

bool Sarcomer::attached_heads_unchanged()
{
  // Every filament's preparation of this solve has checked its heads
  // against the one before; the versions tell whether any preparation since
  // the last solve found a change.
  heads_versions.clear();
  for (Filament const* f : filament_list)
    heads_versions.push_back(f->attached_heads_version());
  bool const same = heads_versions == solved_heads_versions;
  heads_versions.swap(solved_heads_versions);
  return same;
}

void Sarcomer::set_up_system(unsigned N)
{
  // The builders read the filaments' boundary dofs, which number_dofs has
  // set.
  bool const same_heads = attached_heads_unchanged();
  ends.reinit(N);
  F.reinit(N);
  build_boundary();
  P = F;
  // A new numbering: the next assembly gives the pattern.
  if (!same_heads || !ends.same_layout(built_ends))
  {
    kept_nodes.clear();
    for (Filament* f : filament_list)
      kept_nodes.push_back(f->kept_nodes());
    system.number(ends, kept_nodes);
    built_ends.copy_from(ends);
  }
  else
    system.update_held_values(ends);
  // The increment and the condensed residual are written whole before they
  // are read (expand, expand_residual); zero stays zero.
  if (d.size() != N)
  {
    d.reinit(N);
    zero.reinit(N);
    condensed_F.reinit(N);
  }
}

void Sarcomer::assemble()
{
  F = P;
  // On a new numbering the assembly records the pattern with its values,
  // and build() places both.
  bool const new_pattern = system.collecting();
  if (!new_pattern)
    system.zero();
  for (Filament* f : filament_list)
    f->create_matrix(system, F);
  see_create_matrix(system, F);
  if (new_pattern)
    system.build();
  system.reduce(F, unknowns_rhs);
}

namespace
{
// The matrix target of an assembly that keeps the matrix: the series
// element adds its right-hand side only.
struct KeptMatrix
{
};
inline void add_spring_matrix(KeptMatrix&, unsigned, unsigned, double) {}
} // namespace

bool Sarcomer::stiffness_constant()
{
  if (!constant_stiffness)
  {
    bool linear = see_law != nullptr && !see_law->IsNonLinear();
    for (Filament const* f : filament_list)
      linear = linear && f->crossbridge_laws_linear();
    constant_stiffness = linear;
  }
  return *constant_stiffness;
}

void Sarcomer::assemble_keeping_matrix()
{
  if (!stiffness_constant() || !system.matrix_complete())
  {
    assemble();
    return;
  }
  F = P;
  system.reapply_held_columns();
  for (Filament* f : filament_list)
    f->create_rhs(F);
  KeptMatrix kept;
  see_create_matrix(kept, F);
  system.reduce(F, unknowns_rhs);
}

void Sarcomer::solve_increment(double t)
{
  try
  {
    solver.factorize(system);
  }
  catch (std::exception const& e)
  {
    not_factorised(t, e);
  }
  solver.solve(unknowns_rhs);
  system.expand(unknowns_rhs, d);
}

void Sarcomer::hold_ends_in_place()
{
  P = 0.0;
  ends.reinit(static_cast<unsigned>(P.size()));
  prescribed_value = 0.0;
  if (boundary_mode == LENGTH_CONTROL)
    create_bnd_displacement(ends, ends);
  else
    create_fibre_bnd_displacement(ends, ends);
  system.update_held_values(ends);
}

// ---------------------------------------------------------------------------
// Results and outputs

int Sarcomer::state_change(double t, double dt)
{
  for (std::size_t j = 0; j < filament_list.size(); ++j)
  {
    Filament* f = filament_list[j];
    f->state_change(t, dt);
    f->prepare_after_step();
    if (j == 0)
      segment_sum.assign(f->state_counts.begin(), f->state_counts.end());
    else
      VectorAdd(segment_sum, f->state_counts);
  }
  segment_states_file << t << ",";
  for (int v : segment_sum)
    segment_states_file << v << ",";
  segment_states_file << '\n';
  flush_or_die(segment_states_file, "ActinSegmentStates_Statistics.csv");
  return 0;
}

void Sarcomer::CalculateResults(dealii::Vector<double> const& dv, dealii::Vector<double> const& Fv)
{
  calculate_results(dv, Fv, false);
}

void Sarcomer::calculate_results(dealii::Vector<double> const& dv, dealii::Vector<double> const& Fv,
                                 bool counted_at_preparation)
{
  if (filament_list.empty())
    fatal("Nemamo ni jedan filament!");
  unsigned const cl = chain_length();
  double const n = static_cast<double>(filament_list.size());
  double const rows = n / cl;
  double R = 0.0, dM = 0.0, dA = 0.0;
  for (std::size_t j = 0; j < filament_list.size(); j += cl)
  {
    Filament* f = filament_list[j];
    R += Fv[f->get_bnd_dof(0, 0)];
    dM += dv[f->get_bnd_dof(1, 0)];
    dA += dv[f->get_bnd_dof(1, 2)];
  }
  unsigned nXB = 0, nPC = 0;
  for (Filament* f : filament_list)
  {
    if (f->proteinC_indicator != 0)
    {
      for (MyosinHead_s const* h : f->data.attached_heads)
      {
        if (h->detach_pending == 1)
          continue;
        if (is_slow_or_fast(h->kind))
          ++nXB;
        else
          ++nPC;
      }
    }
    else
      nXB += counted_at_preparation ? f->n_attached_prepared() : f->n_attached();
  }
  force = -(R / rows);
  disp_last_myosin += dM / rows;
  disp_last_actin += dA / rows;
  cb_per_filament = nXB / n;
  if (filament_list[0]->proteinC_indicator != 0)
    cb_proteinC_per_filament = nPC / n;
}

void Sarcomer::create_output(double t)
{
  std::fprintf(result_file, "%13.11lf,", t);
  if (filament_list.empty())
    return;
  std::fprintf(result_file, "%13.5e,", -force);
  std::fprintf(result_file, "%13.5e,", disp_last_myosin);
  std::fprintf(result_file, "%13.5e,", disp_last_actin);
  std::fprintf(result_file, "%13.5e,", cb_per_filament);
  if (filament_list[0]->proteinC_indicator != 0)
    std::fprintf(result_file, "%13.5e,", cb_proteinC_per_filament);
  std::fprintf(result_file, "\n");
  flush_or_die(result_file, "result.csv");
}

void Sarcomer::write_cb_states(std::ofstream& out, int n)
{
  unsigned const ns = n > 0 ? static_cast<unsigned>(n) : 0u;
  cb_attached_counts.assign(ns, 0);
  cb_all_counts.assign(ns, 0);
  for (Filament* f : filament_list)
  {
    if (f->head_states_valid)
    {
      // Counted by the Monte Carlo step as it went over the heads.
      unsigned const counted = static_cast<unsigned>(f->head_states.size());
      for (unsigned s = 0; s < ns && s < counted; ++s)
      {
        cb_attached_counts[s] += static_cast<int>(f->attached_head_states[s]);
        cb_all_counts[s] += static_cast<int>(f->head_states[s]);
      }
      continue;
    }
    for (MyosinHead_s const* h : f->data.attached_heads)
      if (is_slow_or_fast(h->kind) && h->state < ns)
        ++cb_attached_counts[h->state];
    for (MyosinHead_s const& h : f->data.heads)
      if (is_slow_or_fast(h.kind) && h.state < ns)
        ++cb_all_counts[h.state];
  }
  for (int v : cb_attached_counts)
    out << v << ",";
  out << '\n';
  out.flush();

  // Opened for appending at the first row and kept for the run; every row
  // is flushed at once, so the file on disk is what reopening it for every
  // row would leave.
  if (head_states_file == nullptr)
    head_states_file = create_or_fatal(head_states_name.c_str(), "a");
  for (int v : cb_all_counts)
    std::fprintf(head_states_file, "%d,", v);
  std::fprintf(head_states_file, "\n");
  flush_or_die(head_states_file, head_states_name);
}

void Sarcomer::create_distributions(double t) const
{
  std::ostringstream ts;
  ts << t;
  std::string const dname = "distributions_" + ts.str() + ".csv";
  std::string const xname = "x_ray_data_" + ts.str() + ".csv";
  FILE* dist = create_or_fatal(dname.c_str(), "w");
  FILE* xray = create_or_fatal(xname.c_str(), "w");
  std::fprintf(dist, "X,Stiffness,Force,Energy,State\n");
  snapshotTable = dname.c_str();
  std::fprintf(xray, "Filament, Actin, Strained, Node, InitCoordinate, Coordinate, Force\n");

  for (std::size_t j = 0; j < filament_list.size(); ++j)
  {
    Filament* f = filament_list[j];
    FilamentData const& data = f->data;
    for (std::size_t i = 0; i < data.attached_heads.size(); ++i)
    {
      MyosinHead_s const& h = *data.attached_heads[i];
      if (h.detach_pending == 1)
        continue;
      double const s = f->get_strain_euler(static_cast<unsigned>(i));
      double x;
      XB_Model const* const law = f->crossbridge_law(h, s, x);
      double const force_x = law->GetForce(x);
      std::fprintf(dist, "%lf,%lf,%lf,%lf,%d\n", s, law->GetStiffness(x), force_x,
                   law->GetEnergy(x), static_cast<int>(h.state));
      std::fprintf(xray, "%d,%d,%d,%d,%lf,%lf,%lf\n", static_cast<int>(j),
                   static_cast<int>(h.actin_fibre), static_cast<int>(h.site % 2),
                   static_cast<int>(h.site), data.ref_positions[h.actin_fibre][h.site],
                   data.positions[h.actin_fibre][h.site], force_x);
    }
  }
  snapshotTable = nullptr;
  close_or_die(dist, dname);
  close_or_die(xray, xname);
}

void Sarcomer::create_actinSites_output()
{
  int const n = static_cast<int>(filament_list.size());
  int const per = n > 0 ? static_cast<int>(filament_list[0]->n_fibre()) - 1 : 0;
  std::fprintf(actin_sites_file, "Filament count, Actin per filament\n");
  std::fprintf(actin_sites_file, "%d,%d\n", n, per);
  for (int j = 0; j < n; ++j)
  {
    FilamentData const& data = filament_list[j]->data;
    for (std::size_t i = 1; i < data.actin_sites.size(); ++i)
    {
      std::valarray<ActinSite_s> const& sites = data.actin_sites[i];
      std::fprintf(actin_sites_file, "Filament,Actin,Site count\n");
      std::fprintf(actin_sites_file, "%d,%d,%d\n", j + 1, static_cast<int>(i),
                   static_cast<int>(sites.size()));
      std::fprintf(actin_sites_file, "Site state (0-open;1-blocked;2-closed)\n");
      for (std::size_t s = 0; s < sites.size(); ++s)
        std::fprintf(actin_sites_file, "%u\n", static_cast<unsigned>(sites[s].state));
    }
  }
}

double Sarcomer::get_last_actin_displacement()
{
  return filament_list[0]->get_last_actin_displacement();
}

void Sarcomer::create_displacement(std::ostream& out, double t)
{
  if (filament_list.empty())
    return;
  out << t << std::endl;
  filament_list[0]->write_displacement(out);
}

void Sarcomer::PrintMonomerStatistics()
{
  std::printf("Stampam podatke o monomerima...\n");
  if (t_timeStep == 1 || t_timeStep == 70000)
  {
    bool const initial = (t_timeStep == 1);
    char const* const name = initial ? "MonomerStatsInitial.dat" : "MonomerStats.dat";
    std::ofstream out;
    create_or_fatal(out, name);
    out << std::setprecision(15);
    for (Filament* f : filament_list)
    {
      std::vector<std::valarray<double>> const& p =
        initial ? f->data.ref_positions : f->data.positions;
      for (std::size_t fibre = 1; fibre < p.size(); ++fibre)
        for (std::size_t i = 0; i < p[fibre].size(); ++i)
          out << p[fibre][i] << ' ';
    }
    close_or_die(out, name);
  }
  if (t_timeStep != 70000)
    return;
  double sum = 0.0, sum_sq = 0.0;
  unsigned count = 0;
  for (Filament* f : filament_list)
  {
    FilamentData const& data = f->data;
    for (std::size_t i = 0; i < data.attached_heads.size(); ++i)
    {
      MyosinHead_s const& h = *data.attached_heads[i];
      if (!is_slow_or_fast(h.kind))
        continue;
      double x;
      XB_Model const* const law =
        f->crossbridge_law(h, f->get_strain_euler(static_cast<unsigned>(i)), x);
      double const v = law->GetForce(x);
      sum += v;
      sum_sq += v * v;
      ++count;
    }
  }
  double const mean = count > 0 ? sum / count : 0.0;
  double const var = count > 0 ? sum_sq / count - mean * mean : 0.0;
  std::ofstream cb;
  create_or_fatal(cb, "CB_Listing_file.dat");
  cb << "Middle cb force = " << mean << '\n';
  cb << "Standard deviation cb force = " << std::sqrt(var > 0.0 ? var : 0.0) << '\n';
  close_or_die(cb, "CB_Listing_file.dat");
}
