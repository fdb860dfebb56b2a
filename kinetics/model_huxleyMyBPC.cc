/*
 * Gives the binding and detachment rates of a two-state link from its strain and makes the model
 * available by name to two factories. Construction declares and reads the parameters, rejects a
 * window that is not positive and marks state 1 as attached. After that get_k works from the
 * stored constants and the factors of the site alone.
 */
#include "kinetics/model_huxleyMyBPC.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace
{
// Initialising this constant performs the registration; its value is not read afterwards, hence
// the attribute.
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "HuxleyMyBPC", &FactoryHelper<ModelHuxleyMyBPC, Model, ModelParameter_s>::create);
// The factory is a separate instance for each parameter type, so the same key can be registered in
// both without a clash.
[[maybe_unused]] bool const registered_protein_c =
  Factory<Model, ProteinCParameter_s>::instance().register_type(
    "HuxleyMyBPC", &FactoryHelper<ModelHuxleyMyBPC, Model, ProteinCParameter_s>::create);
} // namespace

ModelHuxleyMyBPC::ModelHuxleyMyBPC(ModelParameter_s const& p)
  : ActiveModel(p, 2), g0(0.0), g1(0.0), f(0.0), h(0.0)
{
  std::cout << std::string(22, '<') << "HuxleyMyBPC" << std::string(24, '>') << " " << std::endl;
  // Its own file, not the one the run hands every model, is read, and is the
  // one that the rate messages name.
  file_name = "model_huxleyMyBPC.prm";
  // The order matters: entries are declared before the file is parsed, and the members keep their
  // zeros until get_parameters copies the values over.
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file_name);
  get_parameters(prm);

  // The detachment slope divides by h; a window that is not positive would
  // give a NaN rate at zero strain and negative rates elsewhere.
  if (!(h > 0.0))
    fatalf("HuxleyMyBPC model file model_huxleyMyBPC.prm: binding window h = %g must be "
           "greater than 0",
           h);

  attached[0] = false;
  attached[1] = true;
  WriteToTolvekOutput();
}

ModelHuxleyMyBPC::~ModelHuxleyMyBPC() {}

void ModelHuxleyMyBPC::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("huxley");
  prm.declare_entry("f", "48.5", dealii::Patterns::Double(),
                    "Binding rate of a protein-C link inside the window -h < x < h (1/s)");
  prm.declare_entry("g0", "25.0", dealii::Patterns::Double(),
                    "Detachment rate at zero strain (1/s)");
  prm.declare_entry("g1", "11.2", dealii::Patterns::Double(),
                    "Detachment slope constant (1/s): detachment rate g0 + abs(x) g1 / h");
  prm.declare_entry("h", "15.6", dealii::Patterns::Double(),
                    "Half-width of the binding window (nm)");
  prm.leave_subsection();
}

void ModelHuxleyMyBPC::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("huxley");
  f = prm.get_double("f");
  g0 = prm.get_double("g0");
  g1 = prm.get_double("g1");
  h = prm.get_double("h");
  prm.leave_subsection();
}

// With the default constants and site factors of 1, a strain of 7.8 or -7.8 gives a binding rate
// of 48.5 and a detachment rate of 25 + 7.8 * 11.2 / 15.6 = 30.6. At exactly x = h binding is
// already 0, while detachment keeps growing beyond the window.
double ModelHuxleyMyBPC::get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const
{
  if (from == 0 && to == 1)
  {
    if (std::abs(x) < h)
      return f * site.binding_factor;
    return 0.0;
  }
  if (from == 1 && to == 0)
    return (g0 + std::abs(x) * (g1 / h)) * site.detach_factor;
  return 0.0;
}

void ModelHuxleyMyBPC::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** MyBPC HUXLEY MODEL ***************\n\n");
}
