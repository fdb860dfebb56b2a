#ifndef TOLVEK_CORE_FILAMENT_DATA_H
#define TOLVEK_CORE_FILAMENT_DATA_H

#include <cstdint>
#include <valarray>
#include <vector>

class Model;

// Value of MyosinHead_s::site and ::actin_fibre for a free head.
constexpr std::uint32_t NO_SITE = 99999999u;

// Value of MyosinHead_s::kind: the crossbridge model that drives the head.
enum HeadKind : std::uint32_t
{
  SLOW_HEAD = 0,     // the slow model
  FAST_HEAD = 1,     // the fast model
  PROTEIN_C_HEAD = 2 // the protein-C model
};
// A myosin crossbridge proper (the slow or the fast model), as against a
// protein-C head: the heads that the crossbridge counts and results report.
inline bool is_slow_or_fast(HeadKind kind) { return kind == SLOW_HEAD || kind == FAST_HEAD; }
// The model that drives a head of the given kind, of the run's slow, fast
// and protein-C models (the last null in a run without one): every kind but
// slow and fast is a protein-C head's. The one place where a head's kind
// chooses its model; the stepper, the filaments and the results all ask it.
// The models keep the type they are handed in (the regulated stepper's are
// ActiveModels).
template <typename ModelType>
inline ModelType const* model_of_kind(HeadKind kind, ModelType const* slow, ModelType const* fast,
                                      ModelType const* proteinC)
{
  return kind == SLOW_HEAD ? slow : (kind == FAST_HEAD ? fast : proteinC);
}

// One myosin head (crossbridge). Filled field by field by the lattice.
struct MyosinHead_s
{
  std::uint32_t node;           // thick node carrying the head's crown (1 and up)
  std::uint32_t myosin_fibre;   // sub-filament of node (0)
  std::uint32_t state;          // crossbridge-cycle state
  std::uint32_t site;           // node of the bound actin site, NO_SITE when free
  std::uint32_t actin_fibre;    // sub-filament of the bound site, NO_SITE when free
  std::uint32_t orientation;    // crown rotation * 16 + head index in the crown
  HeadKind kind;                // slow, fast or protein-C model
  std::uint32_t detach_pending; // 1: unbinding drawn, completed at the next visit
  double value1;                // unused, 0.0
  double value2;                // unused, 0.0
};

// One actin binding site (one per thin node).
struct ActinSite_s
{
  std::uint32_t state;          // regulatory state: 0 open, 1 blocked, 2 closed
  double binding_factor;        // <= 0: never offered to a head
  double stroke_factor;
  double detach_factor;
  MyosinHead_s* bound_head;     // head bound to the site, null when free
  std::uint32_t value;          // unused, 0
};

// A candidate site offered to a free head.
struct BindingSite_s
{
  double weight;
  std::uint32_t site;
  std::uint32_t fibre;
};

// For the bound on a free head's candidates, kept from step to step: for one
// crown (its thick node) and one thin sub-filament, the sites in the strain
// range of its heads and their summed weights, as last found. Its sums count
// every site of the range, free or not, in the head's reach or not, so they
// bound the weights of the candidates there. A kept range is right only for
// the crown, sub-filament, rotation and strain range it was found for, while
// the same sites lie in it and the lattice's weight tables stand (they do
// not change once built): each use checks the first four against the
// current positions and finds the range again where one fails.
struct CrownRange_s
{
  // The model's strain range and the crown's rotation it was found for
  // (high < low: nothing found yet).
  double low = 0.0;
  double high = -1.0;
  unsigned rotation = 0;
  // The sites first .. last - 1 lie in the range; valid as long as the
  // positions put the same sites in it, which each use checks.
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  // Positive weights summed over those sites, per head of the crown.
  double sums[3] = {0.0, 0.0, 0.0};
};

// What the binding search of a filament keeps while one Monte Carlo step of
// its heads runs, the positions standing still meanwhile: per sub-filament,
// whether its current positions never decrease along it (then every reach
// window is one partition point of the positions, found from anywhere) and
// the window that the last head found on it, where the next head's search
// starts, with the bounds it was found for (the heads of one crown share
// them, and so their window). Read only while during_step is set:
// Filament::state_change sets it up before its heads and drops it after them
// (lattice::begin_binding_search, end_binding_search), and the positions must
// not change in between: the lattices' shortcuts read it as the truth about
// the current positions. The crowns' ranges are kept from step to step (see
// CrownRange_s).
struct BindingSearch_s
{
  bool during_step = false;
  std::vector<unsigned char> ordered;
  // Per sub-filament in order: the smallest difference of neighbouring
  // positions (infinity for fewer than two nodes).
  std::vector<double> closest;
  std::vector<std::uint32_t> window_lo;
  std::vector<std::uint32_t> window_hi;
  std::vector<double> window_low;
  std::vector<double> window_high;
  // Index thick node * sub-filaments + thin sub-filament.
  std::vector<CrownRange_s> crown_ranges;
  // For the coarse cap on a free head's candidates: whether one was found
  // in this step, the strain range it was found for and the cap of every
  // head orientation code (negative: none).
  bool cap_found = false;
  double cap_low = 0.0;
  double cap_high = -1.0;
  std::vector<double> caps;
  // The order and closest spacing of every sub-filament, found by the pass
  // that last wrote the positions (the end of a solve) while they were at
  // hand; the next step's search takes them instead of a pass of its own.
  // Taking them clears order_given. They must describe the positions as the
  // next step finds them: whatever writes the positions after that pass
  // clears order_given too.
  bool order_given = false;
  std::vector<unsigned char> given_ordered;
  std::vector<double> given_closest;
};

// The whole mutable state of one filament: sub-filament 0 is the thick
// filament, 1.. the thin sub-filaments; every per-node list has one entry per
// node of every sub-filament.
class FilamentData
{
public:
  FilamentData() = default;
  // Member-wise copy: attached_heads and the sites' bound heads still point at
  // the heads of the source, so a copy is read only while the source lives.
  FilamentData(FilamentData const&) = default;
  FilamentData& operator=(FilamentData const&) = delete;
  ~FilamentData() = default;

  // Appends one sub-filament per count: zero counts, default sites, zero positions.
  void initialize(std::vector<unsigned>& node_counts);

  // Bytes that the record holds for each node (bound-head count, site,
  // reference and current position, displacement) and for each head (the
  // head and its place in the attached list): the least memory a filament
  // needs, with which counts are weighed against the memory at hand.
  static constexpr double bytes_per_node()
  {
    return sizeof(unsigned) + sizeof(ActinSite_s) + 3 * sizeof(double);
  }
  static constexpr double bytes_per_head() { return sizeof(MyosinHead_s) + sizeof(MyosinHead_s*); }
  // The same for this record as it is laid out.
  double footprint() const;

  std::vector<std::valarray<unsigned>> bound_heads;
  std::vector<std::valarray<ActinSite_s>> actin_sites;
  std::vector<std::valarray<double>> ref_positions;
  std::vector<std::valarray<double>> positions;
  std::vector<std::valarray<double>> displacements;
  // Never resized once the lattice has created them: attached_heads and the
  // sites' bound_head point into it.
  std::vector<MyosinHead_s> heads;
  std::vector<MyosinHead_s*> attached_heads;
  std::vector<std::uint32_t> unused_list;
  // Per thin sub-filament (entry 0 for sub-filament 1): reference position
  // below which its sites cannot bind; empty unless thin filaments are shortened.
  std::vector<double> binding_limits;
  // Scratch of the binding search during a step (see BindingSearch_s); the
  // search updates it through a record it otherwise only reads.
  mutable BindingSearch_s search;
};

#endif
