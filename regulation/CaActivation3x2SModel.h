#ifndef TOLVEK_REGULATION_CAACTIVATION3X2SMODEL_H
#define TOLVEK_REGULATION_CAACTIVATION3X2SMODEL_H

#include "regulation/regulatory_unit.h"

#include <deal.II/lac/full_matrix.h>

#include <cstdint>
#include <string>

class ParameterFile;

// Six-state calcium-driven regulatory unit of an elastic chain: blocked (0)
// or closed (1) times the calcium ions bound to troponin (0, 1, or 2 with
// indicator 2), state s = 3 * position + ions. The chain decides how often a
// closed unit falls back: its closed-to-blocked rates are multiplied by the
// probability p that the chain lies below its blocking angle at the unit's
// troponin site, and were divided at construction by that probability for a
// chain free of heads (p_block), so that they equal the file's rates there.
// Holds no per-segment state. Owns its rate matrix and the scratch of its
// draw; reads "CaActivation3x2s.prm" or its "_mutated" variant, writes its
// own ".lst" file and its listing block.
class CaActivation3x2SModel
{
public:
  CaActivation3x2SModel(std::string file, int indicator, double p_block);
  CaActivation3x2SModel(CaActivation3x2SModel const&) = delete;
  CaActivation3x2SModel& operator=(CaActivation3x2SModel const&) = delete;
  ~CaActivation3x2SModel();

  void SetInitial(std::string file, int indicator);
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  // Rate matrix for calcium concentration c (the protocol's value as it is);
  // source: the protocol that gave c, named when c is refused.
  void set_calcium(double c, Protocol const* source = nullptr);
  // Next state of a segment in state s, the chain at its troponin site lying
  // below the blocking angle with probability p; one draw.
  int update_status(int s, double dt, double p);
  // 1 blocked for s < 3, 2 closed otherwise.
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
  double K_TnB, k_b_c, k_c_b;
  double K_TnB_p, k_b_c_p, k_c_b_p;
  double K_TnB_s, k_b_c_s, k_c_b_s;
  std::uint32_t segment_length;
  dealii::FullMatrix<double> K;  // K(i, j): rate from state i to state j

private:
  std::string file_name;
  regulatory_unit::Transition transition;
};

#endif
