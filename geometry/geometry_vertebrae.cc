#include "geometry/geometry_vertebrae.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "geometry/geometry_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
[[maybe_unused]] bool const registered = Factory<Geometry, GeometryParameter_s>::instance().register_type(
  "Vertebrae", &FactoryHelper<GeometryVertebrae, Geometry, GeometryParameter_s>::create);

char const* const parameter_file = "geom_vertebrae.prm";
lattice::KeyDefaults const defaults = {"14.3", "3.52e3", "50.0", "50.4", "15.0"};

// Azimuth of the binding side of the thin filament that head h' faces.
double const head_alpha[3] = {M_PI, 1.0471975511965976, 5.235987755982989};
// Turn of the head against the thin filament axis for the three crown rotations:
// 0, +40 and -40 degrees.
double const rotation_beta[3] = {0.0, 0.6981317007977318, -0.6981317007977318};
// Head-mismatch factor of the orientation weight and the largest mismatch a
// head can bind across.
double const head_factor = 3.95;
double const max_head_mismatch = 1.0471975511965976;

// The first node in [0, n) whose position passes the test (at least a bound,
// or above it) by bisection, as over the whole sub-filament, but started in
// a bracket around guess, the node that the layout puts at the bound, and
// widened until it holds the answer: the current positions stay close to
// the reference ones, so a few nodes either side suffice.
template <typename Before>
std::uint32_t first_passing_near(double const* p, std::uint32_t n, std::uint32_t guess,
                                 Before before)
{
  std::uint32_t width = 4;
  for (;;)
  {
    std::uint32_t const a = guess > width ? guess - width : 0;
    std::uint32_t const b = (n - guess > width) ? guess + width : n;
    // All nodes before a fail the test, node b passes it.
    if ((a == 0 || before(p[a - 1])) && (b == n || !before(p[b])))
    {
      std::uint32_t lo = a, hi = b;
      while (lo < hi)
      {
        std::uint32_t const mid = lo + (hi - lo) / 2;
        if (before(p[mid]))
          lo = mid + 1;
        else
          hi = mid;
      }
      return lo;
    }
    if (a == 0 && b == n)
      return n; // unordered positions: no bracket; nothing passes in order
    width *= 4;
  }
}

// The first node in [0, n) whose position passes the test, on positions that
// never decrease, found from start: between the heads of one crown the window
// stays, between neighbouring crowns it moves by a few nodes. When the span
// of `reach` nodes either side of start holds it (the node before the span
// fails, the node after it passes), it is the span's first node plus the
// count of the span's nodes that fail, a sum without a branch to mispredict;
// otherwise walked, back while the node below passes too, on while this one
// fails.
template <typename Before>
std::uint32_t first_passing_from(double const* p, std::uint32_t n, std::uint32_t start,
                                 Before before)
{
  constexpr std::uint32_t reach = 8;
  std::uint32_t i = start < n ? start : n;
  std::uint32_t const a = i > reach ? i - reach : 0;
  std::uint32_t const b = n - i > reach ? i + reach : n;
  if ((a == 0 || before(p[a - 1])) && (b == n || !before(p[b])))
  {
    std::uint32_t failing = 0;
    for (std::uint32_t k = a; k < b; ++k)
      failing += before(p[k]) ? 1u : 0u;
    return a + failing;
  }
  while (i > 0 && !before(p[i - 1]))
    --i;
  while (i < n && before(p[i]))
    ++i;
  return i;
}

} // namespace

GeometryVertebrae::GeometryVertebrae(GeometryParameter_s const&)
  : Lattice(2), slow_fraction(0.0), a_offset(0.0), n_chains(4), nebulinDeficiency(0),
    residue_multiplier(0)
{
  file_name = parameter_file;
  read_parameters();

  lattice::allocate_tables({&site_weights1, &site_weights2},
                          18 * static_cast<std::size_t>(actin_period), actin_period,
                          "orientation tables", parameter_file);

  // Weight of every (residue, rotation, head, thin sub-filament); -1.0 where
  // the head cannot face the site.
  std::vector<double>* const tables[2] = {&site_weights1, &site_weights2};
  std::vector<BindingSite_s> candidate;
  candidate.reserve(1);
  double sum = 0.0;
  unsigned long found = 0;
  std::uint32_t const residues = 2 * actin_period;
  for (std::uint32_t r = 0; r < residues; ++r)
    for (unsigned q = 0; q < 3; ++q)
      for (unsigned h = 0; h < 3; ++h)
        for (unsigned f = 1; f <= 2; ++f)
        {
          candidate.clear();
          get_angles(h, q, r, f, candidate);
          lattice::store_first_weight(*tables[f - 1], 9 * static_cast<std::size_t>(r) + 3 * q + h,
                                      candidate, sum, found);
        }
  lattice::normalise_weights({&site_weights1, &site_weights2}, sum, found, parameter_file);
  residue_multiplier = UINT64_C(0xFFFFFFFFFFFFFFFF) / (2 * static_cast<std::uint64_t>(actin_period)) + 1;

  // The runs of consecutive sites for the coarse cap, while the repeat is
  // short enough to walk from every residue.
  if (residues <= 4096)
  {
    run_caps.assign(18 * static_cast<std::size_t>(cap_runs + 1), 0.0);
    for (unsigned f = 1; f <= 2; ++f)
      for (unsigned c = 0; c < 9; ++c)
      {
        double const* const w = tables[f - 1]->data() + c;
        double* const caps = run_caps.data() + ((f - 1) * 9 + c) * (cap_runs + 1);
        for (std::uint32_t r0 = 0; r0 < residues; ++r0)
        {
          double s = 0.0;
          std::uint32_t r = r0;
          for (std::uint32_t k = 1; k <= cap_runs; ++k)
          {
            s += std::max(w[9 * static_cast<std::size_t>(r)], 0.0);
            caps[k] = std::max(caps[k], s);
            r = r + 1 == residues ? 0 : r + 1;
          }
        }
      }
  }

  WriteToTolvekOutput();
}

GeometryVertebrae::~GeometryVertebrae() {}

void GeometryVertebrae::read_parameters()
{
  lattice::SharedRead read;
  long slow_percent = 0;
  long fast_percent = 0;
  long nebulin = 0;
  long titin = 0;
  long protein_c = 0;
  long protein_c_start = 0;
  long protein_c_number = 0;
  // The crown count plus node 0 must fit a node count; 2 * actin_period
  // residues must fit the site index.
  std::vector<ParameterEntry> myosin_keys;
  add_myosin_keys(myosin_keys,
                  count_entry("myosin", "myosin_crowns", "50", 1, 4294967294L,
                              "crowns of the thick filament", read.thick_count,
                              "Crowns of three heads on the thick filament, one per node after "
                              "node 0; must be at least 1, and the last crown, myosin_offset + "
                              "(myosin_crowns - 1) * dx_myosin, must lie before the Z-line, "
                              "length_actin + a_offset, with titin or without"),
                  defaults, true);
  myosin_keys.push_back(integer_entry("myosin", "slowHeads_percent", "0", slow_percent,
                                      "Chance (percent) that a crown's heads are driven by the "
                                      "slow model, drawn crown by crown"));
  myosin_keys.push_back(integer_entry("myosin", "fastHeads_percent", "100", fast_percent,
                                      "Share of the fast model (percent); slowHeads_percent and "
                                      "fastHeads_percent must add up to 100"));
  std::vector<ParameterEntry> other_keys;
  add_actin_keys(other_keys, read, 2147483647L, defaults);
  other_keys.push_back(real_entry("actin", "a_offset", "0.0", a_offset,
                                  "Position of thin node 0, the free end of the thin filament "
                                  "(nm)"));
  add_axial_keys(other_keys);
  add_xamax_key(other_keys, defaults);
  std::vector<ParameterEntry> const nebulin_and_titin_keys = {
    count_entry("nebulin", "nebulinDeficiency", "0", 0, 2,
                "0 none, 1 or 2 one of the two laws of shortening", nebulin,
                "Shortened thin filaments: 0 none; 1 or 2 draws for each thin sub-filament a "
                "length lost from its free end by one of two laws, its sites there cannot bind; "
                "must be 0, 1 or 2"),
    integer_entry("titin", "titin_enabled", "0", titin,
                  "1 puts a titin spring between the last thick node and the Z-line end of thin "
                  "sub-filament 1, with the law of titin_<law>.prm; any other value, none"),
    word_entry("titin", "titin_stiffness", "ConstantStiffness", see_and_titin_laws(),
               titin_stiffness, "Force law of titin, read from titin_<law>.prm"),
    real_entry("titin", "titin_length", "1.0", titin_length,
               "Length of titin at rest (nm): its extension is the gap from the last thick node to "
               "the Z-line less this length"),
  };
  std::vector<ParameterEntry> const protein_c_keys = {
    integer_entry("protein-C", "proteinCIndicator", "0", protein_c,
                  "Any value but 0 adds protein-C heads, driven by the modelMyBPC model of "
                  "simulation.prm"),
    count_entry("protein-C", "proteinCStartPosition", "15", 0, 4294967295L, "", protein_c_start,
                "First crown that may carry protein-C; of the crowns from it, those whose index is "
                "a multiple of 3 do; must not be negative"),
    count_entry("protein-C", "proteinCNumber", "7", 0, 4294967295L, "", protein_c_number,
                "Most crowns that carry protein-C; must not be negative"),
  };
  other_keys.insert(other_keys.end(), nebulin_and_titin_keys.begin(),
                    nebulin_and_titin_keys.end());
  add_see_keys(other_keys);
  other_keys.insert(other_keys.end(), protein_c_keys.begin(), protein_c_keys.end());

  ParameterFile prm;
  declare_table(prm, myosin_keys);
  declare_table(prm, other_keys);
  prm.read_input(parameter_file);

  get_table(prm, myosin_keys);
  n_myosin_nodes = static_cast<std::uint32_t>(read.thick_count) + 1;
  set_head_shares(slow_percent, fast_percent);

  get_table(prm, other_keys);
  nebulinDeficiency = static_cast<int>(nebulin);
  titin_enabled = static_cast<int>(titin);
  proteinC_enabled = static_cast<int>(protein_c);
  proteinCStartPosition = static_cast<std::uint32_t>(protein_c_start);
  proteinCNumber = static_cast<std::uint32_t>(protein_c_number);
  // Three heads per crown; the protein-C heads come on top.
  check_shared(read, 3, "myosin_crowns", a_offset, "a_offset", parameter_file);
  // The thin filaments' fixed end lies at the Z-line, at the end of the
  // filament as the file gives it; titin spans the gap from the last crown.
  set_filament_ends(prm, read, "myosin_crowns", a_offset, "a_offset");
}

void GeometryVertebrae::set_head_shares(long slow_percent, long fast_percent)
{
  if (slow_percent + fast_percent != 100)
    fatalf("Error: sum of slow and fast myosin heads must be equal to 100 [%%]\n"
           "%s: slowHeads_percent = %ld and fastHeads_percent = %ld sum to %ld",
           parameter_file, slow_percent, fast_percent, slow_percent + fast_percent);
  // The sum holds; each share must also be a percentage.
  if (slow_percent < 0 || slow_percent > 100)
    reject_value(parameter_file, "slowHeads_percent", std::to_string(slow_percent),
                 "must lie between 0 and 100");
  if (fast_percent < 0 || fast_percent > 100)
    reject_value(parameter_file, "fastHeads_percent", std::to_string(fast_percent),
                 "must lie between 0 and 100");
  slow_fraction = static_cast<double>(slow_percent) / 100.0;
}

void GeometryVertebrae::WriteToTolvekOutput() const
{
  FILE* const out = fOutputFile;
  if (out == nullptr)
    return;
  std::fprintf(out, "\t*** Geometry VERTEBRAE ***************\n\n");
  std::fprintf(out, "\t\tMyosin\n");
  std::fprintf(out, "\tmyosin_offset:\t\t%15.10lf\n", myosin_offset);
  std::fprintf(out, "\tmyosin_crowns:\t\t\t%d\n", static_cast<int>(n_myosin_nodes));
  std::fprintf(out, "\tdx_myosin:\t\t\t%15.10lf\n", dx_myosin);
  std::fprintf(out, "\te_mysoin:\t\t\t%15.10lf\n", e_fibres[0]);
  std::fprintf(out, "\ta_mysoin:\t\t\t%15.10lf\n", a_fibres[0]);
  std::fprintf(out, "\tSlowMyosinHeads:\t\t\t%d [%%]\n", static_cast<int>(slow_fraction * 100.0));
  std::fprintf(out, "\tFastMyosinHeads:\t\t\t%d [%%]\n\n",
               static_cast<int>((1.0 - slow_fraction) * 100.0));
  std::fprintf(out, "\t\tActin\n");
  std::fprintf(out, "\tdx_actin:\t\t\t%15.10lf\n", dx_actin);
  std::fprintf(out, "\tlength_actin:\t\t%15.10lf\n", static_cast<double>(n_actin_nodes) * dx_actin);
  std::fprintf(out, "\tactin_period:\t\t\t%d\n", static_cast<int>(actin_period));
  std::fprintf(out, "\te_actin1:\t\t\t%15.10lf\n", e_fibres[1]);
  std::fprintf(out, "\ta_actin1:\t\t\t%15.10lf\n", a_fibres[1]);
  std::fprintf(out, "\te_actin2:\t\t\t%15.10lf\n", e_fibres[2]);
  std::fprintf(out, "\ta_actin2:\t\t\t%15.10lf\n", a_fibres[2]);
  std::fprintf(out, "\ta_offset:\t\t\t%15.10lf\n\n", a_offset);
  std::fprintf(out, "\t\tAxial\n");
  std::fprintf(out, "\tradius_actin:\t\t\t%15.10lf\n", radius_actin);
  std::fprintf(out, "\tradius_myosin:\t\t\t%15.10lf\n", radius_myosin);
  std::fprintf(out, "\td_actin_myosin:\t\t\t%15.10lf\n\n", d_actin_myosin);
  std::fprintf(out, "\t\tNumerics - Sirina pretrage aktin sajtova\n");
  std::fprintf(out, "\txamax:\t\t\t%15.10lf\n\n", xamax);
  std::fprintf(out, "\t\tNebulin\n");
  std::fprintf(out, "\tNebulinDeficiency:\t\t\t%d\n\n", nebulinDeficiency);
  std::fprintf(out, "\t\tTitin\n");
  std::fprintf(out, "\ttitin_enabled:\t\t\t\t%d\n", titin_enabled);
  if (titin_enabled == 1)
    std::fprintf(out, "\ttitin_length:\t\t\t%15.10lf\n\n", titin_length);
  else
    std::fprintf(out, "\n");
  std::fprintf(out, "\t\tProtein-C\n");
  std::fprintf(out, "\tproteinC_enabled:\t\t\t%d\n", proteinC_enabled);
  if (proteinC_enabled != 0)
  {
    std::fprintf(out, "\tproteinCStartPosition:\t\t\t%d\n", static_cast<int>(proteinCStartPosition));
    std::fprintf(out, "\tproteinCNumber:\t\t\t%d\n\n", static_cast<int>(proteinCNumber));
  }
  else
    std::fprintf(out, "\n");
}

double GeometryVertebrae::get_actin_angle(std::uint32_t site) const
{
  double const step = M_PI / static_cast<double>(actin_period);
  std::uint32_t const k = site % (2 * actin_period);
  double phi = static_cast<double>(k) * step - step;
  if (site % 2 == 0)
    phi += step + M_PI;
  if (phi > 2.0 * M_PI)
    phi -= 2.0 * M_PI;
  return phi;
}

void GeometryVertebrae::get_angles(unsigned head, unsigned rotation, std::uint32_t site,
                                   unsigned fibre, std::vector<BindingSite_s>& out) const
{
  if (head > 2 || rotation > 2)
    return;
  double const phi = get_actin_angle(site);

  // Thin-filament centres around the thick filament at the origin: sub-filament
  // 1 at 0 degrees, sub-filament 2 at 60 degrees, or at -60 degrees for the
  // third crown rotation, whose heads then face the next side.
  double const d = d_actin_myosin;
  dealii::Point<2, double> centre;
  if (fibre == 1)
    centre = dealii::Point<2, double>(d, 0.0);
  else
    centre = dealii::Point<2, double>(d * 0.5000000000000001, d * 0.8660254037844386);
  unsigned side = head;
  if (rotation == 2)
  {
    if (fibre == 2)
      centre[1] = -centre[1];
    side = (head + 1) % 3;
  }

  double const alpha = phi + head_alpha[side];
  double const beta = rotation_beta[rotation];
  dealii::Point<2, double> const origin(0.0, 0.0);
  GeometryParameters_s const radii{radius_actin, radius_myosin};
  double head_mismatch = 0.0;
  double site_mismatch = 0.0;
  if (find_angle(centre, origin, alpha, beta, radii, head_mismatch, site_mismatch) &&
      std::fabs(head_mismatch) < max_head_mismatch)
  {
    double const weight =
      (1.0 + std::cos(head_factor * head_mismatch)) * (1.0 + std::cos(2.0 * site_mismatch));
    out.push_back(BindingSite_s{weight, site, fibre});
  }
}

void GeometryVertebrae::initialize_filament(FilamentData& data) const
{
  // Two thin sub-filaments, starting at a_offset.
  lattice::place_nodes(data, 2, n_myosin_nodes, n_actin_nodes, myosin_offset, dx_myosin, dx_actin,
                       a_offset);

  // Nebulin deficiency: each thin filament loses a random length from its free
  // end (node 0); its sites below the limit cannot bind.
  if (nebulinDeficiency != 0)
  {
    double const L = static_cast<double>(n_actin_nodes) * dx_actin;
    for (unsigned f = 1; f <= 2; ++f)
    {
      double const r = random_draw();
      double kept = 0.0;
      if (nebulinDeficiency == 1)
        kept = std::min(
          L, L + std::log((std::exp(L / 1000.0 / -0.134) + r) / (1.0 - r)) * -0.134 * -1000.0);
      else if (nebulinDeficiency == 2)
        kept = (L - 562.4) * std::sqrt(r) + 562.4;
      data.binding_limits.push_back((L - kept) + a_offset);
    }
  }

  // Heads: three per crown, each followed by a protein-C head on the selected
  // crowns (rotation 0, from proteinCStartPosition on, at most proteinCNumber).
  std::uint32_t const crowns = n_myosin_nodes - 1;
  bool const protein_c = proteinC_enabled != 0;
  std::uint64_t protein_c_heads = 0;
  if (protein_c)
    for (std::uint32_t c = proteinCStartPosition; c < crowns; ++c)
      if (c % 3 == 0 && protein_c_heads < 3 * static_cast<std::uint64_t>(proteinCNumber))
        protein_c_heads += 3;
  data.heads.resize(3 * static_cast<std::size_t>(crowns) + protein_c_heads);

  std::uint64_t protein_c_left = 3 * static_cast<std::uint64_t>(proteinCNumber);
  std::size_t next = 0;
  for (std::uint32_t c = 0; c < crowns; ++c)
  {
    std::uint32_t const q = c % 3;
    double const r = random_draw();
    HeadKind const kind = slow_fraction >= r ? SLOW_HEAD : FAST_HEAD;
    for (std::uint32_t h = 0; h < 3; ++h)
    {
      data.heads[next++] = lattice::make_head(c + 1, 16 * q + h, kind);
      if (protein_c && c >= proteinCStartPosition && q == 0 && protein_c_left >= 1)
      {
        --protein_c_left;
        data.heads[next++] = lattice::make_head(c + 1, 16 * q + h, PROTEIN_C_HEAD);
      }
    }
  }

  lattice::copy_reference_positions(data);
}

void GeometryVertebrae::reach_window(FilamentData const& data, unsigned f, double low,
                                     double high, std::uint32_t& lo, std::uint32_t& hi) const
{
  std::valarray<double> const& p = data.positions[f];
  std::uint32_t const n = static_cast<std::uint32_t>(p.size());
  auto const below_low = [low](double v) { return v < low; };
  auto const up_to_high = [high](double v) { return v <= high; };
  BindingSearch_s& search = data.search;
  if (search.during_step && search.ordered[f] != 0)
  {
    // The same bounds as the last head's (another head of its crown): the
    // same window.
    if (!(low == search.window_low[f] && high == search.window_high[f]))
    {
      search.window_lo[f] = first_passing_from(&p[0], n, search.window_lo[f], below_low);
      search.window_hi[f] = first_passing_from(&p[0], n, search.window_hi[f], up_to_high);
      search.window_low[f] = low;
      search.window_high[f] = high;
    }
    lo = search.window_lo[f];
    hi = search.window_hi[f];
    return;
  }
  // Outside a step, or on positions out of order, where the bracket decides
  // which crossing counts: the bisection started at the layout's nodes.
  lo = first_passing_near(&p[0], n, layout_node(low, n), below_low);
  hi = first_passing_near(&p[0], n, layout_node(high, n), up_to_high);
}

void GeometryVertebrae::get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                                          std::vector<BindingSite_s>& out) const
{
  if (out.capacity() < 20)
    out.reserve(20);
  unsigned q = 0;
  unsigned h = 0;
  if (!lattice::decode_orientation(head.orientation, 3, 3, q, h))
    return;
  double const x = data.positions[0][head.node];
  double const low = x - xamax;
  double const high = x + xamax;
  std::uint32_t const repeat = 2 * actin_period;
  // A rotation-0 head faces thin sub-filament 1 only.
  unsigned const last_fibre = q >= 1 ? 2 : 1;
  for (unsigned f = 1; f <= last_fibre; ++f)
  {
    std::uint32_t lo = 0, hi = 0;
    reach_window(data, f, low, high, lo, hi);
    if (nebulinDeficiency != 0 && f - 1 < data.binding_limits.size())
      lo = std::max(lo,
                    lattice::first_at_least(data.ref_positions[f], data.binding_limits[f - 1]));
    if (lo >= hi)
      continue;
    std::valarray<unsigned> const& bound = data.bound_heads[f];
    std::valarray<ActinSite_s> const& sites = data.actin_sites[f];
    // get_angles_cached along the window: the head's column of the weight
    // table and the site's residue in the repeat stepped with the site. Every
    // site is written into a buffer and kept when the head faces it (weight
    // > 0.0) and it is free and available: the outcomes of the three tests
    // follow no pattern that a branch could learn. The kept ones go to the
    // list a buffer at a time, so that the list is never filled beyond them.
    double const* const weights = (f == 1 ? site_weights1 : site_weights2).data() + 3 * q + h;
    constexpr std::uint32_t buffer_size = 32;
    BindingSite_s buffer[buffer_size];
    std::uint32_t residue = residue_of(lo);
    for (std::uint32_t first = lo; first < hi; first += std::min(buffer_size, hi - first))
    {
      std::uint32_t const last = first + std::min(buffer_size, hi - first);
      std::size_t kept = 0;
      for (std::uint32_t i = first; i < last; ++i)
      {
        double const w = weights[9 * static_cast<std::size_t>(residue)];
        bool const facing = w > 0.0;
        bool const open = (bound[i] == 0) & (sites[i].binding_factor > 0.0);
        buffer[kept].weight = w;
        buffer[kept].site = i;
        buffer[kept].fibre = f;
        kept += static_cast<std::size_t>(facing & open);
        residue = residue + 1 == repeat ? 0 : residue + 1;
      }
      out.insert(out.end(), buffer, buffer + kept);
    }
  }
}

bool GeometryVertebrae::candidate_weight_bound(FilamentData const& data, MyosinHead_s const& head,
                                               double low, double high, double& bound) const
{
  BindingSearch_s& search = data.search;
  unsigned q = 0;
  unsigned h = 0;
  if (!search.during_step || !lattice::decode_orientation(head.orientation, 3, 3, q, h))
    return false;
  // Neither the reach window nor the binding limit is applied: they only
  // remove candidates, and leaving them out keeps the bound cheap.
  unsigned const last_fibre = q >= 1 ? 2 : 1;
  double sum = 0.0;
  for (unsigned f = 1; f <= last_fibre; ++f)
  {
    if (search.ordered[f] == 0)
      return false;
    sum += crown_range(data, head, f, q, low, high).sums[h];
  }
  bound = sum;
  return true;
}

CrownRange_s const& GeometryVertebrae::crown_range(FilamentData const& data,
                                                   MyosinHead_s const& head, unsigned f,
                                                   unsigned q, double low, double high) const
{
  // The sites whose strain lies in [low, high], and a little beyond, so that
  // the rounding of the strains cannot put a site inside that the count
  // leaves out.
  double const x = data.positions[0][head.node];
  double const margin = 1e-9 * (std::fabs(x) + std::fabs(low) + std::fabs(high) + 1.0);
  double const strain_low = x + low - margin;
  double const strain_high = x + high + margin;
  // The crown's range as last found (at an earlier head of the crown, or in
  // an earlier step) stands while the same sites lie in it: its sums are
  // then those a new count would give.
  CrownRange_s& range = data.search.crown_ranges[head.node * data.positions.size() + f];
  std::valarray<double> const& p = data.positions[f];
  std::uint32_t const n = static_cast<std::uint32_t>(p.size());
  std::uint32_t const a = range.first;
  std::uint32_t const b = range.last;
  bool const same = range.low == low && range.high == high && range.rotation == q && a <= b &&
                    b <= n && (a == 0 || p[a - 1] < strain_low) &&
                    (a == n || !(p[a] < strain_low)) && (b == 0 || p[b - 1] <= strain_high) &&
                    (b == n || p[b] > strain_high);
  if (!same)
  {
    sum_crown_weights(data, f, q, strain_low, strain_high, range);
    range.low = low;
    range.high = high;
    range.rotation = q;
  }
  return range;
}

bool GeometryVertebrae::get_binding_sites_in_range(FilamentData const& data,
                                                   MyosinHead_s const& head, double low,
                                                   double high,
                                                   std::vector<BindingSite_s>& out) const
{
  BindingSearch_s const& search = data.search;
  unsigned q = 0;
  unsigned h = 0;
  if (!search.during_step || !lattice::decode_orientation(head.orientation, 3, 3, q, h))
    return false;
  unsigned const last_fibre = q >= 1 ? 2 : 1;
  for (unsigned f = 1; f <= last_fibre; ++f)
    if (search.ordered[f] == 0)
      return false;
  // The sites of the crown's ranges, which hold every site whose strain
  // lies in [low, high] (as candidate_weight_bound takes them), tested as
  // get_binding_sites tests the sites of the reach window: in the window,
  // available, facing the head, free and open. The candidates in the range
  // come out in the order get_binding_sites gives them.
  double const x = data.positions[0][head.node];
  double const window_low = x - xamax;
  double const window_high = x + xamax;
  std::uint32_t const repeat = 2 * actin_period;
  for (unsigned f = 1; f <= last_fibre; ++f)
  {
    CrownRange_s const& range = crown_range(data, head, f, q, low, high);
    std::uint32_t first = range.first;
    if (nebulinDeficiency != 0 && f - 1 < data.binding_limits.size())
      first = std::max(first,
                       lattice::first_at_least(data.ref_positions[f], data.binding_limits[f - 1]));
    std::valarray<double> const& p = data.positions[f];
    std::valarray<unsigned> const& bound = data.bound_heads[f];
    std::valarray<ActinSite_s> const& sites = data.actin_sites[f];
    double const* const weights = (f == 1 ? site_weights1 : site_weights2).data() + 3 * q + h;
    std::uint32_t residue = first < range.last ? residue_of(first) : 0;
    for (std::uint32_t i = first; i < range.last; ++i)
    {
      double const w = weights[9 * static_cast<std::size_t>(residue)];
      residue = residue + 1 == repeat ? 0 : residue + 1;
      if (!(p[i] >= window_low) || !(p[i] <= window_high))
        continue;
      if (w > 0.0 && bound[i] == 0 && sites[i].binding_factor > 0.0)
        out.push_back(BindingSite_s{w, i, f});
    }
  }
  return true;
}

bool GeometryVertebrae::candidate_weight_cap(FilamentData const& data, MyosinHead_s const& head,
                                             double low, double high, double& cap) const
{
  BindingSearch_s& search = data.search;
  if (!search.during_step)
    return false;
  if (!search.cap_found || search.cap_low != low || search.cap_high != high)
    find_caps(data, low, high);
  if (!(head.orientation < search.caps.size()))
    return false;
  cap = search.caps[head.orientation];
  return cap >= 0.0;
}

void GeometryVertebrae::find_caps(FilamentData const& data, double low, double high) const
{
  BindingSearch_s& search = data.search;
  search.cap_found = true;
  search.cap_low = low;
  search.cap_high = high;
  // Orientation codes 16 * rotation + head.
  search.caps.assign(3 * 16, -1.0);
  if (run_caps.empty() || data.positions.size() < 3)
    return;
  // The thick nodes' extent, from the ends of positions in order; finite
  // ends of positions in order leave every position between them finite.
  auto const finite = [](double v) { return std::fabs(v) < std::numeric_limits<double>::infinity(); };
  std::valarray<double> const& x = data.positions[0];
  if (search.ordered[0] == 0 || x.size() == 0 || !finite(x[0]) || !finite(x[x.size() - 1]))
    return;
  double const x_largest = std::max(std::fabs(x[0]), std::fabs(x[x.size() - 1]));
  // Per thin sub-filament: the most sites that the range of any head can
  // hold. The bound widens the range by 1e-9 (|x| + |low| + |high| + 1) on
  // each side; twice as much again covers that for every head and the
  // rounding of the differences. k sites in a range lie at least k - 1
  // closest spacings apart (in position order), the spacing taken smaller
  // by far more than its rounding.
  std::uint32_t most[3] = {0, 0, 0};
  for (unsigned f = 1; f <= 2; ++f)
  {
    std::valarray<double> const& p = data.positions[f];
    std::size_t const n = p.size();
    if (search.ordered[f] == 0)
      return;
    if (n <= 1)
    {
      most[f] = static_cast<std::uint32_t>(n);
      continue;
    }
    if (!finite(p[0]) || !finite(p[n - 1]))
      return;
    double const largest = std::max({x_largest, std::fabs(p[0]), std::fabs(p[n - 1])});
    double const width =
      (high - low) + 4e-9 * (largest + std::fabs(low) + std::fabs(high) + 1.0);
    if (!(width >= 0.0) || !(width < std::numeric_limits<double>::infinity()))
      return;
    double const spacing = search.closest[f] - 1e-12 * (largest + 1.0);
    if (!(spacing > 0.0))
      return;
    double const k = std::floor(width / spacing) + 1.0;
    if (!(k <= static_cast<double>(cap_runs)))
      return;
    most[f] = static_cast<std::uint32_t>(std::min(k, static_cast<double>(n)));
  }
  for (unsigned q = 0; q < 3; ++q)
    for (unsigned h = 0; h < 3; ++h)
    {
      // A rotation-0 head faces thin sub-filament 1 only.
      double sum = 0.0;
      for (unsigned f = 1; f <= (q >= 1 ? 2u : 1u); ++f)
        sum += run_caps[((f - 1) * 9 + 3 * q + h) * (cap_runs + 1) + most[f]];
      search.caps[16 * q + h] = sum;
    }
}

void GeometryVertebrae::sum_crown_weights(FilamentData const& data, unsigned f, unsigned q,
                                          double strain_low, double strain_high,
                                          CrownRange_s& range) const
{
  std::valarray<double> const& p = data.positions[f];
  std::uint32_t const n = static_cast<std::uint32_t>(p.size());
  std::uint32_t const repeat = 2 * actin_period;
  // The first site at or above the range, found from the last one found.
  auto const below_low = [strain_low](double v) { return v < strain_low; };
  std::uint32_t const first = first_passing_from(&p[0], n, range.first, below_low);
  double const* const weights = (f == 1 ? site_weights1 : site_weights2).data() + 3 * q;
  double sums[3] = {0.0, 0.0, 0.0};
  // The range's sites, at most a block of them: every site of the block is
  // summed when it lies in the range (at most strain_high), without a branch
  // on where the range ends; a range longer than the block is summed on.
  // The positions increase, so the sites inside are the block's first ones.
  constexpr std::uint32_t block = 8;
  std::uint32_t const in_block = std::min(block, n - first);
  std::uint32_t inside_count = 0;
  std::uint32_t r = residue_of(first);
  for (std::uint32_t k = 0; k < in_block; ++k)
  {
    double const* const w = weights + 9 * static_cast<std::size_t>(r);
    bool const inside = p[first + k] <= strain_high;
    for (unsigned head = 0; head < 3; ++head)
      sums[head] += inside ? std::max(w[head], 0.0) : 0.0;
    inside_count += inside ? 1u : 0u;
    r = r + 1 == repeat ? 0 : r + 1;
  }
  std::uint32_t last = first + inside_count;
  if (inside_count == block)
  {
    for (; last < n && p[last] <= strain_high; ++last)
    {
      double const* const w = weights + 9 * static_cast<std::size_t>(r);
      for (unsigned head = 0; head < 3; ++head)
        sums[head] += std::max(w[head], 0.0);
      r = r + 1 == repeat ? 0 : r + 1;
    }
  }
  range.first = first;
  range.last = last;
  for (unsigned head = 0; head < 3; ++head)
    range.sums[head] = sums[head];
}

unsigned GeometryVertebrae::n_actin_chains() const
{
  return n_chains;
}

void GeometryVertebrae::n_actin_segments(unsigned unit, std::vector<unsigned>& segment_counts) const
{
  if (unit == 0)
    fatal("Vertebrae lattice: a regulatory segment unit of 0 sites cannot cut the thin filaments "
          "into segments");
  segment_counts.resize(4, 0u);
  // Even sites: ceil(n / 2); odd sites: floor(n / 2); each cut into segments
  // of unit sites, the last one partial (64-bit, so that no sum wraps).
  std::uint64_t const n = n_actin_nodes;
  std::uint64_t const even = n - n / 2;
  std::uint64_t const odd = n / 2;
  unsigned const even_segments = static_cast<unsigned>((even + unit - 1) / unit);
  unsigned const odd_segments = static_cast<unsigned>((odd + unit - 1) / unit);
  segment_counts[0] = even_segments;
  segment_counts[1] = odd_segments;
  segment_counts[2] = even_segments;
  segment_counts[3] = odd_segments;
}

unsigned GeometryVertebrae::get_fibre(unsigned, unsigned chain, unsigned, unsigned) const
{
  return chain < 2 ? 1 : 2;
}

unsigned GeometryVertebrae::get_site(unsigned unit, unsigned chain, unsigned segment,
                                     unsigned position) const
{
  return 2 * (segment * unit + position) + (chain % 2);
}
