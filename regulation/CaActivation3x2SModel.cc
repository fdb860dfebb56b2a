#include "regulation/CaActivation3x2SModel.h"

#include "core/error.h"
#include "core/parameter_file.h"
#include "core/run_state.h"

#include <cmath>
#include <cstdio>

namespace
{
using Unit = CaActivation3x2SModel;
char const* const unit_name = "CaActivation3x2SModel";

// Equilibrium constant and reverse rate of every transition family, in the
// order they are read; the forward rate is their product.
regulatory_unit::RateTriple_s<Unit> const triples[] = {
  {"Ca_regulation", "K_Ca", "120000.0", "k_Ca_off", "750.0", &Unit::K_Ca, &Unit::k_Ca_on,
   &Unit::k_Ca_off, false},
  {"Ca_regulation", "K_Ca_p", "24000000.0", "k_Ca_off_p", "75.0", &Unit::K_Ca_p,
   &Unit::k_Ca_on_p, &Unit::k_Ca_off_p, false},
  {"Blocket2Closed_regulation", "K_TnB", "0.00206", "k_c_b", "3750.0", &Unit::K_TnB,
   &Unit::k_b_c, &Unit::k_c_b, false},
  {"Blocket2Closed_regulation", "K_TnB_p", "0.4125", "k_c_b_p", "375.0", &Unit::K_TnB_p,
   &Unit::k_b_c_p, &Unit::k_c_b_p, false},
  {"Blocket2Closed_regulation", "K_TnB_s", "82.500", "k_c_b_s", "37.500", &Unit::K_TnB_s,
   &Unit::k_b_c_s, &Unit::k_c_b_s, true},
};

// The blocked and closed rows of the rigid chain's rate matrix.
regulatory_unit::CalciumRate_s<Unit> const rates[] = {
  {0, 1, &Unit::k_Ca_on, true, false},   {1, 0, &Unit::k_Ca_off, false, false},
  {3, 4, &Unit::k_Ca_on_p, true, false}, {4, 3, &Unit::k_Ca_off_p, false, false},
  {0, 3, &Unit::k_b_c, false, false},    {3, 0, &Unit::k_c_b, false, false},
  {1, 4, &Unit::k_b_c_p, false, false},  {4, 1, &Unit::k_c_b_p, false, false},
  {1, 2, &Unit::k_Ca_on, true, true},    {2, 1, &Unit::k_Ca_off, false, true},
  {4, 5, &Unit::k_Ca_on_p, true, true},  {5, 4, &Unit::k_Ca_off_p, false, true},
  {2, 5, &Unit::k_b_c_s, false, true},   {5, 2, &Unit::k_c_b_s, false, true},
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
};
} // namespace

CaActivation3x2SModel::CaActivation3x2SModel(std::string file, int ind, double p_block)
  : number_of_states(6), indicator(ind), segment_length(7), K(6, 6), file_name(file),
    transition(6, unit_name)
{
  SetInitial(file, ind);
  // The closed-to-blocked rates are divided by p_block, the probability that
  // a chain free of heads lies below its blocking angle: a step multiplies
  // them by the current probability p (update_status), so they take the
  // file's values when the chain sits at that reference distribution. The
  // blocked-to-closed rates keep the values formed from the undivided ones,
  // so at p = p_block each pair has the file's equilibrium constant, and a
  // chain held further down (p > p_block) shifts the unit towards blocked.
  // The unit's own ".lst" file, written above, shows the rates as read; the
  // listing block below, the divided ones.
  k_c_b /= p_block;
  k_c_b_p /= p_block;
  k_c_b_s /= p_block;
  regulatory_unit::require_finite(k_c_b, unit_name, file_name, "k_c_b / p_block");
  regulatory_unit::require_finite(k_c_b_p, unit_name, file_name, "k_c_b_p / p_block");
  regulatory_unit::require_finite(k_c_b_s, unit_name, file_name, "k_c_b_s / p_block");
  WriteToTolvekOutput();
}

CaActivation3x2SModel::~CaActivation3x2SModel() {}

void CaActivation3x2SModel::SetInitial(std::string file, int ind)
{
  indicator = ind;
  file_name = file;
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file);
  get_parameters(prm);
  listingActivationInput();
}

void CaActivation3x2SModel::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  prm.declare_entry("segment_length", "7", dealii::Patterns::Integer(),
                    "Sites per regulatory segment, switched as a whole; must be at least 1");
  prm.leave_subsection();
  regulatory_unit::declare_triples(prm, triples);
}

void CaActivation3x2SModel::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("structure");
  segment_length = regulatory_unit::checked_segment_length(prm.get_integer("segment_length"),
                                                           file_name);
  prm.leave_subsection();
  regulatory_unit::get_triples(prm, triples, *this, indicator, unit_name, file_name);
}

void CaActivation3x2SModel::set_calcium(double c, Protocol const* source)
{
  regulatory_unit::fill_calcium_rates(K, *this, rates, indicator, c, unit_name, file_name, source);
}

int CaActivation3x2SModel::update_status(int s, double dt, double p)
{
  // A NaN p would silently drop the closed-to-blocked moves from the draw.
  if (!std::isfinite(p))
    fatalf("%s (%s): the probability %g that the chain lies below its blocking angle is "
           "not finite",
           unit_name, file_name.c_str(), p);
  bool const closed = GetLumpedSegmentState(s) == 2;
  // No no-return rule here: the chain probability p scales the way back.
  return static_cast<int>(transition.propose(K, s, dt, [this, closed, p](unsigned j) {
    return closed && GetLumpedSegmentState(static_cast<int>(j)) == 1 ? p : 1.0;
  }));
}

int CaActivation3x2SModel::GetLumpedSegmentState(int s) const
{
  return s < 3 ? 1 : 2;
}

void CaActivation3x2SModel::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fputs("\t*** Ca ACTIVATION 3X2 - Elastic Chain *\n\n", fOutputFile);
  regulatory_unit::write_lines(fOutputFile, *this, lines);
}

void CaActivation3x2SModel::listingActivationInput() const
{
  char const* const name =
    indicator == 2 ? "CaActivation3x2SModel.lst" : "CaActivation2x2SModel.lst";
  char const* const title =
    indicator == 2 ? "\t\tCa Activation 3x2S Model\n\n" : "\t\tCa Activation 2x2S Model\n\n";
  FILE* out = create_or_fatal(name, "wt");
  std::fputs(title, out);
  regulatory_unit::write_lines(out, *this, lines);
  close_or_die(out, name);
}
