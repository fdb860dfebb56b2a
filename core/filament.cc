#include "core/filament.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/mechanical_system.h"
#include "geometry/geometry.h"
#include "kinetics/fixed_dt_mc.h"
#include "kinetics/model.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

Filament::Filament(Geometry const& geometry_, Model const& slow, Model const& fast,
                   FixedTimeStepMC const& stepper_, int orientation_, XB_Model const* titin_law_)
  : orientation(orientation_), proteinC_indicator(0), geometry(geometry_), model_slow(&slow),
    model_fast(&fast), model_proteinC(stepper_.proteinC), titin_law(titin_law_),
    stepper(stepper_), dof_offset(0)
{
  if (geometry.titin_enabled == 1 && titin_law == nullptr)
    fatal("Titin is enabled in the lattice but the filament was given no titin force law");

  geometry.initialize_filament(data);

  // Heads of any kind but slow and fast are driven by the protein-C model.
  if (model_proteinC == nullptr)
    for (MyosinHead_s const& head : data.heads)
      if (model_of(head.kind) == nullptr)
        fatal("The lattice laid out a head of kind " + std::to_string(head.kind) +
              " but the run has no protein-C model to drive it");

  stepper.initialize_filament(data);

  unsigned const n_fibres = static_cast<unsigned>(data.ref_positions.size());
  fems.reserve(n_fibres);
  for (unsigned f = 0; f < n_fibres; ++f)
  {
    double E = 0.0, A = 0.0;
    geometry.get_fibre_stiffness(f, E, A);
    fems.push_back(new FilamentFEM(data.attached_heads, data.ref_positions[f], data.displacements[f], E, A));
  }
  fibre_offsets.assign(n_fibres, 0u);
  binding_sites.reserve(64);
  proteinC_indicator = static_cast<std::uint32_t>(geometry.proteinC_enabled);
}

Filament::~Filament()
{
  for (FilamentFEM* fem : fems)
    delete fem;
}

double Filament::footprint() const
{
  return data.footprint();
}

int Filament::state_change(double /*t*/, double /*dt*/)
{
  head_states_valid = false;
  crossbridge_terms_valid = false;
  head_dofs_valid = false;
  prepared_after_step = false;
  data.attached_heads.clear();
  data.attached_heads.reserve(data.heads.size());
  std::fill(head_states.begin(), head_states.end(), 0u);
  std::fill(attached_head_states.begin(), attached_head_states.end(), 0u);
  // The positions stand still until the next solve.
  lattice::begin_binding_search(data);
  for (MyosinHead_s& head : data.heads)
  {
    if (head.detach_pending == 1)
    {
      head.detach_pending = 0;
      stepper.detach(data, head);
    }
    Model const* model = model_of(head.kind);
    if (!(head.state < model->attached.size()))
      fatal("A myosin head is in state " + std::to_string(head.state) + " but its model has " +
            std::to_string(model->attached.size()) + " states");

    // The head's one draw of the step. A free head that surely stays at it
    // (most of them in a step) needs no search of its candidates.
    double const r = random_draw();
    bool const free = !model->is_attached(head.state);
    if (free && stepper.free_head_stays(data, head, geometry, r))
    {
      count_head_state(head, false);
      continue;
    }
    binding_sites.clear();
    // Where every binding rate of the head vanishes outside a strain range,
    // the candidates in it give the same outcome as all of them.
    double low = 0.0;
    double high = 0.0;
    if (free && !(stepper.binding_strain_range(head, low, high) &&
                  geometry.get_binding_sites_in_range(data, head, low, high, binding_sites)))
      geometry.get_binding_sites(data, head, binding_sites);

    stepper.state_change(data, head, binding_sites, r);

    bool const attached = model->is_attached(head.state) || head.detach_pending == 1;
    if (attached)
      data.attached_heads.push_back(&head);
    count_head_state(head, attached);
  }
  lattice::end_binding_search(data);
  head_states_valid = true;
  return 0;
}

void Filament::grow_head_states(std::uint32_t state)
{
  head_states.resize(state + 1, 0u);
  attached_head_states.resize(state + 1, 0u);
}

unsigned Filament::n_attached() const
{
  unsigned n = 0;
  for (MyosinHead_s const* head : data.attached_heads)
    if (head->detach_pending != 1)
      ++n;
  return n;
}

unsigned Filament::n_states() const
{
  return model_slow->n_states();
}

double Filament::get_strain_euler(unsigned i) const
{
  MyosinHead_s const& head = *data.attached_heads[i];
  FilamentFEM const& thin = *fems[head.actin_fibre];
  FilamentFEM const& thick = *fems[0];
  return (thin.get_x(head.site) + thin.get_u(head.site)) - (thick.get_x(head.node) + thick.get_u(head.node));
}

void Filament::get_crossbridge_positions(unsigned i, double& myosin, double& actin) const
{
  MyosinHead_s const& head = *data.attached_heads[i];
  myosin = fems[0]->get_x(head.node) + fems[0]->get_u(head.node);
  actin = fems[head.actin_fibre]->get_x(head.site) + fems[head.actin_fibre]->get_u(head.site);
}

double Filament::get_myosin_position(unsigned i) const
{
  unsigned const node = data.heads[i].node;
  return fems[0]->get_x(node) + fems[0]->get_u(node);
}

double Filament::get_actin_position(unsigned fibre, unsigned node) const
{
  return fems[fibre]->get_x(node) + fems[fibre]->get_u(node);
}

double Filament::get_last_actin_displacement()
{
  FilamentFEM const& thin = *fems[1];
  return thin.get_u(thin.get_raw_nodes() - 1);
}

// ---------------------------------------------------------------------------
// Mechanical solve

int Filament::fa_assign_offset(FilamentFEM& /*fem*/, std::vector<unsigned>& offsets, unsigned offset)
{
  offsets.push_back(offset);
  return 0;
}

int Filament::fa_write_displacement(FilamentFEM& fem, std::ostream& out, unsigned /*offset*/)
{
  unsigned const n = fem.get_raw_nodes();
  for (unsigned node = 0; node < n; ++node)
    out << fem.get_x(node) << " " << fem.get_u(node) << std::endl;
  out << std::endl;
  return 0;
}

int Filament::prepare_nodes()
{
  crossbridge_terms_valid = false;
  // What FilamentFEM::prepare_nodes gives each sub-filament, in one walk
  // over the heads: the thick node of every head, and its site on the thin
  // sub-filament it is bound to.
  std::size_t const n = fems.size();
  for (FilamentFEM* fem : fems)
    fem->start_kept_nodes();
  // The same walk checks the attached heads and their sites against those
  // of the last preparation.
  std::size_t const n_heads = data.attached_heads.size();
  bool same = attached_signature.size() == 3 * n_heads;
  attached_signature.resize(3 * n_heads);
  std::uint32_t* signature = attached_signature.data();
  MyosinHead_s const* const first_head = data.heads.data();
  unsigned attached = 0;
  for (MyosinHead_s const* head : data.attached_heads)
  {
    if (n > 0)
    {
      fems[0]->keep_node(head->node);
      if (head->actin_fibre != 0 && head->actin_fibre < n)
        fems[head->actin_fibre]->keep_node(head->site);
    }
    attached += head->detach_pending != 1 ? 1u : 0u;
    std::uint32_t const index = static_cast<std::uint32_t>(head - first_head);
    same = same && signature[0] == index && signature[1] == head->site &&
           signature[2] == head->actin_fibre;
    signature[0] = index;
    signature[1] = head->site;
    signature[2] = head->actin_fibre;
    signature += 3;
  }
  attached_prepared = attached;
  if (!same)
    ++attached_version;
  for (FilamentFEM* fem : fems)
    fem->number_kept_nodes();
  // Each head's dofs, looked up now that the numbering is in the cache.
  head_dofs.clear();
  if (n > 0)
    for (MyosinHead_s const* head : data.attached_heads)
    {
      if (!(head->actin_fibre != 0 && head->actin_fibre < n))
        break; // crossbridge_spring reports it
      // Written in place: a record built aside would be copied in before
      // its parts are stored.
      HeadDofs_s& h = head_dofs.emplace_back();
      h.head = head;
      h.myosin_kept = fems[0]->get_local_dof(head->node);
      h.actin_kept = fems[head->actin_fibre]->get_local_dof(head->site);
      h.actin_fibre = head->actin_fibre;
      h.state = head->state;
      h.kind = head->kind;
      h.detach_pending = head->detach_pending == 1;
    }
  head_dofs_valid = true;
  return 0;
}

void Filament::prepare_after_step()
{
  prepare_nodes();
  prepared_after_step = true;
}

void Filament::prepare_nodes_for_solve()
{
  if (!prepared_after_step)
    prepare_nodes();
  prepared_after_step = false;
}

void Filament::set_offset(unsigned offset)
{
  dof_offset = offset;
  fibre_offsets.clear();
  do_for_all(fa_assign_offset, fibre_offsets, dof_offset);
  unsigned const n = n_fibre();
  for (unsigned f = 0; f < n; ++f)
    fems[f]->set_boundary_dofs(fibre_offsets[f]);
}

unsigned Filament::n_dofs() const
{
  unsigned n = 0;
  for (FilamentFEM const* fem : fems)
    n += fem->n_dofs();
  return n;
}

KeptNodes_s Filament::kept_nodes()
{
  unsigned const nf = n_fibre();
  kept_blocks.resize(nf);
  for (unsigned s = 0; s < nf; ++s)
  {
    FilamentFEM const& fem = *fems[s];
    kept_blocks[s] =
      KeptNodes_s::Block_s{fibre_first_dof(s), fem.n_dofs(), fem.kept_x.data(), fem.kept_u.data()};
  }
  return KeptNodes_s{dof_offset, n_dofs(), kept_blocks.data(), nf};
}

unsigned Filament::get_bnd_dof(unsigned end, unsigned fibre) const
{
  return fems[fibre]->get_bnd_dof(end);
}

bool Filament::titin_on() const
{
  return geometry.titin_enabled == 1;
}

void Filament::titin_dofs(unsigned& thick, unsigned& thin) const
{
  thick = fibre_offsets[0] + fems[0]->last_local_dof();
  thin = fibre_offsets[1] + fems[1]->last_local_dof();
}

XB_Model const* Filament::force_law_of(MyosinHead_s const& head, double& stroke,
                                       bool& stroked) const
{
  return force_law_of(head.kind, head.state, stroke, stroked);
}

XB_Model const* Filament::force_law_of(HeadKind kind, std::uint32_t state, double& stroke,
                                       bool& stroked) const
{
  Model const* const model = model_of(kind);
  // The crossbridges proper take the power stroke of their state; a
  // protein-C head's strain is its own.
  stroked = is_slow_or_fast(kind);
  stroke = stroked ? model->power_stroke(state) : 0.0;
  if (model->force_law == nullptr)
    fatal("The crossbridge model of a head of kind " + std::to_string(kind) + " has no force law");
  return model->force_law;
}

XB_Model const* Filament::crossbridge_law(MyosinHead_s const& head, double strain, double& x) const
{
  double stroke;
  bool stroked;
  XB_Model const* const law = force_law_of(head, stroke, stroked);
  x = stroked ? strain + stroke : strain;
  return law;
}

bool Filament::crossbridge_laws_linear() const
{
  for (Model const* model : {model_slow, model_fast, model_proteinC})
    if (model != nullptr && model->force_law != nullptr && model->force_law->IsNonLinear())
      return false;
  return true;
}

Filament::CrossbridgeSpring_s Filament::crossbridge_spring(unsigned i, bool with_law,
                                                          CrossbridgeTerm_s* term) const
{
  MyosinHead_s const* const attached = data.attached_heads[i];
  // The record of the preparation has what the spring needs of the head,
  // so that the head itself is not read again; without one, the head.
  bool const found = head_dofs_valid && i < head_dofs.size() && head_dofs[i].head == attached;
  HeadDofs_s looked_up;
  if (!found)
  {
    MyosinHead_s const& h = *attached;
    looked_up = HeadDofs_s{attached, 0u, 0u, h.actin_fibre, h.state, h.kind, h.detach_pending == 1};
  }
  HeadDofs_s const& head = found ? head_dofs[i] : looked_up;
  if (!(head.actin_fibre < fems.size()) || head.actin_fibre == 0)
    fatal("An attached myosin head is bound to sub-filament " + std::to_string(head.actin_fibre) +
          ", which is not a thin sub-filament of its filament");
  FilamentFEM const& thick = *fems[0];
  FilamentFEM const& thin = *fems[head.actin_fibre];
  unsigned const myosin_kept = found ? head.myosin_kept : thick.get_local_dof(attached->node);
  unsigned const actin_kept = found ? head.actin_kept : thin.get_local_dof(attached->site);
  CrossbridgeSpring_s s;
  s.myosin_dof = dof_offset + myosin_kept;
  s.actin_dof = fibre_offsets[head.actin_fibre] + actin_kept;
  s.stiffness = 0.0;
  s.force = 0.0;
  if (term != nullptr)
  {
    term->head = attached;
    term->law = nullptr;
    term->stroke = 0.0;
    term->stroked = false;
    term->myosin_dof = s.myosin_dof;
    term->actin_dof = s.actin_dof;
    term->myosin_kept = myosin_kept;
    term->actin_kept = actin_kept;
    term->thin = &thin;
  }
  if (!with_law || head.detach_pending)
    return s;
  double stroke;
  bool stroked;
  XB_Model const* law = force_law_of(head.kind, head.state, stroke, stroked);
  if (law == nullptr)
    return s;
  // As get_strain_euler forms it, from the kept nodes' packed values.
  double const strain = thin.kept_position(actin_kept) - thick.kept_position(myosin_kept);
  double const x = stroked ? strain + stroke : strain;
  if (term != nullptr)
  {
    term->law = law;
    term->stroke = stroke;
    term->stroked = stroked;
  }
  s.stiffness = law->GetStiffness(x);
  s.force = law->GetForce(x);
  return s;
}

bool Filament::add_recorded_crossbridge_forces(dealii::Vector<double>& F) const
{
  std::vector<MyosinHead_s*> const& attached = data.attached_heads;
  if (!crossbridge_terms_valid || crossbridge_terms.size() != attached.size())
    return false;
  for (std::size_t i = 0; i < attached.size(); ++i)
    if (crossbridge_terms[i].head != attached[i])
      return false;
  // As crossbridge_spring forms the force, and add_crossbridge_force adds
  // it (0.0 where there is none).
  FilamentFEM const& thick = *fems[0];
  for (CrossbridgeTerm_s const& t : crossbridge_terms)
  {
    double force = 0.0;
    if (t.law != nullptr)
    {
      double const strain =
        t.thin->kept_position(t.actin_kept) - thick.kept_position(t.myosin_kept);
      force = t.law->GetForce(t.stroked ? strain + t.stroke : strain);
    }
    F[t.myosin_dof] += force;
    F[t.actin_dof] -= force;
  }
  return true;
}

namespace
{
void add_crossbridge_force(Filament::CrossbridgeSpring_s const& s, dealii::Vector<double>& F)
{
  F[s.myosin_dof] += s.force;
  F[s.actin_dof] -= s.force;
}
} // namespace

template <typename Pattern>
int Filament::create_sparsity(Pattern& dsp)
{
  unsigned const n = n_fibre();
  for (unsigned f = 0; f < n; ++f)
    fems[f]->create_sparsity(dsp, fibre_offsets[f]);
  do_for_all_xb(
    [](CrossbridgeSpring_s const& s, Pattern& p) {
      faxb_create_sparsity(s.myosin_dof, s.actin_dof, p, s.stiffness);
    },
    dsp, false);
  if (titin_on())
  {
    unsigned thick, thin;
    titin_dofs(thick, thin);
    faxb_create_sparsity(thick, thin, dsp, 0.0);
  }
  return 0;
}

namespace
{
// The bars' stiffnesses depend on the kept nodes only: the solve's system
// adds them once per structure and replays them (begin_constant false);
// any other matrix takes them every time.
template <typename Matrix>
bool begin_constant(Matrix&)
{
  return true;
}
bool begin_constant(MechanicalSystem& K)
{
  return K.begin_constant();
}
template <typename Matrix>
void end_constant(Matrix&)
{
}
void end_constant(MechanicalSystem& K)
{
  K.end_constant();
}
} // namespace

template <typename Matrix>
int Filament::create_matrix(Matrix& K, dealii::Vector<double>& F)
{
  unsigned const n = n_fibre();
  if (begin_constant(K))
  {
    for (unsigned f = 0; f < n; ++f)
      fems[f]->create_matrix(K, fibre_offsets[f]);
    end_constant(K);
  }
  // The right-hand side as create_rhs builds it, with the crossbridges'
  // stiffnesses added in the same walk as their forces. Each entry of K and
  // F receives its terms in the same order as separate passes give them:
  // bars, then titin's force, then the crossbridges, then titin's stiffness.
  for (unsigned f = 0; f < n; ++f)
    fems[f]->create_rhs(F, fibre_offsets[f]);
  bool const titin = titin_on();
  unsigned thick = 0, thin = 0;
  if (titin)
  {
    titin_dofs(thick, thin);
    add_titin_force(F, thick, thin);
  }
  // The walk of do_for_all_xb, recording each spring's terms for the
  // right-hand sides that follow.
  unsigned const n_xb = static_cast<unsigned>(data.attached_heads.size());
  crossbridge_terms.resize(n_xb);
  for (unsigned i = 0; i < n_xb; ++i)
  {
    CrossbridgeSpring_s const s = crossbridge_spring(i, true, &crossbridge_terms[i]);
    add_crossbridge_force(s, F);
    faxb_create_matrix(s.myosin_dof, s.actin_dof, K, s.stiffness);
  }
  crossbridge_terms_valid = true;
  if (titin)
    // Stiffness at zero displacements, whatever the current extension.
    faxb_create_matrix(thick, thin, K, titin_law->GetStiffness(geometry.titin_gap));
  return 0;
}

// The deal.II targets serve only the tests' reference solution; the run
// assembles into the MechanicalSystem.
template int Filament::create_sparsity(dealii::DynamicSparsityPattern&);
template int Filament::create_sparsity(MechanicalSystem&);
template int Filament::create_matrix(dealii::SparseMatrix<double>&, dealii::Vector<double>&);
template int Filament::create_matrix(MechanicalSystem&, dealii::Vector<double>&);

double Filament::titin_extension() const
{
  return fems[1]->kept_u.back() + geometry.titin_gap - fems[0]->kept_u.back();
}

void Filament::add_titin_force(dealii::Vector<double>& F, unsigned thick, unsigned thin) const
{
  double const f = titin_law->GetForce(titin_extension());
  F[thick] += f;
  F[thin] -= f;
}

int Filament::create_rhs(dealii::Vector<double>& F)
{
  unsigned const n = n_fibre();
  for (unsigned f = 0; f < n; ++f)
    fems[f]->create_rhs(F, fibre_offsets[f]);
  if (titin_on())
  {
    unsigned thick, thin;
    titin_dofs(thick, thin);
    add_titin_force(F, thick, thin);
  }
  if (!add_recorded_crossbridge_forces(F))
    do_for_all_xb(add_crossbridge_force, F);
  return 0;
}

int Filament::interpolate(dealii::Vector<double> const& d)
{
  add_increment(d);
  InterpolateDisplacements();
  return 0;
}

void Filament::add_increment(dealii::Vector<double> const& d)
{
  unsigned const n = n_fibre();
  for (unsigned f = 0; f < n; ++f)
    fems[f]->interpolate_displacement(d, fibre_offsets[f]);
}

void Filament::InterpolateDisplacements()
{
  // Sub-filament by sub-filament, while its nodes are at hand: the kept
  // nodes' displacements settled, the nodes between them interpolated, and
  // the positions written and checked for order for the next step's binding
  // search.
  std::size_t const fibres = data.positions.size();
  BindingSearch_s& search = data.search;
  search.given_ordered.resize(fibres);
  search.given_closest.resize(fibres);
  unsigned const n = n_fibre();
  for (std::size_t f = 0; f < fibres; ++f)
  {
    if (f < n)
      interpolate_between_kept_nodes(static_cast<unsigned>(f));
    std::valarray<double>& p = data.positions[f];
    p = data.ref_positions[f] + data.displacements[f];
    std::size_t const nodes = p.size();
    double closest;
    bool const in_order = lattice::positions_in_order(nodes > 0 ? &p[0] : nullptr, nodes, closest);
    search.given_ordered[f] = in_order ? 1 : 0;
    search.given_closest[f] = closest;
  }
  // Sub-filaments beyond the positions' (none in a consistent lattice).
  for (std::size_t f = fibres; f < n; ++f)
    interpolate_between_kept_nodes(static_cast<unsigned>(f));
  search.order_given = true;
}

void Filament::interpolate_between_kept_nodes(unsigned f)
{
  // The kept nodes in node order: node 0, the nodes of the attached heads
  // on the sub-filament, the last node (as prepare_nodes chose them).
  fems[f]->settle_displacements();
  std::valarray<double>& u = data.displacements[f];
  std::vector<std::pair<unsigned, unsigned>> const& kept = fems[f]->node_dofs;
  for (std::size_t p = 1; p < kept.size(); ++p)
  {
    unsigned const a = kept[p - 1].first;
    unsigned const b = kept[p].first;
    if (b - a <= 1)
      continue;
    double const span = static_cast<double>(b - a);
    double const ua = u[a];
    double const du = u[b] - ua;
    double* const gap = &u[a];
    // A signed count converts to double in packed form, so the loop runs
    // two nodes at a time; the values are those of the unsigned count.
    if (b - a <= static_cast<unsigned>(std::numeric_limits<std::int32_t>::max()))
    {
      std::int32_t const end = static_cast<std::int32_t>(b - a);
      for (std::int32_t m = 1; m < end; ++m)
        gap[m] = ua + static_cast<double>(m) * du / span;
    }
    else
      for (unsigned m = 1; m < b - a; ++m)
        gap[m] = ua + m * du / span;
  }
}

void Filament::write_displacement(std::ostream& out)
{
  do_for_all(fa_write_displacement, out, 0u);
}

// ---------------------------------------------------------------------------
// Diagnostics outside the normal run

unsigned Filament::n_in_state(unsigned s) const
{
  unsigned n = 0;
  for (MyosinHead_s const* head : data.attached_heads)
    if (head->state == s)
      ++n;
  return n;
}

double Filament::get_strain(unsigned i) const
{
  MyosinHead_s const& head = *data.attached_heads[i];
  return fems[head.actin_fibre]->get_x(head.site) - fems[0]->get_x(head.node);
}

void Filament::resetDisplacement()
{
  for (std::valarray<double>& u : data.displacements)
    u = 0.0;
  for (FilamentFEM* fem : fems)
  {
    std::fill(fem->kept_u.begin(), fem->kept_u.end(), 0.0);
    fem->increments_pending = false;
  }
}

void Filament::WriteCBCharacteristics(std::ofstream& out, int n)
{
  out << n << '\n';
  unsigned const n_xb = static_cast<unsigned>(data.attached_heads.size());
  for (unsigned i = 0; i < n_xb; ++i)
  {
    MyosinHead_s const& head = *data.attached_heads[i];
    double x;
    XB_Model const* law = crossbridge_law(head, get_strain_euler(i), x);
    double k = 0.0, f = 0.0;
    if (law != nullptr && head.detach_pending != 1)
    {
      k = law->GetStiffness(x);
      f = law->GetForce(x);
    }
    out << x << "," << k << "," << f << std::endl;
  }
}

void Filament::writeActinNodeForces(FILE* out, int fibre)
{
  unsigned const n_xb = static_cast<unsigned>(data.attached_heads.size());
  for (unsigned i = 0; i < n_xb; ++i)
  {
    MyosinHead_s const& head = *data.attached_heads[i];
    if (fibre < 0 || head.actin_fibre != static_cast<unsigned>(fibre))
      continue;
    double myosin, actin;
    get_crossbridge_positions(i, myosin, actin);
    double x;
    XB_Model const* law = crossbridge_law(head, actin - myosin, x);
    double const f = law != nullptr ? law->GetForce(x) : 0.0;
    std::fprintf(out, "%u,%lf\n", head.site, -f);
  }
}
