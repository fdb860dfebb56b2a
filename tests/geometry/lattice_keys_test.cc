#include "geometry/geometry.h"

#include "core/generic_factory.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// The program's own lattices: their files, their last thin sub-filament and
// its keys, and the defaults where their files differ (the thick filament's
// modulus and cross-section, the thin cross-section).
struct ProgramLattice
{
  char const* key;
  char const* file;
  unsigned last_thin;
  char const* e_key;
  char const* a_key;
  double e_thick, a_thick, a_thin;
};
ProgramLattice const program_lattices[] = {
  {"Simple", "geom_simple.prm", 1, "e_actin", "a_actin", 3.25e3, 5.0, 5.04},
  {"Vertebrae", "geom_vertebrae.prm", 2, "e_actin2", "a_actin2", 3.52e3, 50.0, 50.4},
  {"Flight", "geom_flight.prm", 3, "e_actin3", "a_actin3", 3.52e3, 50.0, 50.4},
  {"Varsk", "geom_varsk.prm", 2, "e_actin2", "a_actin2", 3.52e3, 50.0, 50.4},
};

// The keys that every lattice shares are declared in one place: each lattice
// still names its own sub-filaments' keys (unnumbered for a single thin
// sub-filament), reads its own file and keeps its own defaults. The last
// thin sub-filament's modulus and cross-section are refused by their names
// once their product overflows.
TEST(LatticeKeys, EachLatticeNamesItsLastThinSubFilamentAndKeepsItsDefaults)
{
  for (ProgramLattice const& p : program_lattices)
  {
    SCOPED_TRACE(p.key);
    testutil::TempDir dir;
    std::unique_ptr<Geometry> g(
      Factory<Geometry, GeometryParameter_s>::instance().create_type(p.key, GeometryParameter_s()));
    ASSERT_NE(dynamic_cast<Lattice const*>(g.get()), nullptr);
    EXPECT_EQ(std::string(g->file_name), p.file);

    double E = 0.0;
    double A = 0.0;
    g->get_fibre_stiffness(0, E, A);
    EXPECT_EQ(E, p.e_thick);
    EXPECT_EQ(A, p.a_thick);
    g->get_fibre_stiffness(p.last_thin, E, A);
    EXPECT_EQ(E, 1.27e3);
    EXPECT_EQ(A, p.a_thin);
    g->get_fibre_stiffness(p.last_thin + 1, E, A);
    EXPECT_EQ(E, 0.0);
    EXPECT_EQ(A, 0.0);
    EXPECT_FALSE(g->is_actin(0));
    EXPECT_TRUE(g->is_actin(p.last_thin));

    testutil::write_file(p.file, std::string("subsection actin\n  set ") + p.e_key +
                                   " = 1e200\n  set " + p.a_key + " = 1e200\nend\n");
    testutil::Outcome const o = testutil::run_captured([&p]() {
      Factory<Geometry, GeometryParameter_s>::instance().create_type(p.key, GeometryParameter_s());
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output),
              std::string(p.file) + ": " + p.e_key + " = 1e+200 with " + p.a_key +
                " = 1e+200 gives the axial stiffness E * A = inf, which must be a finite "
                "positive number");
  }
}

// Any other registered lattice built on Lattice (one that a test registers,
// or a new one) shares the default modulus of the thin sub-filaments and
// the stiffness lists' bounds.
TEST(LatticeKeys, EveryLatticeSharesTheThinModulusDefault)
{
  unsigned lattices = 0;
  for (std::string const& key : Factory<Geometry, GeometryParameter_s>::instance().keys())
  {
    SCOPED_TRACE(key);
    testutil::TempDir dir;
    std::unique_ptr<Geometry> g(
      Factory<Geometry, GeometryParameter_s>::instance().create_type(key, GeometryParameter_s()));
    Lattice const* lattice = dynamic_cast<Lattice const*>(g.get());
    if (lattice == nullptr)
      continue;
    ++lattices;
    std::size_t const fibres = lattice->e_fibres.size();
    ASSERT_GE(fibres, 2u);
    double E = 0.0;
    double A = 0.0;
    EXPECT_FALSE(g->is_actin(0));
    for (unsigned f = 1; f < fibres; ++f)
    {
      g->get_fibre_stiffness(f, E, A);
      EXPECT_EQ(E, 1.27e3) << "thin sub-filament " << f;
      EXPECT_TRUE(g->is_actin(f));
    }
    g->get_fibre_stiffness(static_cast<unsigned>(fibres), E, A);
    EXPECT_EQ(E, 0.0);
    EXPECT_EQ(A, 0.0);
  }
  EXPECT_GE(lattices, sizeof program_lattices / sizeof program_lattices[0]);
}
} // namespace
