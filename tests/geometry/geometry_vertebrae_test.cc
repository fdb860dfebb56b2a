/*
 * Tests that build a GeometryVertebrae from a parameter file and check its derived values,
 * orientation tables, head layout, random draws, site search, regulatory segments, listing and
 * rejected settings. Construction reads the file, derives the tables and writes the listing;
 * initialize_filament then fills one FilamentData, and get_binding_sites searches it for a head.
 * The C random stream is shared by the lattice and the helpers here, so tests that depend on draws
 * reseed it right before initialize_filament. Other shared state is the working directory and the
 * global fOutputFile.
 */
#include "geometry/geometry_vertebrae.h"

#include "core/generic_factory.h"
#include "core/simulation.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A fresh working directory; the lattice reads "geom_vertebrae.prm" from it.
class VertebrateLattice : public ::testing::Test
{
protected:
  // With empty text no file is written and the lattice takes its defaults, unless an earlier call
  // in the same test left a file behind.
  std::unique_ptr<GeometryVertebrae> make(std::string const& file_text = "")
  {
    if (!file_text.empty())
      testutil::write_file("geom_vertebrae.prm", file_text);
    return std::unique_ptr<GeometryVertebrae>(new GeometryVertebrae(GeometryParameter_s()));
  }
  // The lattice's listing block, built from file_text.
  std::string listing_of(std::string const& file_text)
  {
    // The stream must be open before make, because the block is written during construction, and
    // closed before the file is read, so that buffered text reaches the disk. Resetting the global
    // to nullptr keeps a later lattice from writing to a closed stream.
    fOutputFile = std::fopen("listing.lst", "w");
    make(file_text);
    std::fclose(fOutputFile);
    fOutputFile = nullptr;
    return testutil::read_file("listing.lst");
  }
  static std::vector<double> const& table(GeometryVertebrae const& g, unsigned fibre)
  {
    // Both tables are indexed 9 * residue + 3 * rotation + head. Any fibre other than 1 selects
    // the second table, so callers pass only 1 or 2.
    return fibre == 1 ? g.site_weights1 : g.site_weights2;
  }
  // The draw that follows n draws of the stream seeded with seed.
  static int draw_after(unsigned seed, unsigned n)
  {
    // Reseeds the process-wide stream, so whatever the lattice drew has to be captured before this
    // is called.
    std::srand(seed);
    for (unsigned i = 0; i < n; ++i)
      std::rand();
    return std::rand();
  }
  static std::vector<double> draws(unsigned seed, unsigned n)
  {
    // Leaves the shared stream n draws past the seed. A test that compares these values with the
    // lattice's must call srand with the same seed again before initialize_filament. The division
    // maps draws from 0 to 2147483647 onto 0 to 1.
    std::srand(seed);
    std::vector<double> r;
    for (unsigned i = 0; i < n; ++i)
      r.push_back(std::rand() / 2147483647.0);
    return r;
  }

  testutil::TempDir dir_;
};

// Lattice with exactly representable positions: crowns at 125 + 15 k, sites at
// 2.5 i, reach 15.
char const* const exact_file = "subsection myosin\n  set dx_myosin = 15.0\nend\n"
                               "subsection actin\n  set dx_actin = 2.5\nend\n";

TEST_F(VertebrateLattice, RegistryBuildsItUnderItsKey)
{
  std::unique_ptr<Geometry> g(Factory<Geometry, GeometryParameter_s>::instance().create_type(
    "Vertebrae", GeometryParameter_s()));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(dynamic_cast<GeometryVertebrae*>(g.get()), nullptr);
  EXPECT_TRUE(g->is_actin(1));
  EXPECT_TRUE(g->is_actin(2));
  EXPECT_FALSE(g->is_actin(0));
}

TEST_F(VertebrateLattice, DefaultSettingsAndDerivedValues)
{
  auto g = make();
  // 50 crowns plus thick node 0 make 51 nodes.
  EXPECT_EQ(g->n_myosin_nodes, 51u);
  EXPECT_EQ(g->n_actin_nodes, 379u);
  EXPECT_EQ(g->z_line_position, 1050.0);
  // The last crown lies at 125 + 49 * 14.3 = 825.7. The titin gap is what remains up to the Z-line
  // after the titin length of 1: 1050 - 826.7 = 223.3. The axial stiffness is E * A over that
  // crown's position, 176000 / 825.7, or about 213.
  double const x_last = 125.0 + 49.0 * 14.3;
  EXPECT_DOUBLE_EQ(g->titin_gap, 1050.0 - (1.0 + x_last));
  EXPECT_DOUBLE_EQ(g->myosin_axial_stiffness, 3.52e3 * 50.0 / x_last);
  EXPECT_EQ(g->titin_enabled, 0);
  EXPECT_EQ(g->titin_stiffness, "ConstantStiffness");
  EXPECT_EQ(g->titin_length, 1.0);
  EXPECT_EQ(g->see_stiffness, "ConstantStiffness");
  EXPECT_EQ(g->see_damping_factor, 0.0);
  EXPECT_EQ(g->proteinC_enabled, 0);
  EXPECT_EQ(g->proteinCStartPosition, 15u);
  EXPECT_EQ(g->proteinCNumber, 7u);
  EXPECT_EQ(g->slow_fraction, 0.0);

  // The -1.0 start values prove that index 3, which is no fibre of this lattice, has both outputs
  // set to zero.
  double E = -1.0, A = -1.0;
  g->get_fibre_stiffness(0, E, A);
  EXPECT_EQ(E, 3.52e3);
  EXPECT_EQ(A, 50.0);
  g->get_fibre_stiffness(2, E, A);
  EXPECT_EQ(E, 1.27e3);
  EXPECT_EQ(A, 50.4);
  g->get_fibre_stiffness(3, E, A);
  EXPECT_EQ(E, 0.0);
  EXPECT_EQ(A, 0.0);
}

TEST_F(VertebrateLattice, OffsetsMoveTheZLineAndTheTitinGap)
{
  auto g = make("subsection actin\n  set length_actin = 1000.0\n  set a_offset = 20.0\nend\n"
                "subsection myosin\n  set myosin_crowns = 10\nend\n"
                "subsection titin\n  set titin_length = 100.0\nend\n");
  // 1000 / 2.77 = 361.01 is cut to 361 nodes. The Z-line uses the length as set, 1000 + 20, and
  // not the laid-out length of the nodes.
  EXPECT_EQ(g->n_actin_nodes, 361u);
  EXPECT_EQ(g->z_line_position, 1020.0);
  // Ten crowns end at 253.7, so the gap is 1020 - 353.7 = 666.3. The stiffness depends on the
  // crowns alone and does not change with a_offset.
  double const x_last = 125.0 + 9.0 * 14.3;
  EXPECT_DOUBLE_EQ(g->titin_gap, 1020.0 - (100.0 + x_last));
  EXPECT_DOUBLE_EQ(g->myosin_axial_stiffness, 3.52e3 * 50.0 / x_last);
}

TEST_F(VertebrateLattice, DefaultOrientationTables)
{
  auto g = make();
  // The tables span 26 residues, two actin periods of 13, with nine entries each for three
  // rotations and three heads: 26 * 9 = 234 = 18 * 13.
  ASSERT_EQ(g->site_weights1.size(), 18u * 13u);
  ASSERT_EQ(g->site_weights2.size(), 18u * 13u);
  int found = 0;
  double sum = 0.0;
  for (unsigned f = 1; f <= 2; ++f)
    for (unsigned q = 0; q < 3; ++q)
      for (unsigned h = 0; h < 3; ++h)
      {
        int residues = 0;
        for (unsigned r = 0; r < 26; ++r)
        {
          // A negative entry marks a head that does not face the residue; such entries stay out of
          // both the count and the sum.
          double const w = table(*g, f)[9 * r + 3 * q + h];
          if (w >= 0.0)
          {
            ++residues;
            sum += w;
          }
        }
        found += residues;
        // Rotation 0 never faces thin sub-filament 2; everything else faces
        // half of the residues.
        EXPECT_EQ(residues, f == 2 && q == 0 ? 0 : 13) << "f " << f << " q " << q << " h " << h;
      }
  // Sub-filament 1 gives 9 * 13 = 117 facing entries and sub-filament 2 gives 6 * 13 = 78. The
  // weights are scaled by one common mean over both tables, which is why the average is 1 only
  // when they are taken together.
  EXPECT_EQ(found, 195);
  EXPECT_NEAR(sum / found, 1.0, 1e-12);
}

TEST_F(VertebrateLattice, DefaultLayout)
{
  auto g = make("subsection actin\n  set a_offset = 10.0\nend\n");
  FilamentData data;
  g->initialize_filament(data);
  ASSERT_EQ(data.ref_positions.size(), 3u);
  ASSERT_EQ(data.ref_positions[0].size(), 51u);
  EXPECT_EQ(data.ref_positions[0][0], 0.0);
  EXPECT_EQ(data.ref_positions[0][1], 125.0);
  EXPECT_EQ(data.ref_positions[0][50], 125.0 + 49.0 * 14.3);
  for (std::size_t f = 1; f <= 2; ++f)
  {
    ASSERT_EQ(data.ref_positions[f].size(), 379u);
    EXPECT_EQ(data.ref_positions[f][0], 10.0);
    // Compared bit for bit, so the expression keeps the form index * spacing + offset; grouping it
    // otherwise could round differently.
    EXPECT_EQ(data.ref_positions[f][100], 100.0 * 2.77 + 10.0);
  }
  for (std::size_t f = 0; f <= 2; ++f)
    for (std::size_t i = 0; i < data.positions[f].size(); ++i)
      ASSERT_EQ(data.positions[f][i], data.ref_positions[f][i]);
  EXPECT_TRUE(data.binding_limits.empty());

  ASSERT_EQ(data.heads.size(), 150u);
  for (std::size_t j = 0; j < data.heads.size(); ++j)
  {
    MyosinHead_s const& head = data.heads[j];
    // Without protein-C heads, three consecutive entries share a crown. Entry 7 is head 1 of crown
    // 2: node 3, since node 0 carries no head, and orientation 16 * 2 + 1 = 33.
    std::uint32_t const crown = static_cast<std::uint32_t>(j / 3);
    EXPECT_EQ(head.node, crown + 1) << j;
    EXPECT_EQ(head.orientation, 16 * (crown % 3) + j % 3) << j;
    EXPECT_EQ(head.myosin_fibre, 0u);
    EXPECT_EQ(head.state, 0u);
    EXPECT_EQ(head.site, NO_SITE);
    EXPECT_EQ(head.actin_fibre, NO_SITE);
    EXPECT_EQ(head.detach_pending, 0u);
    EXPECT_EQ(head.value1, 0.0);
    EXPECT_EQ(head.value2, 0.0);
  }
}

// Selected crowns: rotation 0, from the start crown on, at most proteinCNumber;
// each of their three heads is followed by a protein-C head.
TEST_F(VertebrateLattice, ProteinCHeadsOnSelectedCrowns)
{
  struct Case
  {
    char const* protein_c;
    char const* crowns;
    std::vector<std::uint32_t> selected;
  };
  // Crown indices start at 0, and only multiples of 3 have rotation 0. A start of 16 therefore
  // first selects 18, while 20 crowns end at index 19 and leave just 15 and 18 of the seven
  // allowed. A start of 50 lies past the last crown, 49, and selects nothing.
  Case const cases[] = {
    {"set proteinCIndicator = 1", "50", {15, 18, 21, 24, 27, 30, 33}},
    {"set proteinCIndicator = 1\n set proteinCStartPosition = 16\n set proteinCNumber = 2",
     "50", {18, 21}},
    {"set proteinCIndicator = 1", "20", {15, 18}},
    {"set proteinCIndicator = 1\n set proteinCStartPosition = 0\n set proteinCNumber = 0", "50",
     {}},
    {"set proteinCIndicator = 1\n set proteinCStartPosition = 50", "50", {}},
    {"set proteinCIndicator = 0", "50", {}},
  };
  for (Case const& c : cases)
  {
    auto g = make(std::string("subsection protein-C\n ") + c.protein_c +
                  "\nend\nsubsection myosin\n set myosin_crowns = " + c.crowns + "\nend\n");
    FilamentData data;
    g->initialize_filament(data);
    std::uint32_t const crowns = g->n_myosin_nodes - 1;
    // The first case gives 150 ordinary heads plus 3 * 7 = 21 protein-C heads, 171 in all.
    ASSERT_EQ(data.heads.size(), 3 * crowns + 3 * c.selected.size()) << c.protein_c;
    // A running index is needed because j / 3 no longer gives the crown once extra heads are
    // interleaved. On crown 15 the ordinary heads sit at 45, 47 and 49 and their partners at 46,
    // 48 and 50.
    std::size_t j = 0;
    for (std::uint32_t crown = 0; crown < crowns; ++crown)
    {
      bool const selected =
        std::find(c.selected.begin(), c.selected.end(), crown) != c.selected.end();
      for (std::uint32_t h = 0; h < 3; ++h)
      {
        MyosinHead_s const& head = data.heads[j++];
        EXPECT_EQ(head.node, crown + 1);
        EXPECT_EQ(head.orientation, 16 * (crown % 3) + h);
        // Kind 2 is reserved for protein-C heads; ordinary ones have kind 0 (slow) or 1 (fast).
        EXPECT_NE(head.kind, 2u);
        if (selected)
        {
          MyosinHead_s const& pc = data.heads[j++];
          EXPECT_EQ(pc.node, crown + 1);
          EXPECT_EQ(pc.orientation, head.orientation);
          EXPECT_EQ(pc.kind, 2u);
          EXPECT_EQ(pc.site, NO_SITE);
        }
      }
    }
  }
}

// One draw per crown decides its model kind: slow when slow_fraction >= r.
TEST_F(VertebrateLattice, CrownKindsFollowTheirDraws)
{
  struct Case
  {
    char const* percents;
    double slow_fraction;
  };
  Case const cases[] = {
    {"set slowHeads_percent = 0\n set fastHeads_percent = 100", 0.0},
    {"set slowHeads_percent = 100\n set fastHeads_percent = 0", 1.0},
    {"set slowHeads_percent = 50\n set fastHeads_percent = 50", 0.5},
  };
  for (Case const& c : cases)
  {
    auto g = make(std::string("subsection myosin\n ") + c.percents + "\nend\n");
    // The expected draws are taken first and the seed is set again below; without that second
    // srand the lattice would continue at draw 51.
    std::vector<double> const r = draws(4711, 50);
    std::srand(4711);
    FilamentData data;
    g->initialize_filament(data);
    int slow = 0;
    for (std::size_t j = 0; j < data.heads.size(); ++j)
    {
      // Dividing by 3 gives all heads of a crown the same draw. It holds only because protein-C is
      // off here, so each crown has exactly three entries.
      std::uint32_t const expected = c.slow_fraction >= r[j / 3] ? 0u : 1u;
      EXPECT_EQ(data.heads[j].kind, expected) << c.percents << " head " << j;
      slow += data.heads[j].kind == 0;
    }
    if (c.slow_fraction == 0.0)
      EXPECT_EQ(slow, 0);
    else if (c.slow_fraction == 1.0)
      EXPECT_EQ(slow, 150);
    else
    {
      // Counts strictly between the extremes show that this seed reaches both outcomes of the
      // comparison; otherwise the half-and-half case could pass with a constant kind.
      EXPECT_GT(slow, 0);
      EXPECT_LT(slow, 150);
    }
  }
}

// Nebulin draws (thin 1, then thin 2) come before the crown draws; protein-C
// heads draw nothing; filaments draw one after the other.
TEST_F(VertebrateLattice, RandomDrawsPerFilament)
{
  struct Case
  {
    char const* file;
    unsigned filaments;
    unsigned draws;
  };
  // The count is filaments * (crowns + 2 if nebulin is active). Three filaments of 7 crowns take
  // 21 draws, and two with nebulin take 2 * (7 + 2) = 18. Comparing only the next draw is enough
  // to notice one draw too many or too few.
  Case const cases[] = {
    {"subsection nebulin\n set nebulinDeficiency = 0\nend\n", 1, 50},
    {"subsection nebulin\n set nebulinDeficiency = 1\nend\n", 1, 52},
    {"subsection nebulin\n set nebulinDeficiency = 2\nend\n", 1, 52},
    {"subsection protein-C\n set proteinCIndicator = 1\nend\n", 1, 50},
    {"subsection myosin\n set myosin_crowns = 7\nend\n", 3, 21},
    {"subsection myosin\n set myosin_crowns = 7\nend\nsubsection nebulin\n set "
     "nebulinDeficiency = 2\nend\n",
     2, 18},
  };
  for (Case const& c : cases)
  {
    auto g = make(c.file);
    std::srand(99);
    std::vector<FilamentData> filaments(c.filaments);
    for (FilamentData& data : filaments)
      g->initialize_filament(data);
    // Stored before the comparison because draw_after reseeds the stream, and the two arguments of
    // EXPECT_EQ could be evaluated in either order.
    int const next = std::rand();
    EXPECT_EQ(next, draw_after(99, c.draws)) << c.file;
  }
}

TEST_F(VertebrateLattice, NebulinLimitsFromTheDraws)
{
  // The length that enters the laws is the laid-out one, 379 * 2.77 = 1049.83, and not the 1050 of
  // the setting.
  double const L = 379 * 2.77;
  double const offset = 5.0;
  std::vector<double> const r = draws(123, 2);
  struct Case
  {
    int law;
    double kept1;
    double kept2;
  };
  auto exponential = [&](double ri) {
    // A draw of 0 gives a kept length of 0, as the logarithm is then -L / 134. From about one half
    // on the formula exceeds L and min caps it. A draw of 1 divides by zero, and the resulting
    // infinity is capped as well.
    return std::min(L, L + 134.0 * std::log((std::exp(-L / 134.0) + ri) / (1.0 - ri)));
  };
  Case const cases[] = {
    {1, exponential(r[0]), exponential(r[1])},
    {2, (L - 562.4) * std::sqrt(r[0]) + 562.4, (L - 562.4) * std::sqrt(r[1]) + 562.4},
  };
  for (Case const& c : cases)
  {
    auto g = make("subsection actin\n set a_offset = 5.0\nend\nsubsection nebulin\n set "
                  "nebulinDeficiency = " +
                  std::to_string(c.law) + "\nend\n");
    std::srand(123);
    FilamentData data;
    g->initialize_filament(data);
    ASSERT_EQ(data.binding_limits.size(), 2u);
    // The limit is the missing length measured from the filament's first node, hence plus
    // a_offset. Keeping 806.1 of 1049.83 would put it at about 243.7 + 5 = 248.7. Index 0 belongs
    // to thin sub-filament 1, which uses the first draw.
    EXPECT_NEAR(data.binding_limits[0], L - c.kept1 + offset, 1e-9) << c.law;
    EXPECT_NEAR(data.binding_limits[1], L - c.kept2 + offset, 1e-9) << c.law;
  }
}

// A head at known positions: the window ends are inside, occupied and
// unavailable sites are not offered, sub-filament 2 only for rotations 1 and 2,
// and every candidate carries its tabulated weight.
TEST_F(VertebrateLattice, BindingSitesOfAHead)
{
  auto g = make(exact_file);
  FilamentData data;
  g->initialize_filament(data);
  double const x = 125.0 + 15.0; // crown 1 (node 2), rotation 1
  ASSERT_EQ(data.positions[0][2], x);

  // Residues with a weight for head 0 of rotation 1 on each thin sub-filament.
  auto weight = [&](unsigned f, unsigned i) { return table(*g, f)[9 * (i % 26) + 3 * 1 + 0]; };
  // Three heads per crown make index 3 the first head of crown 1.
  MyosinHead_s const& head = data.heads[3];
  ASSERT_EQ(head.orientation, 16u);

  // Put a weighted site of sub-filament 1 exactly at each end of the window.
  for (double end : {x - 15.0, x + 15.0})
  {
    // Site 56 has its reference position at x itself, 56 * 2.5 = 140. From there the loop walks to
    // the next residue that head 0 of rotation 1 faces.
    unsigned s = 56;
    while (!(weight(1, s) > 0.0))
      ++s;
    // One shift moves sub-filament 1 as a whole, so its spacing stays intact and only site s is
    // aimed at the window's end. It is computed from the reference positions, so the second pass
    // does not build on the first. All numbers are multiples of 2.5, which makes the distance
    // exactly 15.
    double const shift = end - data.ref_positions[1][s];
    for (std::size_t i = 0; i < data.positions[1].size(); ++i)
      data.positions[1][i] = data.ref_positions[1][i] + shift;

    std::vector<BindingSite_s> out;
    g->get_binding_sites(data, head, out);
    // A brute-force scan over every site serves as the reference. Its order matters, since results
    // are compared entry by entry: sub-filament 1 before 2, and rising site index within each.
    std::vector<BindingSite_s> expected;
    for (unsigned f = 1; f <= 2; ++f)
      for (unsigned i = 0; i < g->n_actin_nodes; ++i)
        if (std::fabs(data.positions[f][i] - x) <= 15.0 && weight(f, i) > 0.0)
          expected.push_back(BindingSite_s{weight(f, i), i, f});
    ASSERT_EQ(out.size(), expected.size()) << end;
    bool end_site = false;
    for (std::size_t k = 0; k < out.size(); ++k)
    {
      EXPECT_EQ(out[k].site, expected[k].site);
      EXPECT_EQ(out[k].fibre, expected[k].fibre);
      EXPECT_EQ(out[k].weight, expected[k].weight);
      end_site = end_site || (out[k].fibre == 1 && out[k].site == s);
    }
    // The comparison above would also hold if the reference scan itself missed the end site, so
    // its presence is checked separately.
    EXPECT_TRUE(end_site) << end;
    EXPECT_EQ(out.back().fibre, 2u);
  }

  // Occupied sites and sites with a binding factor of 0 or less drop out.
  data.positions[1] = data.ref_positions[1];
  std::vector<BindingSite_s> all;
  g->get_binding_sites(data, head, all);
  // The four entries altered below must exist before they are indexed.
  ASSERT_GE(all.size(), 4u);
  data.bound_heads[all[0].fibre][all[0].site] = 1;
  data.actin_sites[all[1].fibre][all[1].site].binding_factor = 0.0;
  data.actin_sites[all[2].fibre][all[2].site].binding_factor = -0.5;
  data.actin_sites[all[3].fibre][all[3].site].binding_factor = 0.25; // still offered
  std::vector<BindingSite_s> out;
  g->get_binding_sites(data, head, out);
  // Exactly the first three candidates vanish, so entry k of the new result is entry k + 3 of the
  // old one. The site with factor 0.25 becomes the first entry with its weight unchanged: the
  // factor decides whether a site is offered, not how it is weighted.
  ASSERT_EQ(out.size(), all.size() - 3);
  for (std::size_t k = 0; k < out.size(); ++k)
  {
    EXPECT_EQ(out[k].site, all[k + 3].site);
    EXPECT_EQ(out[k].weight, all[k + 3].weight);
  }
}

TEST_F(VertebrateLattice, RotationZeroHeadsFaceThinSubFilamentOneOnly)
{
  auto g = make();
  FilamentData data;
  g->initialize_filament(data);
  // Nine heads cover crowns 0 to 2 and so each pairing of the three rotations with the three
  // heads.
  for (std::size_t j = 0; j < 9; ++j)
  {
    std::vector<BindingSite_s> out;
    g->get_binding_sites(data, data.heads[j], out);
    bool second = false;
    for (BindingSite_s const& c : out)
      second = second || c.fibre == 2;
    unsigned const q = data.heads[j].orientation / 16;
    // Finding no site at all would also satisfy the next check for rotation 0, so the list must
    // hold something.
    EXPECT_FALSE(out.empty()) << j;
    EXPECT_EQ(second, q != 0) << j;
  }
}

TEST_F(VertebrateLattice, WindowBeyondTheLastSiteOffersNothing)
{
  auto g = make(exact_file);
  FilamentData data;
  g->initialize_filament(data);
  MyosinHead_s const& head = data.heads[3];
  // Only the thick node is moved. The 420 sites end at 419 * 2.5 = 1047.5, so the node goes to
  // 1063 and its window starts at 1048, half a unit past the last site.
  double const last_site = data.positions[1][g->n_actin_nodes - 1];
  data.positions[0][head.node] = last_site + 15.0 + 0.5;
  std::vector<BindingSite_s> out;
  g->get_binding_sites(data, head, out);
  EXPECT_TRUE(out.empty());
}

// Sites whose reference position lies below the thin filament's limit cannot bind.
TEST_F(VertebrateLattice, NebulinLimitCutsTheWindow)
{
  auto g = make(std::string(exact_file) + "subsection nebulin\n set nebulinDeficiency = 2\nend\n");
  FilamentData data;
  g->initialize_filament(data);
  MyosinHead_s const& head = data.heads[3];
  double const x = data.positions[0][head.node];
  // The limits drawn at random are replaced by zeros to get the uncut result. With an a_offset of
  // 0 no site has a negative position, so zero excludes nothing.
  std::vector<BindingSite_s> free_search;
  data.binding_limits = {0.0, 0.0};
  g->get_binding_sites(data, head, free_search);
  ASSERT_FALSE(free_search.empty());

  // Limits inside the window on sub-filament 1, beyond it on sub-filament 2.
  double const limit1 = x;
  // The head sits at 140 with a reach of 15. The first limit halves its window, leaving sites from
  // 56 on; the second, at 240, lies beyond the window's end at 155 and removes sub-filament 2
  // entirely.
  data.binding_limits = {limit1, x + 100.0};
  std::vector<BindingSite_s> out;
  g->get_binding_sites(data, head, out);
  std::vector<BindingSite_s> expected;
  for (BindingSite_s const& c : free_search)
    if (c.fibre == 1 && data.ref_positions[1][c.site] >= limit1)
      expected.push_back(c);
  ASSERT_EQ(out.size(), expected.size());
  ASSERT_FALSE(out.empty());
  for (std::size_t k = 0; k < out.size(); ++k)
    EXPECT_EQ(out[k].site, expected[k].site);

  // A limit below the filament's first node cuts nothing.
  data.binding_limits = {-50.0, -50.0};
  out.clear();
  g->get_binding_sites(data, head, out);
  EXPECT_EQ(out.size(), free_search.size());
}

TEST_F(VertebrateLattice, RegulationMapping)
{
  auto g = make();
  EXPECT_EQ(g->n_actin_chains(), 4u);
  // The vector comes in with six filled entries and leaves with four; further down an empty one
  // also ends up with four. Callers need not size it.
  std::vector<unsigned> counts(6, 99u);
  g->n_actin_segments(7, counts);
  // Chains 0 and 1 are the even and odd sites of thin sub-filament 1, chains 2 and 3 those of
  // sub-filament 2. Of 379 sites, 190 are even and 189 odd; in units of 7 that makes 27 full
  // segments plus a partial one, and exactly 27.
  EXPECT_EQ(counts, (std::vector<unsigned>{28, 27, 28, 27}));
  counts.assign(4, 0u);
  g->n_actin_segments(1, counts);
  EXPECT_EQ(counts, (std::vector<unsigned>{190, 189, 190, 189}));
  std::vector<unsigned> short_list;
  g->n_actin_segments(379, short_list);
  EXPECT_EQ(short_list, (std::vector<unsigned>{1, 1, 1, 1}));

  // The site is 2 * (segment * unit + position), plus 1 on an odd chain: 2 * (2 * 7 + 3) + 1 = 35.
  EXPECT_EQ(g->get_site(7, 1, 2, 3), 35u);
  EXPECT_EQ(g->get_site(7, 0, 0, 0), 0u);
  EXPECT_EQ(g->get_site(7, 2, 0, 1), 2u);
  // The last, partial even segment runs past the last site.
  EXPECT_EQ(g->get_site(7, 0, 27, 6), 390u);
  EXPECT_EQ(g->get_fibre(7, 0, 0, 0), 1u);
  EXPECT_EQ(g->get_fibre(7, 1, 3, 2), 1u);
  EXPECT_EQ(g->get_fibre(7, 2, 0, 0), 2u);
  EXPECT_EQ(g->get_fibre(7, 3, 5, 6), 2u);

  // A thin filament of one site: one partial even segment, no odd one (and
  // one crown before its Z-line).
  auto one = make("subsection actin\n set length_actin = 2.77\nend\n"
                  "subsection myosin\n set myosin_offset = 1.0\n set myosin_crowns = 1\nend\n");
  EXPECT_EQ(one->n_actin_nodes, 1u);
  one->n_actin_segments(3, counts);
  EXPECT_EQ(counts, (std::vector<unsigned>{1, 0, 1, 0}));

  // A unit of 0 ends the run, so the call has to be made inside the capture.
  testutil::Outcome const o = testutil::run_captured([&]() {
    std::vector<unsigned> c(4, 0u);
    g->n_actin_segments(0, c);
  });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(testutil::first_line(o.output),
            "Vertebrae lattice: a regulatory segment unit of 0 sites cannot cut the thin "
            "filaments into segments");
}

TEST_F(VertebrateLattice, DefaultListingBlock)
{
  // The block is compared whole, so spacing, tabs and order count too. With titin and protein-C
  // switched off, their detail lines are left out and only the switches appear.
  std::string const expected = "\t*** Geometry VERTEBRAE ***************\n\n"
                               "\t\tMyosin\n"
                               "\tmyosin_offset:\t\t 125.0000000000\n"
                               "\tmyosin_crowns:\t\t\t51\n"
                               "\tdx_myosin:\t\t\t  14.3000000000\n"
                               "\te_mysoin:\t\t\t3520.0000000000\n"
                               "\ta_mysoin:\t\t\t  50.0000000000\n"
                               "\tSlowMyosinHeads:\t\t\t0 [%]\n"
                               "\tFastMyosinHeads:\t\t\t100 [%]\n\n"
                               "\t\tActin\n"
                               "\tdx_actin:\t\t\t   2.7700000000\n"
                               "\tlength_actin:\t\t1049.8300000000\n"
                               "\tactin_period:\t\t\t13\n"
                               "\te_actin1:\t\t\t1270.0000000000\n"
                               "\ta_actin1:\t\t\t  50.4000000000\n"
                               "\te_actin2:\t\t\t1270.0000000000\n"
                               "\ta_actin2:\t\t\t  50.4000000000\n"
                               "\ta_offset:\t\t\t   0.0000000000\n\n"
                               "\t\tAxial\n"
                               "\tradius_actin:\t\t\t   3.5000000000\n"
                               "\tradius_myosin:\t\t\t   7.0000000000\n"
                               "\td_actin_myosin:\t\t\t  30.0000000000\n\n"
                               "\t\tNumerics - Sirina pretrage aktin sajtova\n"
                               "\txamax:\t\t\t  15.0000000000\n\n"
                               "\t\tNebulin\n"
                               "\tNebulinDeficiency:\t\t\t0\n\n"
                               "\t\tTitin\n"
                               "\ttitin_enabled:\t\t\t\t0\n"
                               "\n"
                               "\t\tProtein-C\n"
                               "\tproteinC_enabled:\t\t\t0\n"
                               "\n";
  EXPECT_EQ(listing_of(""), expected);
}

TEST_F(VertebrateLattice, ListingBlockVariants)
{
  struct Case
  {
    char const* file;
    std::vector<std::string> parts;
  };
  // Percentages are stored as fractions and cut, not rounded, when listed, which turns 29 into 28.
  // A length of 400 with a spacing of 3 gives 133 nodes and is listed as 399. Nine crowns appear
  // as 10.
  Case const cases[] = {
    // 29 / 100.0 * 100.0 lies just below 29.
    {"subsection myosin\n set slowHeads_percent = 29\n set fastHeads_percent = 71\nend\n",
     {"\tSlowMyosinHeads:\t\t\t28 [%]\n\tFastMyosinHeads:\t\t\t71 [%]\n\n"}},
    {"subsection myosin\n set slowHeads_percent = 30\n set fastHeads_percent = 70\nend\n",
     {"\tSlowMyosinHeads:\t\t\t30 [%]\n\tFastMyosinHeads:\t\t\t70 [%]\n\n"}},
    {"subsection titin\n set titin_enabled = 1\n set titin_length = 12.5\nend\n"
     "subsection protein-C\n set proteinCIndicator = 3\nend\n"
     "subsection nebulin\n set nebulinDeficiency = 2\nend\n",
     {"\tNebulinDeficiency:\t\t\t2\n\n",
      "\ttitin_enabled:\t\t\t\t1\n\ttitin_length:\t\t\t  12.5000000000\n\n\t\tProtein-C\n"
      "\tproteinC_enabled:\t\t\t3\n\tproteinCStartPosition:\t\t\t15\n\tproteinCNumber:\t\t\t7\n\n"}},
    // Only the value 1 lists the titin length.
    {"subsection titin\n set titin_enabled = 2\nend\n",
     {"\ttitin_enabled:\t\t\t\t2\n\n\t\tProtein-C\n"}},
    // The listed length is the laid-out one, the crown count includes node 0.
    {"subsection actin\n set length_actin = 400.0\n set dx_actin = 3.0\nend\n"
     "subsection myosin\n set myosin_crowns = 9\nend\n",
     {"\tlength_actin:\t\t 399.0000000000\n", "\tmyosin_crowns:\t\t\t10\n"}},
  };
  for (Case const& c : cases)
  {
    std::string const text = listing_of(c.file);
    // Each part is searched for on its own, so their order in the list carries no meaning. Parts
    // that span several lines also fix which lines follow each other.
    for (std::string const& part : c.parts)
      EXPECT_NE(text.find(part), std::string::npos) << c.file << "\nmissing:\n" << part;
  }
}

TEST_F(VertebrateLattice, NoListingWhenNoListingIsOpen)
{
  // Building with a null stream must skip the block; reaching the check below without a crash is
  // the point of the test.
  fOutputFile = nullptr;
  auto g = make();
  EXPECT_EQ(g->n_myosin_nodes, 51u);
}

// Values that would crash, hang, wrap or divide by zero end the run naming the
// key and the value; the head-percentage sum keeps its own message.
TEST_F(VertebrateLattice, RejectsValuesThatCannotBuildTheLattice)
{
  struct Case
  {
    char const* file;
    char const* first_line;
  };
  // Most cases are built to get past the earlier checks. The pairs -50/150 and 120/-20 add up to
  // 100, so the range check answers and not the sum. A length of 1e10 gives 3610108303 nodes,
  // still below the count limit, so the memory check answers. At an offset of 1e20 adding 2.77
  // changes nothing in a double. At 1e-305 the stiffness, 176000 / 1e-305, exceeds the largest
  // double.
  Case const cases[] = {
    {"subsection myosin\n set slowHeads_percent = 60\n set fastHeads_percent = 50\nend\n",
     "Error: sum of slow and fast myosin heads must be equal to 100 [%]"},
    {"subsection myosin\n set slowHeads_percent = -50\n set fastHeads_percent = 150\nend\n",
     "geom_vertebrae.prm: slowHeads_percent = -50 must lie between 0 and 100"},
    {"subsection myosin\n set slowHeads_percent = 120\n set fastHeads_percent = -20\nend\n",
     "geom_vertebrae.prm: slowHeads_percent = 120 must lie between 0 and 100"},
    {"subsection myosin\n set myosin_crowns = 0\nend\n",
     "geom_vertebrae.prm: myosin_crowns = 0 must be at least 1 (crowns of the thick filament)"},
    {"subsection myosin\n set myosin_crowns = -3\nend\n",
     "geom_vertebrae.prm: myosin_crowns = -3 must be at least 1 (crowns of the thick filament)"},
    {"subsection myosin\n set dx_myosin = 0.0\nend\n",
     "geom_vertebrae.prm: dx_myosin = 0 must be a positive node spacing"},
    {"subsection actin\n set dx_actin = -2.77\nend\n",
     "geom_vertebrae.prm: dx_actin = -2.77 must be a positive node spacing"},
    {"subsection actin\n set dx_actin = 0\nend\n",
     "geom_vertebrae.prm: dx_actin = 0 must be a positive node spacing"},
    {"subsection actin\n set length_actin = -10.0\nend\n",
     "geom_vertebrae.prm: length_actin = -10 with dx_actin = 2.77 gives -3.61011 thin nodes; the "
     "count must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    {"subsection actin\n set length_actin = 2.0\nend\n",
     "geom_vertebrae.prm: length_actin = 2 with dx_actin = 2.77 gives 0.722022 thin nodes; the "
     "count must lie between 1 and 4294967295 (length_actin at least dx_actin)"},
    {"subsection actin\n set a_actin1 = 0\nend\n",
     "geom_vertebrae.prm: a_actin1 = 0 must be a positive cross-section"},
    {"subsection actin\n set e_actin2 = -1\nend\n",
     "geom_vertebrae.prm: e_actin2 = -1 must be a positive Young's modulus"},
    {"subsection actin\n set a_offset = 1e20\nend\n",
     "geom_vertebrae.prm: dx_actin = 2.77 is too small to move thin node 1 beyond node 0 at 1e+20 "
     "(a_offset = 1e+20): the node positions must increase"},
    {"subsection myosin\n set myosin_crowns = 2000000000\nend\n",
     "geom_vertebrae.prm: myosin_crowns = 2000000000 needs at least "},
    {"subsection actin\n set length_actin = 1e10\nend\n",
     "geom_vertebrae.prm: length_actin = 1e+10 with dx_actin = 2.77 (3610108303 thin nodes) "
     "needs at least "},
    {"subsection actin\n set actin_period = 0\nend\n",
     "geom_vertebrae.prm: actin_period = 0 must be at least 1 (sites per helical repeat)"},
    // Values under which no head binds or the series element does not damp.
    {"subsection nebulin\n set nebulinDeficiency = 3\nend\n",
     "geom_vertebrae.prm: nebulinDeficiency = 3 must be at most 2 (0 none, 1 or 2 one of the two "
     "laws of shortening)"},
    {"subsection nebulin\n set nebulinDeficiency = -1\nend\n",
     "geom_vertebrae.prm: nebulinDeficiency = -1 must not be negative (0 none, 1 or 2 one of the "
     "two laws of shortening)"},
    {"subsection numerics\n set xamax = 0\nend\n",
     "geom_vertebrae.prm: xamax = 0 must be a positive half-width of the reach window: a free head "
     "reaches no site otherwise"},
    {"subsection see\n set see_damping_factor = -0.5\nend\n",
     "geom_vertebrae.prm: see_damping_factor = -0.5 must be a finite number, 0 or more (the "
     "damping of the series elastic element, pN s/nm)"},
    {"subsection protein-C\n set proteinCNumber = -1\nend\n",
     "geom_vertebrae.prm: proteinCNumber = -1 must not be negative"},
    {"subsection protein-C\n set proteinCStartPosition = -2\nend\n",
     "geom_vertebrae.prm: proteinCStartPosition = -2 must not be negative"},
    {"subsection myosin\n set myosin_offset = 0.0\n set myosin_crowns = 1\nend\n",
     "geom_vertebrae.prm: myosin_offset = 0 must be positive: the first crown lies beyond thick "
     "node 0 at 0.0"},
    {"subsection myosin\n set myosin_offset = 1e-305\n set myosin_crowns = 1\nend\n",
     "geom_vertebrae.prm: the last crown lies at 1e-305 (myosin_offset = 1e-305, myosin_crowns = "
     "1, dx_myosin = 14.3), so the thick filament has no finite axial stiffness"},
    {"subsection axial\n set radius_actin = 0.0\n set radius_myosin = 0.0\n set d_actin_myosin "
     "= 0.0\nend\n",
     "geom_vertebrae.prm: no head can face any actin site (orientation weights found: 0, sum 0); "
     "check radius_actin, radius_myosin and d_actin_myosin"},
  };
  for (Case const& c : cases)
  {
    // Rewritten for each case, so no setting carries over from the one before.
    testutil::write_file("geom_vertebrae.prm", c.file);
    testutil::Outcome const o =
      testutil::run_captured([]() { GeometryVertebrae g{GeometryParameter_s()}; });
    EXPECT_EQ(o.exit_code, 1) << c.file;
    // A memory figure depends on the machine: its case gives the line's start.
    EXPECT_EQ(testutil::first_line(o.output).substr(0, std::string(c.first_line).size()),
              c.first_line)
      << c.file << o.output;
  }
}

TEST_F(VertebrateLattice, SingleCrownAndOnePeriodStillBuild)
{
  auto g = make("subsection myosin\n set myosin_crowns = 1\nend\n"
                "subsection actin\n set actin_period = 1\nend\n");
  EXPECT_EQ(g->n_myosin_nodes, 2u);
  // The table size follows the period: two periods of one residue with nine entries each give 18.
  EXPECT_EQ(g->site_weights1.size(), 18u);
  FilamentData data;
  g->initialize_filament(data);
  EXPECT_EQ(data.heads.size(), 3u);
  // Holds the axial stiffness, not a mean. With one crown the length is just myosin_offset, so the
  // value is 176000 / 125 = 1408.
  double const mean_check = g->myosin_axial_stiffness;
  EXPECT_DOUBLE_EQ(mean_check, 3.52e3 * 50.0 / 125.0);
}
} // namespace
