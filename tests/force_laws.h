#ifndef TOLVEK_TESTS_FORCE_LAWS_H
#define TOLVEK_TESTS_FORCE_LAWS_H

// The force laws of the tests that build a run's objects as the program
// builds them.

#include "core/XB_Models.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testutil
{
// The force laws by the names that xb_model, see_stiffness and
// titin_stiffness give them, read from file.
inline std::unique_ptr<XB_Model> make_force_law(std::string const& name, std::string const& file)
{
  if (name == "ConstantStiffness")
    return std::make_unique<XB_ConstantStiffness>(file);
  if (name == "StiffnessFunction")
    return std::make_unique<XB_StiffnessFunction>(file);
  if (name == "SigmoidalStiffness")
    return std::make_unique<XB_SigmoidalStiffness>(file);
  if (name == "ThreeLinearForce")
    return std::make_unique<XB_ThreeLinearForce>(file);
  if (name == "TwoPartSigmoidalStiffness")
    return std::make_unique<XB_TwoPartSigmoidalStiffness>(file);
  ADD_FAILURE() << "force law " << name << " is not built here: add it to make_force_law";
  return nullptr;
}
} // namespace testutil

#endif
