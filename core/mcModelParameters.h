#ifndef TOLVEK_CORE_MCMODELPARAMETERS_H
#define TOLVEK_CORE_MCMODELPARAMETERS_H

#include <string>

class ParameterFile;

// What the sarcomere needs from the numerics' parameters: the number of
// sarcomeres in series (0: one half-sarcomere), the four Newton limits and
// the key of the lattice in use, which its messages name.
struct SarcomerParameter_s
{
  unsigned full_sarcomer;
  double dispSqLimit;   // root mean square of the increment (nm)
  double dispCBLimit;   // largest increment (nm)
  double forceSqLimit;  // root mean square of the residual (pN)
  double forceCBLimit;  // largest residual (pN)
  std::string lattice;  // the geometry key of "numeric_mc.prm"
};

// "numeric_mc.prm", section monte_carlo: the lattice, the regulation, the
// filament count and the Newton limits.
class McModelParameters
{
public:
  // Nothing read; empty strings, zero values.
  McModelParameters();
  // Reads the file and writes the "MC MODEL PARAMETERS" block of the listing.
  explicit McModelParameters(std::string const& file);
  virtual ~McModelParameters();

  void declare_parameters(ParameterFile& prm);
  void get_parameters(ParameterFile& prm);
  void WriteToTolvekOutput() const;

  // Number of filaments the run builds: filaments, times 2 * full_sarcomer
  // when that is not 0.
  unsigned n_filaments() const;

  int caActivationModelIndicator;
  int healtyChainPercent;
  SarcomerParameter_s sarcomer;
  std::string geometry;
  std::string activation;
  int filaments;
  int full_sarcomer;
};

#endif
