#include "regulation/activation_2s.h"

#include "regulation_fixtures.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using regulation_fixtures::Draws;

namespace
{
std::string exact(double x)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", x);
  return text;
}

std::string file_of(std::string const& structure, std::string const& two_state)
{
  return "subsection structure\n" + structure + "end\nsubsection two_state\n" + two_state + "end\n";
}

// Segments of 3 sites on the small lattice: two per chain, eight in all, the
// last of every chain one position past the end (24 positions, 20 sites).
class LumpedTwoState : public ::testing::Test
{
protected:
  Activation2SModel* make(std::string const& prm, double log_ca, double dt)
  {
    if (!prm.empty())
      testutil::write_file("activ_2s.prm", prm);
    regulation_fixtures::write_ca_protocol("0.0 0.001 0 0 " + std::to_string(log_ca) + "\n");
    lattice = regulation_fixtures::small_vertebrate_lattice();
    model.reset(ActivationFactory::instance().create_type(
      "Lumped2S", regulation_fixtures::parameter_of(*lattice, dt)));
    data.reset(new FilamentData);
    lattice->initialize_filament(*data);
    return dynamic_cast<Activation2SModel*>(model.get());
  }
  Activation2SModel* make_short(double log_ca, double dt, std::string const& two_state = "")
  {
    return make(file_of("  set segment_length = 3\n", two_state), log_ca, dt);
  }
  // Sites of both thin sub-filaments in state s with both factors f.
  unsigned sites_in(unsigned s, double f) const
  {
    unsigned n = 0;
    for (unsigned fibre = 1; fibre <= 2; ++fibre)
      for (ActinSite_s const& site : data->actin_sites[fibre])
        if (site.state == s && site.binding_factor == f && site.stroke_factor == f)
          ++n;
    return n;
  }
  void step(double t)
  {
    std::vector<int> counts;
    model->state_change(*data, t, counts);
    EXPECT_TRUE(counts.empty());
  }

  testutil::TempDir dir;
  std::unique_ptr<GeometryVertebrae> lattice;
  std::unique_ptr<ActivationModel> model;
  std::unique_ptr<FilamentData> data;
};
} // namespace

TEST_F(LumpedTwoState, ReadsItsFileThroughTheParameterHelper)
{
  struct Case
  {
    char const* name;
    std::string file;  // empty: no file
    int exit_code;
    std::string line;  // a line of the output
  };
  Case const cases[] = {
    {"no file", "", 0, "Parameter file activ_2s.prm cannot be opened: the default values are used"},
    {"undeclared entry", file_of("", "  set k_21 = 4.0\n  set k_12 = 5.0\n"), 0,
     "activ_2s.prm:4: entry 'k_21' is not declared and is skipped"},
    {"value outside its pattern", file_of("", "  set k_12 = fast\n"), 1, "activ_2s.prm"},
    {"segment length 0", file_of("  set segment_length = 0\n", ""), 1,
     "activ_2s.prm: segment_length = 0 must be at least 1"},
    {"negative segment length", file_of("  set segment_length = -3\n", ""), 1,
     "activ_2s.prm: segment_length = -3 must be at least 1"},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::remove("activ_2s.prm");
    testutil::Outcome const o = testutil::run_captured([&] {
      Activation2SModel* m = make(c.file, -5.0, 0.001);
      if (std::string(c.name) == "no file")
      {
        EXPECT_EQ(m->segment_length, 7);
        EXPECT_EQ(m->k1t, 1.24e6);
        EXPECT_EQ(m->k2t, 0.16e6);
        EXPECT_EQ(m->ep, 0.001);
        EXPECT_EQ(m->lam, 10.0);
        EXPECT_EQ(m->e0, 0.0);
        EXPECT_EQ(m->k_12, 30.0);
        EXPECT_NEAR(m->get_lti(1e-5), 0.1674356752835929, 1e-15);
        // Ten sites: five even and five odd per sub-filament, one segment each.
        EXPECT_EQ(m->segments.size(), 4u);
        EXPECT_EQ(m->map, (std::vector<unsigned>{1, 0}));
      }
      if (std::string(c.name) == "undeclared entry")
      {
        EXPECT_EQ(m->k_12, 5.0);
      }
      if (::testing::Test::HasFailure())
        std::exit(2);
    });
    EXPECT_EQ(o.exit_code, c.exit_code) << o.output;
    if (c.exit_code == 1)
      EXPECT_EQ(testutil::first_line(o.output).find(c.line), 0u) << o.output;
    else
      EXPECT_NE(o.output.find(c.line + "\n"), std::string::npos) << o.output;
  }
}

TEST_F(LumpedTwoState, SegmentsStartBlockedWithFactorsOne)
{
  make_short(-5.0, 0.001);
  Draws draws(0.99); // above k_12 dt = 0.03: nothing switches
  step(0.001);
  EXPECT_EQ(Draws::taken(), 8);
  EXPECT_EQ(sites_in(1, 1.0), 20u);
  std::vector<double> info(7, -1.0);
  model->state_info(info);
  // Positions are counted whether or not their site exists.
  EXPECT_EQ(info, (std::vector<double>{24.0, 0.0}));
}

TEST_F(LumpedTwoState, SwitchingWithKdtAboveOne)
{
  struct Case
  {
    char const* name;
    double log_ca;
    unsigned open_sites;  // after every step
  };
  // k_12 dt = 1.5 switches every off segment on whatever the draw; at low
  // calcium lti k_12 dt is far above 1 and the same draw switches it off
  // again; at high calcium lti is about 1 / lam and a draw of 0.5 keeps it on.
  Case const cases[] = {{"low calcium", -9.0, 0}, {"high calcium", 0.0, 20}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    make_short(c.log_ca, 0.05);
    Draws draws(0.5);
    for (int s = 1; s <= 3; ++s)
    {
      step(0.001 * s);
      EXPECT_EQ(sites_in(0, 1.0), c.open_sites);
      EXPECT_EQ(sites_in(1, 0.0), 20 - c.open_sites);
    }
    EXPECT_EQ(Draws::taken(), 24);
  }
}

TEST_F(LumpedTwoState, BoundHeadKeepsItsSegmentOn)
{
  Activation2SModel* m = make_short(-9.0, 0.05);
  // The site of the second position of chain 3's first segment (site 3 of
  // thin sub-filament 2) carries a head.
  data->bound_heads[2][3] = 1;
  Draws draws(0.5);
  for (int s = 1; s <= 3; ++s)
    step(0.001 * s);
  EXPECT_EQ(sites_in(0, 1.0), 3u);
  for (unsigned site : {1u, 3u, 5u})
    EXPECT_EQ(data->actin_sites[2][site].state, 0u) << site;
  EXPECT_EQ(m->segments[6]->values, (std::vector<std::uint32_t>{1, 1, 1}));

  // Once the head is gone the segment switches off in the next step.
  data->bound_heads[2][3] = 0;
  step(0.004);
  EXPECT_EQ(sites_in(0, 1.0), 0u);
}

TEST_F(LumpedTwoState, StationaryOnFractionIsOneLessLti)
{
  struct Case
  {
    double lti;
    double on_fraction;
  };
  // Without calcium terms (k1t = k2t = 0) lti = 1 / (lam ep e0). One draw for
  // both switches gives the on fraction max(0, 1 - lti), not 1 / (1 + lti).
  Case const cases[] = {{0.4, 0.6}, {1.5, 0.0}};
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.lti);
    std::string const two_state = "  set k1t = 0.0\n  set k2t = 0.0\n  set lam = 1.0\n  set ep = 1.0\n"
                                  "  set e0 = " + exact(1.0 / c.lti) + "\n  set k_12 = 500.0\n";
    Activation2SModel* m = make(file_of("  set segment_length = 1\n", two_state), -5.0, 0.001);
    ASSERT_EQ(m->segments.size(), 20u);
    EXPECT_NEAR(m->get_lti(1e-5), c.lti, 1e-12);
    std::srand(11);
    std::vector<double> info;
    double on = 0.0, all = 0.0;
    for (int s = 1; s <= 2000; ++s)
    {
      step(0.001 * s);
      if (s <= 100)
        continue;
      m->state_info(info);
      on += info[1];
      all += info[0] + info[1];
    }
    EXPECT_NEAR(on / all, c.on_fraction, 0.03);
  }
}
