/*
 * Checks ModelRalmMyBPC, a variant of ModelRalm that keeps binding and unbinding and has 0.0 for
 * the other rates. It prints a banner on construction and reads its own fixed parameter file
 * whatever name it is given, so tests that set parameters must write model_ralmMyBPC.prm. The full
 * ModelRalm, built from equal parameters, serves as the reference for the shared rates.
 */
#include "kinetics/model_ralmMyBPC.h"

#include "core/generic_factory.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class RalmMyBPCModel : public model_test::ModelFixture
{
};

// Compared byte for byte, including the space before the newline: 22 + 9 + 24 characters, then "
// \n".
std::string const banner = std::string(22, '<') + "RalmMyBPC" + std::string(24, '>') + " \n";

TEST_F(RalmMyBPCModel, BannerFirstAndTheFixedFileWhateverTheNameGiven)
{
  // Missing file: banner, then the defaults notice.
  testutil::Outcome missing = testutil::run_captured([&]() {
    ModelRalmMyBPC m(params("model_ralm.prm"));
  });
  ASSERT_EQ(missing.exit_code, 0) << missing.output;
  EXPECT_EQ(missing.output.substr(0, banner.size()), banner);
  EXPECT_NE(missing.output.find("model_ralmMyBPC.prm"), std::string::npos) << missing.output;

  // The two files differ only in GBind, so the printed value tells which was read: 5 means the
  // fixed name won over the one passed in. The exact comparison also shows that no defaults notice
  // appears once the file exists.
  testutil::write_file("model_ralm.prm", "subsection ralm\n  set GBind = 1.0\nend\n");
  testutil::write_file("model_ralmMyBPC.prm", "subsection ralm\n  set GBind = 5.0\nend\n");
  testutil::Outcome present = testutil::run_captured([&]() {
    ModelRalmMyBPC m(params("model_ralm.prm"));
    std::printf("GBind %g\n", m.GBind);
  });
  EXPECT_EQ(present.output, banner + "GBind 5\n");
}

TEST_F(RalmMyBPCModel, OnlyBindsAndUnbinds)
{
  // Each model reads a different file, so both get the same contents; otherwise the exact
  // comparisons below would compare different parameters.
  testutil::write_file("model_ralmMyBPC.prm", "subsection ralm\n  set GBind = 3.63\nend\n");
  testutil::write_file("model_ralm.prm", "subsection ralm\n  set GBind = 3.63\nend\n");
  ModelRalmMyBPC c(params("model_ralm.prm"));
  ModelRalm full(params("model_ralm.prm"));
  // The same rescaled binding constant and threshold as the full cycle.
  EXPECT_EQ(c.k_bind, full.k_bind);
  EXPECT_EQ(c.x0, full.x0);
  for (double x : {-5.0, -1.0, 0.0, 2.0, 6.0})
  {
    EXPECT_EQ(c.get_k(x, 0, 1), full.get_k(x, 0, 1)) << x;
    EXPECT_EQ(c.get_k(x, 1, 0), full.get_k(x, 1, 0)) << x;
    EXPECT_GT(c.get_k(x, 1, 0), 0.0) << x;
    EXPECT_EQ(c.get_k(x, 1, 2), 0.0) << x;
    EXPECT_EQ(c.get_k(x, 2, 1), 0.0) << x;
    EXPECT_EQ(c.get_k(x, 2, 0), 0.0) << x;
    EXPECT_EQ(c.get_k(x, 0, 2), 0.0) << x;
  }
  EXPECT_EQ(c.power_stroke(1), 0.0);
  // Both blocks carry the same heading: fast/slow and protein-C are alike in the listing.
  std::string const text = listing();
  std::string const heading = "\t*** RALM MODEL ***********************\n\n";
  ASSERT_EQ(text.find(heading), 0u);
  // Each of the two models has written one block. Equal halves mean the blocks agree in full,
  // values included, not just in their heading.
  EXPECT_EQ(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
}

TEST_F(RalmMyBPCModel, RegisteredUnderItsKey)
{
  testutil::Outcome o = testutil::run_captured([&]() {
    Model* m = create_or_die<Model, ModelParameter_s>("RalmMyBPC", params("x.prm"));
    std::printf("%d\n", dynamic_cast<ModelRalmMyBPC*>(m) != nullptr ? 1 : 0);
    delete m;
  });
  EXPECT_EQ(o.output.substr(0, banner.size()), banner);
  // No parameter file exists here, so a notice may stand between the banner and the result; only
  // the two ends of the output are compared.
  EXPECT_EQ(o.output.substr(o.output.size() - 2), "1\n");
}

// The stroke parameters reach no rate of this model: a threshold that is not
// finite (no reverse-stroke cap) does not stop it.
TEST_F(RalmMyBPCModel, StrokeParametersThatGiveNoThresholdAreHarmless)
{
  testutil::write_file("model_ralmMyBPC.prm", "subsection ralm\n  set k_21_cap = 0.0\nend\n");
  testutil::Outcome o = testutil::run_captured([&]() {
    ModelRalmMyBPC m(params("x.prm"));
    // Prints three flags or rates: the threshold is not finite (0), the stroke rate is 0, and
    // unbinding is still positive (1).
    std::printf("%d %g %g\n", std::isfinite(m.x0) ? 1 : 0, m.get_k(0.0, 1, 2),
                m.get_k(0.0, 1, 0) > 0.0 ? 1.0 : 0.0);
  });
  EXPECT_EQ(o.exit_code, 0) << o.output;
  EXPECT_EQ(o.output, banner + "0 0 1\n");
}

TEST_F(RalmMyBPCModel, FailuresNameThisModel)
{
  testutil::write_file("model_ralmMyBPC.prm", "subsection ralm\n  set k_bind = 0.0\nend\n");
  testutil::Outcome o = testutil::run_captured([&]() { ModelRalmMyBPC m(params("x.prm")); });
  EXPECT_EQ(o.exit_code, 1);
  // The banner is printed before the failure, so the message is looked for from the second line
  // on.
  std::string const second = o.output.substr(o.output.find('\n') + 1);
  EXPECT_EQ(second.rfind("RalmMyBPC: the rescaling of k_bind has a zero normalisation", 0), 0u)
    << o.output;
}
} // namespace
