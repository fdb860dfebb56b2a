/*
 * Tests GeometryFlight through its layout, its weight tables and its binding search. A parameter
 * file, where a test needs one, is written to the working directory before the lattice is built,
 * because the constructor reads it. One table for each thin sub-filament holds the weights at 8 *
 * residue + 4 * rotation + head, negative where that head cannot face that residue. The tests
 * follow a weight from these tables through the cached lookup to the search, where the site's
 * binding factor scales it and taken or switched-off sites drop out.
 */
#include "geometry/geometry_flight.h"

#include "core/generic_factory.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A fresh working directory; the lattice reads "geom_flight.prm" from it.
class FlightLattice : public ::testing::Test
{
protected:
  // With an empty text no file is written and the lattice keeps its defaults. Any other text has
  // to be on disk before the constructor runs.
  std::unique_ptr<GeometryFlight> make(std::string const& file_text = "")
  {
    if (!file_text.empty())
      testutil::write_file("geom_flight.prm", file_text);
    return std::unique_ptr<GeometryFlight>(new GeometryFlight(GeometryParameter_s()));
  }
  // Fibre 0 is the thick filament and has no table. Every number other than 1 and 2 gives the
  // third table, so callers must keep to 1 to 3.
  static std::vector<double> const& table(GeometryFlight const& g, unsigned fibre)
  {
    return fibre == 1 ? g.site_weights1 : fibre == 2 ? g.site_weights2 : g.site_weights3;
  }
  // Residues with a weight for (rotation, head) on a thin sub-filament.
  static int residues_with_weight(GeometryFlight const& g, unsigned q, unsigned h, unsigned fibre)
  {
    int n = 0;
    // Residue 5 with rotation 1 and head 1 is read at 8 * 5 + 4 * 1 + 1 = 45. Entries without
    // reach are negative and are not counted.
    for (unsigned r = 0; r < g.actin_period; ++r)
      if (table(g, fibre)[8 * r + 4 * q + h] > 0.0)
        ++n;
    return n;
  }

  testutil::TempDir dir_;
};

TEST_F(FlightLattice, RegistryBuildsItUnderItsKey)
{
  std::unique_ptr<Geometry> g(
    Factory<Geometry, GeometryParameter_s>::instance().create_type("Flight", GeometryParameter_s()));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(dynamic_cast<GeometryFlight*>(g.get()), nullptr);
  EXPECT_TRUE(g->see_stiffness.empty());
}

TEST_F(FlightLattice, DefaultLayoutAlternatesCrownRotations)
{
  auto g = make();
  EXPECT_EQ(g->n_myosin_nodes, 49u);
  EXPECT_EQ(g->n_actin_nodes, 379u);
  FilamentData data;
  g->initialize_filament(data);
  ASSERT_EQ(data.ref_positions.size(), 4u);
  EXPECT_EQ(data.ref_positions[0][2], 125.0 + 14.5);
  for (std::size_t f = 1; f <= 3; ++f)
  {
    ASSERT_EQ(data.ref_positions[f].size(), 379u);
    EXPECT_EQ(data.ref_positions[f][0], 125.0);
    EXPECT_EQ(data.ref_positions[f][10], 10.0 * 2.77 + 125.0);
    EXPECT_EQ(data.positions[f][10], data.ref_positions[f][10]);
  }
  // 48 crowns of 4 heads: of the 49 thick nodes, node 0 carries none.
  ASSERT_EQ(data.heads.size(), 192u);
  for (std::size_t j = 0; j < data.heads.size(); ++j)
  {
    std::uint32_t const crown = static_cast<std::uint32_t>(j / 4);
    EXPECT_EQ(data.heads[j].node, crown + 1);
    // The rotation is kept above the head number: head 5 belongs to crown 1 on node 2, so its
    // orientation is 16 * 1 + 1 = 17.
    EXPECT_EQ(data.heads[j].orientation, 16 * (crown % 2) + j % 4) << j;
    EXPECT_EQ(data.heads[j].kind, 0u);
    EXPECT_EQ(data.heads[j].site, NO_SITE);
  }
}

TEST_F(FlightLattice, DefaultOrientationTables)
{
  auto g = make();
  // 13 residues with 2 rotations of 4 heads each make 104 entries.
  ASSERT_EQ(g->site_weights1.size(), 104u);
  ASSERT_EQ(g->site_weights2.size(), 104u);
  ASSERT_EQ(g->site_weights3.size(), 104u);

  int found = 0;
  double sum = 0.0;
  for (unsigned f = 1; f <= 3; ++f)
    for (double w : table(*g, f))
      if (w > 0.0)
      {
        ++found;
        sum += w;
      }
      else
        EXPECT_LT(w, 0.0); // no reach stays negative after the scaling
  // The expected counts below add up to this, 78 for rotation 0 and 88 for rotation 1, out of 312
  // entries. The scaling brings the mean over these positive entries alone to 1.
  EXPECT_EQ(found, 166);
  EXPECT_NEAR(sum / found, 1.0, 1e-12);

  // Residues reached by each (rotation, head) on sub-filaments 1, 2, 3.
  int const expected[2][4][3] = {{{13, 0, 0}, {0, 13, 13}, {13, 0, 0}, {0, 13, 13}},
                                 {{9, 0, 13}, {9, 13, 0}, {9, 0, 13}, {9, 13, 0}}};
  for (unsigned q = 0; q < 2; ++q)
    for (unsigned h = 0; h < 4; ++h)
      for (unsigned f = 1; f <= 3; ++f)
        EXPECT_EQ(residues_with_weight(*g, q, h, f), expected[q][h][f - 1])
          << "rotation " << q << " head " << h << " sub-filament " << f;
}

TEST_F(FlightLattice, CachedWeightRepeatsEveryPeriodAndScalesByFactor)
{
  auto g = make();
  std::vector<BindingSite_s> out;
  // Rotation 0, head 0 faces every residue of sub-filament 1.
  g->get_angles_cached(0, 0, 5, 1, out, 0.5);
  g->get_angles_cached(0, 0, 5 + 13, 1, out, 0.5);
  g->get_angles_cached(0, 0, 5, 2, out, 0.5); // never faces sub-filament 2
  g->get_angles_cached(0, 0, 5, 4, out, 0.5); // no such sub-filament
  // The calls append to out, and the last two add nothing. Sites 5 and 18 share residue 5, since
  // 18 % 13 = 5, so both read entry 40.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].weight, 0.5 * g->site_weights1[8 * 5]);
  EXPECT_EQ(out[1].weight, out[0].weight);
  EXPECT_EQ(out[1].site, 18u);
  EXPECT_EQ(out[1].fibre, 1u);
}

TEST_F(FlightLattice, SearchOffersReachableFacedSitesInSubFilamentOrder)
{
  auto g = make(); // xamax 15
  FilamentData data;
  g->initialize_filament(data);
  // Sites at exact positions i * 1.0; crown 1 (node 2, rotation 1) at 30.0:
  // the window is nodes 15 to 45 of every thin sub-filament.
  for (std::size_t f = 1; f <= 3; ++f)
    for (std::size_t i = 0; i < data.positions[f].size(); ++i)
      data.positions[f][i] = static_cast<double>(i);
  // Whole-number positions put the window edges 30 - 15 and 30 + 15 exactly on nodes, so the
  // result shows that both ends are included.
  data.positions[0][2] = 30.0;
  MyosinHead_s const& head = data.heads[4 + 1];
  ASSERT_EQ(head.orientation, 17u);
  // One site at the window's edge has half its weight, one is switched off and one is already
  // taken; only the first may still be offered.
  data.actin_sites[2][15].binding_factor = 0.5;
  data.actin_sites[1][17].binding_factor = 0.0;
  data.bound_heads[2][16] = 1;

  // Filled by sub-filament and then by site, because the comparison below goes entry by entry and
  // so checks the order as well.
  std::vector<BindingSite_s> expected;
  for (unsigned f = 1; f <= 3; ++f)
    for (std::uint32_t i = 15; i <= 45; ++i)
    {
      double const w = table(*g, f)[8 * (i % 13) + 4 * 1 + 1];
      bool const offered = w > 0.0 && !(f == 1 && i == 17) && !(f == 2 && i == 16);
      if (offered)
        expected.push_back(BindingSite_s{w * (f == 2 && i == 15 ? 0.5 : 1.0), i, f});
    }
  // Rotation-1 head 1 reaches sub-filament 2 at every residue, so the edge
  // site with its binding factor is among them; it never faces sub-filament 3.
  ASSERT_GT(table(*g, 2)[8 * (15 % 13) + 5], 0.0);

  std::vector<BindingSite_s> out;
  g->get_binding_sites(data, head, out);
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t k = 0; k < out.size(); ++k)
  {
    EXPECT_EQ(out[k].fibre, expected[k].fibre) << k;
    EXPECT_EQ(out[k].site, expected[k].site) << k;
    EXPECT_EQ(out[k].weight, expected[k].weight) << k;
    EXPECT_NE(out[k].fibre, 3u);
  }
}

TEST_F(FlightLattice, RejectsPeriodsAndCrossSectionsWithoutWeights)
{
  struct Case
  {
    char const* file;
    char const* first_line;
  };
  Case const cases[] = {
    {"subsection actin\n  set actin_period = 0\nend\n",
     "geom_flight.prm: actin_period = 0 must be at least 1 (sites per helical repeat)"},
    {"subsection actin\n  set actin_period = -13\nend\n",
     "geom_flight.prm: actin_period = -13 must be at least 1 (sites per helical repeat)"},
    {"subsection myosin\n  set myosin_heads = 0\nend\n",
     "geom_flight.prm: myosin_heads = 0 must be at least 2 (thick nodes, node 0 included)"},
    {"subsection actin\n  set a_actin3 = 0\nend\n",
     "geom_flight.prm: a_actin3 = 0 must be a positive cross-section"},
    {"subsection actin\n  set length_actin = 1.0\nend\n",
     "geom_flight.prm: length_actin = 1 with dx_actin = 2.77 gives 0.361011 thin nodes; the count "
     "must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    // Thin filaments on the thick filament's axis: no head faces any site.
    {"subsection axial\n  set d_actin_myosin = 0.0\nend\n",
     "geom_flight.prm: no head can face any actin site (orientation weights found: 0, sum 0); "
     "check radius_actin, radius_myosin and d_actin_myosin"},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("geom_flight.prm", c.file);
    // The constructor ends the run on a bad value, so it is called under capture. The braces
    // matter: with parentheses the line would declare a function and build no lattice.
    testutil::Outcome const o =
      testutil::run_captured([]() { GeometryFlight g{GeometryParameter_s()}; });
    EXPECT_EQ(o.exit_code, 1) << c.file;
    EXPECT_EQ(testutil::first_line(o.output), c.first_line) << c.file;
  }
}

TEST_F(FlightLattice, StiffnessOfFourSubFilaments)
{
  auto g = make("subsection actin\n  set e_actin3 = 7.0\n  set a_actin3 = 8.0\nend\n");
  double E = -1.0, A = -1.0;
  g->get_fibre_stiffness(0, E, A);
  EXPECT_EQ(E, 3.52e3);
  EXPECT_EQ(A, 50.0);
  g->get_fibre_stiffness(3, E, A);
  EXPECT_EQ(E, 7.0);
  EXPECT_EQ(A, 8.0);
  // E and A still hold 7 and 8 from the call before, so the zeros prove that an unknown
  // sub-filament overwrites both outputs.
  g->get_fibre_stiffness(4, E, A);
  EXPECT_EQ(E, 0.0);
  EXPECT_EQ(A, 0.0);
}
} // namespace
