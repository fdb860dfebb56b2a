#ifndef TOLVEK_TESTS_CORE_SARCOMER_RIG_H
#define TOLVEK_TESTS_CORE_SARCOMER_RIG_H

// Small mechanical set-ups for the sarcomere tests: a lattice of a few nodes
// per sub-filament and no heads, inert crossbridge models and a stepper.

#include "core/XB_Models.h"
#include "core/filament.h"
#include "core/mcModelParameters.h"
#include "core/sarcomer.h"
#include "geometry/geometry.h"
#include "kinetics/active_model.h"
#include "kinetics/fixed_dt_mc.h"

#include "test_util.h"

#include <memory>
#include <string>
#include <vector>

namespace sarcomer_rig
{
// Thick sub-filament 0 from 0 to thick_length; thin sub-filaments end at
// z_line and start thin_length before it. Node counts and axial stiffness
// (E, with A = 1) per sub-filament.
class ChainLattice : public Geometry
{
public:
  ChainLattice()
  {
    nodes = {5, 4, 4};
    EA = {1000.0, 500.0, 500.0};
    thick_length = 800.0;
    thin_length = 600.0;
    z_line_position = 1100.0;
    see_stiffness = "ConstantStiffness";
    titin_stiffness = "ConstantStiffness";
    see_damping_factor = 0.0;
  }
  bool is_actin(unsigned fibre) const override { return fibre != 0; }
  void initialize_filament(FilamentData& data) const override
  {
    std::vector<unsigned> counts(nodes);
    data.initialize(counts);
    for (std::size_t f = 0; f < nodes.size(); ++f)
    {
      double const start = (f == 0) ? 0.0 : z_line_position - thin_length;
      double const length = (f == 0) ? thick_length : thin_length;
      for (unsigned i = 0; i < nodes[f]; ++i)
      {
        data.ref_positions[f][i] = start + length * i / (nodes[f] - 1);
        data.positions[f][i] = data.ref_positions[f][i];
      }
    }
  }
  void get_fibre_stiffness(unsigned fibre, double& E, double& A) const override
  {
    E = EA[fibre];
    A = 1.0;
  }

  std::vector<unsigned> nodes;
  std::vector<double> EA;
  double thick_length;
  double thin_length;
};

// Two states, 0 detached and 1 attached, and no transition at all.
class InertModel : public ActiveModel
{
public:
  explicit InertModel(ModelParameter_s const& p) : ActiveModel(p, 2) { attached[1] = true; }
  using ActiveModel::get_k;
  double get_k(double, unsigned, unsigned, ActinSite_s const&) const override { return 0.0; }
  bool IsPowerStrokeState(int) const override { return false; }
};

inline void write_law(std::string const& file, double k)
{
  testutil::write_file(file, "subsection ConstantStiffness\n  set k = " + std::to_string(k) + "\nend\n");
}

// Writes see_StiffnessFunction.prm naming the stiffness table see.dat, which
// holds table.
inline void write_see_table(std::string const& table)
{
  testutil::write_file("see_StiffnessFunction.prm",
                       "subsection StiffnessFunction\n  set xbStiffnessFileName = see.dat\nend\n");
  testutil::write_file("see.dat", table);
}

// Everything a Sarcomer needs, built in a fresh working directory.
struct Rig
{
  testutil::TempDir dir;
  ChainLattice lattice;
  SarcomerParameter_s param{0u, 1e-9, 1e-9, 1e-9, 1e-9, "Rig"};
  std::unique_ptr<XB_Model> xb_law;
  std::unique_ptr<InertModel> slow, fast, proteinC;
  std::unique_ptr<FixedTimeStepMC> stepper;
  std::unique_ptr<Sarcomer> sarcomer;

  Rig()
  {
    write_law("xb_law.prm", 1.0);
    xb_law.reset(new XB_ConstantStiffness("xb_law.prm"));
    ModelParameter_s const mp{xb_law.get(), ""};
    slow.reset(new InertModel(mp));
    fast.reset(new InertModel(mp));
    proteinC.reset(new InertModel(mp));
    write_law("see_ConstantStiffness.prm", 2.0);
    write_law("titin_ConstantStiffness.prm", 0.5);
  }

  // The sarcomere with n filaments; odd ones mirrored when in series.
  Sarcomer& build(unsigned n, unsigned full_sarcomer = 0)
  {
    param.full_sarcomer = full_sarcomer;
    stepper.reset(new FixedTimeStepMC(*slow, *fast, 0.001, proteinC.get()));
    sarcomer.reset(new Sarcomer(param, lattice));
    for (unsigned i = 0; i < n; ++i)
    {
      int const o = (full_sarcomer != 0 && i % 2 == 1) ? -1 : 1;
      sarcomer->add_filament(new Filament(lattice, *slow, *fast, *stepper, o, sarcomer->titin_law));
    }
    return *sarcomer;
  }

  // Numbers the unknowns as the solve does, so that the boundary builders
  // can be called on their own.
  unsigned number_dofs()
  {
    unsigned offset = 0;
    for (Filament* f : sarcomer->filament_list)
    {
      f->prepare_nodes();
      f->set_offset(offset);
      offset += f->n_dofs();
    }
    dealii::DynamicSparsityPattern dsp(offset + 1, offset + 1);
    for (Filament* f : sarcomer->filament_list)
      f->create_sparsity(dsp);
    sarcomer->see_create_sparsity(dsp, offset + 1);
    return offset + 1;
  }
};
} // namespace sarcomer_rig

#endif
