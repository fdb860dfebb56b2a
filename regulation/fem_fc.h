#ifndef TOLVEK_REGULATION_FEM_FC_H
#define TOLVEK_REGULATION_FEM_FC_H

#include "regulation/flex_chain_parameter.h"

#include <valarray>
#include <vector>

// Mean position of a pinned strand along a chain from the finite-difference
// system of a beam on an elastic foundation, with 20 free nodes before and
// after the chain (node 0 held at 0.0, the last node free). The system is
// symmetric pentadiagonal and is solved by its LDL^T factorisation in time
// linear in the chain length. Holds a copy of the parameters and work arrays
// that are reused from call to call (they grow only when a longer chain comes).
class FEMFlexChainModel
{
public:
  explicit FEMFlexChainModel(FlexChainParameter_s const& p);
  ~FEMFlexChainModel() = default;

  // Mean at positions 0 to n - 1 for the sorted pins.
  void compute_chain(std::vector<PinningSite_s> const& pins, unsigned n, std::valarray<double>& mean);

  // Solves K x = b for the symmetric pentadiagonal K of N >= 4 rows with
  // constant diagonal d, first off-diagonal e (N - 1 entries) and second
  // off-diagonal f (N - 2), by LDL^T factorisation without pivoting.
  void p_solve_sym(unsigned N, double d, double* e, double* f, double* b, double* x);

private:
  FlexChainParameter_s parameters;
  std::vector<double> e_, f_, b_, x_;
  std::vector<double> D_, alpha_, beta_, z_, c_; // work arrays of p_solve_sym
  std::vector<unsigned> held_;
};

#endif
