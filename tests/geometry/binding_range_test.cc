// The shortcuts of the binding search held against the full search, for every
// registered lattice, built from every fixture set's lattice files (and with
// nebulin deficiency): the search within a strain range gives exactly the
// candidates and weights of the full search in that range, in its order, and
// the weight bound and cap are at least the weights summed there. Checked
// outside a step, in two steps running (the second one on moved positions,
// with the kept crown ranges) and on positions out of order. A lattice that
// takes no shortcut passes trivially.

#include "core/generic_factory.h"
#include "geometry/geometry.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Strain ranges of binding windows: the two-state model's, a narrow one
// across 0, one of no width, one beyond every reach and one off 0.
struct Range
{
  double low;
  double high;
};
Range const ranges[] = {{0.0, 15.6}, {-3.0, 4.0}, {5.0, 5.0}, {-100.0, 100.0}, {2.5, 9.1}};

bool same(BindingSite_s const& a, BindingSite_s const& b)
{
  return a.site == b.site && a.fibre == b.fibre && a.weight == b.weight;
}

struct Tally
{
  unsigned heads = 0;
  unsigned in_range = 0;
  unsigned bounds = 0;
  unsigned caps = 0;
};

// Every shortcut the lattice takes for the head against its full search.
void check_head(Geometry const& g, FilamentData const& data, MyosinHead_s const& head,
                std::string const& what, Tally& tally)
{
  std::vector<BindingSite_s> full;
  g.get_binding_sites(data, head, full);
  double const x = data.positions[head.myosin_fibre][head.node];
  auto const strain = [&](BindingSite_s const& b) { return data.positions[b.fibre][b.site] - x; };
  ++tally.heads;
  for (Range const& r : ranges)
  {
    std::string const where = what + ", head at node " + std::to_string(head.node) +
                              " orientation " + std::to_string(head.orientation) + ", range [" +
                              std::to_string(r.low) + ", " + std::to_string(r.high) + "]";
    double weights = 0.0;
    for (BindingSite_s const& b : full)
      if (strain(b) >= r.low && strain(b) <= r.high)
        weights += b.weight;

    std::vector<BindingSite_s> picked;
    if (g.get_binding_sites_in_range(data, head, r.low, r.high, picked))
    {
      ++tally.in_range;
      // A part of the full list in its order: every candidate in the range,
      // others only within the margin.
      double const margin = 1e-9 * (std::fabs(x) + std::fabs(r.low) + std::fabs(r.high) + 1.0);
      std::size_t p = 0;
      for (BindingSite_s const& b : full)
      {
        bool const taken = p < picked.size() && same(picked[p], b);
        if (strain(b) >= r.low && strain(b) <= r.high)
        {
          EXPECT_TRUE(taken) << where << ": site " << b.site << " of " << b.fibre
                             << " in the range is missing or out of order";
        }
        if (taken)
        {
          EXPECT_TRUE(strain(b) >= r.low - margin && strain(b) <= r.high + margin)
            << where << ": site " << b.site << " of " << b.fibre << " at strain " << strain(b);
          ++p;
        }
      }
      EXPECT_EQ(p, picked.size()) << where << ": candidates that the full search does not give";
    }
    double bound = 0.0;
    if (g.candidate_weight_bound(data, head, r.low, r.high, bound))
    {
      ++tally.bounds;
      EXPECT_GE(bound * (1.0 + 1e-12), weights) << where;
    }
    double cap = 0.0;
    if (g.candidate_weight_cap(data, head, r.low, r.high, cap))
    {
      ++tally.caps;
      EXPECT_GE(cap * (1.0 + 1e-12), weights) << where;
    }
  }
}

void check_heads(Geometry const& g, FilamentData const& data, std::string const& what,
                 Tally& tally)
{
  for (MyosinHead_s const& head : data.heads)
    check_head(g, data, head, what, tally);
}

// The thin sub-filaments moved by shift plus a jitter well below the node
// spacing (so they stay in order), some sites taken, some switched off.
void move_thin_filaments(Geometry const& g, FilamentData& data, double shift)
{
  for (std::size_t f = 0; f < data.positions.size(); ++f)
  {
    if (!g.is_actin(static_cast<unsigned>(f)))
      continue;
    std::valarray<double> const& ref = data.ref_positions[f];
    for (std::size_t i = 0; i < ref.size(); ++i)
    {
      double const spacing = i + 1 < ref.size() ? ref[i + 1] - ref[i] : 1.0;
      data.positions[f][i] = ref[i] + shift * f + 0.2 * spacing * (std::rand() % 3 - 1) / 2.0;
      data.bound_heads[f][i] = std::rand() % 5 == 0 ? 1 : 0;
      data.actin_sites[f][i].binding_factor = std::rand() % 7 == 0 ? 0.0 : 1.0;
    }
  }
}
} // namespace

TEST(BindingRange, EveryLatticeShortcutGivesWhatTheFullSearchGives)
{
  Tally tally;
  std::vector<std::string> const keys = Factory<Geometry, GeometryParameter_s>::instance().keys();
  ASSERT_FALSE(keys.empty());
  // Every fixture set's lattice files, and one with shortened thin filaments.
  std::vector<std::string> setups = testutil::fixture_sets();
  setups.push_back("e2e_huxley with nebulin deficiency");
  for (std::string const& setup : setups)
    for (std::string const& key : keys)
    {
      testutil::TempDir dir;
      bool const nebulin = setup.find(' ') != std::string::npos;
      testutil::copy_fixture(nebulin ? setup.substr(0, setup.find(' ')) : setup);
      if (nebulin)
        testutil::write_file("geom_vertebrae.prm",
                             testutil::read_file("geom_vertebrae.prm") +
                               "subsection nebulin\n  set nebulinDeficiency = 1\nend\n");
      std::unique_ptr<Geometry> const g(
        Factory<Geometry, GeometryParameter_s>::instance().create_type(key, GeometryParameter_s()));
      ASSERT_NE(g, nullptr) << key;
      std::string const what = key + " (" + setup + ")";
      std::srand(11);
      FilamentData data;
      g->initialize_filament(data);

      move_thin_filaments(*g, data, 0.7);
      check_heads(*g, data, what + ", outside a step", tally);
      for (double shift : {0.7, 0.9})
      {
        move_thin_filaments(*g, data, shift);
        lattice::begin_binding_search(data);
        check_heads(*g, data, what + ", in a step", tally);
        lattice::end_binding_search(data);
      }
      // Two sites of every thin sub-filament out of order.
      for (std::size_t f = 0; f < data.positions.size(); ++f)
        if (g->is_actin(static_cast<unsigned>(f)) && data.positions[f].size() > 8)
          std::swap(data.positions[f][3], data.positions[f][6]);
      lattice::begin_binding_search(data);
      check_heads(*g, data, what + ", positions out of order", tally);
      lattice::end_binding_search(data);
    }
  // The vertebrate lattice takes every shortcut.
  EXPECT_GT(tally.in_range, 0u);
  EXPECT_GT(tally.bounds, 0u);
  EXPECT_GT(tally.caps, 0u);
}
