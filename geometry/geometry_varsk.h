#ifndef TOLVEK_GEOMETRY_GEOMETRY_VARSK_H
#define TOLVEK_GEOMETRY_GEOMETRY_VARSK_H

#include "geometry/geometry.h"

#include <cstdint>
#include <vector>

// A lattice that offers a free head its best-aligned site and the sites two
// places before and after it, each with weight 1.0: crowns of six slow-model
// heads in three crown rotations, two thin sub-filaments, a fixed map of the
// thin sub-filament each head of each rotation is aimed at, and site azimuths
// by the "C3" (two strands) or "C4" (one strand) rule. Reads
// "geom_varsk.prm" and prints the head azimuths and the aiming map; key "Varsk".
class GeometryVarsk : public Lattice
{
public:
  explicit GeometryVarsk(GeometryParameter_s const& p);
  ~GeometryVarsk() override;

  void get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                         std::vector<BindingSite_s>& out) const override;
  void initialize_filament(FilamentData& data) const override;

  // Fills head_azimuths and umap and prints both on standard output.
  void create_umap();
  // For a head aimed at thin sub-filament f (1 or 2): appends {mismatch, site,
  // f} when the site's azimuth lies within the tolerance of the head's, else
  // {-99.0, site, f}. The weight field carries the angular mismatch here.
  void get_angles(unsigned head, unsigned rotation, std::uint32_t site, unsigned fibre,
                  std::vector<BindingSite_s>& out) const;
  // Azimuth of a site in [0, 2 pi) by the selected rule.
  double site_azimuth(std::uint32_t site) const;

  int model; // 0 "C3", 1 "C4"
  // Per thin sub-filament (0 for sub-filament 1), entry 3 * rotation + head:
  // the target direction (1, 2, 3) the head is aimed along, 0.0 when the head
  // is not aimed at that sub-filament.
  double umap[2][9];
  // Per head: its azimuth towards sub-filament 1, towards sub-filament 2, 0.0.
  double head_azimuths[3][3];

private:
  // False when the head is not aimed at the sub-filament; otherwise true with
  // the angular mismatch of the site, or -99.0 beyond the tolerance.
  bool aimed_mismatch(unsigned head, unsigned rotation, std::uint32_t site, unsigned fibre,
                      double& value) const;

  // Site azimuths by residue: site mod actin_period ("C4") or site mod
  // 2 * actin_period ("C3").
  std::vector<double> azimuths_;
  double tolerance_;
};

#endif
