// The vertebrate binding search against its definition, written out the
// long way: every site of the thin sub-filaments the head faces whose current
// position lies within xamax of the head's node, free and available, with its
// tabulated weight of (site mod 2P, rotation, head) when that is positive.

#include "geometry/geometry.h"
#include "geometry/geometry_vertebrae.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<BindingSite_s> by_definition(GeometryVertebrae const& g, FilamentData const& data,
                                         MyosinHead_s const& head)
{
  unsigned const q = head.orientation / 16;
  unsigned const h = head.orientation % 16;
  double const x = data.positions[0][head.node];
  std::vector<BindingSite_s> out;
  for (unsigned f = 1; f <= (q >= 1 ? 2u : 1u); ++f)
  {
    std::vector<double> const& table = f == 1 ? g.site_weights1 : g.site_weights2;
    for (std::uint32_t i = 0; i < data.positions[f].size(); ++i)
    {
      double const p = data.positions[f][i];
      double const w = table[9 * (i % (2 * g.actin_period)) + 3 * q + h];
      if (p >= x - g.xamax && p <= x + g.xamax && data.bound_heads[f][i] == 0 &&
          data.actin_sites[f][i].binding_factor > 0.0 && w > 0.0)
        out.push_back(BindingSite_s{w, i, f});
    }
  }
  return out;
}
} // namespace

TEST(VertebrateSearch, TabulatedWeightOfAnySite)
{
  testutil::TempDir dir;
  GeometryVertebrae const g{GeometryParameter_s()};
  std::uint32_t const sites[] = {0u, 1u, 25u, 26u, 27u, 377u, 100000u, 4294967270u, 4294967295u};
  for (std::uint32_t site : sites)
    for (unsigned f = 1; f <= 2; ++f)
    {
      std::vector<BindingSite_s> out;
      g.get_angles_cached(2, 1, site, f, out);
      double const w = (f == 1 ? g.site_weights1 : g.site_weights2)[9 * (site % 26) + 3 + 2];
      ASSERT_EQ(out.size(), w > 0.0 ? 1u : 0u) << site;
      if (w > 0.0)
      {
        EXPECT_EQ(out[0].weight, w);
      }
    }
}

namespace
{
void expect_same(std::vector<BindingSite_s> const& out, std::vector<BindingSite_s> const& want,
                 unsigned node)
{
  ASSERT_EQ(out.size(), want.size()) << node;
  for (std::size_t k = 0; k < out.size(); ++k)
  {
    EXPECT_EQ(out[k].site, want[k].site) << node;
    EXPECT_EQ(out[k].fibre, want[k].fibre) << node;
    EXPECT_EQ(out[k].weight, want[k].weight) << node;
  }
}
} // namespace

// Outside a step and within one (where each window is found from the last
// head's), in head order and backwards, with bound and unavailable sites
// drawn at random: the candidates of the definition, in its order.
TEST(VertebrateSearch, WindowFollowsTheCurrentPositions)
{
  testutil::TempDir dir;
  GeometryVertebrae const g{GeometryParameter_s()};
  struct Case
  {
    char const* name;
    double shift;    // of every thin node
    double stretch;  // per node index
  };
  Case const cases[] = {
    {"reference positions", 0.0, 0.0},
    {"a few nm", 3.7, 0.0},
    {"a hundred nm towards the M-line", -100.0, 0.0},
    {"stretched thin filaments", 0.0, 0.4},
    {"compressed thin filaments", 40.0, -0.5},
    {"everything beyond the heads", 2000.0, 0.0},
  };
  std::srand(5);
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    FilamentData data;
    g.initialize_filament(data);
    for (unsigned f = 1; f <= 2; ++f)
      for (std::size_t i = 0; i < data.positions[f].size(); ++i)
      {
        data.positions[f][i] = data.ref_positions[f][i] + c.shift + c.stretch * i;
        data.bound_heads[f][i] = std::rand() % 5 == 0 ? 1 : 0;
        data.actin_sites[f][i].binding_factor = std::rand() % 7 == 0 ? 0.0 : 1.0;
      }
    for (bool backwards : {false, true})
    {
      lattice::begin_binding_search(data);
      for (std::size_t j = 0; j < data.heads.size(); ++j)
      {
        MyosinHead_s const& head = data.heads[backwards ? data.heads.size() - 1 - j : j];
        std::vector<BindingSite_s> out;
        g.get_binding_sites(data, head, out);
        expect_same(out, by_definition(g, data, head), head.node);
      }
      lattice::end_binding_search(data);
    }
    for (MyosinHead_s const& head : data.heads)
    {
      std::vector<BindingSite_s> out;
      g.get_binding_sites(data, head, out);
      expect_same(out, by_definition(g, data, head), head.node);
    }
  }
}

// Positions out of order (two thin nodes crossed) leave the window to the
// bracketed bisection from the layout's nodes, within a step as outside it.
TEST(VertebrateSearch, PositionsOutOfOrderSearchAsOutsideAStep)
{
  testutil::TempDir dir;
  GeometryVertebrae const g{GeometryParameter_s()};
  FilamentData data;
  g.initialize_filament(data);
  std::swap(data.positions[1][60], data.positions[1][64]);
  data.positions[2][100] = std::nan("");
  std::vector<std::vector<BindingSite_s>> outside;
  for (MyosinHead_s const& head : data.heads)
  {
    outside.emplace_back();
    g.get_binding_sites(data, head, outside.back());
  }
  lattice::begin_binding_search(data);
  EXPECT_EQ(data.search.ordered[0], 1);
  EXPECT_EQ(data.search.ordered[1], 0);
  EXPECT_EQ(data.search.ordered[2], 0);
  for (std::size_t j = 0; j < data.heads.size(); ++j)
  {
    std::vector<BindingSite_s> out;
    g.get_binding_sites(data, data.heads[j], out);
    expect_same(out, outside[j], data.heads[j].node);
  }
  lattice::end_binding_search(data);
  EXPECT_FALSE(data.search.during_step);
}

namespace
{
// The candidates in a strain range: those of the search (out) whose strain
// lies in it, in the search's order, and none beyond a margin.
void expect_in_range_of_search(GeometryVertebrae const& g, FilamentData const& data,
                               MyosinHead_s const& head, double low, double high,
                               std::vector<BindingSite_s> const& out)
{
  double const x = data.positions[0][head.node];
  std::vector<BindingSite_s> in_range;
  ASSERT_TRUE(g.get_binding_sites_in_range(data, head, low, high, in_range));
  std::size_t next = 0;
  for (BindingSite_s const& c : out)
  {
    double const strain = data.positions[c.fibre][c.site] - x;
    bool const inside = strain >= low && strain <= high;
    bool const near = strain >= low - 1e-6 && strain <= high + 1e-6;
    bool const listed = next < in_range.size() && in_range[next].site == c.site &&
                        in_range[next].fibre == c.fibre;
    if (listed)
    {
      EXPECT_EQ(in_range[next].weight, c.weight);
      ++next;
    }
    EXPECT_TRUE(listed || !inside) << head.node << " site " << c.site;
    EXPECT_TRUE(!listed || near) << head.node << " site " << c.site;
  }
  EXPECT_EQ(next, in_range.size()) << head.node;
}

void bound_covers_candidates(GeometryVertebrae const& g)
{
  struct Range
  {
    double low;
    double high;
  };
  Range const ranges[] = {{0.0, 15.6}, {-14.0, 14.0}, {5.0, 5.5}, {0.0, 0.0}};
  double const stretches[] = {0.0, 0.4, -1.5};
  std::srand(11);
  for (double stretch : stretches)
    for (bool all_free : {true, false})
    {
      FilamentData data;
      g.initialize_filament(data);
      for (unsigned f = 1; f <= 2; ++f)
        for (std::size_t i = 0; i < data.positions[f].size(); ++i)
        {
          data.positions[f][i] = data.ref_positions[f][i] + 1.3 + stretch * i;
          data.bound_heads[f][i] = !all_free && std::rand() % 4 == 0 ? 1 : 0;
          data.actin_sites[f][i].binding_factor = !all_free && std::rand() % 7 == 0 ? 0.0 : 1.0;
        }
      // Each range over steps that move the thin filaments a little or
      // more: the sums a crown keeps from step to step must follow.
      for (Range const& range : ranges)
        for (double move : {0.0, 0.05, 0.9, -2.1})
      {
        SCOPED_TRACE(testing::Message() << "stretch " << stretch << ", range [" << range.low
                                        << ", " << range.high << "], all free " << all_free
                                        << ", moved by " << move);
        for (unsigned f = 1; f <= 2; ++f)
          data.positions[f] += move;
        lattice::begin_binding_search(data);
        for (MyosinHead_s const& head : data.heads)
        {
          // Long hand, reaching beyond xamax too: the candidates in the
          // range, and every site the head faces with its strain in the
          // range narrowed and widened by a margin (a site at a bound of
          // the range may count either way).
          double const x = data.positions[0][head.node];
          unsigned const q = head.orientation / 16;
          unsigned const h = head.orientation % 16;
          double candidates = 0.0;
          double inner = 0.0;
          double outer = 0.0;
          for (unsigned f = 1; f <= (q >= 1 ? 2u : 1u); ++f)
            for (std::uint32_t i = 0; i < data.positions[f].size(); ++i)
            {
              double const strain = data.positions[f][i] - x;
              double const w = (f == 1 ? g.site_weights1
                                       : g.site_weights2)[9 * (i % (2 * g.actin_period)) + 3 * q + h];
              if (!(w > 0.0))
                continue;
              if (strain >= range.low && strain <= range.high && data.bound_heads[f][i] == 0 &&
                  data.actin_sites[f][i].binding_factor > 0.0)
                candidates += w;
              if (strain >= range.low + 1e-6 && strain <= range.high - 1e-6)
                inner += w;
              if (strain >= range.low - 1e-6 && strain <= range.high + 1e-6)
                outer += w;
            }
          double bound = -1.0;
          ASSERT_TRUE(g.candidate_weight_bound(data, head, range.low, range.high, bound));
          EXPECT_GE(bound * (1.0 + 1e-12), candidates) << head.node;
          EXPECT_GE(bound * (1.0 + 1e-12), inner) << head.node;
          EXPECT_LE(bound, outer * (1.0 + 1e-12)) << head.node;
          // The coarse cap lies above the bound.
          double cap = -1.0;
          ASSERT_TRUE(g.candidate_weight_cap(data, head, range.low, range.high, cap));
          EXPECT_GE(cap * (1.0 + 1e-12), bound) << head.node;
          // The search itself is not disturbed by the bound's ranges.
          std::vector<BindingSite_s> out;
          g.get_binding_sites(data, head, out);
          expect_same(out, by_definition(g, data, head), head.node);
          expect_in_range_of_search(g, data, head, range.low, range.high, out);
        }
        lattice::end_binding_search(data);
      }
    }
}
} // namespace

// The bound on a head's candidates in a strain range: every site of the
// sub-filaments it faces whose strain (site position less head position)
// lies in the range counts with its positive weight, free or not, so the
// bound lies between the sums over the range narrowed and widened by a
// margin, and above the candidates' sum (all but for the rounding of a sum
// taken in another order); and so from step to step as the thin filaments
// move. Ranges narrower
// and wider than the block of sites summed without a branch, and wider than
// the repeat of the weights (the default one, and one of 4 sites, shorter
// than the block); filaments stretched and compressed.
TEST(VertebrateSearch, WeightBoundCoversTheCandidatesInTheStrainRange)
{
  for (unsigned period : {13u, 2u})
  {
    SCOPED_TRACE(testing::Message() << "actin_period " << period);
    testutil::TempDir dir;
    testutil::write_file("geom_vertebrae.prm", "subsection actin\n  set actin_period = " +
                                                  std::to_string(period) + "\nend\n");
    GeometryVertebrae const g{GeometryParameter_s()};
    bound_covers_candidates(g);
  }
}

// The candidates in a strain range where thin filaments are shortened: the
// sites below the binding limit are left out as the search leaves them out.
TEST(VertebrateSearch, CandidatesInARangeKeepTheBindingLimits)
{
  testutil::TempDir dir;
  testutil::write_file("geom_vertebrae.prm",
                       "subsection nebulin\n  set nebulinDeficiency = 2\nend\n");
  GeometryVertebrae const g{GeometryParameter_s()};
  std::srand(5);
  FilamentData data;
  g.initialize_filament(data);
  ASSERT_EQ(data.binding_limits.size(), 2u);
  lattice::begin_binding_search(data);
  std::size_t limited = 0;
  for (MyosinHead_s const& head : data.heads)
  {
    std::vector<BindingSite_s> out;
    g.get_binding_sites(data, head, out);
    expect_in_range_of_search(g, data, head, -10.0, 12.0, out);
    double const x = data.positions[0][head.node];
    for (unsigned f = 1; f <= 2; ++f)
      limited += data.ref_positions[f].size() > 0 && x > data.binding_limits[f - 1] - 20.0 &&
                         x < data.binding_limits[f - 1] + 20.0
                   ? 1
                   : 0;
  }
  lattice::end_binding_search(data);
  EXPECT_GT(limited, 0u);
}

// No bound outside a step, nor on positions out of order: the head's
// candidates are searched then. No cap either, nor one where a NaN or an
// infinity lies among the positions, or where the thin sites are packed
// so closely that a range holds more of them than the cap tabulates; a cap
// found for one range is not taken for another.
TEST(VertebrateSearch, NoWeightBoundOutsideAStepOrOnPositionsOutOfOrder)
{
  testutil::TempDir dir;
  GeometryVertebrae const g{GeometryParameter_s()};
  FilamentData data;
  g.initialize_filament(data);
  MyosinHead_s const& head = data.heads[30];
  double bound = 0.0;
  double cap = 0.0;
  std::vector<BindingSite_s> in_range;
  EXPECT_FALSE(g.candidate_weight_bound(data, head, 0.0, 15.6, bound));
  EXPECT_FALSE(g.candidate_weight_cap(data, head, 0.0, 15.6, cap));
  EXPECT_FALSE(g.get_binding_sites_in_range(data, head, 0.0, 15.6, in_range));
  std::swap(data.positions[1][60], data.positions[1][64]);
  lattice::begin_binding_search(data);
  EXPECT_FALSE(g.candidate_weight_bound(data, head, 0.0, 15.6, bound));
  EXPECT_FALSE(g.candidate_weight_cap(data, head, 0.0, 15.6, cap));
  EXPECT_FALSE(g.get_binding_sites_in_range(data, head, 0.0, 15.6, in_range));
  EXPECT_TRUE(in_range.empty());
  lattice::end_binding_search(data);
  std::swap(data.positions[1][60], data.positions[1][64]);

  lattice::begin_binding_search(data);
  ASSERT_TRUE(g.candidate_weight_cap(data, head, 0.0, 15.6, cap));
  double wide = 0.0;
  ASSERT_TRUE(g.candidate_weight_cap(data, head, -30.0, 30.0, wide));
  EXPECT_GT(wide, cap);
  lattice::end_binding_search(data);

  for (double poison : {std::nan(""), std::numeric_limits<double>::infinity()})
    for (unsigned f : {0u, 2u})
    {
      FilamentData bad = data;
      bad.positions[f][bad.positions[f].size() - 1] = poison;
      lattice::begin_binding_search(bad);
      EXPECT_FALSE(g.candidate_weight_cap(bad, head, 0.0, 15.6, cap)) << poison << " " << f;
      lattice::end_binding_search(bad);
    }

  FilamentData packed = data;
  for (std::size_t i = 0; i < packed.positions[1].size(); ++i)
    packed.positions[1][i] = data.positions[0][0] + 0.3 * static_cast<double>(i);
  lattice::begin_binding_search(packed);
  EXPECT_FALSE(g.candidate_weight_cap(packed, head, 0.0, 15.6, cap));
  lattice::end_binding_search(packed);
}

// The order check of a sub-filament's positions, for every length up to
// two lanes' worth and beyond, with one pair out of order, one NaN or one
// infinity at every place: in order only when every pair is, and the
// closest gap then exactly the smallest difference.
TEST(VertebrateSearch, OrderCheckOfEveryPairAtEveryPlace)
{
  double const inf = std::numeric_limits<double>::infinity();
  for (std::size_t n = 0; n <= 11; ++n)
  {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
      v[i] = 3.0 * static_cast<double>(i) + 0.25 * static_cast<double>(i % 3);
    double closest = 0.0;
    EXPECT_TRUE(lattice::positions_in_order(v.data(), n, closest)) << n;
    double smallest = inf;
    for (std::size_t i = 1; i < n; ++i)
      smallest = std::min(smallest, v[i] - v[i - 1]);
    EXPECT_EQ(closest, smallest) << n;
    for (std::size_t j = 0; j < n; ++j)
      for (double const bad : {std::nan(""), inf, -inf, -1.0})
      {
        std::vector<double> w = v;
        // -1.0: node j falls behind its predecessor (node 0 ahead of node 1).
        if (bad == -1.0)
          w[j] = j > 0 ? w[j - 1] - 0.5 : (n > 1 ? w[1] + 0.5 : bad);
        else
          w[j] = bad;
        bool const expected = (bad == inf && j + 1 == n) || (bad == -inf && j == 0) || n < 2;
        EXPECT_EQ(lattice::positions_in_order(w.data(), n, closest), expected)
          << "n " << n << " place " << j << " value " << bad;
      }
  }
}
