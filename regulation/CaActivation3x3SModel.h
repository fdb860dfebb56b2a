#ifndef TOLVEK_REGULATION_CAACTIVATION3X3SMODEL_H
#define TOLVEK_REGULATION_CAACTIVATION3X3SMODEL_H

#include "regulation/regulatory_unit.h"

#include <deal.II/lac/full_matrix.h>

#include <cstdint>
#include <string>

class ParameterFile;

// Nine-state calcium-driven regulatory unit of a rigid chain: the position
// of the tropomyosin-troponin unit (0 blocked, 1 closed, 2 open) times the
// calcium ions bound to troponin (0, 1, or 2 with indicator 2), state
// s = 3 * position + ions. Holds no per-segment state: the activation model
// passes a segment's state in and stores the one returned. Owns its rate
// matrix and the scratch of its draw; reads "CaActivation3x3s.prm" or its
// "_mutated" variant, writes its own ".lst" file and its listing block.
class CaActivation3x3SModel
{
public:
  CaActivation3x3SModel(std::string file, int indicator);
  CaActivation3x3SModel(CaActivation3x3SModel const&) = delete;
  CaActivation3x3SModel& operator=(CaActivation3x3SModel const&) = delete;
  ~CaActivation3x3SModel();

  void SetInitial(std::string file, int indicator);
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  // Rate matrix for calcium concentration c (the protocol's value as it is);
  // source: the protocol that gave c, named when c is refused.
  void set_calcium(double c, Protocol const* source = nullptr);
  // Next state of a segment in state s with nb sites carrying a head; one draw.
  int update_status(int s, int nb, double dt);
  // 1 blocked for s < 3, 2 closed for 3 <= s < 6, 0 open otherwise.
  int GetLumpedSegmentState(int s) const;
  unsigned get_segment_length() const { return segment_length; }
  double get_k(unsigned i, unsigned j) const { return K(i, j); }
  unsigned n_states() const { return number_of_states; }

  void WriteToTolvekOutput() const;
  void listingActivationInput() const;

  unsigned number_of_states;
  int indicator;
  double K_Ca, k_Ca_on, k_Ca_off;
  double K_Ca_p, k_Ca_on_p, k_Ca_off_p;
  double K_Ca_s, k_Ca_on_s, k_Ca_off_s;
  double K_TnB, k_b_c, k_c_b;
  double K_TnB_p, k_b_c_p, k_c_b_p;
  double K_TnB_s, k_b_c_s, k_c_b_s;
  double K_TnT, k_c_o, k_o_c;
  double K_TnT_p, k_c_o_p, k_o_c_p;
  double K_TnT_s, k_c_o_s, k_o_c_s;
  std::uint32_t segment_length;
  dealii::FullMatrix<double> K;  // K(i, j): rate from state i to state j

private:
  std::string file_name;
  regulatory_unit::Transition transition;
};

#endif
