#include "regulation/CaActivation3x3SModel.h"

#include "core/error.h"
#include "core/parameter_file.h"
#include "core/run_state.h"

#include <cstdio>

namespace
{
using Unit = CaActivation3x3SModel;
char const* const unit_name = "CaActivation3x3SModel";

// Equilibrium constant and reverse rate of every transition family, in the
// order they are read; the forward rate is their product.
regulatory_unit::RateTriple_s<Unit> const triples[] = {
  {"Ca_regulation", "K_Ca", "120000.0", "k_Ca_off", "750.0", &Unit::K_Ca, &Unit::k_Ca_on,
   &Unit::k_Ca_off, false},
  {"Ca_regulation", "K_Ca_p", "24000000.0", "k_Ca_off_p", "75.0", &Unit::K_Ca_p,
   &Unit::k_Ca_on_p, &Unit::k_Ca_off_p, false},
  {"Ca_regulation", "K_Ca_s", "24000000.0", "k_Ca_off_s", "75.0", &Unit::K_Ca_s,
   &Unit::k_Ca_on_s, &Unit::k_Ca_off_s, false},
  {"Blocket2Closed_regulation", "K_TnB", "0.00206", "k_c_b", "3750.0", &Unit::K_TnB,
   &Unit::k_b_c, &Unit::k_c_b, false},
  {"Blocket2Closed_regulation", "K_TnB_p", "0.4125", "k_c_b_p", "375.0", &Unit::K_TnB_p,
   &Unit::k_b_c_p, &Unit::k_c_b_p, false},
  {"Blocket2Closed_regulation", "K_TnB_s", "82.500", "k_c_b_s", "37.500", &Unit::K_TnB_s,
   &Unit::k_b_c_s, &Unit::k_c_b_s, true},
  {"Closed2Open_regulation", "K_TnT", "0.105", "k_o_c", "3000.0", &Unit::K_TnT, &Unit::k_c_o,
   &Unit::k_o_c, false},
  {"Closed2Open_regulation", "K_TnT_p", "0.105", "k_o_c_p", "3000.0", &Unit::K_TnT_p,
   &Unit::k_c_o_p, &Unit::k_o_c_p, false},
  {"Closed2Open_regulation", "K_TnT_s", "0.105", "k_o_c_s", "3000.0", &Unit::K_TnT_s,
   &Unit::k_c_o_s, &Unit::k_o_c_s, true},
};

// The rate matrix: calcium binding and release at each position, and the
// position changes at each ion count; the second-ion entries only with
// indicator 2.
regulatory_unit::CalciumRate_s<Unit> const rates[] = {
  {0, 1, &Unit::k_Ca_on, true, false},    {1, 0, &Unit::k_Ca_off, false, false},
  {3, 4, &Unit::k_Ca_on_p, true, false},  {4, 3, &Unit::k_Ca_off_p, false, false},
  {6, 7, &Unit::k_Ca_on_s, true, false},  {7, 6, &Unit::k_Ca_off_s, false, false},
  {0, 3, &Unit::k_b_c, false, false},     {3, 0, &Unit::k_c_b, false, false},
  {1, 4, &Unit::k_b_c_p, false, false},   {4, 1, &Unit::k_c_b_p, false, false},
  {3, 6, &Unit::k_c_o, false, false},     {6, 3, &Unit::k_o_c, false, false},
  {4, 7, &Unit::k_c_o_p, false, false},   {7, 4, &Unit::k_o_c_p, false, false},
  {1, 2, &Unit::k_Ca_on, true, true},     {2, 1, &Unit::k_Ca_off, false, true},
  {4, 5, &Unit::k_Ca_on_p, true, true},   {5, 4, &Unit::k_Ca_off_p, false, true},
  {7, 8, &Unit::k_Ca_on_s, true, true},   {8, 7, &Unit::k_Ca_off_s, false, true},
  {2, 5, &Unit::k_b_c_s, false, true},    {5, 2, &Unit::k_c_b_s, false, true},
  {5, 8, &Unit::k_c_o_s, false, true},    {8, 5, &Unit::k_o_c_s, false, true},
};

// The lines of the listing block and of the unit's own ".lst" file.
regulatory_unit::ListingLine_s<Unit> const lines[] = {
  {"# Ca constants:\n", nullptr},
  {"\tK_Ca       = %lf\n", &Unit::K_Ca},
  {"\tk_Ca_on    = %lf\n", &Unit::k_Ca_on},
  {"\tk_Ca_off   = %lf\n\n", &Unit::k_Ca_off},
  {"\tK_Ca_p     = %lf\n", &Unit::K_Ca_p},
  {"\tk_Ca_on_p  = %lf\n", &Unit::k_Ca_on_p},
  {"\tk_Ca_off_p = %lf\n\n", &Unit::k_Ca_off_p},
  {"\tK_Ca_s     = %lf\n", &Unit::K_Ca_s},
  {"\tk_Ca_on_s  = %lf\n", &Unit::k_Ca_on_s},
  {"\tk_Ca_off_s = %lf\n\n\n", &Unit::k_Ca_off_s},
  {"# Blocked/Close Regulation:\n", nullptr},
  {"\tK_TnB   = %lf\n", &Unit::K_TnB},
  {"\tk_b_c   = %lf\n", &Unit::k_b_c},
  {"\tk_c_b   = %lf\n\n", &Unit::k_c_b},
  {"\tK_TnB_p = %lf\n", &Unit::K_TnB_p},
  {"\tk_b_c_p = %lf\n", &Unit::k_b_c_p},
  {"\tk_c_b_p = %lf\n\n", &Unit::k_c_b_p},
  {"\tK_TnB_s = %lf\n", &Unit::K_TnB_s},
  {"\tk_b_c_s = %lf\n", &Unit::k_b_c_s},
  {"\tk_c_b_s = %lf\n\n\n", &Unit::k_c_b_s},
  {"# Closed/Open Regulation:\n", nullptr},
  {"\tK_TnT   = %lf\n", &Unit::K_TnT},
  {"\tk_c_o   = %lf\n", &Unit::k_c_o},
  {"\tk_o_c   = %lf\n\n", &Unit::k_o_c},
  {"\tK_TnT_p = %lf\n", &Unit::K_TnT_p},
  {"\tk_c_o_p = %lf\n", &Unit::k_c_o_p},
  {"\tk_o_c_p = %lf\n\n", &Unit::k_o_c_p},
  {"\tK_TnT_s = %lf\n", &Unit::K_TnT_s},
  {"\tk_c_o_s = %lf\n", &Unit::k_c_o_s},
  {"\tk_o_c_s = %lf\n\n\n", &Unit::k_o_c_s},
};
} // namespace

CaActivation3x3SModel::CaActivation3x3SModel(std::string file, int ind)
  : number_of_states(9), indicator(ind), segment_length(7), K(9, 9), file_name(file),
    transition(9, unit_name)
{
  SetInitial(file, ind);
  WriteToTolvekOutput();
}

CaActivation3x3SModel::~CaActivation3x3SModel() {}

void CaActivation3x3SModel::SetInitial(std::string file, int ind)
{
  indicator = ind;
  file_name = file;
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file);
  get_parameters(prm);
}

void CaActivation3x3SModel::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  prm.declare_entry("segment_length", "7", dealii::Patterns::Integer(),
                    "Sites per regulatory segment, switched as a whole; must be at least 1");
  prm.leave_subsection();
  regulatory_unit::declare_triples(prm, triples);
}

void CaActivation3x3SModel::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  segment_length = regulatory_unit::checked_segment_length(prm.get_integer("segment_length"),
                                                           file_name);
  prm.leave_subsection();
  regulatory_unit::get_triples(prm, triples, *this, indicator, unit_name, file_name);
  listingActivationInput();
}

void CaActivation3x3SModel::set_calcium(double c, Protocol const* source)
{
  regulatory_unit::fill_calcium_rates(K, *this, rates, indicator, c, unit_name, file_name, source);
}

int CaActivation3x3SModel::update_status(int s, int nb, double dt)
{
  int const to = static_cast<int>(transition.propose(K, s, dt, [](unsigned) { return 1.0; }));
  // A closed unit with a head on one of its sites cannot fall back to
  // blocked; the draw that proposed it keeps the state.
  if (nb >= 1 && GetLumpedSegmentState(s) == 2 && GetLumpedSegmentState(to) == 1)
    return s;
  return to;
}

int CaActivation3x3SModel::GetLumpedSegmentState(int s) const
{
  if (s < 3)
    return 1;
  if (s < 6)
    return 2;
  return 0;
}

void CaActivation3x3SModel::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fputs("\t\tCa ACTIVATION 3X3 - Rigid Chain\n\n", fOutputFile);
  regulatory_unit::write_lines(fOutputFile, *this, lines);
}

void CaActivation3x3SModel::listingActivationInput() const
{
  // Without the second ion (indicator other than 2) the states that hold it
  // are never reached and the unit works as one of two ion states by three
  // regulatory states: its file is named for that 2x3 unit. The title names
  // the class, the same in both cases, as the lines below it are.
  char const* const name =
    indicator == 2 ? "CaActivation3x3SModel.lst" : "CaActivation2x3SModel.lst";
  FILE* out = create_or_fatal(name, "wt");
  std::fputs("\t\tCa Activation 3x3S Model\n\n", out);
  regulatory_unit::write_lines(out, *this, lines);
  close_or_die(out, name);
}
