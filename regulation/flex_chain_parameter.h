#ifndef TOLVEK_REGULATION_FLEX_CHAIN_PARAMETER_H
#define TOLVEK_REGULATION_FLEX_CHAIN_PARAMETER_H

#include <cstdint>

// Parameters of the elastic tropomyosin strand along one regulatory chain
// (the "chain" section of "kq_old.prm"), shared by both chain solvers and by
// the flexible-chain model.
struct FlexChainParameter_s
{
  double sd_fac;         // standard deviation of a free strand (rad)
  double actin_distance; // distance between neighbouring sites of a chain (m)
  double radius_actin;   // radius of the strand's path: scales angles to lengths
  double xi;             // inverse decay length of the strand's deflection (1/m)
  double phi_plus;       // position at which a strongly bound head holds the strand
  double phi_minus;      // position at which troponin holds the strand (blocking angle)
};

// Kinds of pin on a chain and the heights at which they hold the strand.
enum PinKind : std::uint32_t
{
  PIN_TROPONIN = 0, // held at phi_minus
  PIN_WEAK = 1,     // weakly bound head, held at 0.0
  PIN_STRONG = 2    // strongly bound head, held at phi_plus
};

// One pinned site of a chain. Pin lists are sorted by increasing position and
// hold each position at most once.
struct PinningSite_s
{
  std::uint32_t position; // chain position, 0 to n - 1
  std::uint32_t kind;     // a PinKind
};

inline bool operator==(PinningSite_s const& a, PinningSite_s const& b)
{
  return a.position == b.position && a.kind == b.kind;
}

inline double pin_height(std::uint32_t kind, FlexChainParameter_s const& p)
{
  if (kind == PIN_TROPONIN)
    return p.phi_minus;
  if (kind == PIN_STRONG)
    return p.phi_plus;
  return 0.0;
}

#endif
