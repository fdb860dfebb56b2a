#ifndef TOLVEK_CORE_DISTRIBUTION_H
#define TOLVEK_CORE_DISTRIBUTION_H

#include <ostream>
#include <vector>

class Filament;
class Model;

// Distributions over a group of filaments for offline analysis: spacing of
// thin-filament nodes, head and site positions, and state occupancy per head
// index. Not used by the normal run.
class Distribution
{
public:
  typedef std::vector<Filament*>::const_iterator Iterator;

  Distribution() {}
  ~Distribution() {}

  int create_distribution() const { return 0; }
  int create_bridge_distribution() const { return 0; }
  // Spacing of consecutive nodes of thin sub-filaments 1 and 2, one per line.
  void create_crowns_distribution(std::ostream& out, Iterator first, Iterator last) const;
  // Per head: index, myosin position, actin position (0 when free), fibre, site.
  void create_xray_distribution(std::ostream& out, Iterator first, Iterator last) const;
  // Per head index of the first filament: the fraction of filaments whose
  // head of that index is in each state.
  void create_state_distribution(std::ostream& out, Iterator first, Iterator last) const;
};

// Crossbridge strain, energy and force at strain x (nm) in a state of a model.
double DFuncStrain(double x, unsigned state, Model const* model);
double DFuncEnergy(double x, unsigned state, Model const* model);
double DFuncForce(double x, unsigned state, Model const* model);

#endif
