#ifndef TOLVEK_TESTS_KINETICS_MODEL_TEST_SUPPORT_H
#define TOLVEK_TESTS_KINETICS_MODEL_TEST_SUPPORT_H

// Shared pieces of the crossbridge-model tests: a linear crossbridge spring
// and a working directory with an open listing.

#include "core/XB_Models.h"
#include "core/simulation.h"
#include "kinetics/model.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace model_test
{
// Linear spring of stiffness k: E(x) = k x^2 / 2, so E(0) = 0.
class Spring : public XB_Model
{
public:
  explicit Spring(double k) : k_(k) {}
  double GetStiffness(double) const override { return k_; }
  double GetForce(double x) const override { return k_ * x; }
  double GetEnergy(double x) const override { return 0.5 * k_ * x * x; }
  bool IsNonLinear() const override { return false; }

private:
  double k_;
};

// A fresh working directory with the listing open, as in a run.
class ModelFixture : public ::testing::Test
{
protected:
  explicit ModelFixture(double k = 1.25) : spring_(k) {}

  void SetUp() override
  {
    dir_.reset(new testutil::TempDir());
    fOutputFile = std::fopen("TolvekOutput.lst", "w");
    ASSERT_NE(fOutputFile, nullptr);
  }
  void TearDown() override
  {
    if (fOutputFile != nullptr)
      std::fclose(fOutputFile);
    fOutputFile = nullptr;
    dir_.reset();
  }
  std::string listing() const
  {
    std::fflush(fOutputFile);
    return testutil::read_file("TolvekOutput.lst");
  }
  ModelParameter_s params(std::string const& file) { return ModelParameter_s{&spring_, file}; }

  Spring spring_;
  std::unique_ptr<testutil::TempDir> dir_;
};

inline ActinSite_s site(unsigned state, double bind, double stroke, double detach)
{
  return ActinSite_s{state, bind, stroke, detach, nullptr, 0u};
}
} // namespace model_test

#endif
