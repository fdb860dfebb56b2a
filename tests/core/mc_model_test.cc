/*
 * Builds the Monte Carlo numerics the way a run does, from a numeric_mc.prm written on the spot
 * and the MacroModel factory, and checks the MCModel that comes out. The first two tests look at
 * how filaments are laid out and how a prescribed length or force becomes a boundary mode of the
 * sarcomere. The others check builds that must be refused; a refusal ends the process, so they run
 * through run_captured and compare exit code and text. The lattice is a test class registered
 * under its own key, so the geometry entry of the file can name it.
 */
#include "sarcomer_rig.h"

#include "core/generic_factory.h"
#include "core/macro_model.h"
#include "core/mc_model.h"
#include "core/simulation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// Gives the chain lattice the constructor the factory helper calls. The geometry parameters are
// ignored, so nothing in them changes the lattice.
struct RegisteredChainLattice : sarcomer_rig::ChainLattice
{
  explicit RegisteredChainLattice(GeometryParameter_s const&) {}
};
// Initialising this constant performs the registration before the tests run. The key must match
// the default geometry of build_numerics, and it also shows up in the list of registered keys
// checked below.
bool const lattice_registered = Factory<Geometry, GeometryParameter_s>::instance().register_type(
  "TestChainLattice", &FactoryHelper<RegisteredChainLattice, Geometry, GeometryParameter_s>::create);

struct McRig : sarcomer_rig::Rig
{
  // Short form for an unregulated run with the rig's own three models.
  std::unique_ptr<MacroModel> build_numerics(int filaments, int full_sarcomer,
                                             char const* geometry = "TestChainLattice")
  {
    return build_numerics(filaments, full_sarcomer, geometry, "None",
                          MacroModelParameter{slow.get(), fast.get(), proteinC.get()});
  }
  // Each call overwrites numeric_mc.prm, and the factory product reads its settings from there.
  // The models in p are passed as plain pointers and stay owned by the caller, so they must
  // outlive the result; the tests declare the rig first for that reason.
  std::unique_ptr<MacroModel> build_numerics(int filaments, int full_sarcomer,
                                             char const* geometry, char const* activation,
                                             MacroModelParameter const& p)
  {
    testutil::write_file("numeric_mc.prm", "subsection monte_carlo\n  set geometry = " +
                                             std::string(geometry) + "\n  set activation = " +
                                             activation + "\n  set filaments = " +
                                             std::to_string(filaments) + "\n  set full_sarcomer = " +
                                             std::to_string(full_sarcomer) + "\nend\n");
    return std::unique_ptr<MacroModel>(
      Factory<MacroModel, MacroModelParameter>::instance().create_type("MonteCarlo", p));
  }
};

// A model that does not see the actin site: a Model, not an ActiveModel.
class SiteBlindModel : public Model
{
public:
  // State 1 is marked as attached.
  explicit SiteBlindModel(ModelParameter_s const& p) : Model(p, 2) { attached[1] = true; }
  double get_k(double, unsigned, unsigned) const override { return 0.0; }
  bool IsPowerStrokeState(int) const override { return false; }
};
} // namespace

// Three filaments with one sarcomere in series give 3 * 2 = 6, and neighbours in the list
// alternate in orientation: even indices 1, odd indices -1.
TEST(MCModel, SeriesChainsAreMirroredAndStretchedAsAWhole)
{
  McRig rig;
  // This is a global, so each test that builds a model sets it instead of relying on what an
  // earlier test left.
  currentTimeStep = 0.001;
  std::unique_ptr<MacroModel> numerics = rig.build_numerics(3, 1);
  // The factory returns the base class; the assertion below stops the test before a null pointer
  // is used.
  MCModel* mc = dynamic_cast<MCModel*>(numerics.get());
  ASSERT_NE(mc, nullptr);
  ASSERT_EQ(mc->sarcomer->filament_list.size(), 6u);
  for (unsigned i = 0; i < 6; ++i)
    EXPECT_EQ(mc->sarcomer->filament_list[i]->orientation, i % 2 == 1 ? -1 : 1);
  mc->set_dt(0.001);
  EXPECT_EQ(mc->stepper->get_dt(), 0.001);
  // Starts at a nonzero value that the call has to overwrite with the sarcomere's force.
  double out = 1.0;
  EXPECT_TRUE(mc->displacement_iter(0.001, 2.5, out));
  // Length control picks mode 2 for a chain and mode 0 for a single half-sarcomere, as the next
  // test shows.
  EXPECT_EQ(mc->sarcomer->boundary_mode, 2u);
  EXPECT_EQ(out, mc->sarcomer->force);
  // Two half-sarcomeres in series: the chain end moves by 2 L.
  EXPECT_NEAR(mc->sarcomer->filament_list[0]->get_last_actin_displacement(), 5.0, 1e-9);
}

// With full_sarcomer = 0 the two filaments are not doubled and none is mirrored.
TEST(MCModel, HalfSarcomereUnderLengthAndForceControl)
{
  McRig rig;
  currentTimeStep = 0.001;
  std::unique_ptr<MacroModel> numerics = rig.build_numerics(2, 0);
  MCModel* mc = dynamic_cast<MCModel*>(numerics.get());
  ASSERT_NE(mc, nullptr);
  ASSERT_EQ(mc->sarcomer->filament_list.size(), 2u);
  EXPECT_EQ(mc->sarcomer->filament_list[1]->orientation, 1);
  mc->set_dt(0.001);
  double out = 1.0;
  mc->displacement_iter(0.001, 3.0, out);
  EXPECT_EQ(mc->sarcomer->boundary_mode, 0u);
  // Without a chain the prescribed length is taken as it is: 3.0, not twice that.
  EXPECT_NEAR(mc->sarcomer->see_displacement, 3.0, 1e-12);
  EXPECT_EQ(out, mc->sarcomer->force);
  {
    // The inner scope destroys the stream, so the row is in the file before it is read back.
    std::ofstream row("cb.csv");
    mc->write_cb_states(row);
  }
  EXPECT_EQ(testutil::read_file("cb.csv"), "0,0,\n");

  // Force control needs attached heads, which this lattice never has.
  testutil::Outcome o = testutil::run_captured([mc]() {
    double x = 0.0;
    mc->force_iter(0.002, 1.0, x);
  });
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(testutil::first_line(o.output),
            "Prescribed Force : NO CROSSBRIDGES -> displacement = inf");
  // The message gives the force for all filaments: 1.0 per filament times 2 filaments is 2 pN.
  EXPECT_NE(o.output.find(" no crossbridge is attached to carry the prescribed force 2 pN (all "
                          "filaments)\n"),
            std::string::npos)
    << o.output;
}

TEST(MCModel, NoFilamentAndUnknownLattice)
{
  McRig rig;
  // No filament: refused where the count is read, before anything is built.
  testutil::Outcome o = testutil::run_captured([&rig]() {
    std::unique_ptr<MacroModel> numerics = rig.build_numerics(0, 2);
    std::printf("built\n");
  });
  EXPECT_EQ(o.exit_code, 1);
  // The whole output is compared, so a stray "built" would fail the test as well.
  EXPECT_EQ(o.output, "Nemamo ni jedan filament!\nnumeric_mc.prm: filaments = 0 must be at least 1 "
                      "(filaments side by side in a half-sarcomere)\n");

  testutil::Outcome u = testutil::run_captured([&rig]() { rig.build_numerics(1, 0, "Nowhere"); });
  EXPECT_EQ(u.exit_code, 1);
  // The registry's line, then the file and entry that held the key and the
  // keys that are registered, in key order (the test lattice among them).
  std::string const first = "Nowhere is an unknown type\n";
  // This has to stop the test on a mismatch, because the next lines cut the output at the length
  // of this text.
  ASSERT_EQ(u.output.substr(0, first.size()), first) << u.output;
  std::string const second = u.output.substr(first.size());
  // The first newline is also the last character, so one line follows the registry's; it is
  // stripped before the keys are compared.
  ASSERT_EQ(second.find('\n'), second.size() - 1) << u.output;
  EXPECT_TRUE(testutil::lists_keys(second.substr(0, second.size() - 1),
                                   "numeric_mc.prm: geometry = 'Nowhere' names no registered type; "
                                   "the registered keys are: ",
                                   {"Flight", "Simple", "TestChainLattice", "Varsk", "Vertebrae"}));
}

TEST(MCModel, RegulatedRunNeedsSlowAndFastModelsThatSeeTheSite)
{
  McRig rig;
  currentTimeStep = 0.001;
  // Belongs to the test, not to the rig, and uses the rig's crossbridge law, so it is declared
  // after the rig and destroyed before it.
  SiteBlindModel blind(ModelParameter_s{rig.xb_law.get(), ""});
  struct Case
  {
    char const* name;
    Model* slow;
    Model* fast;
    char const* activation;
    std::string output;  // empty: built
  } const cases[] = {
    {"slow model blind, regulated", &blind, rig.fast.get(), "Fixed",
     "The slow crossbridge model cannot see regulated actin sites\n"},
    {"fast model blind, regulated", rig.slow.get(), &blind, "Fixed",
     "The fast crossbridge model cannot see regulated actin sites\n"},
    // One class for both, as in a run: the fast model, built first, is named.
    {"both blind, regulated", &blind, &blind, "Fixed",
     "The fast crossbridge model cannot see regulated actin sites\n"},
    {"both blind, unregulated", &blind, &blind, "None", ""},
  };
  for (Case const& c : cases)
  {
    SCOPED_TRACE(c.name);
    testutil::Outcome const o = testutil::run_captured([&]() {
      // The third model is null in all cases, and the unregulated one must still build.
      std::unique_ptr<MacroModel> numerics = rig.build_numerics(
        1, 0, "TestChainLattice", c.activation, MacroModelParameter{c.slow, c.fast, nullptr});
      std::printf("built\n");
    });
    if (c.output.empty())
    {
      // Only the tail is compared, here the six characters of "built\n", so text printed earlier
      // during the build does not matter.
      EXPECT_EQ(o.exit_code, 0) << o.output;
      EXPECT_EQ(o.output.substr(o.output.size() - 6), "built\n") << o.output;
    }
    else
    {
      EXPECT_EQ(o.exit_code, 1) << o.output;
      EXPECT_EQ(o.output.substr(o.output.size() - c.output.size()), c.output) << o.output;
    }
  }
}
