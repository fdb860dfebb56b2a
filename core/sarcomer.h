#ifndef TOLVEK_CORE_SARCOMER_H
#define TOLVEK_CORE_SARCOMER_H

#include "core/mcModelParameters.h"
#include "core/mechanical_system.h"

#include <deal.II/lac/affine_constraints.h>
#include <deal.II/lac/vector.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class Filament;
class Geometry;
class XB_Model;

// The boundary condition of a step (Sarcomer::boundary_mode): the length or
// the force prescribed, on one half-sarcomere or on the chains of
// half-sarcomeres in series of a fibre.
enum BoundaryMode : unsigned
{
  LENGTH_CONTROL = 0,
  FORCE_CONTROL = 1,
  CHAIN_LENGTH_CONTROL = 2,
  CHAIN_FORCE_CONTROL = 3,
  // After construction, until the first step sets a mode.
  BOUNDARY_MODE_NOT_SET = 10
};
inline bool is_length_control(BoundaryMode mode)
{
  return mode == LENGTH_CONTROL || mode == CHAIN_LENGTH_CONTROL;
}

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
  // The thick filament's axial stiffness with the lattice entries that give
  // it, for the messages of the two searches.
  std::string thick_stiffness_text() const;

  // Boundary conditions: 0 length, 1 force, 2 fibre length, 3 fibre force
  // (any other value, BOUNDARY_MODE_NOT_SET too, builds as length control).
  // The builders tie dofs (add_line, add_entry) and hold them
  // (boundary_values[dof] = value); they are instantiated for the solve's
  // EndConditions, which takes both roles, and for a deal.II constraint
  // matrix with a map of boundary values, which only the tests use: their
  // reference solution condenses the same system with deal.II and solves it
  // with its general LU.
  bool set_boundary_mode(BoundaryMode mode, double value);
  template <typename Constraints, typename Holds>
  void create_bnd_displacement(Constraints& constraints, Holds& boundary_values);
  template <typename Constraints, typename Holds>
  void create_bnd_force(Constraints& constraints, dealii::Vector<double>& rhs,
                        Holds& boundary_values);
  template <typename Constraints, typename Holds>
  void create_fibre_bnd_displacement(Constraints& constraints, Holds& boundary_values);
  template <typename Constraints, typename Holds>
  void create_fibre_bnd_force(Constraints& constraints, dealii::Vector<double>& rhs,
                              Holds& boundary_values);

  // Newton solve of the step; update false only probes the stiffness.
  int assemble_and_solve(double t, bool update);
  // Pattern and matrix targets: the solve's MechanicalSystem, or a deal.II
  // sparsity pattern and sparse matrix for the tests' reference solution
  // (instantiated for both; the run uses only the first).
  template <typename Pattern>
  void see_create_sparsity(Pattern& pattern, unsigned n_dofs);
  // The damped series elastic element between the last node of thin
  // sub-filament 1 of filament 0 and its own free end, for all filaments;
  // appends "time,force,rate of extension" (%lf each) to "SEE_velocity.csv".
  template <typename Matrix>
  void see_create_matrix(Matrix& K, dealii::Vector<double>& F);
  double create_stiffness_output(dealii::Vector<double> const& a, dealii::Vector<double> const& b);

  // Results and outputs.
  // One Monte Carlo step of every filament in creation order, then one row of
  // "ActinSegmentStates_Statistics.csv": the time, then the regulatory-state
  // counts summed over the filaments, each followed by a comma.
  int state_change(double t, double dt);
  // After every Newton iteration: force (the negative of the mean reaction at
  // the M-line ends of the thick filaments), the accumulated displacements of
  // the last thick node and of the last node of thin sub-filament 2 (means over
  // the chains), the attached heads per filament (protein-C heads apart).
  void CalculateResults(dealii::Vector<double> const& d, dealii::Vector<double> const& F);
  // One row of "result.csv": the time as %13.11lf, then as %13.5e each the
  // Force column (pN per filament, the negative of force), the displacements
  // of the last myosin and actin nodes (nm), the attached heads per filament
  // and, when the lattice has protein-C heads, the protein-C heads per
  // filament; every field followed by a comma.
  void create_output(double t);
  // Completes the row of "cb_states_file.csv" that the time loop began: for
  // every state of the slow model, the heads of the slow and fast models in
  // the filaments' lists of attached heads (bound and pending unbinding) in
  // that state, each followed by a comma. Appends the same counts over all
  // heads ("%d," each, no time) to "Myosin_head_states.csv".
  void write_cb_states(std::ofstream& out, int n);
  // The snapshot of time t (the time in the stream's default format):
  // "distributions_<t>.csv", one row per bound head (strain, stiffness, force
  // and energy of its law at its strain plus power stroke, state), and
  // "x_ray_data_<t>.csv", one row per bound head (filament, actin
  // sub-filament, site parity, site, reference and current site position,
  // force).
  void create_distributions(double t) const;
  // The dump of every actin site's regulatory state into "actinSites.csv":
  // filament and actin sub-filament counts, then per filament and actin
  // sub-filament (counted from 1) its site count and one state per line
  // (0 open, 1 blocked, 2 closed).
  void create_actinSites_output();
  double get_last_actin_displacement();
  // Diagnostics that the design keeps but the run never calls: filament 0's
  // node displacements at time t into out, and the thin filaments' monomer
  // positions and crossbridge force statistics at fixed steps.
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
  BoundaryMode boundary_mode;
  double prescribed_value;
  unsigned see_dof;
  double see_displacement;
  double see_extension_start;
  double initial_prescribed_displacement;
  XB_Model* see_law;   // not owned: force laws live until the process ends
  FILE* result_file;
  FILE* stiffness_file;
  FILE* actin_sites_file;
  FILE* actin_forces_file;
  XB_Model* titin_law; // not owned, as see_law
  FILE* see_velocity_file;
  // "Myosin_head_states.csv", appended row by row.
  FILE* head_states_file;

private:
  // Chain length: 2 * full_sarcomer, or 1 for one half-sarcomere.
  unsigned chain_length() const;
  // One half-sarcomere: the Z-line ends of all thin sub-filaments move as the
  // first one (its master), the M-line ends of the thick filaments are held.
  template <typename Constraints, typename Holds>
  void tie_thin_ends_hold_thick(Constraints& constraints, Holds& boundary_values);
  // The ends of chains of half-sarcomeres in series: filament j sits at
  // position h = j mod chain_length() of chain k = j / chain_length(). At
  // each interface the thick end of chain 0's plain filament (or the first
  // thin end of its mirrored one) is the master that every other end there
  // follows, with the opposite sign across a mirror; the thin ends of the
  // last position are held at 0, those of position 0 go to free_end(dof,
  // first), first for chain 0's first thin end. A filament is mirrored by its
  // orientation -1 (by_orientation) or by its odd position.
  template <typename Constraints, typename Holds, typename FreeEnd>
  void tie_chain(Constraints& constraints, Holds& boundary_values, bool by_orientation,
                 FreeEnd free_end);
  // The builder of the current mode into the step's ends and F.
  void build_boundary();

  // The Newton iteration of one step and its parts.
  void newton_solve(double t, bool update);
  // CalculateResults; within a solve the attached heads are those that
  // the kept nodes counted (counted_at_preparation).
  void calculate_results(dealii::Vector<double> const& d, dealii::Vector<double> const& F,
                         bool counted_at_preparation);
  // Kept nodes and global numbering of the step; returns the dof count.
  unsigned number_dofs();
  // The step's boundary condition, its load in P and the system's
  // structure, which is rebuilt only when the attached heads or the ties
  // and holds have changed since the last solve.
  void set_up_system(unsigned n_dofs);
  // True when every filament's attached heads are the heads, on the sites,
  // of the last solve (so kept nodes, numbering and pattern are too).
  bool attached_heads_unchanged();
  // K and F at the current positions, from the load P; then the unknowns'
  // right-hand side.
  void assemble();
  // The same with K kept as the last assembly left it, where that is K at
  // the current positions too: every stiffness is constant within the step
  // (linear crossbridge and series-element laws; bars and titin are
  // constant) and the last assembly is complete. Otherwise assemble().
  void assemble_keeping_matrix();
  // Whether every law's stiffness is constant (found once).
  bool stiffness_constant();
  // The increment d of the assembled system.
  void solve_increment(double t);
  // Length modes after the first iteration: the prescribed ends stay where
  // the first increment put them.
  void hold_ends_in_place();
  // The stops of the solve, each naming its cause: a prescribed force with
  // no attached head to carry it; limits that iteration k still fails (or
  // measures that are not finite).
  [[noreturn]] void no_crossbridges(double t) const;
  [[noreturn]] void no_convergence(double t, NewtonMeasures_s const& m, unsigned k) const;
  // A matrix that the solver cannot factorise at time t: the library's
  // report, and the entries that lie far out of scale.
  [[noreturn]] void not_factorised(double t, std::exception const& e) const;
  // The lines that name the entries lying far out of scale, for both stops
  // above: the force laws, the series element's damping and the lattice's
  // bars whose stiffness lies beyond a factor 1e12 of the thick filament's
  // axial stiffness (the series element and titin at their extensions in
  // the step); the series element and titin stretched past the points of
  // their table; and the power strokes longer than the half-sarcomere.
  // Each line starts with a line break; empty where none does. Built only
  // when the run stops.
  std::string out_of_scale_text() const;

  // Work objects of the solve, kept between steps so that their storage is
  // reused.
  EndConditions ends;
  EndConditions built_ends;
  // stiffness_constant(), once found.
  std::optional<bool> constant_stiffness;
  MechanicalSystem system;
  // What the numbering takes of every filament, in filament order.
  std::vector<KeptNodes_s> kept_nodes;
  SystemSolver solver;
  std::vector<unsigned long> heads_versions;
  std::vector<unsigned long> solved_heads_versions;
  dealii::Vector<double> F;
  dealii::Vector<double> d;
  dealii::Vector<double> P;
  dealii::Vector<double> zero;
  dealii::Vector<double> condensed_F;
  std::vector<double> unknowns_rhs;
  std::vector<int> segment_sum;
  std::vector<int> cb_attached_counts;
  std::vector<int> cb_all_counts;
  // The convergence log line: fifteen fields, a "%lf" field as long as 317
  // characters for the largest finite doubles.
  char log_line[8192];
};

#endif
