#ifndef TOLVEK_GEOMETRY_GEOMETRY_VERTEBRAE_H
#define TOLVEK_GEOMETRY_GEOMETRY_VERTEBRAE_H

#include "geometry/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class ParameterFile;

// The lattice of vertebrate striated muscle: crowns of three heads in three
// crown rotations that repeat every three crowns, two thin sub-filaments beside
// the thick filament, and an orientation weight for every reachable site,
// tabulated once. Crowns are drawn slow or fast; selected crowns also carry
// protein-C heads; thin filaments may be shortened at their free end (nebulin
// deficiency). It also carries the titin, series-elastic and protein-C
// settings and maps the regulatory segments onto actin sites.
// Reads "geom_vertebrae.prm" and writes its block into the listing; key "Vertebrae".
class GeometryVertebrae : public Lattice
{
public:
  explicit GeometryVertebrae(GeometryParameter_s const& p);
  ~GeometryVertebrae() override;

  void get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                         std::vector<BindingSite_s>& out) const override;
  // Within a step, on positions in order: the positive weights summed over
  // the sites of the thin sub-filaments the head faces whose strain lies in
  // [low, high], free or not (neither reach window nor binding limit
  // applied).
  bool candidate_weight_bound(FilamentData const& data, MyosinHead_s const& head, double low,
                              double high, double& bound) const override;
  // Within a step, on positions in order: for each thin sub-filament the
  // head faces, the largest sum of its positive weights over as many
  // consecutive sites as any stretch of the range's width holds in this
  // step.
  bool candidate_weight_cap(FilamentData const& data, MyosinHead_s const& head, double low,
                            double high, double& cap) const override;
  // Within a step, on positions in order: from the crowns' ranges that
  // candidate_weight_bound counts.
  bool get_binding_sites_in_range(FilamentData const& data, MyosinHead_s const& head, double low,
                                  double high, std::vector<BindingSite_s>& out) const override;
  void initialize_filament(FilamentData& data) const override;

  // Regulatory segments: four chains, the even and the odd sites of thin
  // sub-filament 1 (chains 0, 1) and of thin sub-filament 2 (chains 2, 3),
  // each cut into segments of `unit` sites, the last one partial.
  unsigned n_actin_chains() const override;
  void n_actin_segments(unsigned unit, std::vector<unsigned>& segment_counts) const override;
  unsigned get_fibre(unsigned unit, unsigned chain, unsigned segment, unsigned position) const override;
  // No range check: positions of a last, partial segment give sites of
  // n_actin_nodes or more, which the regulation skips.
  unsigned get_site(unsigned unit, unsigned chain, unsigned segment, unsigned position) const override;

  // Declares, reads and checks "geom_vertebrae.prm" and derives the titin
  // and thick-filament values from it.
  void read_parameters();
  // The lattice's block of the listing (nothing when no listing is open).
  void WriteToTolvekOutput() const;

  // Appends at most one candidate {weight, site, fibre}: head h of crown
  // rotation q facing site s of thin sub-filament f, straight from the
  // cross-section (used to build the tables).
  void get_angles(unsigned head, unsigned rotation, std::uint32_t site, unsigned fibre,
                  std::vector<BindingSite_s>& out) const;
  // Appends {tabulated weight, site, fibre} when the tabulated weight is > 0.0
  // (inline: the binding search calls it for every site of every window).
  void get_angles_cached(unsigned head, unsigned rotation, std::uint32_t site, unsigned fibre,
                         std::vector<BindingSite_s>& out) const
  {
    // Orientation codes of this lattice only: anything else faces no site.
    if (head > 2 || rotation > 2)
      return;
    std::vector<double> const& table = fibre == 1 ? site_weights1 : site_weights2;
    double const w = table[9 * static_cast<std::size_t>(residue_of(site)) + 3 * rotation + head];
    if (w > 0.0)
      out.push_back(BindingSite_s{w, site, fibre});
  }
  // Azimuth of site s around its thin filament (two strands, repeat of 2P sites).
  double get_actin_angle(std::uint32_t site) const;

  double slow_fraction;
  double a_offset;
  // 18 * actin_period entries each, index 9 * (site mod 2P) + 3 * rotation +
  // head; normalised so that the weights found average 1.0, negative where the
  // head cannot face the site.
  std::vector<double> site_weights1;
  std::vector<double> site_weights2;
  // For the coarse cap: per thin sub-filament f, rotation q and head h, the
  // largest sum of the positive weights of k consecutive sites, over every
  // first residue; index ((f - 1) * 9 + 3 * q + h) * (cap_runs + 1) + k.
  // Empty when the repeat is too long to tabulate cheaply.
  static constexpr std::uint32_t cap_runs = 32;
  std::vector<double> run_caps;
  std::uint32_t n_chains;
  int nebulinDeficiency;

private:
  // The shares of slow and fast crowns, checked: whole percentages that sum
  // to 100.
  void set_head_shares(long slow_percent, long fast_percent);

  // site mod 2 * actin_period by one multiplication (the binding search asks
  // for it at every site of every window): ceil(2^64 / (2 * actin_period)).
  std::uint64_t residue_multiplier;
  std::uint32_t residue_of(std::uint32_t site) const
  {
    // The upper 64 bits of (residue_multiplier * site mod 2^64) * d, taken
    // in two 32-bit halves.
    std::uint64_t const d = 2 * static_cast<std::uint64_t>(actin_period);
    std::uint64_t const low_bits = residue_multiplier * site;
    std::uint64_t const high_half = low_bits >> 32;
    std::uint64_t const low_half = low_bits & UINT64_C(0xFFFFFFFF);
    return static_cast<std::uint32_t>((high_half * d + ((low_half * d) >> 32)) >> 32);
  }
  // The reach window [lo, hi) of thin sub-filament f for the positions
  // [low, high]: its first node at or above low and its first above high.
  void reach_window(FilamentData const& data, unsigned f, double low, double high,
                    std::uint32_t& lo, std::uint32_t& hi) const;
  // For the three heads of a crown of rotation q: the sites of thin
  // sub-filament f whose positions lie in [strain_low, strain_high] and
  // their positive weights summed, into range (its first site found from
  // range.first).
  void sum_crown_weights(FilamentData const& data, unsigned f, unsigned q, double strain_low,
                         double strain_high, CrownRange_s& range) const;
  // The head's crown's range on thin sub-filament f for the strain range
  // [low, high] widened by the bound's margin, found again unless the kept
  // one still holds.
  CrownRange_s const& crown_range(FilamentData const& data, MyosinHead_s const& head, unsigned f,
                                  unsigned q, double low, double high) const;
  // The search's caps for the strain range [low, high] (once per step and
  // range).
  void find_caps(FilamentData const& data, double low, double high) const;
  // The thin node that the layout places nearest below position (0 .. n).
  std::uint32_t layout_node(double position, std::uint32_t n) const
  {
    double const i = (position - a_offset) / dx_actin;
    if (!(i > 0.0))
      return 0;
    if (!(i < static_cast<double>(n)))
      return n;
    return static_cast<std::uint32_t>(i);
  }
};

#endif
