#include "geometry/geometry.h"

#include "core/generic_factory.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// The keys that every lattice shares are declared in one place: each lattice
// still names its own sub-filaments' keys (unnumbered for a single thin
// sub-filament) and keeps its own defaults.
TEST(LatticeKeys, EachLatticeNamesItsLastThinSubFilamentAndKeepsItsDefaults)
{
  struct Case
  {
    char const* key;
    char const* file;
    unsigned last_thin;
    char const* e_key;
    char const* a_key;
    double e_thick, a_thick, a_thin;
  };
  Case const cases[] = {
    {"Simple", "geom_simple.prm", 1, "e_actin", "a_actin", 3.25e3, 5.0, 5.04},
    {"Vertebrae", "geom_vertebrae.prm", 2, "e_actin2", "a_actin2", 3.52e3, 50.0, 50.4},
    {"Flight", "geom_flight.prm", 3, "e_actin3", "a_actin3", 3.52e3, 50.0, 50.4},
    {"Varsk", "geom_varsk.prm", 2, "e_actin2", "a_actin2", 3.52e3, 50.0, 50.4},
  };
  for (Case const& c : cases)
  {
    testutil::TempDir dir;
    std::unique_ptr<Geometry> g(
      Factory<Geometry, GeometryParameter_s>::instance().create_type(c.key, GeometryParameter_s()));
    double E = 0.0;
    double A = 0.0;
    g->get_fibre_stiffness(0, E, A);
    EXPECT_EQ(E, c.e_thick) << c.key;
    EXPECT_EQ(A, c.a_thick) << c.key;
    g->get_fibre_stiffness(c.last_thin, E, A);
    EXPECT_EQ(E, 1.27e3) << c.key;
    EXPECT_EQ(A, c.a_thin) << c.key;
    g->get_fibre_stiffness(c.last_thin + 1, E, A);
    EXPECT_EQ(E, 0.0) << c.key;
    EXPECT_EQ(A, 0.0) << c.key;
    EXPECT_FALSE(g->is_actin(0)) << c.key;
    EXPECT_TRUE(g->is_actin(c.last_thin)) << c.key;

    testutil::write_file(c.file, std::string("subsection actin\n  set ") + c.e_key +
                                   " = 1e200\n  set " + c.a_key + " = 1e200\nend\n");
    testutil::Outcome const o = testutil::run_captured([&c]() {
      Factory<Geometry, GeometryParameter_s>::instance().create_type(c.key, GeometryParameter_s());
    });
    EXPECT_EQ(o.exit_code, 1) << c.key;
    EXPECT_EQ(testutil::first_line(o.output),
              std::string(c.file) + ": " + c.e_key + " = 1e+200 with " + c.a_key +
                " = 1e+200 gives the axial stiffness E * A = inf, which must be a finite "
                "positive number")
      << c.key;
  }
}
} // namespace
