#ifndef TOLVEK_KINETICS_BOLTZMANN_RATE_H
#define TOLVEK_KINETICS_BOLTZMANN_RATE_H

#include <cmath>

// A rate written as factor * exp(exponent). The strain-dependent rates of the
// free-energy models (three, six and eight states) are Boltzmann factors; a
// reverse rate from detailed balance is the forward rate divided by
// exp(free-energy difference / kBT), and at large strain the two exponentials
// underflow or overflow together (0/0). Kept apart, the exponents are added
// before one exponentiation, so the reverse rate keeps its finite value
// (often a constant).
struct BoltzmannRate
{
  double factor;
  double exponent;

  double value() const { return factor == 0.0 ? 0.0 : factor * std::exp(exponent); }
  // This rate times exp(-dG / kBT), the exponents combined first.
  double times_boltzmann(double dG, double kBT) const
  {
    return factor == 0.0 ? 0.0 : factor * std::exp(exponent - dG / kBT);
  }
};

#endif
