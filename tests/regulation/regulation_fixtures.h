#ifndef TOLVEK_TESTS_REGULATION_REGULATION_FIXTURES_H
#define TOLVEK_TESTS_REGULATION_REGULATION_FIXTURES_H

// Shared set-ups of the regulation tests: a small vertebrate lattice (the one
// lattice with regulatory chains), the model parameter record, a scripted
// and counted draw stream, and the calcium protocol file.

#include "core/run_state.h"
#include "geometry/geometry_vertebrae.h"
#include "regulation/activation.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace regulation_fixtures
{
// Ten sites per thin sub-filament (28.0 / 2.77 truncated) and two crowns of
// three heads at 5.0 and 19.3 nm, within reach of the sites. With segments
// of 3 sites each of the four chains (five even or five odd sites) has two
// segments, the second of which runs one position past the last site.
inline std::string small_vertebrate_file(int crowns = 2)
{
  return "subsection myosin\n  set myosin_offset = 5.0\n  set myosin_crowns = " + std::to_string(crowns) +
         "\n  set slowHeads_percent = 50\n  set fastHeads_percent = 50\nend\n"
         "subsection actin\n  set length_actin = 28.0\nend\n";
}

inline std::unique_ptr<GeometryVertebrae> small_vertebrate_lattice()
{
  testutil::write_file("geom_vertebrae.prm", small_vertebrate_file());
  return std::unique_ptr<GeometryVertebrae>(new GeometryVertebrae(GeometryParameter_s()));
}

inline ActivationModelParameter parameter_of(Geometry const& lattice, double dt)
{
  return ActivationModelParameter{&lattice, nullptr, nullptr, dt, 0, 100};
}

inline void write_ca_protocol(std::string const& lines)
{
  testutil::write_file("ca_protocol.dat", lines);
}

// Every draw of the program comes from here while the object lives: the
// scripted values first, then `fill`. Counts the draws.
struct Draws
{
  explicit Draws(double fill_value = 0.5)
  {
    script().clear();
    taken() = 0;
    fill() = fill_value;
    random_draw_hook = &next;
  }
  ~Draws() { random_draw_hook = nullptr; }
  void push(std::vector<double> const& r) { script().insert(script().end(), r.begin(), r.end()); }
  void push(unsigned n, double r) { script().insert(script().end(), n, r); }
  static std::deque<double>& script()
  {
    static std::deque<double> q;
    return q;
  }
  static int& taken()
  {
    static int n = 0;
    return n;
  }
  static double& fill()
  {
    static double f = 0.5;
    return f;
  }
  static double next()
  {
    ++taken();
    if (script().empty())
      return fill();
    double const r = script().front();
    script().pop_front();
    return r;
  }
};

// The filament record of a lattice without heads being placed: three
// sub-filaments (thick, thin 1, thin 2) of the given node counts.
inline FilamentData record_of(unsigned thick, unsigned thin1, unsigned thin2)
{
  FilamentData data;
  std::vector<unsigned> counts{thick, thin1, thin2};
  data.initialize(counts);
  return data;
}
} // namespace regulation_fixtures

#endif
