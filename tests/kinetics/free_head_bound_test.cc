// The stepper's shortcut for free heads: where it says a head stays at its
// draw, the full step (candidates searched, rates formed, bins summed) keeps
// the head as it is at that draw; where a bound is lacking it says nothing.

#include "geometry/geometry_vertebrae.h"
#include "kinetics/fixed_dt_mc.h"
#include "kinetics/model_huxley.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
class FreeHeadBound : public model_test::ModelFixture
{
};

// The full step of head j at draw r among the given candidates.
MyosinHead_s step_among(FixedTimeStepMC const& stepper, FilamentData const& source, unsigned j,
                        double r, std::vector<BindingSite_s>& sites)
{
  FilamentData data(source);
  MyosinHead_s head = data.heads[j];
  stepper.state_change(data, head, sites, r);
  return head;
}
} // namespace

// Huxley heads (binding within [0, h) of the head, at most f1) on the
// vertebrate lattice, the thin filaments shifted so that every head has sites
// at every strain, some sites taken: over a grid of draws, every draw the
// shortcut settles keeps the head in the full step, and the shortcut settles
// a good share of them (binding is made fast here, so that heads do bind).
// Under regulation the slow and fast heads get no shortcut.
TEST_F(FreeHeadBound, ASettledHeadStaysInTheFullStep)
{
  testutil::write_file("huxley.prm", "subsection huxley\n  set f1 = 400.0\nend\n");
  ModelHuxley huxley(params("huxley.prm"));
  GeometryVertebrae const g{GeometryParameter_s()};
  FixedTimeStepMC const stepper(huxley, huxley, 1e-3, nullptr);
  FixedTimeStepMCActiv const regulated(huxley, huxley, 1e-3, nullptr);

  FilamentData data;
  g.initialize_filament(data);
  std::srand(3);
  for (unsigned f = 1; f <= 2; ++f)
    for (std::size_t i = 0; i < data.positions[f].size(); ++i)
    {
      data.positions[f][i] = data.ref_positions[f][i] + 0.7 * f;
      data.bound_heads[f][i] = std::rand() % 5 == 0 ? 1 : 0;
    }

  lattice::begin_binding_search(data);
  unsigned settled = 0;
  unsigned draws = 0;
  unsigned moved = 0;
  unsigned fewer = 0;
  for (unsigned j = 0; j < data.heads.size(); j += 7)
  {
    // The candidates of the search, and those in the strain range outside
    // which the binding rates vanish.
    MyosinHead_s const& head = data.heads[j];
    std::vector<BindingSite_s> all;
    std::vector<BindingSite_s> in_range;
    g.get_binding_sites(data, head, all);
    double low = 0.0;
    double high = 0.0;
    ASSERT_TRUE(stepper.binding_strain_range(head, low, high));
    ASSERT_TRUE(g.get_binding_sites_in_range(data, head, low, high, in_range));
    EXPECT_FALSE(regulated.binding_strain_range(head, low, high));
    fewer += in_range.size() < all.size() ? 1 : 0;
    for (int k = 1; k < 200; ++k)
    {
      double const r = k / 200.0;
      ++draws;
      MyosinHead_s const full = step_among(stepper, data, j, r, all);
      bool const binds = full.state != head.state;
      moved += binds ? 1 : 0;
      if (stepper.free_head_stays(data, head, g, r))
      {
        ++settled;
        EXPECT_FALSE(binds) << "head " << j << ", draw " << r;
      }
      EXPECT_FALSE(regulated.free_head_stays(data, head, g, r));
      // The same outcome among the candidates in the range.
      MyosinHead_s const picked = step_among(stepper, data, j, r, in_range);
      EXPECT_EQ(picked.state, full.state) << "head " << j << ", draw " << r;
      EXPECT_EQ(picked.site, full.site) << "head " << j << ", draw " << r;
      EXPECT_EQ(picked.actin_fibre, full.actin_fibre) << "head " << j << ", draw " << r;
    }
  }
  lattice::end_binding_search(data);
  EXPECT_GT(moved, 0u);
  EXPECT_GT(settled, draws / 4);
  EXPECT_GT(fewer, 0u);
}

// A bound head, a model without a bound (negative binding constant, whose
// rates the full step reports) and a head outside a step get no shortcut.
TEST_F(FreeHeadBound, NoShortcutWithoutABound)
{
  testutil::write_file("negative.prm", "subsection huxley\n  set f1 = -1.0\nend\n");
  ModelHuxley normal(params("none.prm"));
  ModelHuxley negative(params("negative.prm"));
  GeometryVertebrae const g{GeometryParameter_s()};
  FixedTimeStepMC const stepper(normal, normal, 1e-3, nullptr);
  FixedTimeStepMC const unbounded(negative, negative, 1e-3, nullptr);
  FilamentData data;
  g.initialize_filament(data);
  MyosinHead_s const free_head = data.heads[40];
  EXPECT_FALSE(stepper.free_head_stays(data, free_head, g, 0.999));
  lattice::begin_binding_search(data);
  EXPECT_TRUE(stepper.free_head_stays(data, free_head, g, 0.999));
  EXPECT_FALSE(unbounded.free_head_stays(data, free_head, g, 0.999));
  MyosinHead_s bound_head = free_head;
  bound_head.state = 1;
  EXPECT_FALSE(stepper.free_head_stays(data, bound_head, g, 0.999));
  lattice::end_binding_search(data);
}
