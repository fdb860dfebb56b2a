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
  std::unique_ptr<XB_Model> law = create_force_law(name, file);
  if (!law)
    ADD_FAILURE() << "force law " << name << " is not one of the program's laws";
  return law;
}
} // namespace testutil

#endif
