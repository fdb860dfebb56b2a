#include "geometry/geometry_varsk.h"

#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "geometry/geometry_tools.h"

#include <cmath>
#include <cstdio>

namespace
{
[[maybe_unused]] bool const registered = Factory<Geometry, GeometryParameter_s>::instance().register_type(
  "Varsk", &FactoryHelper<GeometryVarsk, Geometry, GeometryParameter_s>::create);

char const* const parameter_file = "geom_varsk.prm";
lattice::KeyDefaults const defaults = {"14.3", "3.52e3", "50.0", "50.4", "15.0"};

// The three target directions of the heads of each crown rotation: 180, 300
// and 420 degrees, turned by 40 degrees per rotation.
double const targets[3][3] = {{3.141592653589793, 5.235987755982988, 7.330382858376184},
                              {3.839724354387525, 5.934119456780721, 8.028514559173916},
                              {4.537856055185257, 6.632251157578452, 8.726646259971648}};
// A head is aimed along a target direction within 25 degrees of its azimuth.
double const aim_tolerance = 0.4363323129985824;
// Largest accepted site mismatch: 25 degrees for "C4", 20 for "C3".
double const tolerance_c4 = 0.4363323129985824;
double const tolerance_c3 = 0.3490658503988659;
// Mismatch recorded for a site that an aimed head cannot face.
double const rejected = -99.0;
} // namespace

GeometryVarsk::GeometryVarsk(GeometryParameter_s const&)
  : Lattice(2), model(1), umap{}, head_azimuths{}, tolerance_(tolerance_c4)
{
  file_name = parameter_file;
  lattice::SharedRead read;
  std::string rule;
  std::vector<ParameterEntry> keys;
  add_myosin_keys(keys, thick_node_count(read.thick_count), defaults);
  add_actin_keys(keys, read, 4294967295L, defaults);
  add_xamax_key(keys, defaults);
  keys.push_back(word_entry("numerics", "model", "C4", "C3|C4", rule,
                            "Rule of the site azimuths: C4 turns consecutive sites by -pi (P - 1) "
                            "/ P, C3 faces sites 2j and 2j + 1 opposite ways and turns each pair by "
                            "2 pi / P (P the actin_period)"));
  ParameterFile prm;
  declare_table(prm, keys);
  prm.read_input(parameter_file);
  get_table(prm, keys);

  n_myosin_nodes = static_cast<std::uint32_t>(read.thick_count);
  if (rule == "C3")
    model = 0;
  else if (rule == "C4")
    model = 1;
  // The thin sub-filaments start at 0.0.
  check_shared(read, 6, "myosin_heads", 0.0, nullptr, parameter_file);
  tolerance_ = model == 0 ? tolerance_c3 : tolerance_c4;

  // Site azimuths, once per residue, so that the search only looks them up.
  double const P = static_cast<double>(actin_period);
  lattice::allocate_tables({&azimuths_},
                           model == 0 ? 2 * static_cast<std::size_t>(actin_period) : actin_period,
                           actin_period, "a site-azimuth table", parameter_file);
  if (model == 1)
  {
    // One strand: consecutive sites turn by -pi (P - 1) / P.
    double const turn = -M_PI * static_cast<double>(actin_period - 1) / P;
    for (std::size_t k = 0; k < azimuths_.size(); ++k)
    {
      double theta = normalise_angle(static_cast<double>(k) * turn);
      if (theta < 0.0)
        theta += 2.0 * M_PI;
      azimuths_[k] = theta;
    }
  }
  else
  {
    // Two strands: sites 2j and 2j + 1 face opposite ways, each pair turns by 2 pi / P.
    for (std::size_t t = 0; t < azimuths_.size(); ++t)
    {
      double theta = static_cast<double>(t / 2) * (2.0 * M_PI) / P;
      if (t % 2 == 1)
        theta += M_PI;
      if (theta > 2.0 * M_PI)
        theta -= 2.0 * M_PI;
      azimuths_[t] = theta;
    }
  }

  create_umap();
}

GeometryVarsk::~GeometryVarsk() {}

void GeometryVarsk::create_umap()
{
  for (unsigned h = 0; h < 3; ++h)
  {
    double const a = normalise_angle(static_cast<double>(h) * 2.0 * M_PI / 3.0);
    double const b = normalise_angle(a + M_PI);
    head_azimuths[h][0] = a;
    head_azimuths[h][1] = b;
    head_azimuths[h][2] = 0.0;
    std::printf("%i %f %f\n", static_cast<int>(h), a, b);
  }
  for (unsigned k = 0; k < 2; ++k)
    for (unsigned h = 0; h < 3; ++h)
      for (unsigned q = 0; q < 3; ++q)
      {
        double const az = head_azimuths[h][k];
        umap[k][3 * q + h] = 0.0;
        for (unsigned m = 1; m <= 3; ++m)
          if (angular_distance(targets[q][m - 1], az) < aim_tolerance)
            umap[k][3 * q + h] = static_cast<double>(m);
      }
  for (unsigned k = 0; k < 2; ++k)
  {
    std::printf("Actin %i \n", static_cast<int>(k));
    for (unsigned h = 0; h < 3; ++h)
      std::printf("%e %e %e \n", umap[k][h], umap[k][3 + h], umap[k][6 + h]);
  }
  std::fflush(stdout);
}

double GeometryVarsk::site_azimuth(std::uint32_t site) const
{
  return azimuths_[site % azimuths_.size()];
}

bool GeometryVarsk::aimed_mismatch(unsigned head, unsigned rotation, std::uint32_t site,
                                   unsigned fibre, double& value) const
{
  if (head > 2 || rotation > 2 || fibre < 1 || fibre > 2)
    return false;
  if (!(umap[fibre - 1][3 * rotation + head] > 0.0))
    return false;
  double const d = angular_distance(site_azimuth(site), head_azimuths[head][fibre - 1]);
  value = d < tolerance_ ? d : rejected;
  return true;
}

void GeometryVarsk::get_angles(unsigned head, unsigned rotation, std::uint32_t site,
                               unsigned fibre, std::vector<BindingSite_s>& out) const
{
  double value = 0.0;
  if (aimed_mismatch(head, rotation, site, fibre, value))
    out.push_back(BindingSite_s{value, site, fibre});
}

void GeometryVarsk::initialize_filament(FilamentData& data) const
{
  // Two thin sub-filaments, starting at 0.0.
  lattice::place_nodes(data, 2, n_myosin_nodes, n_actin_nodes, myosin_offset, dx_myosin, dx_actin,
                       0.0);

  std::uint32_t const crowns = n_myosin_nodes - 1;
  data.heads.resize(6 * static_cast<std::size_t>(crowns));
  std::size_t next = 0;
  for (std::uint32_t c = 0; c < crowns; ++c)
  {
    std::uint32_t const q = (c + 1) % 3;
    for (std::uint32_t j = 0; j < 6; ++j)
      data.heads[next++] = lattice::make_head(c + 1, 16 * q + j % 3, SLOW_HEAD);
  }
  lattice::copy_reference_positions(data);
}

void GeometryVarsk::get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                                      std::vector<BindingSite_s>& out) const
{
  out.reserve(20);
  unsigned q = 0;
  unsigned h = 0;
  if (!lattice::decode_orientation(head.orientation, 3, 3, q, h))
    return;
  double const x = data.positions[0][head.node];

  // The best-aligned site of the window on the sub-filaments the head is aimed
  // at, bound or not: the first with the smallest accepted mismatch.
  bool have_best = false;
  double best = 0.0;
  std::uint32_t best_site = 0;
  unsigned best_fibre = 0;
  for (unsigned f = 1; f <= 2; ++f)
  {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    lattice::reach_window(data.positions[f], x, xamax, lo, hi);
    for (std::uint32_t i = lo; i < hi; ++i)
    {
      double value = 0.0;
      if (!aimed_mismatch(h, q, i, f, value))
        continue;
      if (value >= -10.0 && value < 2.0 * M_PI && (!have_best || value < best))
      {
        have_best = true;
        best = value;
        best_site = i;
        best_fibre = f;
      }
    }
  }
  if (!have_best)
    return;

  // The best site and its neighbours two places away on the same strand, when
  // they exist and are free and available; s - 2 wraps below site 0 and then
  // lies beyond the last node.
  std::valarray<unsigned> const& bound = data.bound_heads[best_fibre];
  std::valarray<ActinSite_s> const& sites = data.actin_sites[best_fibre];
  std::uint32_t const candidates[3] = {best_site - 2u, best_site, best_site + 2u};
  for (std::uint32_t s : candidates)
    if (s < n_actin_nodes && bound[s] == 0 && sites[s].binding_factor > 0.0)
      out.push_back(BindingSite_s{1.0, s, best_fibre});
}
