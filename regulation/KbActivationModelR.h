#ifndef TOLVEK_REGULATION_KBACTIVATIONMODELR_H
#define TOLVEK_REGULATION_KBACTIVATIONMODELR_H

#include "regulation/regulatory_unit.h"

#include <deal.II/lac/full_matrix.h>

#include <cstdint>
#include <string>

class ParameterFile;

// Six-state regulatory unit of a rigid chain driven by a blocking constant
// kb instead of calcium: states 0 to 2 blocked, 3 to 5 open (state 3 takes
// no part). The parameter keys count the states from 1 (k_21 is the rate
// from state 1 to state 0 here). Holds no per-segment state. Owns its rate
// matrix and the scratch of its draw; reads "KbActivationRigid.prm" or its
// "_mutated" variant and writes its title into the listing.
class KbActivationModelR
{
public:
  explicit KbActivationModelR(std::string file);
  KbActivationModelR(KbActivationModelR const&) = delete;
  KbActivationModelR& operator=(KbActivationModelR const&) = delete;
  ~KbActivationModelR();

  void SetInitial(std::string file);
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  // Rate matrix for blocking constant kb; source: the protocol that gave kb,
  // named when kb is refused.
  void set_kb(double kb, Protocol const* source = nullptr);
  // Next state of a segment in state s with nb sites carrying a head; one draw.
  int update_status(int s, int nb, double dt);
  // 1 blocked for s < 3, 0 open otherwise.
  int GetLumpedSegmentState(int s) const;
  double get_k(unsigned i, unsigned j) const { return K(i, j); }
  unsigned get_segment_length() const { return segment_length; }
  bool get_strict_closing() const { return strict_closing; }
  unsigned n_states() const { return number_of_states; }

  void WriteToTolvekOutput() const;

  unsigned number_of_states;
  double k1t, k2t, ep, lam, e0;  // e0 is read and listed by no rate
  double k_21, k_32, k_25, k_65, k_36;
  std::uint32_t segment_length;
  bool strict_closing;  // read; the no-return rule holds whatever its value
  dealii::FullMatrix<double> K;  // K(i, j): rate from state i to state j

private:
  std::string file_name;
  regulatory_unit::Transition transition;
};

#endif
