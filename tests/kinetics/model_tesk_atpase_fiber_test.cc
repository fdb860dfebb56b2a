/*
 * Checks the eight-state ModelTeskAtpaseFiber, in which states 1 to 6 are attached and 0 and 7 are
 * detached, joined by 18 allowed transitions. Rates are compared with energies from
 * free_energy_test, built on the defaults repeated here, and the shared transitions table fixes
 * both the order of the loops and the column order of rates.csv. Each construction rescales the
 * binding constant, prints it and writes rates.csv and energy.csv to the working directory, so the
 * order in which models are built matters to tests that read those files.
 */
#include "kinetics/model_tesk_atpase_fiber.h"

#include "core/generic_factory.h"
#include "kinetics/model_util.h"

#include "free_energy_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using model_test::site;

namespace
{
// Default parameters of the model.
double const kBT = 4.14;
double const k_bind = 170.0;
// The four energies are in units of kBT; they enter exponents directly, as in exp(-GBind).
double const GBind = 3.63;
double const GStroke = 13.96;
double const G_ADP = 24.0;
double const G_ATP = 24.0;
double const D = 10.5;
double const delta = 1.0;
double const k12 = 10000.0;
double const kcap = 1000.0;
double const kadp = 51.0;
double const k = 1.25; // the fixture's spring

// The 18 transitions of the model in row order, as "rates.csv" lists them.
std::vector<std::pair<unsigned, unsigned>> const transitions = {
  {0, 1}, {0, 7}, {1, 0}, {1, 2}, {1, 6}, {2, 1}, {2, 3}, {3, 2}, {3, 4},
  {4, 3}, {4, 5}, {5, 4}, {5, 6}, {6, 1}, {6, 5}, {6, 7}, {7, 0}, {7, 6}};

// The free energy of state s at strain x, from the defaults.
free_energy_test::HarmonicLevels const level{k, kBT, GBind, GStroke, G_ADP, G_ATP, D, delta};

class TeskModel : public model_test::ModelFixture
{
protected:
  // Reads a table without its header line. Each row ends in a comma, and getline yields no empty
  // field after it, so the row size equals the number of commas. Text that is not a number would
  // become 0.
  std::vector<std::vector<double>> numeric_rows(std::string const& file)
  {
    std::vector<std::vector<double>> rows;
    std::vector<std::string> const lines = testutil::read_lines(file);
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
      std::vector<double> row;
      std::istringstream in(lines[i]);
      std::string field;
      while (std::getline(in, field, ','))
        row.push_back(std::strtod(field.c_str(), nullptr));
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(TeskModel, ReversiblePairsObeyDetailedBalance)
{
  ModelTeskAtpaseFiber m(params("model_tesk.prm"));
  for (double x : {-6.0, -1.0, 0.0, 0.5, 3.0, 8.0})
  {
    // Binding uses the rescaled constant while unbinding uses k_bind as read. The factor k_bind /
    // k_bind_rescaled undoes the rescaling, and only then does the pair match the energy
    // difference.
    double const bind = std::log(m.get_k(x, 0, 1) * k_bind / m.k_bind_rescaled);
    EXPECT_NEAR(bind - std::log(m.get_k(x, 1, 0)), -(level(1, x) - level(0, x)) / kBT, 1e-9) << x;
    // Pairs 1-2 and 2-3 need no such correction. Comparing logarithms keeps one absolute tolerance
    // meaningful although the rates span many orders of magnitude.
    for (unsigned i : {1u, 2u})
      EXPECT_NEAR(std::log(m.get_k(x, i, i + 1)) - std::log(m.get_k(x, i + 1, i)),
                  -(level(i + 1, x) - level(i, x)) / kBT, 1e-9)
        << x << " pair " << i;
    // 170 * exp(-3.63) is about 4.51, taken from the constant as read.
    EXPECT_NEAR(m.get_k(x, 1, 0), k_bind * std::exp(-GBind), 1e-12) << x;
    // 51 * exp(-24) is only about 1.9e-9, so a tolerance such as 1e-12 would be loose here; 1e-20
    // still tests about eleven digits.
    EXPECT_NEAR(m.get_k(x, 3, 2), kadp * std::exp(-G_ADP), 1e-20) << x;
    // The side link and the other constants do not depend on the strain.
    EXPECT_EQ(m.get_k(x, 1, 6), 1.0) << x;
    EXPECT_EQ(m.get_k(x, 6, 1), 1.0) << x;
  }
}

TEST_F(TeskModel, StrokeThresholdAndTheRatesAtAndJustBelowIt)
{
  ModelTeskAtpaseFiber m(params("model_tesk.prm"));
  EXPECT_NEAR(m.x0, free_energy_test::linear_x0(k, D, kBT, GStroke, k12, kcap), 1e-9);
  EXPECT_EQ(m.get_k(m.x0, 1, 2), k12);
  // The closest double below the threshold: the rate must not jump between one branch and the
  // other, even one rounding step away.
  EXPECT_EQ(m.get_k(std::nextafter(m.x0, -1e9), 1, 2), k12);
  EXPECT_EQ(m.get_k(m.x0 - 1e-6, 1, 2), k12);
  EXPECT_NEAR(m.get_k(m.x0, 2, 1), kcap, 1e-6);
  // Past the threshold the reverse rate stays at its cap, so detailed balance has to slow the
  // forward one. One nm further costs k * D = 13.125 of energy, a factor exp(-3.17) = 0.042, which
  // leaves about 420 of 10000.
  EXPECT_NEAR(m.get_k(m.x0 + 1.0, 1, 2), k12 * std::exp(-k * D / kBT), 1e-8);
  for (double x : {m.x0 + 0.5, 4.0, 12.0})
    EXPECT_NEAR(m.get_k(x, 2, 1), kcap, 1e-6) << x;
}

TEST_F(TeskModel, InitialDetachedStatesInTheRatioOfTheirConstants)
{
  struct
  {
    char const* file;
    // Expected share of state 0, k_70 / (k_70 + k_07): with 3 and 1 it is 0.75. The flows then
    // cancel, 0.75 * 1 = 0.25 * 3. Equal constants give 0.5.
    double p0;
  } const cases[] = {{"", 0.5}, {"  set k_70 = 3.0\n  set k_07 = 1.0\n", 0.75}};
  for (auto const& c : cases)
  {
    testutil::write_file("model_tesk.prm",
                         std::string("subsection tesk_atpase_fiber\n") + c.file + "end\n");
    ModelTeskAtpaseFiber m(params("model_tesk.prm"));
    std::vector<double> p;
    ModelUtil::get_detached_states(m, p);
    ASSERT_EQ(p.size(), 8u);
    // State 7 takes the remainder and the attached states get nothing, so the shares sum to 1.
    for (unsigned s = 0; s < 8; ++s)
      EXPECT_NEAR(p[s], s == 0 ? c.p0 : (s == 7 ? 1.0 - c.p0 : 0.0), 1e-12) << s;
  }
}

TEST_F(TeskModel, BindingConstantRescaledWithTheDefaultFiles)
{
  // The law is read under its own default file name instead of using the fixture's spring; the
  // expected value below assumes a stiffness of 1.25.
  XB_ConstantStiffness law("xb_ConstantStiffness.prm");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelTeskAtpaseFiber m(ModelParameter_s{&law, "model_tesk.prm"});
    std::printf("%.17g %.17g %.17g\n", m.k_bind_rescaled, m.k_bind, m.get_k(0.0, 0, 1));
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  double rescaled = 0, as_read = 0, bind = 0;
  // Construction prints before the values do, so parsing starts on the line after the "k bind
  // scaled: " message.
  std::size_t const values = o.output.find('\n', o.output.find("k bind scaled: ")) + 1;
  ASSERT_EQ(std::sscanf(o.output.c_str() + values, "%lf %lf %lf", &rescaled, &as_read, &bind), 3)
    << o.output;
  std::ostringstream line;
  // Default stream formatting, six significant digits, which is how the message must show the
  // constant.
  line << "k bind scaled: " << rescaled << "\n";
  EXPECT_NE(o.output.find(line.str()), std::string::npos) << o.output;
  double const expected = free_energy_test::continuous_rescaled_k_bind(k_bind, 1.25, kBT, GBind);
  EXPECT_NEAR(rescaled, expected, 0.02 * expected);
  EXPECT_EQ(as_read, k_bind);
  // At zero strain the spring holds no energy, so the binding rate is the rescaled constant
  // itself, while k_bind keeps the 170 that was read.
  EXPECT_NEAR(bind, rescaled, 1e-9);
}

TEST_F(TeskModel, SiteFactorsAndTheBlockedSite)
{
  ModelTeskAtpaseFiber m(params("model_tesk.prm"));
  // Three different factors, so a rate multiplied by the wrong one gives a wrong number instead of
  // passing by chance.
  ActinSite_s const scaled = site(0, 2.0, 3.0, 5.0);
  // All factors are 1, so the zero rates expected below can come only from the first argument, the
  // blocked flag.
  ActinSite_s const blocked = site(1, 1.0, 1.0, 1.0);
  for (auto const& t : transitions)
  {
    double factor = 1.0;
    if (t == std::make_pair(0u, 1u))
      factor = 2.0;
    else if (t == std::make_pair(1u, 2u))
      factor = 3.0;
    else if (t == std::make_pair(1u, 0u) || t == std::make_pair(6u, 7u))
      factor = 5.0;
    double const open = m.get_k(0.5, t.first, t.second);
    // Without this check a rate of 0 would satisfy the scaled and the blocked comparisons without
    // testing anything.
    EXPECT_GT(open, 0.0) << t.first << "->" << t.second;
    EXPECT_NEAR(m.get_k(0.5, t.first, t.second, scaled), factor * open, 1e-12 * open)
      << t.first << "->" << t.second;
    EXPECT_EQ(m.get_k(0.5, t.first, t.second, blocked), 0.0) << t.first << "->" << t.second;
  }
  // A pair that is not an allowed transition has rate 0.
  EXPECT_EQ(m.get_k(0.5, 0, 2), 0.0);
  EXPECT_EQ(m.get_k(0.5, 7, 1), 0.0);
}

TEST_F(TeskModel, RegisteredWithItsStatesAndTransitions)
{
  Model* m = create_or_die<Model, ModelParameter_s>("TeskAtpaseFiber", params("model_tesk.prm"));
  ASSERT_NE(dynamic_cast<ModelTeskAtpaseFiber*>(m), nullptr);
  EXPECT_EQ(m->n_states(), 8u);
  EXPECT_EQ(m->attached, (std::vector<bool>{false, true, true, true, true, true, true, false}));
  unsigned allowed = 0;
  for (unsigned i = 0; i < 8; ++i)
    for (unsigned j = 0; j < 8; ++j)
      allowed += m->allowed[i][j] ? 1u : 0u;
  // Together with the loop below this fixes the whole 8 by 8 table: 18 entries are set, and they
  // are the 18 listed.
  EXPECT_EQ(allowed, 18u);
  for (auto const& t : transitions)
    EXPECT_TRUE(m->allowed[t.first][t.second]) << t.first << "->" << t.second;
  // State 2 is shifted by D = 10.5 and states 3 to 6 by D + delta = 11.5; state 1 is attached but
  // not yet shifted.
  double const offsets[8] = {0.0, 0.0, D, D + delta, D + delta, D + delta, D + delta, 0.0};
  for (unsigned s = 0; s < 8; ++s)
  {
    EXPECT_EQ(m->power_stroke(s), offsets[s]) << s;
    EXPECT_EQ(m->IsPowerStrokeState(static_cast<int>(s)), s >= 2 && s <= 6) << s;
  }
  // The argument is a signed int, so a negative state can be passed and must be answered with
  // false.
  EXPECT_FALSE(m->IsPowerStrokeState(-1));
  delete m;
}

// Keys count states from 0: k_34 is the rate from state 3 to state 4.
TEST_F(TeskModel, ReadsItsConstantRatesUnderTheirStates)
{
  std::string text = "subsection tesk_atpase_fiber\n";
  for (std::size_t i = 0; i < transitions.size(); ++i)
  {
    auto const& t = transitions[i];
    // The six rates between 0-1, 1-2 and 2-3, in both directions, are formed from energies or
    // strain; the other twelve are plain constants with a key each.
    bool const constant = !(t.first == 0 && t.second == 1) && !(t.first == 1 && t.second == 0) &&
                          !(t.first == 1 && t.second == 2) && !(t.first == 2 && t.second == 1) &&
                          !(t.first == 2 && t.second == 3) && !(t.first == 3 && t.second == 2);
    // Each constant gets its own value, 10 plus its place in transitions: k_34 is at index 8 and
    // reads 18. Two keys swapped in the model would therefore show.
    if (constant)
      text += "  set k_" + std::to_string(t.first) + std::to_string(t.second) + " = " +
              std::to_string(10 + i) + ".0\n";
  }
  testutil::write_file("model_tesk.prm", text + "end\n");
  ModelTeskAtpaseFiber m(params("model_tesk.prm"));
  unsigned constants = 0;
  for (std::size_t i = 0; i < transitions.size(); ++i)
  {
    auto const& t = transitions[i];
    if (text.find("k_" + std::to_string(t.first) + std::to_string(t.second)) == std::string::npos)
      continue;
    ++constants;
    for (double x : {-5.0, 0.0, 5.0})
      EXPECT_EQ(m.get_k(x, t.first, t.second), 10.0 + i) << t.first << "->" << t.second;
  }
  // Guards the loop above, which skips pairs whose key is not in the text and could otherwise pass
  // after comparing too few.
  EXPECT_EQ(constants, 12u);
}

// Both tables over -10 to 10 nm: 2001 rows, every column as its header says.
// Every instance rewrites them: after two models they hold the second's.
TEST_F(TeskModel, EnergyAndRateTablesOfTheLastInstance)
{
  // A different k_bind makes the first model's binding column differ, so tables left over from it
  // would fail the comparison with m. The order of these two constructions matters.
  testutil::write_file("first.prm", "subsection tesk_atpase_fiber\n  set k_bind = 500.0\nend\n");
  ModelTeskAtpaseFiber first(params("first.prm"));
  ModelTeskAtpaseFiber m(params("model_tesk.prm"));

  std::string header = "x[nm]/rates,";
  for (auto const& t : transitions)
    header += std::to_string(t.first) + " -> " + std::to_string(t.second) + ",";
  std::vector<std::string> const rate_lines = testutil::read_lines("rates.csv");
  ASSERT_EQ(rate_lines.size(), 2002u);
  EXPECT_EQ(rate_lines[0], header);
  EXPECT_EQ(testutil::read_lines("energy.csv")[0],
            "x[nm]/energy,State 0,State 1,State 2,State 3,State 4,State 5,State 6,State 7,");

  char text[64];
  std::vector<std::vector<double>> const rates = numeric_rows("rates.csv");
  std::vector<std::vector<double>> const energies = numeric_rows("energy.csv");
  ASSERT_EQ(energies.size(), 2001u);
  EXPECT_EQ(rates[0][0], -10.0);
  // Adding 0.01 two thousand times gathers rounding error, so the last strain is near 10 but need
  // not equal it.
  EXPECT_NEAR(rates[2000][0], 10.0, 1e-6);
  // The strains of the rows, accumulated as the tables accumulate them.
  std::vector<double> strains;
  // Must repeat the same additions. Computing -10 + 0.01 * r could differ in the last bits, and
  // both the number of rows and the exact comparisons depend on them.
  for (double x = -10.0; x <= 10.0; x += 0.01)
    strains.push_back(x);
  ASSERT_EQ(strains.size(), 2001u);
  // The first and last rows, one near -3 nm and the middle one near zero strain.
  for (std::size_t r : {std::size_t(0), std::size_t(700), std::size_t(1000), std::size_t(2000)})
  {
    double const x = strains[r];
    std::snprintf(text, sizeof text, "%e", x);
    EXPECT_EQ(rates[r][0], std::strtod(text, nullptr)) << r;
    ASSERT_EQ(rates[r].size(), 19u);
    for (std::size_t c = 0; c < transitions.size(); ++c)
    {
      // The expected rate takes the same trip through "%e" and back as the number in the file, so
      // the two can be compared exactly despite the lost digits.
      std::snprintf(text, sizeof text, "%e", m.get_k(x, transitions[c].first, transitions[c].second));
      EXPECT_EQ(rates[r][c + 1], std::strtod(text, nullptr)) << "row " << r << " column " << c;
    }
    ASSERT_EQ(energies[r].size(), 9u);
    for (unsigned s = 0; s < 8; ++s)
    {
      std::snprintf(text, sizeof text, "%e", m.get_G(x, s));
      EXPECT_EQ(energies[r][s + 1], std::strtod(text, nullptr)) << "row " << r << " state " << s;
      // States 0, 5, 6 and 7 are listed with energy 0; only states 1 to 4 have a level of their
      // own here.
      if (s == 0 || s >= 5)
      {
        EXPECT_EQ(energies[r][s + 1], 0.0);
      }
    }
    // Column 0 holds the strain, so state s is in column s + 1. The tolerance leaves room for the
    // seven digits that "%e" keeps.
    EXPECT_NEAR(energies[r][2], level(1, x), 1e-5 * std::fabs(level(1, x)));
    EXPECT_NEAR(energies[r][5], level(4, x), 1e-5 * std::fabs(level(4, x)));
  }
  // Every row of "rates.csv" is whole: x and 18 rates, each followed by a comma.
  std::string const& row = rate_lines[1];
  EXPECT_EQ(std::count(row.begin(), row.end(), ','), 19);
  EXPECT_EQ(row.back(), ',');
}

TEST_F(TeskModel, TableThatCannotBeOpenedIsSkippedWithANotice)
{
  // A directory of that name makes opening the file for writing fail, whatever the user's
  // permissions.
  ASSERT_EQ(mkdir("energy.csv", 0755), 0);
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelTeskAtpaseFiber m(params("model_tesk.prm"));
    std::printf("built\n");
  });
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_NE(o.output.find("TeskAtpaseFiber: energy.csv cannot be opened; the table is not "
                          "written\n"),
            std::string::npos)
    << o.output;
  EXPECT_NE(o.output.find("built\n"), std::string::npos);
  // The failure of one table must not stop the other: the header and all 2001 rows are there.
  EXPECT_EQ(testutil::read_lines("rates.csv").size(), 2002u);
}

TEST_F(TeskModel, RescalingWithoutABindingRangeIsFatalAndZeroBindingStaysOff)
{
  testutil::write_file("off.prm", "subsection tesk_atpase_fiber\n  set k_bind = 0.0\nend\n");
  testutil::Outcome off = testutil::run_captured([&]() {
    ModelTeskAtpaseFiber m(params("off.prm"));
    std::printf("%g %g\n", m.get_k(0.0, 0, 1), m.get_k(0.0, 1, 0));
  });
  ASSERT_EQ(off.exit_code, 0) << off.output;
  // With k_bind = 0 the rescaling is not fatal, and unbinding is 0 as well because it is
  // proportional to k_bind. The whole output is compared, so no other message may appear.
  EXPECT_EQ(off.output, "k bind scaled: 0\n0 0\n");

  // Two ways to have no binding range. At rest at 80 nm the energy at zero strain is 4000, and
  // exp(-4000 / 4.14) underflows to 0. With stiffness 0 there is no energy at any strain, so the
  // rate is still 170 at 1000 nm.
  struct
  {
    double stiffness, rest;
    char const* message;
  } const cases[] = {
    {1.25, 80.0,
     "TeskAtpaseFiber: the binding rate at zero strain is 0 with k_bind = 170: no binding range "
     "for the rescaling of k_bind"},
    {0.0, 0.0,
     "TeskAtpaseFiber: the binding rate does not fall to 1e-8 within 1000 nm of zero strain (170 "
     "at 1000 nm): no binding range for the rescaling of k_bind"}};
  for (auto const& c : cases)
  {
    free_energy_test::ShiftedSpring law(c.stiffness, c.rest);
    testutil::Outcome o = testutil::run_captured(
      [&]() { ModelTeskAtpaseFiber m(ModelParameter_s{&law, "model_tesk.prm"}); });
    EXPECT_EQ(o.exit_code, 1) << o.output;
    // Searched for anywhere in the output, but with its newline, so the message must be complete
    // to the end of its line.
    EXPECT_NE(o.output.find(std::string(c.message) + "\n"), std::string::npos) << o.output;
  }
}

TEST_F(TeskModel, ParametersThatNoRateUsesChangeNoRate)
{
  testutil::write_file("other.prm",
                       "subsection tesk_atpase_fiber\n  set ener_cycle = 3.0\n  set G_ATP = 2.0\nend\n");
  ModelTeskAtpaseFiber base(params("model_tesk.prm"));
  ModelTeskAtpaseFiber other(params("other.prm"));
  for (double x : {-8.0, -1.0, 0.0, 2.5, 9.0})
    for (auto const& t : transitions)
      EXPECT_EQ(base.get_k(x, t.first, t.second), other.get_k(x, t.first, t.second))
        << t.first << "->" << t.second << " x " << x;
  // The energy of state 4 does differ, which shows that other.prm was read and that the equal
  // rates above mean something.
  EXPECT_NE(base.get_G(1.0, 4), other.get_G(1.0, 4));
}
} // namespace
