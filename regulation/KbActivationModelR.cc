#include "regulation/KbActivationModelR.h"

#include "core/parameter_file.h"
#include "core/run_state.h"

#include <cstdio>

namespace
{
using Unit = KbActivationModelR;
char const* const unit_name = "KbActivationModelR";

struct Rate_s
{
  char const* key;
  char const* default_value;
  double Unit::*field;
  char const* documentation;
};

// Section "six_state", in the order it is read. The keys count the states
// from 1; kb is the blocking constant of ca_protocol.dat.
Rate_s const six_state[] = {
  {"k1t", "1.24e6", &Unit::k1t,
   "Factor of the rate from state 1 to 2, k1t kb k_21 (dimensionless)"},
  {"k2t", "0.16e6", &Unit::k2t,
   "Factor of the rates from state 2 to 3, k2t kb k_32, and from 5 to 6, kb k2t k_65 ep "
   "(dimensionless)"},
  {"ep", "0.001", &Unit::ep,
   "Factor of the rate from state 5 to 6 and divisor, with lam, of the rate from 5 to 2 "
   "(dimensionless)"},
  {"lam", "10.0", &Unit::lam,
   "Divisor of the rates from state 5 to 2, k_25 / (ep lam), and from 6 to 3, k_36 / lam "
   "(dimensionless)"},
  {"e0", "0.0", &Unit::e0, "Read and not used by the kinetics"},
  {"k_21", "100.0", &Unit::k_21, "Rate from state 2 to 1 (1/s)"},
  {"k_32", "100.0", &Unit::k_32, "Rate from state 3 to 2 (1/s)"},
  {"k_25", "10000.0", &Unit::k_25, "Rate from state 2 to 5 (1/s)"},
  {"k_65", "10.0", &Unit::k_65, "Rate from state 6 to 5 (1/s)"},
  {"k_36", "100000.0", &Unit::k_36, "Rate from state 3 to 6 (1/s)"},
};
} // namespace

KbActivationModelR::KbActivationModelR(std::string file)
  : number_of_states(6), segment_length(7), strict_closing(true), K(6, 6), file_name(file),
    transition(6, unit_name)
{
  SetInitial(file);
  WriteToTolvekOutput();
}

KbActivationModelR::~KbActivationModelR() {}

void KbActivationModelR::SetInitial(std::string file)
{
  number_of_states = 6;
  file_name = file;
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file);
  get_parameters(prm);
}

void KbActivationModelR::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  prm.declare_entry("segment_length", "7", dealii::Patterns::Integer(),
                    "Sites per regulatory segment, switched as a whole; must be at least 1");
  prm.declare_entry("strict_closing", "1", dealii::Patterns::Integer(),
                    "Read and not used: a closed segment that carries a head never falls back to "
                    "blocked, whatever the value");
  prm.leave_subsection();
  prm.enter_subsection("six_state");
  for (Rate_s const& r : six_state)
    prm.declare_entry(r.key, r.default_value, dealii::Patterns::Double(), r.documentation);
  prm.leave_subsection();
}

void KbActivationModelR::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  segment_length = regulatory_unit::checked_segment_length(prm.get_integer("segment_length"),
                                                           file_name);
  strict_closing = prm.get_integer("strict_closing") > 0;
  prm.leave_subsection();
  prm.enter_subsection("six_state");
  for (Rate_s const& r : six_state)
  {
    this->*r.field = prm.get_double(r.key);
    // e0 enters no rate; every other entry is a rate or a factor of one.
    if (r.field != &Unit::e0)
      regulatory_unit::require_not_negative(this->*r.field, file_name, r.key);
  }
  prm.leave_subsection();

  // The rates that do not depend on kb are checked here, the others when kb
  // is set: a parameter combination such as ep * lam = 0 gives no finite rate.
  regulatory_unit::require_finite(k_21, unit_name, file_name, "k_21");
  regulatory_unit::require_finite(k_32, unit_name, file_name, "k_32");
  regulatory_unit::require_finite(k_25, unit_name, file_name, "k_25");
  regulatory_unit::require_finite(k_25 / (ep * lam), unit_name, file_name, "k_25 / (ep * lam)");
  regulatory_unit::require_finite(k_65, unit_name, file_name, "k_65");
  regulatory_unit::require_finite(k_36, unit_name, file_name, "k_36");
  regulatory_unit::require_finite(k_36 / lam, unit_name, file_name, "k_36 / lam");
}

void KbActivationModelR::set_kb(double kb, Protocol const* source)
{
  regulatory_unit::require_protocol_not_negative(kb, "blocking constant", unit_name, file_name,
                                                 source);
  K(1, 0) = k_21;
  K(0, 1) = k1t * kb * k_21;
  K(2, 1) = k_32;
  K(1, 2) = k2t * kb * k_32;
  K(1, 4) = k_25;
  K(4, 1) = k_25 / (ep * lam);
  K(5, 4) = k_65;
  // Not in detailed balance with 5 -> 4 around the cycle 1-2-5-4: the
  // products of the rates round that cycle one way and the other differ by
  // ep^2 (balance would take kb k2t k_65 / ep). Unless ep is 1 the unit is
  // not at equilibrium at a fixed kb but keeps a net flux round the cycle,
  // through 4 -> 5 where ep > 1.
  K(4, 5) = kb * k2t * k_65 * ep;
  K(2, 5) = k_36;
  K(5, 2) = k_36 / lam;
  for (unsigned i = 0; i < number_of_states; ++i)
    for (unsigned j = 0; j < number_of_states; ++j)
      if (!std::isfinite(K(i, j)))
      {
        char text[256];
        std::snprintf(text, sizeof text, "rate from state %u to state %u at blocking constant %g",
                      i, j, kb);
        regulatory_unit::require_finite(K(i, j), unit_name, file_name, text);
      }
}

int KbActivationModelR::update_status(int s, int nb, double dt)
{
  int const to = static_cast<int>(transition.propose(K, s, dt, [](unsigned) { return 1.0; }));
  // An open unit with a head on one of its sites cannot fall back to
  // blocked; the draw that proposed it keeps the state.
  if (nb >= 1 && GetLumpedSegmentState(s) == 0 && GetLumpedSegmentState(to) == 1)
    return s;
  return to;
}

int KbActivationModelR::GetLumpedSegmentState(int s) const
{
  return s < 3 ? 1 : 0;
}

void KbActivationModelR::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fputs("\t\tKb ACTIVATION - Rigid Chain\n\n", fOutputFile);
}
