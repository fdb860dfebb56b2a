#ifndef TOLVEK_REGULATION_KBACTIVATIONMODELE_H
#define TOLVEK_REGULATION_KBACTIVATIONMODELE_H

#include <cstdint>
#include <string>

class ParameterFile;
class Protocol;

// Two-state regulatory unit of an elastic chain driven by a blocking
// constant kb: 0 blocked, 1 open. A blocked unit opens at rate kb; an open
// one falls back at rate kt_eff times the probability p that the chain lies
// below its blocking angle at the unit's troponin site. Holds no per-segment
// state and owns nothing; reads "KbActivationExtensible.prm" or its
// "_mutated" variant and writes its listing block.
class KbActivationModelE
{
public:
  explicit KbActivationModelE(std::string file);
  ~KbActivationModelE();

  void SetInitial(std::string file);
  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);

  // Stores the blocking constant of the step; source: the protocol that gave
  // it, named when it is refused.
  void set_kb(double kb, Protocol const* source = nullptr);
  // Next state of a segment in state s; one draw.
  int update_status(int s, double dt, double p);
  // 1 blocked for s <= 0, 0 open otherwise.
  int GetLumpedSegmentState(int s) const;
  // Always 7 sites: the segment length is not read from the file.
  unsigned get_segment_length() const { return segment_length; }
  unsigned n_states() const { return number_of_states; }

  void WriteToTolvekOutput() const;

  // 3, though the unit has two states (0 blocked, 1 open): only n_states()
  // reads it, and nothing calls that, so the count steers nothing.
  unsigned number_of_states;
  double kb;
  double kt_eff;
  std::uint32_t segment_length;

private:
  std::string file_name;
};

#endif
