/*
 * Tests GeometrySimple, a lattice of one thick and one thin filament, from its parameters to the
 * sites it offers a head. The constructor reads the parameter file and settles the node counts,
 * initialize_filament then fills positions and heads, and the binding search works on that data.
 * The search tests therefore lay out a filament first and afterwards overwrite positions, binding
 * factors and bound heads to get windows that can be counted by hand. Parameters that allow no
 * usable layout end the run in the constructor, before there is any filament data.
 */
#include "geometry/geometry_simple.h"

#include "core/generic_factory.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A fresh working directory; the lattice reads "geom_simple.prm" from it.
class SimpleLattice : public ::testing::Test
{
protected:
  std::unique_ptr<GeometrySimple> make(std::string const& file_text = "")
  {
    if (!file_text.empty())
      testutil::write_file("geom_simple.prm", file_text);
    return std::unique_ptr<GeometrySimple>(new GeometrySimple(GeometryParameter_s()));
  }
  // A laid-out filament whose thin sites sit at exact positions i * 0.5 and
  // whose head node 1 sits at x.
  static void place_exactly(FilamentData& data, double x)
  {
    // Multiples of 0.5 are exact in binary, so a window edge can fall on a site without rounding.
    // Only values are replaced here: initialize_filament must have sized the arrays before.
    for (std::size_t i = 0; i < data.positions[1].size(); ++i)
      data.positions[1][i] = 0.5 * static_cast<double>(i);
    data.positions[0][1] = x;
  }

  // gtest builds a new fixture object for each test, so a parameter file written in one test does
  // not reach the next.
  testutil::TempDir dir_;
};

TEST_F(SimpleLattice, RegistryBuildsItUnderItsKey)
{
  std::unique_ptr<Geometry> g(
    Factory<Geometry, GeometryParameter_s>::instance().create_type("Simple", GeometryParameter_s()));
  ASSERT_NE(g, nullptr);
  // The key alone could yield another lattice behind the base pointer; the cast checks the
  // concrete type.
  EXPECT_NE(dynamic_cast<GeometrySimple*>(g.get()), nullptr);
  EXPECT_TRUE(g->is_actin(1));
  EXPECT_FALSE(g->is_actin(0));
  EXPECT_TRUE(g->see_stiffness.empty());
  EXPECT_EQ(g->titin_enabled, 0);
  EXPECT_EQ(g->proteinC_enabled, 0);
}

TEST_F(SimpleLattice, DefaultLayout)
{
  auto g = make();
  EXPECT_EQ(g->n_myosin_nodes, 49u);
  // The default length 1050 over the spacing 2.77 gives 379.06, cut down to 379 whole nodes.
  EXPECT_EQ(g->n_actin_nodes, 379u);

  FilamentData data;
  g->initialize_filament(data);
  ASSERT_EQ(data.ref_positions.size(), 2u);
  ASSERT_EQ(data.ref_positions[0].size(), 49u);
  ASSERT_EQ(data.ref_positions[1].size(), 379u);
  EXPECT_EQ(data.ref_positions[0][0], 0.0);
  EXPECT_EQ(data.ref_positions[0][1], 125.0);
  // Node 1 is the first crown, so node 48 lies 47 spacings beyond it, at 125 + 672.1 = 797.1.
  EXPECT_EQ(data.ref_positions[0][48], 125.0 + 47.0 * 14.3);
  // The thin filament starts at the first crown.
  EXPECT_EQ(data.ref_positions[1][0], 125.0);
  EXPECT_EQ(data.ref_positions[1][378], 378.0 * 2.77 + 125.0);
  for (std::size_t f = 0; f < 2; ++f)
    for (std::size_t i = 0; i < data.ref_positions[f].size(); ++i)
      ASSERT_EQ(data.positions[f][i], data.ref_positions[f][i]);

  ASSERT_EQ(data.heads.size(), 144u);
  for (std::size_t j = 0; j < data.heads.size(); ++j)
  {
    MyosinHead_s const& h = data.heads[j];
    // Three heads share a crown and node 0 has none: heads 0 to 2 sit on node 1, head 143 on node
    // 48.
    EXPECT_EQ(h.node, j / 3 + 1) << j;
    EXPECT_EQ(h.orientation, 0u);
    EXPECT_EQ(h.kind, 0u);
    EXPECT_EQ(h.state, 0u);
    EXPECT_EQ(h.site, NO_SITE);
    EXPECT_EQ(h.actin_fibre, NO_SITE);
    EXPECT_EQ(h.detach_pending, 0u);
  }
}

TEST_F(SimpleLattice, StiffnessOfEachSubFilamentAndNoneBeyond)
{
  auto g = make("subsection actin\n  set e_actin = 900.5\nend\n");
  // Neither value is a possible result, so an output that the call leaves unwritten shows up.
  double E = -1.0, A = -1.0;
  g->get_fibre_stiffness(0, E, A);
  EXPECT_EQ(E, 3.25e3);
  EXPECT_EQ(A, 5.0);
  g->get_fibre_stiffness(1, E, A);
  EXPECT_EQ(E, 900.5);
  EXPECT_EQ(A, 5.04);
  g->get_fibre_stiffness(2, E, A);
  EXPECT_EQ(E, 0.0);
  EXPECT_EQ(A, 0.0);
}

TEST_F(SimpleLattice, OffersFreeAvailableSitesWithinReachWeightedByBindingFactor)
{
  auto g = make(); // xamax 20
  FilamentData data;
  g->initialize_filament(data);
  place_exactly(data, 30.0); // window [10, 50]: nodes 20 to 100, both ends included
  // The factor scales the weight of a site, and a site whose factor is zero or negative is left
  // out, just like the taken site 23.
  data.actin_sites[1][20].binding_factor = 0.5;
  data.actin_sites[1][21].binding_factor = 0.0;
  data.actin_sites[1][22].binding_factor = -1.0;
  data.bound_heads[1][23] = 1;

  std::vector<BindingSite_s> out;
  g->get_binding_sites(data, data.heads[0], out);
  // Nodes 20 to 100 are 81 sites, less 21, 22 and 23. That is why site 24 follows directly on site
  // 20 below.
  ASSERT_EQ(out.size(), 81u - 3u);
  EXPECT_EQ(out.front().site, 20u);
  EXPECT_EQ(out.front().weight, 0.5);
  EXPECT_EQ(out[1].site, 24u);
  EXPECT_EQ(out.back().site, 100u);
  // Starts at 1 because the first entry has weight 0.5; the others keep the full weight and must
  // come in rising site order.
  for (std::size_t k = 1; k < out.size(); ++k)
  {
    EXPECT_EQ(out[k].fibre, 1u);
    EXPECT_EQ(out[k].weight, 1.0);
    EXPECT_LT(out[k - 1].site, out[k].site);
  }
}

TEST_F(SimpleLattice, WindowBeyondTheLastSiteOffersNothing)
{
  auto g = make();
  FilamentData data;
  g->initialize_filament(data);
  // The last site lies at 189 and the head at 209.5, so its window starts at 189.5, half a unit
  // too far.
  place_exactly(data, 0.5 * 378.0 + 20.5);
  std::vector<BindingSite_s> out;
  g->get_binding_sites(data, data.heads[0], out);
  EXPECT_TRUE(out.empty());

  // Exactly xamax beyond the last site still reaches it.
  data.positions[0][1] = 0.5 * 378.0 + 20.0;
  // The head is now at 209 and its window starts at 189, right on the last site. The list was
  // empty before this call, so the one entry comes from it.
  g->get_binding_sites(data, data.heads[0], out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].site, 378u);
}

// Values that would divide by zero, give an infinite count or wrap an
// unsigned count end the run naming the key and the value.
TEST_F(SimpleLattice, RejectsValuesThatCannotSizeTheLayout)
{
  struct Case
  {
    char const* file;
    char const* first_line;
  };
  // Several cases rest on floating-point limits. 1e300 / 1e-300 and 1e200 * 1e200 overflow to inf,
  // and 125 + 1e-300 is still 125. Doubles just above 125 lie about 1.42e-14 apart, so with a
  // spacing of 1e-14 thin node 1 rounds up to the first double above 125 and node 2, at 2e-14,
  // rounds to the same one. That file asks for about 10000 nodes, which passes the check of the
  // count, so only the check of the positions can catch it.
  Case const cases[] = {
    {"subsection myosin\n  set myosin_heads = 1\nend\n",
     "geom_simple.prm: myosin_heads = 1 must be at least 2 (thick nodes, node 0 included)"},
    {"subsection myosin\n  set myosin_heads = -4\nend\n",
     "geom_simple.prm: myosin_heads = -4 must be at least 2 (thick nodes, node 0 included)"},
    {"subsection myosin\n  set dx_myosin = 0.0\nend\n",
     "geom_simple.prm: dx_myosin = 0 must be a positive node spacing"},
    {"subsection actin\n  set dx_actin = 0\nend\n",
     "geom_simple.prm: dx_actin = 0 must be a positive node spacing"},
    {"subsection numerics\n  set xamax = -15\nend\n",
     "geom_simple.prm: xamax = -15 must be a positive half-width of the reach window: a free head "
     "reaches no site otherwise"},
    // A negative spacing would lay the sites out against the reach-window search.
    {"subsection actin\n  set dx_actin = -2.77\nend\n",
     "geom_simple.prm: dx_actin = -2.77 must be a positive node spacing"},
    {"subsection actin\n  set length_actin = -10.0\nend\n",
     "geom_simple.prm: length_actin = -10 with dx_actin = 2.77 gives -3.61011 thin nodes; the "
     "count must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    {"subsection actin\n  set length_actin = 1e300\n  set dx_actin = 1e-300\nend\n",
     "geom_simple.prm: length_actin = 1e+300 with dx_actin = 1e-300 gives inf thin nodes; the "
     "count must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    // A thin filament without a node: shorter than one spacing, or a spacing
    // longer than the filament.
    {"subsection actin\n  set length_actin = 1.0\nend\n",
     "geom_simple.prm: length_actin = 1 with dx_actin = 2.77 gives 0.361011 thin nodes; the "
     "count must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    {"subsection actin\n  set length_actin = 0\nend\n",
     "geom_simple.prm: length_actin = 0 with dx_actin = 2.77 gives 0 thin nodes; the "
     "count must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    {"subsection actin\n  set dx_actin = 1e6\nend\n",
     "geom_simple.prm: length_actin = 1050 with dx_actin = 1e+06 gives 0.00105 thin nodes; the "
     "count must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    // The bars of every sub-filament need a positive stiffness E A / length.
    {"subsection actin\n  set a_actin = 0\nend\n",
     "geom_simple.prm: a_actin = 0 must be a positive cross-section"},
    {"subsection myosin\n  set e_mysoin = -3.25e3\nend\n",
     "geom_simple.prm: e_mysoin = -3250 must be a positive Young's modulus"},
    {"subsection myosin\n  set e_mysoin = 1e200\n  set a_mysoin = 1e200\nend\n",
     "geom_simple.prm: e_mysoin = 1e+200 with a_mysoin = 1e+200 gives the axial stiffness E * A "
     "= inf, which must be a finite positive number"},
    // Nodes that fall on one position: no bar between them.
    {"subsection myosin\n  set myosin_offset = 0\nend\n",
     "geom_simple.prm: myosin_offset = 0 must be positive: the first crown lies beyond thick node 0 "
     "at 0.0"},
    {"subsection myosin\n  set dx_myosin = 1e-300\nend\n",
     "geom_simple.prm: dx_myosin = 1e-300 is too small to move thick node 2 beyond node 1 at 125 "
     "(myosin_offset = 125): the node positions must increase"},
    {"subsection actin\n  set dx_actin = 1e-14\n  set length_actin = 1e-10\nend\n",
     "geom_simple.prm: dx_actin = 1e-14 is too small to move thin node 2 beyond node 1 at 125 "
     "(myosin_offset = 125): the node positions must increase"},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("geom_simple.prm", c.file);
    // A rejected value ends the process with exit code 1, so the constructor runs under capture
    // and the remaining cases still get their turn. Only the first line of the output is compared.
    testutil::Outcome const o =
      testutil::run_captured([]() { GeometrySimple g{GeometryParameter_s()}; });
    EXPECT_EQ(o.exit_code, 1) << c.file;
    EXPECT_EQ(testutil::first_line(o.output), c.first_line) << c.file;
  }
}

} // namespace
