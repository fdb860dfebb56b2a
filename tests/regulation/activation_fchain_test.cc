// "FChain" on a small vertebrate lattice (85 thin sites per sub-filament, so
// the even-site chains hold 7 segments and the odd-site chains 6): the unit
// step and the troponin pin, the site factors, the detachment factors from
// the curvature, the dump, and the fatal parameter values.

#include "core/generic_factory.h"
#include "core/run_state.h"
#include "geometry/geometry.h"
#include "kinetics/model.h"
#include "regulation/activation_fchain.h"
#include "regulation_fixtures.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// State 2 is the power-stroke state, as in the three-state models.
class StrokeModel : public Model
{
public:
  StrokeModel() : Model(ModelParameter_s{nullptr, ""}, 3) { attached = {false, true, true}; }
  bool IsPowerStrokeState(int state) const override { return state == 2; }
  double get_k(double, unsigned, unsigned) const override { return 0.0; }
};

using regulation_fixtures::Draws;

unsigned const sites_per_fibre = 85;
// 85 sites per thin sub-filament (236.0 / 2.77 truncated) and six crowns,
// the last at 196.5 nm, before the Z-line at 236 nm.
char const* const lattice_file =
  "subsection myosin\n  set myosin_crowns = 6\nend\nsubsection actin\n  set length_actin = 236.0\nend\n";

// The lattice, a filament's data and the model, in a fresh directory with
// the given calcium-protocol value (a blocking constant for indicator 0).
struct FChainRig
{
  explicit FChainRig(int indicator = 0, double protocol_value = 0.0, std::string const& kq = "")
  {
    testutil::write_file("geom_vertebrae.prm", lattice_file);
    char line[128];
    std::snprintf(line, sizeof line, "0.0 0.001 0 0 %g\n", protocol_value);
    regulation_fixtures::write_ca_protocol(line);
    if (!kq.empty())
      testutil::write_file("kq_old.prm", kq);
    geometry.reset(create_or_die<Geometry, GeometryParameter_s>("Vertebrae", GeometryParameter_s{}));
    data.heads.resize(8);
    ActivationModelParameter p{geometry.get(), &slow, &slow, 1e-3, indicator, 100};
    model.reset(new ActivationFChainModel(p));
    model->set_slow_model(&slow);
  }

  // Binds head h in the given cycle state at position p of segment s of chain c.
  void bind(unsigned h, unsigned state, unsigned c, unsigned s, unsigned p)
  {
    ActivationStateData const* segment = model->segments[c][s];
    MyosinHead_s& head = data.heads[h];
    head.state = state;
    data.bound_heads[segment->fibres[p]][segment->sites[p]] = 1;
    data.actin_sites[segment->fibres[p]][segment->sites[p]].bound_head = &head;
  }

  void step(double t, double dt = 1e-3)
  {
    model->dt = dt;
    model->state_change(data, t, counts);
  }

  ActinSite_s const& site(unsigned c, unsigned s, unsigned p) const
  {
    ActivationStateData const* segment = model->segments[c][s];
    return data.actin_sites[segment->fibres[p]][segment->sites[p]];
  }

  testutil::TempDir dir;
  Draws draws;
  StrokeModel slow;
  std::unique_ptr<Geometry> geometry;
  FilamentData data = regulation_fixtures::record_of(10, sites_per_fibre, sites_per_fibre);
  std::unique_ptr<ActivationFChainModel> model;
  std::vector<int> counts;
};

std::string kq_file(std::string const& section, std::string const& key, std::string const& value)
{
  return "subsection " + section + "\n  set " + key + " = " + value + "\nend\n";
}
} // namespace

TEST(FChain, BuildsFourChainsWithTheirTroponinSitesPinned)
{
  FChainRig rig;
  ASSERT_EQ(rig.model->segments.size(), 4u);
  std::size_t const lengths[4] = {49, 42, 49, 42};
  for (unsigned c = 0; c < 4; ++c)
  {
    EXPECT_EQ(rig.model->profiles[c].mean.size(), lengths[c]);
    EXPECT_EQ(rig.model->profiles[c].curvature.size(), lengths[c]);
  }
  std::vector<double> bins(9, -1.0);
  rig.model->state_info(bins);
  EXPECT_EQ(bins, (std::vector<double>{26.0, 26.0 * 6, 0.0, 0.0}));
}

TEST(FChain, TroponinSiteOfABlockedUnitIsPinnedEvenUnderAHead)
{
  FChainRig rig(0, 0.0);  // kb = 0: every unit stays blocked
  rig.bind(0, 2, 0, 0, 3); // strong head on the troponin site
  rig.bind(1, 1, 0, 0, 1); // weak head
  rig.step(0.001);
  ActivationStateData const* segment = rig.model->segments[0][0];
  EXPECT_EQ(segment->unit_state, 0u);
  EXPECT_EQ(segment->values[3], SITE_TROPONIN_PIN);
  EXPECT_EQ(rig.site(0, 0, 3).state, 1u);
  EXPECT_EQ(rig.site(0, 0, 3).binding_factor, 0.0);
  EXPECT_EQ(rig.site(0, 0, 3).stroke_factor, 0.0);
  EXPECT_EQ(segment->values[1], SITE_WEAK_HEAD);
  EXPECT_EQ(rig.site(0, 0, 1).state, 2u);
  EXPECT_EQ(rig.counts, (std::vector<int>{26, 0, 0, 0, 0, 0}));
}

TEST(FChain, UnitLeavingBlockedReleasesItsPinAndAPinnedStrandKeepsItOpen)
{
  FChainRig rig(0, 1e9); // kb dt far above every draw: every unit opens
  Draws::fill() = 1e-12;
  rig.step(0.001);
  for (unsigned c = 0; c < 4; ++c)
    for (ActivationStateData const* segment : rig.model->segments[c])
    {
      EXPECT_EQ(segment->unit_state, 1u);
      EXPECT_EQ(segment->values[3], SITE_FREE); // released in the same update
    }
  EXPECT_EQ(rig.site(0, 2, 3).state, 2u);
  EXPECT_EQ(rig.counts, (std::vector<int>{0, 26, 0, 0, 0, 0}));

  // A strong head on the troponin site of segment 2 of chain 0. With a short
  // step (kt_eff dt p at most 0.05) and a draw of 0.9 every unit stays open
  // and the head's site becomes a strong head.
  rig.bind(0, 2, 0, 2, 3);
  Draws::fill() = 0.9;
  rig.step(0.002, 1e-6);
  EXPECT_EQ(rig.model->segments[0][2]->values[3], SITE_STRONG_HEAD);
  EXPECT_EQ(rig.site(0, 2, 3).state, 0u);
  EXPECT_EQ(rig.site(0, 2, 3).binding_factor, 0.0); // a strong head's site gets no factor
  // Now it pins the strand: p = 0 keeps that unit open, while every other
  // unit (strand free at its troponin site) falls back with a draw of 1e-12.
  Draws::fill() = 1e-12;
  rig.step(0.003, 1e-6);
  EXPECT_EQ(rig.model->profiles[0].deviation[2 * 7 + 3], 0.0);
  EXPECT_EQ(rig.model->segments[0][2]->unit_state, 1u);
  EXPECT_EQ(rig.model->segments[0][0]->unit_state, 0u);
  EXPECT_EQ(rig.model->segments[0][0]->values[3], SITE_TROPONIN_PIN);
  EXPECT_EQ(rig.model->segments[1][2]->unit_state, 0u);
  EXPECT_EQ(rig.counts, (std::vector<int>{25, 1, 0, 0, 0, 0}));
}

TEST(FChain, SiteFactorsFollowTheStrandDistribution)
{
  testutil::TempDir dir;
  FChainModel chain(1e-3); // defaults: km and kps far above 1
  struct Case
  {
    double m, s, m_alt, s_alt;
    unsigned kind;
    double factor;
  };
  double const phi_plus = chain.parameters.phi_plus;
  Case const cases[] = {
    {0.0, 0.0, 0.0, 0.0, SITE_FREE, 1.0},          // pinned at 0: km cut to 1
    {-0.3, 0.0, -0.3, 0.0, SITE_FREE, 0.0},        // pinned below 0
    {phi_plus, 0.0, phi_plus, 0.0, SITE_WEAK_HEAD, 1.0},
    {0.1, 0.0, 0.1, 0.0, SITE_WEAK_HEAD, 0.0},     // pinned below phi_plus
    {0.2, 0.3, 0.2, 0.3, SITE_STRONG_HEAD, 0.0},
    {-0.3, 0.0, -0.3, 0.0, SITE_TROPONIN_PIN, 0.0},
    // Threshold far above the strand (q would be 0 and erfc_inv(0)
    // infinite): below it the strand follows N(m_t, s_alt) with m_t well
    // above 0.
    {-0.3, 0.01, 5.0, 0.1, SITE_FREE, 1.0},
  };
  for (Case const& c : cases)
  {
    double factor = -1.0;
    EXPECT_EQ(chain.update_status(0, c.m, c.s, c.m_alt, c.s_alt, c.kind, factor), c.kind);
    EXPECT_EQ(factor, c.factor) << "m " << c.m << " s " << c.s << " kind " << c.kind;
  }

  // A free strand: the factor is km times the chance of lying above 0.
  chain.km = 0.5;
  double factor = 0.0;
  chain.update_status(0, 0.1, 0.2, 0.1, 0.2, SITE_FREE, factor);
  EXPECT_NEAR(factor, 0.5 * 0.5 * std::erfc(-0.1 / (0.2 * std::sqrt(2.0))), 1e-12);

  // The two joined distributions can put more than all of the probability
  // below phi_plus; a weak head's factor is then 0, never negative.
  double const m2 = chain.threshold_mean(0.0, 0.1, -0.05, 0.1);
  ASSERT_GT(chain.belowProbability(phi_plus, 0.0, 0.1, -0.05, 0.1, m2), 1.0);
  chain.update_status(0, 0.0, 0.1, -0.05, 0.1, SITE_WEAK_HEAD, factor);
  EXPECT_EQ(factor, 0.0);

  // Negative rate scales are read as they are: no site binds or strokes.
  testutil::write_file("kq_old.prm", "subsection rates\n  set km = -2\n  set kps = -1\nend\n");
  FChainModel negative(1e-3);
  EXPECT_EQ(negative.km, -2.0);
  for (unsigned kind : {SITE_FREE, SITE_WEAK_HEAD})
  {
    negative.update_status(0, phi_plus, 0.0, phi_plus, 0.0, kind, factor);
    EXPECT_EQ(factor, 0.0) << "kind " << kind;
    negative.update_status(0, 0.1, 0.2, 0.1, 0.2, kind, factor);
    EXPECT_EQ(factor, 0.0) << "kind " << kind;
  }
}

TEST(FChain, DetachmentFactorsInterleaveTheChainsCurvatures)
{
  FChainRig rig(0, 1e9, kq_file("rates", "k_cur", "1000"));
  Draws::fill() = 0.7;
  // Strong and weak heads on both sub-filaments.
  rig.bind(0, 2, 0, 1, 5);
  rig.bind(1, 2, 1, 2, 2);
  rig.bind(2, 1, 0, 4, 1);
  rig.bind(3, 2, 2, 3, 6);
  rig.bind(4, 2, 3, 5, 0);
  rig.bind(5, 2, 2, 6, 0); // the last even site, beyond the odd chain's end
  for (double t = 0.001; t < 0.0045; t += 0.001)
    rig.step(t);
  bool bent = false;
  for (unsigned f = 1; f <= 2; ++f)
  {
    ChainProfiles const& even = rig.model->profiles[2 * (f - 1)];
    ChainProfiles const& odd = rig.model->profiles[2 * (f - 1) + 1];
    for (unsigned i = 0; i < sites_per_fibre; ++i)
    {
      double const expected = i % 2 == 0 ? even.curvature[i / 2] : odd.curvature[i / 2];
      double const factor = rig.data.actin_sites[f][i].detach_factor;
      EXPECT_EQ(factor, expected) << "sub-filament " << f << ", site " << i;
      EXPECT_TRUE(std::isfinite(factor) && factor >= 1.0);
      bent = bent || factor > 1.0;
    }
  }
  EXPECT_TRUE(bent);
}

TEST(FChain, FactorsReachingTheHeadsAreProbabilitiesAndNoCurvatureGivesOne)
{
  FChainRig rig(1, 1e-6); // calcium unit, default k_cur 0
  Draws::fill() = 0.3;
  for (unsigned h = 0; h < 8; ++h)
    rig.bind(h, 1 + h % 2, h % 4, 1 + h % 5, h % 7);
  for (double t = 0.001; t < 0.0055; t += 0.001)
  {
    rig.step(t);
    for (unsigned f = 1; f <= 2; ++f)
      for (ActinSite_s const& s : rig.data.actin_sites[f])
      {
        EXPECT_EQ(s.detach_factor, 1.0);
        EXPECT_TRUE(s.binding_factor >= 0.0 && s.binding_factor <= 1.0);
        EXPECT_TRUE(s.stroke_factor >= 0.0 && s.stroke_factor <= 1.0);
      }
    int total = 0;
    for (int n : rig.counts)
      total += n;
    EXPECT_EQ(rig.counts.size(), 6u);
    EXPECT_EQ(total, 26);
  }
}

TEST(FChain, DumpWritesOneLinePerPositionOfChainZero)
{
  FChainRig rig;
  std::FILE* file = std::fopen("dump.csv", "w");
  rig.model->write_state_data(rig.data, file, false);
  EXPECT_EQ(std::ftell(file), 0L);
  rig.model->write_state_data(rig.data, file, true);
  std::fclose(file);
  std::vector<std::string> const lines = testutil::read_lines("dump.csv");
  ASSERT_EQ(lines.size(), 49u);
  EXPECT_EQ(lines[0], "0.000000,0.000000,1,,0.000000,0.000000,1,,0.000000,0.000000,1,,0.000000,0.000000,1");
  EXPECT_EQ(lines[3], "0.000000,0.000000,0,,0.000000,0.000000,0,,0.000000,0.000000,0,,0.000000,0.000000,0");
  // Positions 42 to 48 exist only on the even-site chains: the odd-site
  // chains' fields stay empty and keep the comma layout.
  EXPECT_EQ(lines[41], "0.000000,0.000000,1,,0.000000,0.000000,1,,0.000000,0.000000,1,,0.000000,0.000000,1");
  EXPECT_EQ(lines[45], "0.000000,0.000000,0,,,,,,0.000000,0.000000,0,,,,");
  EXPECT_EQ(lines[48], "0.000000,0.000000,1,,,,,,0.000000,0.000000,1,,,,");

  // After a step the lines carry the profiles.
  rig.step(0.001);
  file = std::fopen("dump.csv", "w");
  rig.model->write_state_data(rig.data, file, true);
  std::fclose(file);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%f,%f,0,,", rig.model->profiles[0].mean[10],
                rig.model->profiles[0].deviation[10]);
  EXPECT_EQ(testutil::read_lines("dump.csv")[10].substr(0, std::string(expected).size()), expected);
}

TEST(FChain, ParametersThatMakeTheChainMeaninglessAreFatal)
{
  struct Case
  {
    char const* file;
    std::string text;
    int indicator;
    int healthy;
    char const* first_line;
  };
  Case const cases[] = {
    {"kq_old.prm", kq_file("chain", "xi", "0"), 0, 100, "kq_old.prm: xi = 0 must be greater than 0"},
    {"kq_old.prm", kq_file("chain", "actin_distance", "-5.5e-9"), 0, 100,
     "kq_old.prm: actin_distance = -5.5e-09 must be greater than 0"},
    {"kq_old.prm", kq_file("chain", "phi_minus", "-3.2"), 1, 100,
     "kq_old.prm: phi_minus = -3.2 must lie between -pi and pi"},
    {"kq_old.prm", kq_file("chain", "phi_plus", "3.15"), 1, 100,
     "kq_old.prm: phi_plus = 3.15 must lie between -pi and pi"},
    {"kq_old.prm", kq_file("rates", "k_cur", "-1"), 0, 100, "kq_old.prm: k_cur = -1 must not be negative"},
    {"kq_old.prm", kq_file("chain", "xi", "1e100"), 0, 100,
     "kq_old.prm: xi = 1e+100 with actin_distance = 5.5e-09 gives the strand no finite solution (its "
     "two-pin records or its beam coefficients overflow)"},
    {"kq_old.prm", kq_file("chain", "xi", "1e-3"), 1, 100,
     "kq_old.prm: xi = 0.001 with actin_distance = 5.5e-09 gives the strand no finite solution (its "
     "two-pin records or its beam coefficients overflow)"},
    {"xi_mutated.dat", "1e-3\n", 0, 0,
     "xi_mutated.dat: xi = 0.001 with actin_distance = 5.5e-09 gives the strand no finite solution (its "
     "two-pin records or its beam coefficients overflow)"},
    {"CaActivation3x2s.prm", kq_file("structure", "segment_length", "3"), 1, 100,
     "CaActivation3x2s.prm: segment_length = 3 must be at least 4: the troponin site of a segment is its "
     "fourth position"},
    {"xi_mutated.dat", "fast\n", 0, 0,
     "xi_mutated.dat: the decay constant xi of a mutated chain must be a number greater than 0"},
    {"xi_mutated.dat", "-4e7\n", 1, 0,
     "xi_mutated.dat: the decay constant xi of a mutated chain must be a number greater than 0"},
  };
  for (Case const& c : cases)
  {
    testutil::TempDir dir;
    testutil::Outcome const out = testutil::run_captured([&c] {
      testutil::write_file("geom_vertebrae.prm", lattice_file);
      testutil::write_file("ca_protocol.dat", "0.0 0.001 0 0 0.0\n");
      testutil::write_file(c.file, c.text);
      testutil::write_file("CaActivation3x2s_mutated.prm", "");
      std::unique_ptr<Geometry> geometry(
        create_or_die<Geometry, GeometryParameter_s>("Vertebrae", GeometryParameter_s{}));
      StrokeModel slow;
      ActivationModelParameter p{geometry.get(), &slow, &slow, 1e-3, c.indicator, c.healthy};
      ActivationFChainModel model(p);
    });
    EXPECT_EQ(out.exit_code, 1) << c.first_line;
    EXPECT_NE(out.output.find(std::string(c.first_line) + "\n"), std::string::npos)
      << c.first_line << "\n" << out.output;
  }
}

TEST(FChain, MutatedFilamentTakesXiFromItsFileOrKeepsItWithANotice)
{
  for (bool present : {true, false})
  {
    testutil::TempDir dir;
    testutil::Outcome const out = testutil::run_captured([present] {
      testutil::write_file("geom_vertebrae.prm", lattice_file);
      testutil::write_file("ca_protocol.dat", "0.0 0.001 0 0 0.0\n");
      if (present)
        testutil::write_file("xi_mutated.dat", "3.0e7\n");
      std::unique_ptr<Geometry> geometry(
        create_or_die<Geometry, GeometryParameter_s>("Vertebrae", GeometryParameter_s{}));
      StrokeModel slow;
      ActivationModelParameter p{geometry.get(), &slow, &slow, 1e-3, 0, 0};
      ActivationFChainModel model(p);
      std::printf("xi %g\n", model.chain_model.get_fc_parameter().xi);
    });
    ASSERT_EQ(out.exit_code, 0) << out.output;
    if (present)
      EXPECT_NE(out.output.find("xi 3e+07\n"), std::string::npos) << out.output;
    else
    {
      EXPECT_NE(out.output.find("xi_mutated.dat cannot be opened: the mutated filament keeps xi = 4.5e+07 of "
                                "kq_old.prm\n"),
                std::string::npos)
        << out.output;
      EXPECT_NE(out.output.find("xi 4.5e+07\n"), std::string::npos) << out.output;
    }
  }
}

TEST(FChain, ListingShowsTheChainValuesAsReadThenTheCalciumProtocol)
{
  testutil::TempDir dir;
  FILE* const saved = fOutputFile;
  fOutputFile = std::fopen("TolvekOutput.lst", "w");
  {
    FChainRig rig(1, 1e-6, kq_file("rates", "km", "1.5e6"));
    // The calcium unit's scaling changes km after the block is written.
    EXPECT_GT(rig.model->chain_model.km, 1.5e6);
  }
  std::fclose(fOutputFile);
  fOutputFile = saved;
  std::string const text = testutil::read_file("TolvekOutput.lst");
  std::string const block = "\t*** FCHAIN MODEL *********************\n\n"
                            "\tkm:\t\t\t1500000.0000000000\n"
                            "\tkps:\t\t\t4820.0000000000\n\n"
                            "\tk_cur:\t\t\t   0.0000000000\n\n"
                            "\tactin_distance:\t\t   0.0000000055\n"
                            "\txi:\t\t\t\t45000000.0000000000\n"
                            "\tphi_plus:\t\t\t   0.2000000000\n"
                            "\tphi_minus:\t\t\t  -0.3000000000\n"
                            "\tsd_fac:\t\t\t   0.5180000000\n"
                            "\tsegment_length:\t\t\t7\n\n"
                            "\t*** CALCIUM PROTOCOL *****************\n\n";
  EXPECT_NE(text.find(block), std::string::npos) << text;
}

TEST(FChain, LatticeWithoutChainsWritesNothing)
{
  testutil::TempDir dir;
  Draws draws;
  regulation_fixtures::write_ca_protocol("0.0 0.001 0 0 1e9\n");
  std::unique_ptr<Geometry> simple(create_or_die<Geometry, GeometryParameter_s>("Simple", GeometryParameter_s{}));
  StrokeModel slow;
  ActivationFChainModel model(ActivationModelParameter{simple.get(), &slow, &slow, 1e-3, 0, 100});
  FilamentData data = regulation_fixtures::record_of(4, 6, 6);
  std::vector<int> counts;
  model.state_change(data, 0.001, counts);
  EXPECT_EQ(counts, std::vector<int>(6, 0));
  std::vector<double> info;
  model.state_info(info);
  EXPECT_EQ(info, std::vector<double>(4, 0.0));
  for (unsigned f = 1; f <= 2; ++f)
    for (ActinSite_s const& s : data.actin_sites[f])
      EXPECT_EQ(s.detach_factor, 1.0);
  std::FILE* file = std::fopen("dump.csv", "w");
  model.write_state_data(data, file, true);
  EXPECT_EQ(std::ftell(file), 0L);
  std::fclose(file);
}
