#include "regulation/activation_state_data.h"

#include "geometry/geometry_simple.h"
#include "regulation_fixtures.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using regulation_fixtures::record_of;

namespace
{
// Positions: an existing site, a site one past the end of its sub-filament,
// a site of a sub-filament the record does not have, and a second existing one.
std::unique_ptr<ActivationStateData> mixed_segment()
{
  std::unique_ptr<ActivationStateData> s(new ActivationStateData(4));
  unsigned const fibres[] = {1, 1, 3, 2};
  unsigned const sites[] = {8, 10, 0, 4};
  for (unsigned p = 0; p < 4; ++p)
  {
    s->fibres[p] = fibres[p];
    s->sites[p] = sites[p];
  }
  return s;
}
} // namespace

TEST(RegulatorySegment, QueriesSkipSitesThatDoNotExist)
{
  FilamentData data = record_of(3, 10, 10);
  std::unique_ptr<ActivationStateData> s = mixed_segment();
  EXPECT_EQ(s->get_segment_length(), 4u);
  EXPECT_EQ(s->n_heads_bound(data), 0u);
  EXPECT_FALSE(s->heads_bound(data));

  MyosinHead_s head{1, 0, 2, 8, 1, 0, SLOW_HEAD, 0, 0.0, 0.0};
  data.bound_heads[1][8] = 2; // two heads on one site count once
  data.actin_sites[1][8].bound_head = &head;
  data.bound_heads[2][4] = 1; // a count without a head pointer
  EXPECT_TRUE(s->head_bound(0, data));
  EXPECT_FALSE(s->head_bound(1, data));
  EXPECT_FALSE(s->head_bound(2, data));
  EXPECT_TRUE(s->head_bound(3, data));
  EXPECT_EQ(s->n_heads_bound(data), 2u);
  EXPECT_TRUE(s->heads_bound(data));
  EXPECT_EQ(s->head_state(0, data), 2u);
  EXPECT_EQ(s->head_state(1, data), 0u);
  EXPECT_EQ(s->head_state(2, data), 0u);
  EXPECT_EQ(s->head_state(3, data), 0u); // no head recorded at the site
}

TEST(RegulatorySegment, CopyWritesFactorsAndMappedStateOfExistingSitesOnly)
{
  FilamentData data = record_of(3, 10, 10);
  data.actin_sites[1][8].detach_factor = 0.25;
  std::unique_ptr<ActivationStateData> s = mixed_segment();
  std::vector<unsigned> const map{2, 0};

  // A new segment writes factors of 1.0.
  for (unsigned p = 0; p < 4; ++p)
    s->values[p] = 0;
  data.actin_sites[1][8].binding_factor = 0.5;
  s->copy_to_filament(data, map);
  EXPECT_EQ(data.actin_sites[1][8].binding_factor, 1.0);
  EXPECT_EQ(data.actin_sites[1][8].stroke_factor, 1.0);
  EXPECT_EQ(data.actin_sites[1][8].state, 2u);

  s->values = {1, 0, 0, 0};
  s->binding_factors = {0.0, 0.3, 0.3, 0.7};
  s->stroke_factors = {0.1, 0.3, 0.3, 0.8};
  s->copy_to_filament(data, map);
  ActinSite_s const& a = data.actin_sites[1][8];
  EXPECT_EQ(a.state, 0u);
  EXPECT_EQ(a.binding_factor, 0.0);
  EXPECT_EQ(a.stroke_factor, 0.1);
  EXPECT_EQ(a.detach_factor, 0.25);
  EXPECT_EQ(a.bound_head, nullptr);
  ActinSite_s const& b = data.actin_sites[2][4];
  EXPECT_EQ(b.state, 2u);
  EXPECT_EQ(b.binding_factor, 0.7);
  EXPECT_EQ(b.stroke_factor, 0.8);
  // Nothing else changed: every other site keeps its defaults.
  unsigned changed = 0;
  for (std::size_t f = 0; f < data.actin_sites.size(); ++f)
    for (ActinSite_s const& site : data.actin_sites[f])
      if (site.state != 0 || site.binding_factor != 1.0 || site.stroke_factor != 1.0)
        ++changed;
  EXPECT_EQ(changed, 2u);
}

TEST(RegulatorySegment, BuiltChainByChainFromTheVertebrateMapping)
{
  testutil::TempDir dir;
  std::unique_ptr<GeometryVertebrae> lattice = regulation_fixtures::small_vertebrate_lattice();
  ASSERT_EQ(lattice->n_actin_nodes, 10u);

  // Position 1 of every segment starts as 5, the others as 7.
  std::vector<std::vector<ActivationStateData*>> chains =
    build_segments(*lattice, 3, "unit.prm", [](unsigned p) { return p == 1 ? 5u : 7u; });
  ASSERT_EQ(chains.size(), 4u);
  for (unsigned c = 0; c < 4; ++c)
  {
    SCOPED_TRACE(c);
    ASSERT_EQ(chains[c].size(), 2u);
    for (unsigned s = 0; s < 2; ++s)
    {
      ActivationStateData const& seg = *chains[c][s];
      ASSERT_EQ(seg.get_segment_length(), 3u);
      for (unsigned p = 0; p < 3; ++p)
      {
        EXPECT_EQ(seg.values[p], p == 1 ? 5u : 7u);
        EXPECT_EQ(seg.fibres[p], c < 2 ? 1u : 2u);
        EXPECT_EQ(seg.sites[p], 2 * (3 * s + p) + c % 2);
        EXPECT_EQ(seg.binding_factors[p], 1.0);
        EXPECT_EQ(seg.stroke_factors[p], 1.0);
      }
    }
  }

  // The last segment of every chain runs past site 9: its copy writes only
  // its first two sites, and its third position never counts as bound.
  FilamentData data;
  lattice->initialize_filament(data);
  for (unsigned f = 1; f <= 2; ++f)
    for (unsigned i = 0; i < 10; ++i)
      data.bound_heads[f][i] = 1;
  std::vector<unsigned> const map{0, 0, 0, 0, 0, 2, 0, 1};
  unsigned written = 0;
  for (std::vector<ActivationStateData*> const& chain : chains)
    for (ActivationStateData const* seg : chain)
    {
      EXPECT_EQ(seg->n_heads_bound(data), seg == chain.back() ? 2u : 3u);
      seg->copy_to_filament(data, map);
    }
  for (unsigned f = 1; f <= 2; ++f)
    for (ActinSite_s const& site : data.actin_sites[f])
      written += site.state != 0 ? 1 : 0;
  EXPECT_EQ(written, 20u); // every site once, nothing beyond the ends
  delete_segments(chains);
  EXPECT_TRUE(chains.empty());
}

TEST(RegulatorySegment, LatticeWithoutChainsGivesNoSegmentAndAZeroLengthIsFatal)
{
  testutil::TempDir dir;
  GeometrySimple simple{GeometryParameter_s()};
  EXPECT_TRUE(build_segments(simple, 7, "unit.prm", [](unsigned) { return 0u; }).empty());

  testutil::Outcome const o =
    testutil::run_captured([&] { build_segments(simple, 0, "unit.prm", [](unsigned) { return 0u; }); });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(testutil::first_line(o.output).find("segment length 0"), std::string::npos) << o.output;
}
