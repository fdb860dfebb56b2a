#include "geometry/geometry.h"

#include "core/generic_factory.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// The defaults of the program's lattices where their files differ: the
// thick filament's modulus and cross-section, the thin cross-section.
struct Defaults
{
  char const* key;
  double e_thick, a_thick, a_thin;
};
Defaults const program_defaults[] = {
  {"Simple", 3.25e3, 5.0, 5.04},
  {"Vertebrae", 3.52e3, 50.0, 50.4},
  {"Flight", 3.52e3, 50.0, 50.4},
  {"Varsk", 3.52e3, 50.0, 50.4},
};

// The keys that every lattice shares are declared in one place: each lattice
// still names its own sub-filaments' keys (unnumbered for a single thin
// sub-filament) and keeps its own defaults. Every registered lattice built
// on Lattice is checked, its file and its thin sub-filaments taken from the
// lattice itself; the defaults that differ are held for the program's own
// lattices (a new lattice's defaults are held against its block of
// docs/inputs.md by the reference test).
TEST(LatticeKeys, EachLatticeNamesItsLastThinSubFilamentAndKeepsItsDefaults)
{
  unsigned program_lattices = 0;
  for (std::string const& key : Factory<Geometry, GeometryParameter_s>::instance().keys())
  {
    SCOPED_TRACE(key);
    testutil::TempDir dir;
    std::unique_ptr<Geometry> g(
      Factory<Geometry, GeometryParameter_s>::instance().create_type(key, GeometryParameter_s()));
    Lattice const* lattice = dynamic_cast<Lattice const*>(g.get());
    if (lattice == nullptr)
      continue;
    std::string const file = lattice->file_name;
    unsigned const last_thin = static_cast<unsigned>(lattice->e_fibres.size() - 1);
    ASSERT_GE(last_thin, 1u);
    std::string const number = last_thin == 1 ? "" : std::to_string(last_thin);
    std::string const e_key = "e_actin" + number;
    std::string const a_key = "a_actin" + number;

    double E = 0.0;
    double A = 0.0;
    for (Defaults const& d : program_defaults)
      if (key == d.key)
      {
        ++program_lattices;
        g->get_fibre_stiffness(0, E, A);
        EXPECT_EQ(E, d.e_thick);
        EXPECT_EQ(A, d.a_thick);
        g->get_fibre_stiffness(last_thin, E, A);
        EXPECT_EQ(A, d.a_thin);
      }
    g->get_fibre_stiffness(last_thin, E, A);
    EXPECT_EQ(E, 1.27e3);
    g->get_fibre_stiffness(last_thin + 1, E, A);
    EXPECT_EQ(E, 0.0);
    EXPECT_EQ(A, 0.0);
    EXPECT_FALSE(g->is_actin(0));
    EXPECT_TRUE(g->is_actin(last_thin));

    testutil::write_file(file, "subsection actin\n  set " + e_key + " = 1e200\n  set " + a_key +
                                 " = 1e200\nend\n");
    testutil::Outcome const o = testutil::run_captured([&key]() {
      Factory<Geometry, GeometryParameter_s>::instance().create_type(key, GeometryParameter_s());
    });
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(testutil::first_line(o.output),
              file + ": " + e_key + " = 1e+200 with " + a_key +
                " = 1e+200 gives the axial stiffness E * A = inf, which must be a finite "
                "positive number");
  }
  EXPECT_EQ(program_lattices, sizeof program_defaults / sizeof program_defaults[0]);
}
} // namespace
