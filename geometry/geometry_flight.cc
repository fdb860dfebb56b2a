/*
 * Builds a lattice of one thick and three thin sub-filaments and finds the free sites that a head
 * can reach. The constructor reads the parameter file, then tabulates an orientation weight per
 * residue, rotation, head and thin sub-filament through get_angles. initialize_filament gives each
 * head a code made of its rotation and index; get_binding_sites decodes it, narrows the sites to
 * the reach window and takes the weights from the tables. The cross-section geometry is thus
 * worked out once, not at each search.
 */
#include "geometry/geometry_flight.h"

#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "geometry/geometry_tools.h"

#include <cmath>

namespace
{
[[maybe_unused]] bool const registered = Factory<Geometry, GeometryParameter_s>::instance().register_type(
  "Flight", &FactoryHelper<GeometryFlight, Geometry, GeometryParameter_s>::create);

char const* const parameter_file = "geom_flight.prm";
lattice::KeyDefaults const defaults = {"14.5", "3.52e3", "50.0", "50.4", "15.0"};

// Head orientation of the four heads of a crown around the thick filament and
// the turn of the second crown rotation.
double const head_beta[4] = {0.0, M_PI / 2.0, 0.0, M_PI / 2.0};
double const rotation_beta[2] = {0.0, -0.7853981633974483};
// Side of the thin filament that a head faces first, and the opposite side.
double const first_side[4] = {0.0, M_PI, M_PI, 0.0};
double const second_side[4] = {M_PI, 0.0, 0.0, M_PI};
// Head-mismatch factor of the orientation weight.
double const head_factor = 3.0;
} // namespace

GeometryFlight::GeometryFlight(GeometryParameter_s const&) : Lattice(3)
{
  file_name = parameter_file;
  lattice::SharedRead read;
  std::vector<ParameterEntry> keys;
  add_myosin_keys(keys, thick_node_count(read.thick_count), defaults);
  // The lower limit of 1 matters as much as the upper one: actin_period is a divisor in get_angles
  // and in the table index.
  add_actin_keys(keys, read, 4294967295L, defaults);
  add_axial_keys(keys);
  add_xamax_key(keys, defaults);
  ParameterFile prm;
  declare_table(prm, keys);
  prm.read_input(parameter_file);
  get_table(prm, keys);

  // Must be set before check_shared, which in turn fills actin_period, and the table sizes below
  // depend on that.
  n_myosin_nodes = static_cast<std::uint32_t>(read.thick_count);
  // The thin sub-filaments start at the first crown.
  check_shared(read, 4, "myosin_heads", myosin_offset, "myosin_offset", parameter_file);

  lattice::allocate_tables({&site_weights1, &site_weights2, &site_weights3},
                          8 * static_cast<std::size_t>(actin_period), actin_period,
                          "orientation tables", parameter_file);

  // Weight of the best-facing candidate of every (residue, rotation, head,
  // thin sub-filament); -1.0 where the head cannot reach the site.
  std::vector<double>* const tables[3] = {&site_weights1, &site_weights2, &site_weights3};
  std::vector<BindingSite_s> candidates;
  candidates.reserve(2);
  double sum = 0.0;
  unsigned long found = 0;
  for (std::uint32_t r = 0; r < actin_period; ++r)
    for (unsigned q = 0; q < 2; ++q)
      for (unsigned h = 0; h < 4; ++h)
        for (unsigned f = 1; f <= 3; ++f)
        {
          candidates.clear();
          get_angles(h, q, r, f, candidates);
          // get_angles can append two candidates, and the table keeps the first, so the order of
          // its two sides decides the stored weight. Residue 2, rotation 1, head 3 goes to index
          // 16 + 4 + 3 = 23.
          lattice::store_first_weight(*tables[f - 1], 8 * static_cast<std::size_t>(r) + 4 * q + h,
                                      candidates, sum, found);
        }
  // One mean serves all three tables, so their weights stay comparable. If the weights found were
  // 2 and 4, the mean 3 would turn them into 0.67 and 1.33, and a missing entry into -0.33, still
  // negative for the lookup.
  lattice::normalise_weights({&site_weights1, &site_weights2, &site_weights3}, sum, found,
                             parameter_file);
}

GeometryFlight::~GeometryFlight() {}

void GeometryFlight::get_angles(unsigned head, unsigned rotation, std::uint32_t site,
                                unsigned fibre, std::vector<BindingSite_s>& out) const
{
  if (head > 3 || rotation > 1 || fibre < 1 || fibre > 3)
    return;
  // The azimuth repeats with the residue: with a period of 28, sites 7 and 35 both lie at pi / 2.
  double const phi =
    static_cast<double>(site % actin_period) * (2.0 * M_PI) / static_cast<double>(actin_period);

  // Thin-filament centres around the thick filament at the origin: 0 and 60
  // degrees, and the third at 120 degrees for rotation 0 or -60 for rotation 1.
  double const d = d_actin_myosin;
  dealii::Point<2, double> centre;
  if (fibre == 1)
    centre = dealii::Point<2, double>(d, 0.0);
  else if (fibre == 2)
    centre = dealii::Point<2, double>(d * 0.5000000000000001, d * 0.8660254037844386);
  else if (rotation == 0)
    centre = dealii::Point<2, double>(d * -0.4999999999999998, d * 0.8660254037844387);
  else
    centre = dealii::Point<2, double>(d * 0.4999999999999998, d * -0.8660254037844387);

  dealii::Point<2, double> const origin(0.0, 0.0);
  GeometryParameters_s const radii{radius_actin, radius_myosin};
  double const beta = head_beta[head] + rotation_beta[rotation];
  double const alphas[2] = {phi + first_side[head], phi + second_side[head]};
  for (double alpha : alphas)
  {
    double head_mismatch = 0.0;
    double site_mismatch = 0.0;
    if (find_angle(centre, origin, alpha, beta, radii, head_mismatch, site_mismatch) &&
        std::fabs(head_mismatch) < M_PI / 3.0)
    {
      // The weight runs from 0 to 4. The head's factor falls to 0 just as its mismatch reaches the
      // pi / 3 cutoff, so the weight has no jump there; at pi / 6 it is 1, half its peak. The
      // site's factor repeats every pi, so a mismatch of pi counts as none.
      double const weight =
        (1.0 + std::cos(head_factor * head_mismatch)) * (1.0 + std::cos(2.0 * site_mismatch));
      out.push_back(BindingSite_s{weight, site, fibre});
    }
  }
}

void GeometryFlight::get_angles_cached(unsigned head, unsigned rotation, std::uint32_t site,
                                       unsigned fibre, std::vector<BindingSite_s>& out,
                                       double factor) const
{
  std::vector<double> const* table = nullptr;
  if (fibre == 1)
    table = &site_weights1;
  else if (fibre == 2)
    table = &site_weights2;
  else if (fibre == 3)
    table = &site_weights3;
  else
    return;
  // The caller must pass a rotation below 2 and a head below 4, or the index lands in another
  // residue's entries; get_binding_sites ensures this through decode_orientation.
  double const w = (*table)[8 * static_cast<std::size_t>(site % actin_period) + 4 * rotation + head];
  if (w > 0.0)
    out.push_back(BindingSite_s{w * factor, site, fibre});
}

void GeometryFlight::initialize_filament(FilamentData& data) const
{
  // Three thin sub-filaments, starting at the first crown.
  lattice::place_nodes(data, 3, n_myosin_nodes, n_actin_nodes, myosin_offset, dx_myosin, dx_actin,
                       myosin_offset);

  std::uint32_t const crowns = n_myosin_nodes - 1;
  data.heads.resize(4 * static_cast<std::size_t>(crowns));
  std::size_t next = 0;
  for (std::uint32_t c = 0; c < crowns; ++c)
  {
    // Crowns alternate between the two rotations. Crown 1 sits on node 2, and its head 2 gets code
    // 16 + 2 = 18, which decode_orientation splits back into rotation 1, head 2.
    std::uint32_t const q = c % 2;
    for (std::uint32_t h = 0; h < 4; ++h)
      data.heads[next++] = lattice::make_head(c + 1, 16 * q + h, SLOW_HEAD);
  }
  lattice::copy_reference_positions(data);
}

void GeometryFlight::get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                                       std::vector<BindingSite_s>& out) const
{
  out.reserve(20);
  unsigned q = 0;
  unsigned h = 0;
  if (!lattice::decode_orientation(head.orientation, 2, 4, q, h))
    return;
  double const x = data.positions[0][head.node];
  for (unsigned f = 1; f <= 3; ++f)
  {
    std::valarray<unsigned> const& bound = data.bound_heads[f];
    std::valarray<ActinSite_s> const& sites = data.actin_sites[f];
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    lattice::reach_window(data.positions[f], x, xamax, lo, hi);
    for (std::uint32_t i = lo; i < hi; ++i)
    {
      double const b = sites[i].binding_factor;
      if (bound[i] == 0 && b > 0.0)
        get_angles_cached(h, q, i, f, out, b);
    }
  }
}
