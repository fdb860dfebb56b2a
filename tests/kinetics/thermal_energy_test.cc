// Every model file that gives a thermal energy refuses one that is not
// greater than 0 where the file is read: every free-energy level of the file
// is in units of it and every rate divides an energy by it, so that such a
// value would only show later, as a binding rescaling without a range or a
// rate that is not a number.

#include "core/XB_Models.h"
#include "core/generic_factory.h"
#include "kinetics/model.h"

#include "model_test_support.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ThermalEnergy : public model_test::ModelFixture
{
};
} // namespace

TEST_F(ThermalEnergy, EveryModelFileRefusesAThermalEnergyThatIsNotPositive)
{
  struct Case
  {
    char const* model;    // registry key
    char const* file;     // the file that the model reads
    char const* section;  // the section that holds the key, with the key
    char const* before;   // entries set before it in that section
    char const* shown;    // the key as the message names it
  } const cases[] = {
    {"Ralm", "model.prm", "ralm", "", "kBT"},
    {"RalmMyBPC", "model_ralmMyBPC.prm", "ralm", "", "kBT"},
    {"Ombrel", "model.prm", "ombrel", "", "kBT"},
    {"Vrel", "model.prm", "vrel", "", "kBT"},
    {"TeskAtpaseFiber", "model.prm", "tesk_atpase_fiber", "", "kBT"},
    // Only variant C6 reads its thermal energy (the others take 4.0).
    {"Varsk9", "model.prm", "varsk", "  set model = C6\n", "varsk KbT"},
  };
  testutil::write_file("ca_protocol.dat", "0.0 0.0001 0 0 0.0\n");
  testutil::write_file("xb_ConstantStiffness.prm", "");
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  for (Case const& c : cases)
    for (char const* value : {"0", "-1"})
    {
      std::string const key = std::string(c.shown).substr(std::string(c.shown).rfind(' ') + 1);
      SCOPED_TRACE(std::string(c.model) + ": " + key + " = " + value);
      testutil::write_file(c.file, std::string("subsection ") + c.section + "\n" + c.before +
                                     "  set " + key + " = " + value + "\nend\n");
      testutil::Outcome const o = testutil::run_captured([&]() {
        Factory<Model, ModelParameter_s>::instance().create_type(
          c.model, ModelParameter_s{&law, "model.prm", c.model});
      });
      EXPECT_EQ(o.exit_code, 1) << o.output;
      EXPECT_EQ(testutil::last_line(o.output), std::string(c.model) + " model file " + c.file + ": " +
                                       c.shown + " = " + value + " must be greater than 0")
        << o.output;
    }
}

// Under the other variants of "Varsk9" the key is read and not used: a value
// that is not positive leaves the run as it is.
TEST_F(ThermalEnergy, Varsk9TakesItsThermalEnergyUnderC6Only)
{
  testutil::write_file("xb_ConstantStiffness.prm", "");
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  testutil::write_file("model.prm", "subsection varsk\n  set model = C3\n  set KbT = 0\nend\n");
  testutil::Outcome const o = testutil::run_captured([&]() {
    Factory<Model, ModelParameter_s>::instance().create_type(
      "Varsk9", ModelParameter_s{&law, "model.prm", "Varsk9"});
  });
  EXPECT_EQ(o.exit_code, 0) << o.output;
}
