/*
 * Tests that build a GeometryVarsk from a parameter file and check what it prints, how it lays out
 * nodes and heads, which sites it offers a myosin head and which settings it rejects. Settings are
 * read during construction, so the file has to be written first. Search tests with exact
 * expectations fill a FilamentData through initialize_filament, overwrite its positions with whole
 * numbers and then query get_binding_sites with a hand-made head. Settings that must end the run
 * are tried inside testutil::run_captured, which yields the exit code and the output.
 */
#include "geometry/geometry_varsk.h"

#include "core/generic_factory.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A fresh working directory; the lattice reads "geom_varsk.prm" from it.
class VarskLattice : public ::testing::Test
{
protected:
  // Empty text writes nothing, so in a fresh directory the lattice falls back on its defaults. A
  // file written earlier in the same test stays in place and would be read instead.
  std::unique_ptr<GeometryVarsk> make(std::string const& file_text = "")
  {
    if (!file_text.empty())
      testutil::write_file("geom_varsk.prm", file_text);
    return std::unique_ptr<GeometryVarsk>(new GeometryVarsk(GeometryParameter_s()));
  }
  // Sites at exact positions i * 1.0 on both thin sub-filaments, the thick
  // node at x.
  static void place_exactly(FilamentData& data, std::uint32_t node, double x)
  {
    // Whole numbers are exact in a double, so a site on the window's edge is not lost to rounding.
    // The loop covers only sites that already exist, which is why initialize_filament has to run
    // first.
    for (std::size_t f = 1; f <= 2; ++f)
      for (std::size_t i = 0; i < data.positions[f].size(); ++i)
        data.positions[f][i] = static_cast<double>(i);
    data.positions[0][node] = x;
  }
  static MyosinHead_s head_with(std::uint32_t node, std::uint32_t code)
  {
    // The code packs rotation and head as 16 * rotation + head, so 17 is head 1 of rotation 1.
    // NO_SITE in both fields makes the head a free one.
    MyosinHead_s h{};
    h.node = node;
    h.orientation = code;
    h.site = NO_SITE;
    h.actin_fibre = NO_SITE;
    return h;
  }
  static std::vector<BindingSite_s> search(GeometryVarsk const& g, FilamentData const& data,
                                           MyosinHead_s const& head)
  {
    std::vector<BindingSite_s> out;
    g.get_binding_sites(data, head, out);
    return out;
  }
  static std::vector<std::uint32_t> sites_of(std::vector<BindingSite_s> const& out)
  {
    std::vector<std::uint32_t> s;
    for (BindingSite_s const& c : out)
      s.push_back(c.site);
    return s;
  }

  testutil::TempDir dir_;
};

// Window of 11 sites (xamax 5) with one site of residue 0 in it, 40 sites per
// thin sub-filament (site 39 is of residue 0).
char const* const small_window = "subsection actin\n"
                                 "  set dx_actin = 1.0\n"
                                 "  set length_actin = 40.0\n"
                                 "end\n"
                                 "subsection numerics\n"
                                 "  set xamax = 5.0\n"
                                 "end\n";

TEST_F(VarskLattice, PrintsHeadAzimuthsAndAimingMap)
{
  testutil::write_file("geom_varsk.prm", "subsection numerics\n  set model = C4\nend\n");
  // The lattice prints while it is constructed, so it has to be built inside the capture and not
  // through make.
  testutil::Outcome const o = testutil::run_captured([]() { GeometryVarsk g{GeometryParameter_s()}; });
  EXPECT_EQ(o.exit_code, 0);
  // In the first three lines the last column is the middle one turned by pi and wrapped: 2.094395
  // - 3.141593 = -1.047198. In the map, column 0 is zero for the first block and the only nonzero
  // one for the second, which agrees with rotation 0 being aimed at sub-filament 2 and rotations 1
  // and 2 at sub-filament 1.
  EXPECT_EQ(o.output, "0 0.000000 3.141593\n"
                      "1 2.094395 -1.047198\n"
                      "2 -2.094395 1.047198\n"
                      "Actin 0 \n"
                      "0.000000e+00 2.000000e+00 2.000000e+00 \n"
                      "0.000000e+00 3.000000e+00 3.000000e+00 \n"
                      "0.000000e+00 1.000000e+00 1.000000e+00 \n"
                      "Actin 1 \n"
                      "1.000000e+00 0.000000e+00 0.000000e+00 \n"
                      "2.000000e+00 0.000000e+00 0.000000e+00 \n"
                      "3.000000e+00 0.000000e+00 0.000000e+00 \n");
}

TEST_F(VarskLattice, RegistryBuildsItUnderItsKey)
{
  std::unique_ptr<Geometry> g(
    Factory<Geometry, GeometryParameter_s>::instance().create_type("Varsk", GeometryParameter_s()));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(dynamic_cast<GeometryVarsk*>(g.get()), nullptr);
  EXPECT_TRUE(g->see_stiffness.empty());
}

TEST_F(VarskLattice, DefaultLayout)
{
  auto g = make();
  EXPECT_EQ(g->model, 1);
  // 48 crowns plus node 0 make 49, and 1050 / 2.77 = 379.06 is cut to 379 thin nodes.
  EXPECT_EQ(g->n_myosin_nodes, 49u);
  EXPECT_EQ(g->n_actin_nodes, 379u);
  FilamentData data;
  g->initialize_filament(data);
  ASSERT_EQ(data.ref_positions.size(), 3u);
  // Thin nodes start at 0.0, not at the first crown.
  EXPECT_EQ(data.ref_positions[1][0], 0.0);
  EXPECT_EQ(data.ref_positions[2][7], 7.0 * 2.77);
  EXPECT_EQ(data.ref_positions[0][1], 125.0);
  ASSERT_EQ(data.heads.size(), 288u);
  // Six heads per crown, two triples with equal codes, give 48 * 6 = 288. The rotation is (crown +
  // 1) % 3, so crown 0 starts at code 16, and crown 2, whose heads begin at index 12, at code 0.
  std::uint32_t const crown0[6] = {16, 17, 18, 16, 17, 18};
  std::uint32_t const crown2[6] = {0, 1, 2, 0, 1, 2};
  for (unsigned j = 0; j < 6; ++j)
  {
    EXPECT_EQ(data.heads[j].node, 1u);
    EXPECT_EQ(data.heads[j].orientation, crown0[j]);
    EXPECT_EQ(data.heads[12 + j].node, 3u);
    EXPECT_EQ(data.heads[12 + j].orientation, crown2[j]);
  }
  EXPECT_EQ(data.heads[287].orientation, 16u * (48 % 3) + 2);

  // Starting from -1.0 shows that fibre index 3 gets zeros written and does not leave the outputs
  // untouched.
  double E = -1.0, A = -1.0;
  g->get_fibre_stiffness(2, E, A);
  EXPECT_EQ(E, 1.27e3);
  EXPECT_EQ(A, 50.4);
  g->get_fibre_stiffness(3, E, A);
  EXPECT_EQ(E, 0.0);
  EXPECT_EQ(A, 0.0);
}

TEST_F(VarskLattice, OffersBestAlignedSiteAndItsNeighboursTwoAway)
{
  auto g = make(small_window);
  FilamentData data;
  g->initialize_filament(data);
  place_exactly(data, 1, 26.0); // window 21..31; site 26 is of residue 0
  // Head 0 of rotation 1 points at azimuth 0, the azimuth of residue 0.
  MyosinHead_s const head = head_with(1, 16);

  // The neighbours are 26 - 2 and 26 + 2. Mismatch only picks the centre site; it is not passed
  // on, as all three carry weight 1.0.
  std::vector<BindingSite_s> out = search(*g, data, head);
  EXPECT_EQ(sites_of(out), (std::vector<std::uint32_t>{24, 26, 28}));
  for (BindingSite_s const& c : out)
  {
    EXPECT_EQ(c.fibre, 1u);
    EXPECT_EQ(c.weight, 1.0);
  }

  // The best site bound or a neighbour unavailable: only the others.
  data.bound_heads[1][26] = 1;
  // Availability is tested after the choice: site 26 stays the centre although it is taken, so 24
  // is still offered and no next-best site steps in.
  data.actin_sites[1][28].binding_factor = 0.0;
  EXPECT_EQ(sites_of(search(*g, data, head)), (std::vector<std::uint32_t>{24}));
}

TEST_F(VarskLattice, NeighboursBeyondEitherEndAreSkipped)
{
  auto g = make(small_window);
  FilamentData data;
  g->initialize_filament(data);
  MyosinHead_s const head = head_with(1, 16);
  // The window -5..5 holds sites 0 to 5. The neighbour at 0 - 2 does not exist and must not wrap
  // round as an unsigned index.
  place_exactly(data, 1, 0.0); // best site 0
  EXPECT_EQ(sites_of(search(*g, data, head)), (std::vector<std::uint32_t>{0, 2}));
  // 39 = 3 * 13 is of residue 0 again, and its upper neighbour 41 lies past the 40 sites.
  place_exactly(data, 1, 39.0); // best site 39, the last
  EXPECT_EQ(sites_of(search(*g, data, head)), (std::vector<std::uint32_t>{37, 39}));
}

TEST_F(VarskLattice, EqualMismatchesKeepTheFirstSite)
{
  // xamax 20: the window 6..46 holds sites 13, 26 and 39 of residue 0.
  auto g = make("subsection actin\n  set dx_actin = 1.0\n  set length_actin = 60.0\nend\n"
                "subsection numerics\n  set xamax = 20.0\nend\n");
  FilamentData data;
  g->initialize_filament(data);
  place_exactly(data, 1, 26.0);
  // Only a strictly smaller mismatch may replace an earlier site. Nearness does not count: site 26
  // lies right at the head and still loses to 13.
  EXPECT_EQ(sites_of(search(*g, data, head_with(1, 16))), (std::vector<std::uint32_t>{11, 13, 15}));
}

TEST_F(VarskLattice, EachRotationIsAimedAtOneSubFilament)
{
  auto g = make();
  FilamentData data;
  g->initialize_filament(data);
  struct Case
  {
    std::uint32_t code;
    std::uint32_t fibre;
  };
  Case const cases[] = {{0, 2}, {1, 2}, {2, 2}, {16, 1}, {17, 1}, {18, 1}, {32, 1}, {33, 1}, {34, 1}};
  for (Case const& c : cases)
  {
    // Heads on a crown in the middle of the filament, well within reach of both.
    std::vector<BindingSite_s> const out = search(*g, data, head_with(20, c.code));
    // Without this check an empty result would pass the loop below unnoticed.
    EXPECT_FALSE(out.empty()) << c.code;
    for (BindingSite_s const& s : out)
      EXPECT_EQ(s.fibre, c.fibre) << c.code;
  }
}

TEST_F(VarskLattice, NothingWithinReachOffersNothing)
{
  auto g = make(small_window);
  FilamentData data;
  g->initialize_filament(data);
  // The window 95..105 starts far beyond the last site at 39.
  place_exactly(data, 1, 100.0);
  EXPECT_TRUE(search(*g, data, head_with(1, 16)).empty());
}

// Site 2 lies 22.5 degrees from head 0's azimuth under both rules with a
// period of 16: inside the 25-degree tolerance of "C4", outside the 20 of "C3".
TEST_F(VarskLattice, MismatchToleranceDependsOnTheRule)
{
  struct Case
  {
    char const* rule;
    double expected;
  };
  Case const cases[] = {{"C4", 22.5 * M_PI / 180.0}, {"C3", -99.0}};
  for (Case const& c : cases)
  {
    auto g = make(std::string("subsection actin\n  set actin_period = 16\nend\n"
                              "subsection numerics\n  set model = ") +
                  c.rule + "\nend\n");
    std::vector<BindingSite_s> out;
    // get_angles appends an entry even when the site is out of tolerance, with -99.0 as its weight
    // in place of the mismatch in radians. Here 22.5 degrees is about 0.393.
    g->get_angles(0, 1, 2, 1, out);
    g->get_angles(0, 1, 2, 2, out); // not aimed at sub-filament 2: nothing
    ASSERT_EQ(out.size(), 1u) << c.rule;
    EXPECT_NEAR(out[0].weight, c.expected, 1e-12) << c.rule;
    EXPECT_EQ(out[0].site, 2u);
    EXPECT_EQ(out[0].fibre, 1u);
  }
}

TEST_F(VarskLattice, TwoStrandRulePairsOppositeSites)
{
  auto g = make("subsection numerics\n  set model = C3\nend\n");
  EXPECT_EQ(g->model, 0);
  // Even site 2k lies at k * step and odd site 2k + 1 half a turn further, with a full turn taken
  // off where needed. Site 25 has k = 12: about 5.80 + 3.14 - 6.28 = 2.66.
  double const step = 2.0 * M_PI / 13.0;
  EXPECT_NEAR(g->site_azimuth(0), 0.0, 1e-15);
  EXPECT_NEAR(g->site_azimuth(1), M_PI, 1e-15);
  EXPECT_NEAR(g->site_azimuth(2), step, 1e-15);
  EXPECT_NEAR(g->site_azimuth(25), 12.0 * step + M_PI - 2.0 * M_PI, 1e-14);
  EXPECT_EQ(g->site_azimuth(26), g->site_azimuth(0));
}

TEST_F(VarskLattice, RejectsValuesThatCannotSizeTheLayout)
{
  struct Case
  {
    char const* file;
    char const* first_line;
  };
  // myosin_heads counts node 0, so 1 would leave no crown. The value 1e-320 is positive but below
  // the smallest normal double, so it is refused while being read, before the check on the
  // spacing.
  Case const cases[] = {
    {"subsection actin\n  set actin_period = 0\nend\n",
     "geom_varsk.prm: actin_period = 0 must be at least 1 (sites per helical repeat)"},
    {"subsection actin\n  set dx_actin = 0.0\nend\n",
     "geom_varsk.prm: dx_actin = 0 must be a positive node spacing"},
    {"subsection myosin\n  set dx_myosin = -14.3\nend\n",
     "geom_varsk.prm: dx_myosin = -14.3 must be a positive node spacing"},
    {"subsection myosin\n  set myosin_heads = 1\nend\n",
     "geom_varsk.prm: myosin_heads = 1 must be at least 2 (thick nodes, node 0 included)"},
    {"subsection actin\n  set dx_actin = 2000\nend\n",
     "geom_varsk.prm: length_actin = 1050 with dx_actin = 2000 gives 0.525 thin nodes; the count "
     "must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    {"subsection myosin\n  set e_mysoin = 0\nend\n",
     "geom_varsk.prm: e_mysoin = 0 must be a positive Young's modulus"},
    // A number that matches the pattern but no double holds.
    {"subsection actin\n  set dx_actin = 1e-320\nend\n",
     "geom_varsk.prm: dx_actin = 1e-320 cannot be read as a real number (magnitudes from 2.2e-308 "
     "to 1.8e+308, or 0)"},
  };
  for (Case const& c : cases)
  {
    testutil::write_file("geom_varsk.prm", c.file);
    testutil::Outcome const o =
      testutil::run_captured([]() { GeometryVarsk g{GeometryParameter_s()}; });
    EXPECT_EQ(o.exit_code, 1) << c.file;
    EXPECT_EQ(testutil::first_line(o.output), c.first_line) << c.file << o.output;
  }
}
} // namespace
