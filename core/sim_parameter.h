#ifndef TOLVEK_CORE_SIM_PARAMETER_H
#define TOLVEK_CORE_SIM_PARAMETER_H

#include <string>

class ParameterFile;

// "simulation.prm", section global: the crossbridge model family and its two
// parameter files, the protein-C model, the crossbridge force law, the
// numerics and the seed of the random stream.
class SimParameter
{
public:
  // Nothing read: empty strings, seed 0, the random stream untouched.
  SimParameter();
  // Reads the file, seeds the random stream (unless random_seed is 0) and
  // writes the "SIMULATION PARAMETERS" block of the listing.
  explicit SimParameter(std::string file);
  ~SimParameter();

  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);
  void WriteToTolvekOutput() const;

  int random_seed;
  std::string model;                // registry key of the slow and fast models
  std::string modelMyBPC;           // registry key of the protein-C model
  std::string numerics;             // registry key of the numerics
  // The slow model's file. The protein-C model is handed it too, as the
  // file name of its messages, but reads a fixed file of its own instead:
  // HuxleyMyBPC model_huxleyMyBPC.prm, RalmMyBPC model_ralmMyBPC.prm.
  std::string model_slow_fileName;
  std::string model_fast_fileName;  // the fast model's file
  std::string xb_model;             // crossbridge force law
};

#endif
