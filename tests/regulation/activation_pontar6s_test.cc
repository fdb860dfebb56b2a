#include "regulation/activation_pontar6s.h"

#include "regulation/CaActivation3x3SModel.h"
#include "regulation/KbActivationModelR.h"

#include "core/filament_data.h"
#include "core/run_state.h"
#include "geometry/geometry.h"

#include "regulation_fixtures.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// A thick filament of two nodes and one thin sub-filament of n_sites sites,
// cut like the vertebrate lattice into two chains: chain 0 over the even
// sites, chain 1 over the odd ones. With no chains (n_chains 0) the models
// have no segments.
class TwoChainLattice : public Geometry
{
public:
  TwoChainLattice(unsigned sites, unsigned chains) : n_sites(sites), n_chains(chains) {}
  bool is_actin(unsigned fibre) const override { return fibre != 0; }
  void initialize_filament(FilamentData& data) const override
  {
    std::vector<unsigned> counts = {2u, n_sites};
    data.initialize(counts);
  }
  void get_fibre_stiffness(unsigned, double& E, double& A) const override { E = A = 1.0; }
  unsigned n_actin_chains() const override { return n_chains; }
  void n_actin_segments(unsigned unit, std::vector<unsigned>& counts) const override
  {
    counts.assign(n_chains, 0u);
    unsigned const even = n_sites - n_sites / 2, odd = n_sites / 2;
    for (unsigned c = 0; c < n_chains; ++c)
      counts[c] = ((c % 2 == 0 ? even : odd) + unit - 1) / unit;
  }
  unsigned get_fibre(unsigned, unsigned, unsigned, unsigned) const override { return 1; }
  unsigned get_site(unsigned unit, unsigned chain, unsigned segment,
                    unsigned position) const override
  {
    return 2 * (segment * unit + position) + chain % 2;
  }

private:
  unsigned n_sites;
  unsigned n_chains;
};

// A working directory with the listing open, a calcium protocol and unit
// files of segment length 4 (healthy) and 5 (mutated). Nine sites: chain 0
// holds sites 0, 2, 4, 6 and 8 in two segments (the second runs past the
// end), chain 1 sites 1, 3, 5 and 7 in one.
class Pontar6S : public ::testing::Test
{
protected:
  Pontar6S() : lattice(9, 2)
  {
    fOutputFile = std::fopen("TolvekOutput.lst", "w");
    testutil::write_file("ca_protocol.dat", "0.0 0.001 0 0 1e-6\n1.0 0.001 0 0 1e-6\n");
    for (char const* f : {"CaActivation3x3s.prm", "KbActivationRigid.prm"})
      testutil::write_file(f, "subsection structure\n  set segment_length = 4\nend\n");
    for (char const* f : {"CaActivation3x3s_mutated.prm", "KbActivationRigid_mutated.prm"})
      testutil::write_file(f, "subsection structure\n  set segment_length = 5\nend\n");
    lattice.initialize_filament(data);
  }
  ~Pontar6S() override
  {
    draws.reset();
    if (fOutputFile != nullptr)
      std::fclose(fOutputFile);
    fOutputFile = nullptr;
  }
  std::unique_ptr<ActivationPontar6SModel> make(int indicator, int healthy_percent,
                                                Geometry const* g = nullptr)
  {
    ActivationModelParameter p{g ? g : &lattice, nullptr, nullptr, 0.5, indicator,
                               healthy_percent};
    std::unique_ptr<ActivationPontar6SModel> m(new ActivationPontar6SModel(p));
    m->dt = 1e-5;
    return m;
  }
  void bind(unsigned site, unsigned state)
  {
    heads.push_back(MyosinHead_s{1, 0, state, site, 1, 0, SLOW_HEAD, 0, 0.0, 0.0});
  }
  // Puts the heads made by bind on their sites (after the last bind).
  void attach()
  {
    for (MyosinHead_s& h : heads)
    {
      data.bound_heads[1][h.site] += 1;
      data.actin_sites[1][h.site].bound_head = &h;
    }
  }
  ActinSite_s const& site(unsigned j) const { return data.actin_sites[1][j]; }

  // The draws of the program from here on: the scripted values, in order.
  void script_draws(std::vector<double> const& values)
  {
    draws.reset();  // the previous script's hook goes first
    draws.reset(new regulation_fixtures::Draws());
    draws->push(values);
  }
  std::unique_ptr<regulation_fixtures::Draws> draws;
  testutil::TempDir dir;
  TwoChainLattice lattice;
  FilamentData data;
  std::vector<MyosinHead_s> heads;
};

TEST_F(Pontar6S, OneDrawPerFilamentChoosesTheHealthyOrMutatedFile)
{
  struct Case
  {
    int indicator;
    int percent;
    double draw;
    unsigned segment_length;  // 4 healthy, 5 mutated
  };
  Case const cases[] = {
    {1, 100, 1.0, 4},  {1, 0, 1e-9, 5},  {1, 0, 0.0, 4},  {2, 50, 0.5, 4},
    {2, 50, 0.51, 5},  {0, 100, 1.0, 4}, {0, 0, 0.3, 5},  {-1, 0, 0.0, 4},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.indicator << " " << c.percent << " " << c.draw);
    script_draws({c.draw});
    std::unique_ptr<ActivationPontar6SModel> m = make(c.indicator, c.percent);
    EXPECT_EQ(regulation_fixtures::Draws::taken(), 1);
    EXPECT_EQ(m->segment_length, c.segment_length);
    EXPECT_EQ(m->ca_unit != nullptr, c.indicator > 0);
    EXPECT_EQ(m->kb_unit != nullptr, c.indicator <= 0);
    EXPECT_EQ(m->bound_site_histogram.size(), c.segment_length + 1);
    EXPECT_TRUE(m->state_counts.empty());
  }
}

TEST_F(Pontar6S, ListsTheCalciumProtocolBeforeTheUnit)
{
  script_draws({0.5});
  make(1, 100);
  std::fflush(fOutputFile);
  std::string const listing = testutil::read_file("TolvekOutput.lst");
  std::string const head = "\t\tCALCIUM PROTOCOL\n\n"
                           "0.00 0.00 0 0 0.00 \n1.00 0.00 0 0 0.00 \n\n"
                           "\t\tCa ACTIVATION 3X3 - Rigid Chain\n\n";
  EXPECT_EQ(listing.substr(0, head.size()), head);
}

TEST_F(Pontar6S, SegmentsSwitchAsWholesAndAreCounted)
{
  script_draws({0.5});
  std::unique_ptr<ActivationPontar6SModel> m = make(1, 100);
  ASSERT_EQ(m->segments.size(), 2u);
  ASSERT_EQ(m->segments[0].size(), 2u);
  ASSERT_EQ(m->segments[1].size(), 1u);

  // c = 1e-6, dt = 1e-5. From state 0: one ion (state 1) up to
  // k_Ca_on c dt, then closed (state 3) up to that plus k_b_c dt.
  CaActivation3x3SModel const& u = *m->ca_unit;
  double const one_ion = 90.0 * 1e-5;
  double const closed = one_ion + 0.00206 * 3750.0 * 1e-5;
  // Chain by chain, segment by segment: one draw each.
  script_draws({0.5 * (one_ion + closed), 0.5 * one_ion, 0.5});
  std::vector<int> counts(3, -1);
  m->state_change(data, 0.0, counts);
  EXPECT_EQ(regulation_fixtures::Draws::taken(), 3);
  EXPECT_DOUBLE_EQ(u.get_k(0, 1), 90.0);
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 0, 1, 0, 0, 0, 0, 0}));

  // Closed sites bind but do not stroke; blocked ones do neither.
  for (unsigned j : {0u, 2u, 4u, 6u})
  {
    EXPECT_EQ(site(j).state, 2u) << j;
    EXPECT_EQ(site(j).binding_factor, 1.0) << j;
    EXPECT_EQ(site(j).stroke_factor, 0.0) << j;
  }
  for (unsigned j : {1u, 3u, 5u, 7u, 8u})
  {
    EXPECT_EQ(site(j).state, 1u) << j;
    EXPECT_EQ(site(j).binding_factor, 0.0) << j;
    EXPECT_EQ(site(j).stroke_factor, 0.0) << j;
  }

  // A head on site 2 keeps its closed segment from falling back to blocked
  // even when the draw falls in the closed-to-blocked interval.
  bind(2, 1);
  attach();
  script_draws({0.5 * 3750.0 * 1e-5, 0.9, 0.9});
  m->state_change(data, 0.001, counts);
  EXPECT_EQ(m->segments[0][0]->unit_state, 3u);
  EXPECT_EQ(site(2).state, 2u);
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 3);

  std::vector<double> info(1, -1.0);
  m->state_info(info);
  // Positions per value (4 closed, 8 blocked), then segments per number of
  // sites carrying a head: two with none, one with one.
  EXPECT_EQ(info, (std::vector<double>{0, 8, 4, 0, 0, 0, 2, 1, 0, 0, 0}));
}

TEST_F(Pontar6S, DumpHoldsOneBinaryRowPerChain)
{
  script_draws({0.5});
  std::unique_ptr<ActivationPontar6SModel> m = make(1, 100);
  bind(2, 1);  // chain 0, segment 0, position 1
  bind(7, 2);  // chain 1, segment 0, position 3: its state + 1, not 0
  attach();
  FILE* f = std::fopen("TroponinAngles.csv", "wb");
  m->write_state_data(data, f, false);
  std::fclose(f);
  std::string const bytes = testutil::read_file("TroponinAngles.csv");
  // Two chains, each as long as the longest (two segments of four).
  ASSERT_EQ(bytes.size(), 2u * 8u * sizeof(std::uint32_t));
  std::vector<std::uint32_t> rows(16);
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(rows.data()));
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{1, 2, 1, 0, 1, 1, 1, 0,    // past the end too
                                              1, 1, 1, 3, 0, 0, 0, 0})); // padded with 0
}

TEST_F(Pontar6S, BlockingConstantUnitOpensSitesAndLeavesTheCalciumCountsEmpty)
{
  testutil::write_file("KbActivationRigid.prm",
                       "subsection structure\n  set segment_length = 4\nend\n"
                       "subsection six_state\n  set k1t = 1\n  set k2t = 2\n  set ep = 0.5\n"
                       "  set lam = 2\n  set k_21 = 100\n  set k_32 = 100\n  set k_25 = 100\n"
                       "  set k_65 = 50\n  set k_36 = 100\nend\n");
  testutil::write_file("ca_protocol.dat", "0.0 0.001 0 0 1.0\n1.0 0.001 0 0 1.0\n");
  std::srand(99);
  std::unique_ptr<ActivationPontar6SModel> m = make(0, 100);
  m->dt = 1e-3;
  std::vector<int> counts;
  unsigned open_steps = 0;
  for (int step = 0; step < 300; ++step)
  {
    m->state_change(data, step * 1e-3, counts);
    ASSERT_EQ(counts.size(), 9u);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 3);
    EXPECT_EQ(counts[6] + counts[7] + counts[8], 0);
    for (unsigned j = 0; j < 9; ++j)
    {
      double const f = site(j).state == 0 ? 1.0 : 0.0;  // open or blocked
      ASSERT_LE(site(j).state, 1u);
      EXPECT_EQ(site(j).binding_factor, f);
      EXPECT_EQ(site(j).stroke_factor, f);
    }
    if (site(0).state == 0)
      ++open_steps;
  }
  EXPECT_GT(open_steps, 0u);
}

TEST_F(Pontar6S, CalciumProtocolAdvancesWithTime)
{
  testutil::write_file("ca_protocol.dat", "0.0 0.001 0 0 0.0\n0.002 0.001 0 0 1e-6\n"
                                          "1.0 0.001 0 0 1e-6\n");
  script_draws({0.5});
  std::unique_ptr<ActivationPontar6SModel> m = make(1, 100);
  std::vector<int> counts;
  double const times[] = {0.001, 0.002, 0.003};
  double const expected[] = {0.0, 0.0, 90.0};  // valued before the move to the next record
  for (int i = 0; i < 3; ++i)
  {
    script_draws({0.9, 0.9, 0.9});
    m->state_change(data, times[i], counts);
    EXPECT_DOUBLE_EQ(m->ca_unit->get_k(0, 1), expected[i]) << times[i];
  }
}

TEST_F(Pontar6S, LatticeWithoutChains)
{
  TwoChainLattice none(9, 0);
  script_draws({0.5});
  std::unique_ptr<ActivationPontar6SModel> m = make(1, 100, &none);
  std::vector<int> counts;
  script_draws({});
  m->state_change(data, 0.0, counts);
  EXPECT_EQ(regulation_fixtures::Draws::taken(), 0);  // no segment, no draw
  EXPECT_EQ(counts, std::vector<int>(9, 0));
  std::vector<double> info;
  m->state_info(info);
  EXPECT_EQ(info, std::vector<double>(6 + 5, 0.0));
  FILE* f = std::fopen("TroponinAngles.csv", "wb");
  m->write_state_data(data, f, true);
  std::fclose(f);
  EXPECT_EQ(testutil::read_file("TroponinAngles.csv"), "");
  // The sites keep their defaults.
  EXPECT_EQ(site(0).state, 0u);
  EXPECT_EQ(site(0).binding_factor, 1.0);
}
} // namespace
