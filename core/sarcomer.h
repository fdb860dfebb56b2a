#ifndef TOLVEK_CORE_SARCOMER_H
#define TOLVEK_CORE_SARCOMER_H

#include "core/mcModelParameters.h"

#include <deal.II/lac/affine_constraints.h>
#include <deal.II/lac/dynamic_sparsity_pattern.h>
#include <deal.II/lac/sparse_direct.h>
#include <deal.II/lac/sparse_matrix.h>
#include <deal.II/lac/sparsity_pattern.h>
#include <deal.II/lac/vector.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <vector>

class Filament;
class Geometry;
class XB_Model;

// a[i] += b[i] for every i; fatal when the lengths differ.
void VectorAdd(std::vector<int>& a, std::vector<int>& b);

// The four measures of one Newton iteration: root mean square and largest
// magnitude of the increment and of the residual, with the indexes of the
// largest entries (the first of equal maxima).
struct NewtonMeasures_s
{
  double rmsD;
  double rmsF;
  double maxD;
  double maxF;
  unsigned maxD_index;
  unsigned maxF_index;
};

// Measures of increment d and residual F (n the number of unknowns).
NewtonMeasures_s newton_measures(dealii::Vector<double> const& d, dealii::Vector<double> const& F,
                                 unsigned n);
// True when every measure lies within its limit (a measure equal to its
// limit passes); a measure that is not finite never passes.
bool newton_converged(NewtonMeasures_s const& m, SarcomerParameter_s const& limits);
// True when some measure is NaN or infinite.
bool newton_diverged(NewtonMeasures_s const& m);

// Mechanical model of one half-sarcomere, or of chains of half-sarcomeres in
// series: the filaments side by side, the damped series elastic element (SEE)
// at the loaded end and, when the lattice enables it, titin. Advances the
// filaments, applies the boundary condition, solves the mechanical
// equilibrium by Newton iteration and writes the results.
class Sarcomer
{
public:
  typedef std::map<dealii::types::global_dof_index, double> BoundaryValues;

  Sarcomer(SarcomerParameter_s const& param, Geometry const& geometry);
  Sarcomer(Sarcomer const&) = delete;
  Sarcomer& operator=(Sarcomer const&) = delete;
  ~Sarcomer();

  // Takes ownership; fatal for a filament with fewer than
  // Filament::min_fibres sub-filaments (the results read sub-filament 2).
  bool add_filament(Filament* filament);

  // Titin force at which titin and the thick filament balance across the gap.
  double FindTitinForce();
  // Sets the SEE pre-stretch whose force has the magnitude |F|.
  double SetInitialPrescribedDisplacement(double F);

  // Boundary conditions: mode 0 length, 1 force, 2 fibre length, 3 fibre force.
  bool set_boundary_mode(unsigned mode, double value);
  void create_bnd_displacement(dealii::AffineConstraints<double>& constraints,
                               BoundaryValues& boundary_values);
  void create_bnd_force(dealii::AffineConstraints<double>& constraints, dealii::Vector<double>& rhs,
                        BoundaryValues& boundary_values);
  void create_fibre_bnd_displacement(dealii::AffineConstraints<double>& constraints,
                                     BoundaryValues& boundary_values);
  void create_fibre_bnd_force(dealii::AffineConstraints<double>& constraints,
                              dealii::Vector<double>& rhs, BoundaryValues& boundary_values);

  // Newton solve of the step; update false only probes the stiffness.
  int assemble_and_solve(double t, bool update);
  void see_create_sparsity(dealii::DynamicSparsityPattern& pattern, unsigned n_dofs);
  void see_create_matrix(dealii::SparseMatrix<double>& K, dealii::Vector<double>& F);
  double create_stiffness_output(dealii::Vector<double> const& a, dealii::Vector<double> const& b);

  // Results and outputs.
  int state_change(double t, double dt);
  void CalculateResults(dealii::Vector<double> const& d, dealii::Vector<double> const& F);
  void create_output(double t);
  void write_cb_states(std::ofstream& out, int n);
  void create_distributions(double t) const;
  void create_actinSites_output();
  double get_last_actin_displacement();
  void create_displacement(std::ostream& out, double t);
  void PrintMonomerStatistics();

  double force;
  double disp_last_actin;
  double disp_last_myosin;
  double cb_per_filament;
  double cb_proteinC_per_filament;
  std::ofstream segment_states_file;
  SarcomerParameter_s const& sarcomer_param;
  Geometry const& geometry;
  std::vector<Filament*> filament_list;
  std::vector<unsigned> interface_dofs;
  unsigned boundary_mode;
  double prescribed_value;
  unsigned see_dof;
  double see_displacement;
  double see_extension_start;
  double initial_prescribed_displacement;
  XB_Model* see_law;
  FILE* result_file;
  FILE* stiffness_file;
  FILE* actin_sites_file;
  FILE* actin_forces_file;
  XB_Model* titin_law;

private:
  // Chain length: 2 * full_sarcomer, or 1 for one half-sarcomere.
  unsigned chain_length() const;
  void build_boundary();
  void newton_solve(double t, bool update);

  // Work objects of the solve, kept between steps so that their storage is
  // reused; their contents are rebuilt at every solve.
  dealii::DynamicSparsityPattern dsp;
  dealii::SparsityPattern sparsity;
  dealii::SparseMatrix<double> K;
  dealii::AffineConstraints<double> constraints;
  dealii::Vector<double> F;
  dealii::Vector<double> d;
  dealii::Vector<double> P;
  dealii::Vector<double> zero;
  BoundaryValues boundary_values;
  dealii::SparseDirectUMFPACK solver;
  // Entries of the matrix that the solver last factorised, in storage order.
  std::vector<double> factorised_entries;
  std::vector<int> segment_sum;
  std::vector<int> cb_attached_counts;
  std::vector<int> cb_all_counts;
  // One part of the convergence log line: up to six "%lf" fields, each as
  // long as 317 characters for the largest finite doubles.
  char log_line[4096];
};

#endif
