#ifndef TOLVEK_CORE_FILAMENT_H
#define TOLVEK_CORE_FILAMENT_H

#include "core/filament_data.h"
#include "core/filament_fe.h"

#include <deal.II/lac/dynamic_sparsity_pattern.h>
#include <deal.II/lac/sparse_matrix.h>
#include <deal.II/lac/vector.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <vector>

class Geometry;
class Model;
class XB_Model;
class FixedTimeStepMC;

// One thick filament with the thin sub-filaments beside it and every myosin
// head of the thick filament. Sub-filament 0 is the thick filament, 1.. the
// thin ones. Owns its FilamentData and one bar-element model per
// sub-filament; refers to the lattice, the crossbridge models, the stepper and
// the titin force law without owning them.
//
// In the mechanical solve only the end nodes of every sub-filament and the
// nodes that carry attached heads are degrees of freedom; the nodes in
// between follow by interpolation in node index.
class Filament
{
public:
  // The smallest number of sub-filaments that the sarcomere can solve and
  // report: the thick filament and two thin sub-filaments.
  static constexpr unsigned min_fibres = 3;

  // Lays the filament out with the lattice, draws every head's initial
  // detached state with the stepper and builds one bar-element model per
  // sub-filament. titin_law is null when titin is off; it must be given when
  // the lattice enables titin (fatal otherwise).
  Filament(Geometry const& geometry, Model const& slow, Model const& fast,
           FixedTimeStepMC const& stepper, int orientation, XB_Model const* titin_law);
  Filament(Filament const&) = delete;
  Filament& operator=(Filament const&) = delete;
  virtual ~Filament();

  // One Monte Carlo step of every head, in head order: pending unbindings are
  // completed first, free heads are offered their binding sites, the stepper
  // moves the head (one draw), and the attached list is rebuilt. Returns 0.
  virtual int state_change(double t, double dt);
  // The least bytes of memory the filament holds (its data record; an active
  // filament adds its regulation's), with which counts are weighed against
  // the memory at hand.
  virtual double footprint() const;

  // Queries.
  unsigned n_fibre() const { return static_cast<unsigned>(fems.size()); }
  // Attached heads whose unbinding is not pending.
  unsigned n_attached() const;
  unsigned n_states() const;
  // True when the force laws of all its heads' models are linear (a model
  // without a law counts as linear): the crossbridges' stiffnesses do not
  // follow the displacements then.
  bool crossbridge_laws_linear() const;
  Model const* get_model_slow() const { return model_slow; }
  Model const* get_model_fast() const { return model_fast; }
  Model const* get_proteinC_model() const { return model_proteinC; }
  // The model of a head of that kind (model_of_kind); null for a protein-C
  // head in a run without a protein-C model.
  Model const* model_of(HeadKind kind) const
  {
    return model_of_kind(kind, model_slow, model_fast, model_proteinC);
  }
  // Strain fed to the head's force law and the law itself (never null: a
  // model without a force law ends the run): the strain plus the power stroke
  // of its state for a slow or fast head, the strain itself for a protein-C
  // head.
  XB_Model const* crossbridge_law(MyosinHead_s const& head, double strain, double& x) const;
  Geometry const& get_geometry() const { return geometry; }
  // Current position of the site less current position of the thick node of
  // the i-th attached head.
  double get_strain_euler(unsigned i) const;
  void get_crossbridge_positions(unsigned i, double& myosin, double& actin) const;
  // Current position of the thick node of the i-th head (of all heads).
  double get_myosin_position(unsigned i) const;
  double get_actin_position(unsigned fibre, unsigned node) const;
  // Displacement of the last node of thin sub-filament 1.
  double get_last_actin_displacement();
  // Titin's extension within a solve, at the kept nodes' current
  // displacements: the last node of thin sub-filament 1 less the last thick
  // node, plus the lattice's titin_gap (the extension at zero displacements).
  double titin_extension() const;

  // The filament's part of the mechanical solve, in the order of a solve.
  // Pattern and matrix targets are the solve's MechanicalSystem, which the
  // run uses, or a deal.II sparsity pattern and sparse matrix: those
  // instantiations serve only the tests, whose reference solution assembles
  // the same system into deal.II's objects and solves it with its general LU.
  int prepare_nodes();
  // The heads of the slow and fast kinds in every crossbridge state (index
  // the state; states beyond the end have none), all of them and those in
  // the attached list, as the last Monte Carlo step left them. Valid from
  // the end of that step (head_states_valid); the heads are not changed
  // otherwise in a run.
  std::vector<unsigned> head_states;
  std::vector<unsigned> attached_head_states;
  bool head_states_valid = false;
  // The attached heads without a pending unbinding, counted by the last
  // prepare_nodes (n_attached() as the solve sees it).
  unsigned n_attached_prepared() const { return attached_prepared; }
  // Changes whenever a preparation finds other attached heads, or the same
  // heads on other sites, than the preparation before it.
  unsigned long attached_heads_version() const { return attached_version; }
  // The kept nodes for the next solve: those prepared at the end of the
  // last Monte Carlo step (prepare_after_step), else prepared now.
  void prepare_nodes_for_solve();
  // Prepares the kept nodes of the next solve right after the Monte Carlo
  // step, while the filament's heads and nodes are still in the cache.
  void prepare_after_step();
  void set_offset(unsigned offset);
  unsigned n_dofs() const;
  // What the solve's numbering needs of the filament (after set_offset):
  // its dof range and its kept nodes, valid until the next preparation.
  KeptNodes_s kept_nodes();
  template <typename Pattern>
  int create_sparsity(Pattern& dsp);
  unsigned get_bnd_dof(unsigned end, unsigned fibre) const;
  template <typename Matrix>
  int create_matrix(Matrix& K, dealii::Vector<double>& F);
  int create_rhs(dealii::Vector<double>& F);
  // Adds the increment d to the kept nodes, then moves the others. Only the
  // tests call it: the run calls its two halves below, at different times.
  int interpolate(dealii::Vector<double> const& d);
  // The two halves of interpolate: the Newton iteration needs only the kept
  // nodes, the nodes in between and the positions are needed once the step
  // has converged.
  void add_increment(dealii::Vector<double> const& d);
  // Moves the nodes that are not kept: linear in node index between the
  // neighbouring kept nodes; then positions = reference + displacement.
  void InterpolateDisplacements();
  // First global dof of sub-filament `fibre` (valid after set_offset).
  unsigned fibre_first_dof(unsigned fibre) const { return fibre_offsets[fibre]; }
  // Reference position and displacement of every node, sub-filament by
  // sub-filament, each sub-filament followed by an empty line.
  void write_displacement(std::ostream& out);

  // Diagnostics outside the normal run.
  unsigned n_in_state(unsigned s) const;
  double get_strain(unsigned i) const;
  void resetDisplacement();
  void WriteCBCharacteristics(std::ofstream& out, int n);
  void writeActinNodeForces(FILE* out, int fibre);

  // Visit the element models: f(element, arg, offset) for every
  // sub-filament, offset advancing by the element's kept-node count.
  template <typename F, typename Arg>
  int do_for_all(F f, Arg& arg, unsigned offset)
  {
    for (FilamentFEM* fem : fems)
    {
      f(*fem, arg, offset);
      offset += fem->n_dofs();
    }
    return 0;
  }

  // The spring of one attached head: its two global dofs, its stiffness and
  // its force (both 0 while its unbinding is pending or for a kind without
  // a force law).
  struct CrossbridgeSpring_s
  {
    unsigned myosin_dof;
    unsigned actin_dof;
    double stiffness;
    double force;
  };
  // The one walk over the crossbridges: f(spring, target) for every attached
  // head in list order, each head's force law evaluated once. The pattern,
  // the matrix and the right-hand side passes all take it.
  // The pattern needs only the dofs: with_law false leaves stiffness and
  // force at 0 and evaluates no force law.
  template <typename F, typename Target>
  int do_for_all_xb(F f, Target& target, bool with_law = true) const
  {
    unsigned const n = static_cast<unsigned>(data.attached_heads.size());
    for (unsigned i = 0; i < n; ++i)
      f(crossbridge_spring(i, with_law), target);
    return 0;
  }

  static int fa_assign_offset(FilamentFEM& fem, std::vector<unsigned>& offsets, unsigned offset);
  static int fa_write_displacement(FilamentFEM& fem, std::ostream& out, unsigned offset);
  // Entries (i, i), (j, j), (i, j), (j, i) of a spring between dofs i and j,
  // whatever its stiffness (in the order of faxb_create_matrix).
  template <typename Pattern>
  static int faxb_create_sparsity(unsigned i, unsigned j, Pattern& dsp, double /*k*/)
  {
    add_spring_pattern(dsp, i, j);
    return 1;
  }
  // k at (i, i) and (j, j), -k at (i, j) and (j, i).
  template <typename Matrix>
  static int faxb_create_matrix(unsigned i, unsigned j, Matrix& K, double k)
  {
    add_spring_matrix(K, i, j, k);
    return 1;
  }

  int orientation;
  FilamentData data;
  std::uint32_t proteinC_indicator;
  Geometry const& geometry;
  Model const* model_slow;
  Model const* model_fast;
  Model const* model_proteinC;
  XB_Model const* titin_law;
  FixedTimeStepMC const& stepper;
  std::vector<FilamentFEM*> fems;
  std::uint32_t dof_offset;
  std::vector<int> state_counts;

private:
  // One attached head's spring as an assembly of the matrix found it: its
  // dofs, its force law (null: no force, the unbinding pending or no law for
  // its kind) and the power stroke that its strain takes, if any.
  struct CrossbridgeTerm_s
  {
    MyosinHead_s const* head;
    XB_Model const* law;
    double stroke;
    bool stroked;
    unsigned myosin_dof;
    unsigned actin_dof;
    // The local dofs of the thick node and the site on their sub-filaments,
    // and the site's sub-filament.
    unsigned myosin_kept;
    unsigned actin_kept;
    FilamentFEM const* thin;
  };
  // The spring of the i-th attached head; with term, what it was formed
  // from.
  CrossbridgeSpring_s crossbridge_spring(unsigned i, bool with_law,
                                         CrossbridgeTerm_s* term = nullptr) const;
  // The force law of the head's model (fatal when it has none) and the
  // power stroke that its strain takes (stroked false: the strain as it is).
  XB_Model const* force_law_of(MyosinHead_s const& head, double& stroke, bool& stroked) const;
  // The same for a head of that kind in that state.
  XB_Model const* force_law_of(HeadKind kind, std::uint32_t state, double& stroke,
                               bool& stroked) const;
  // The crossbridges' forces into F from the terms the last assembly of the
  // matrix recorded; false, adding nothing, when the attached heads are no
  // longer those.
  bool add_recorded_crossbridge_forces(dealii::Vector<double>& F) const;
  // The head counted in head_states (and attached_head_states).
  void count_head_state(MyosinHead_s const& head, bool attached)
  {
    // Only the crossbridges proper: protein-C heads are not counted.
    if (!is_slow_or_fast(head.kind))
      return;
    if (head.state >= head_states.size())
      grow_head_states(head.state);
    ++head_states[head.state];
    if (attached)
      ++attached_head_states[head.state];
  }
  // Room for the counts of states up to state (once, early in the run).
  void grow_head_states(std::uint32_t state);
  // Sub-filament f's kept displacements settled and the nodes between them
  // interpolated.
  void interpolate_between_kept_nodes(unsigned f);
  bool titin_on() const;
  void titin_dofs(unsigned& thick, unsigned& thin) const;
  // Adds titin's force at its current extension to F at its two dofs.
  void add_titin_force(dealii::Vector<double>& F, unsigned thick, unsigned thin) const;

  // The terms of the last assembly of the matrix, in list order, kept for
  // the assemblies of the right-hand side within the step (the heads and
  // the kept nodes standing still): valid until prepare_nodes or
  // state_change.
  std::vector<CrossbridgeTerm_s> crossbridge_terms;
  bool crossbridge_terms_valid = false;
  // The local dofs of every attached head's thick node and site, in the
  // order of the attached list, found by prepare_nodes while its numbering
  // is at hand, with what the head's spring needs of the head itself, taken
  // while the head is at hand too (the heads stand still until the next
  // Monte Carlo step); valid until that step.
  struct HeadDofs_s
  {
    MyosinHead_s const* head;
    unsigned myosin_kept;
    unsigned actin_kept;
    std::uint32_t actin_fibre;
    std::uint32_t state;
    HeadKind kind;
    bool detach_pending;
  };
  std::vector<HeadDofs_s> head_dofs;
  bool head_dofs_valid = false;
  // Kept nodes prepared after the last Monte Carlo step and not yet used by
  // a solve.
  bool prepared_after_step = false;
  unsigned attached_prepared = 0;
  // Per attached head of the last preparation: its index among the heads,
  // its site and the site's sub-filament.
  std::vector<std::uint32_t> attached_signature;
  unsigned long attached_version = 0;
  // Scratch reused across steps and solves.
  std::vector<BindingSite_s> binding_sites;
  std::vector<unsigned> fibre_offsets;
  std::vector<KeptNodes_s::Block_s> kept_blocks;
};

#endif
