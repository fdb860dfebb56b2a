/*
 * Moves a segment between blocked and open by comparing one random number with rate times time
 * step. Construction reads kt_eff from the parameter file and then lists it. Because kb starts at
 * 0.0, set_kb has to supply the opening rate before update_status can open a blocked unit. The
 * caller keeps the segment's state.
 */
#include "regulation/KbActivationModelE.h"

#include "core/error.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "regulation/regulatory_unit.h"

#include <cmath>
#include <cstdio>

namespace
{
char const* const unit_name = "KbActivationModelE";
}

KbActivationModelE::KbActivationModelE(std::string file)
  : number_of_states(3), kb(0.0), kt_eff(0.0), segment_length(7), file_name(file)
{
  SetInitial(file);
  // Follows SetInitial because the listing prints the kt_eff just read.
  WriteToTolvekOutput();
}

KbActivationModelE::~KbActivationModelE() {}

void KbActivationModelE::SetInitial(std::string file)
{
  number_of_states = 3;
  file_name = file;
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file);
  get_parameters(prm);
}

void KbActivationModelE::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("rates");
  prm.declare_entry("kt_eff", "50000.0", dealii::Patterns::Double(),
                    "Blocking rate of an open unit (1/s), times the chance that the strand lies "
                    "below the blocking angle at the segment's troponin site; a blocked unit opens "
                    "at the rate of the blocking constant of ca_protocol.dat");
  prm.leave_subsection();
}

void KbActivationModelE::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("rates");
  kt_eff = prm.get_double("kt_eff");
  prm.leave_subsection();
  regulatory_unit::require_finite(kt_eff, unit_name, file_name, "kt_eff");
  regulatory_unit::require_not_negative(kt_eff, file_name, "kt_eff");
  segment_length = 7;
}

void KbActivationModelE::set_kb(double value, Protocol const* source)
{
  regulatory_unit::require_finite(value, unit_name, file_name, "blocking constant kb");
  regulatory_unit::require_protocol_not_negative(value, "blocking constant", unit_name, file_name,
                                                 source);
  kb = value;
}

int KbActivationModelE::update_status(int s, double dt, double p)
{
  // Drawn ahead of the state tests, so a call uses one random number whatever s is.
  double const r = random_draw();
  // A NaN p or dt would silently keep the unit where it is.
  if (!std::isfinite(p) || !std::isfinite(dt))
    fatalf("%s (%s): the time step %g or the probability %g that the chain lies below "
           "its blocking angle is not finite",
           unit_name, file_name.c_str(), dt, p);
  // First-order probability for a short step: kb = 50 and dt = 0.001 open the unit when r is below
  // 0.05.
  if (s == 0)
    return dt * kb > r ? 1 : 0;
  // With p = 0.5, kt_eff = 50000 and dt = 0.00001 the unit blocks when r is below 0.25.
  if (s == 1)
    return p * kt_eff * dt > r ? 0 : 1;
  return s;
}

// The lumped code runs opposite to the state number: state 0 gives 1 and state 1 gives 0, so don't
// interchange them.
int KbActivationModelE::GetLumpedSegmentState(int s) const
{
  return s <= 0 ? 1 : 0;
}

void KbActivationModelE::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fputs("\t\tKb ACTIVATION - Elastic Chain\n\n", fOutputFile);
  std::fprintf(fOutputFile, "\tkt_eff:\t\t\t\t%15.10lf\n", kt_eff);
}
