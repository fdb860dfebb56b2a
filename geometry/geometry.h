#ifndef TOLVEK_GEOMETRY_GEOMETRY_H
#define TOLVEK_GEOMETRY_GEOMETRY_H

#include "core/filament_data.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <valarray>
#include <vector>

// Handed to every lattice constructor by the registry; no lattice reads it.
struct GeometryParameter_s
{
};

// The lattice shared by every filament of a run: node layout, heads and
// sites, sub-filament stiffness, the binding-site search of a free head and
// the mapping of regulatory segments onto actin sites. Immutable once built.
class Geometry
{
public:
  Geometry();
  Geometry(Geometry const&) = delete;
  Geometry& operator=(Geometry const&) = delete;
  virtual ~Geometry();

  virtual bool is_actin(unsigned fibre) const = 0;
  // Appends the candidate sites of a free head (base: none).
  virtual void get_binding_sites(FilamentData const& data, MyosinHead_s const& head,
                                 std::vector<BindingSite_s>& out) const;
  // Speed shortcuts of the binding search. Each one answers a question about
  // the candidates that get_binding_sites gives for the head at this moment,
  // without listing them all; the stepper's results are right only while
  // each answer is what the full list gives (a test checks every registered
  // lattice). The strain of a candidate is its site's current position less
  // the head's node's, as the stepper forms it; [low, high] is a strain
  // range outside which the head's binding rates vanish
  // (FixedTimeStepMC::binding_strain_range). The base class takes no
  // shortcut (false, nothing found), so a new lattice is right without
  // them; a lattice that overrides one keeps it in step with its
  // get_binding_sites.
  //
  // An upper bound on the summed weights of the candidates whose strain
  // lies in [low, high], but for the rounding of a sum (a relative 1e-12 at
  // most): true when the lattice finds one without testing the sites.
  virtual bool candidate_weight_bound(FilamentData const& data, MyosinHead_s const& head,
                                      double low, double high, double& bound) const;
  // A coarser upper bound of the same kind, at least the summed weights
  // that candidate_weight_bound bounds, found in a few operations from what
  // the filament's search holds for the step (BindingSearch_s). A head
  // whose chance to move stays below its draw under this cap needs no finer
  // bound.
  virtual bool candidate_weight_cap(FilamentData const& data, MyosinHead_s const& head,
                                    double low, double high, double& cap) const;
  // Appends a part of the list that get_binding_sites gives, the same
  // records in the same order: every candidate whose strain lies in
  // [low, high], and perhaps some whose strain lies outside by no more than
  // 1e-9 (|x| + |low| + |high| + 1), x the position of the head's node; true
  // when the lattice can pick them so. Every candidate left out then has a
  // binding rate of 0.0, so the stepper finds the same outcome among these
  // as among all the candidates.
  virtual bool get_binding_sites_in_range(FilamentData const& data, MyosinHead_s const& head,
                                          double low, double high,
                                          std::vector<BindingSite_s>& out) const;
  virtual void initialize_filament(FilamentData& data) const = 0;
  virtual void get_fibre_stiffness(unsigned fibre, double& E, double& A) const = 0;
  virtual unsigned n_actin_chains() const;
  virtual void n_actin_segments(unsigned unit, std::vector<unsigned>& segment_counts) const;
  virtual unsigned get_fibre(unsigned unit, unsigned chain, unsigned segment, unsigned position) const;
  virtual unsigned get_site(unsigned unit, unsigned chain, unsigned segment, unsigned position) const;
  // For the messages of a step that does not solve: the entries of the
  // lattice's file that give a sub-filament's bars an axial stiffness beyond
  // a factor `factor` of `scale` (pN/nm), with their values and that
  // stiffness, joined by "; " ("thin sub-filament 1, e_actin1 = 1e+300 and
  // a_actin1 = 20 over dx_actin = 2.77 (7.2e+300 pN/nm)"). Empty where none
  // does; the base class does not say.
  virtual std::string stiffness_out_of_scale(double /*scale*/, double /*factor*/) const
  {
    return std::string();
  }
  // For the message about a titin gap in which titin finds no balance, and
  // the refusal of a last crown at or past the Z-line: the entries that
  // place the last crown and the Z-line, the gap being their distance less
  // titin_length. Empty where the lattice does not say.
  virtual std::string titin_gap_entries() const { return std::string(); }

  std::uint32_t n_myosin_nodes;
  std::uint32_t n_actin_nodes;
  int titin_enabled;
  std::string titin_stiffness;
  double titin_length;
  double titin_gap;
  double z_line_position;
  double myosin_axial_stiffness;
  std::string see_stiffness;
  double see_damping_factor;
  int proteinC_enabled;
  std::uint32_t proteinCStartPosition;
  std::uint32_t proteinCNumber;
  // The lattice's parameter file, named in the messages about its entries
  // (each lattice sets its own).
  char const* file_name = "the lattice file";
};

struct ParameterEntry;
class ParameterFile;

namespace lattice
{
// Defaults of the shared keys where the lattices' files differ.
struct KeyDefaults
{
  char const* dx_myosin;
  char const* e_myosin; // e_mysoin
  char const* a_myosin; // a_mysoin
  char const* a_actin;  // the cross-section of every thin sub-filament
  char const* xamax;
};
// The shared keys whose values the lattice keeps only once they are checked
// or converted.
struct SharedRead
{
  long thick_count = 0; // the thick node or crown count
  long actin_period = 0;
  double length_actin = 0.0;
};
} // namespace lattice

// What the four lattices share: the node spacings and the first crown's
// position, the helical repeat, the reach half-width, the cross-section radii
// and the stiffness lists (the thick filament's value, then one per thin
// sub-filament); the keys of their files that mean the same in each, declared
// in one place, and the checks of what they read.
class Lattice : public Geometry
{
public:
  ~Lattice() override;

  // Every sub-filament but the thick one (0) is a thin one.
  bool is_actin(unsigned fibre) const override;
  // E = e_fibres[fibre] and A = a_fibres[fibre] when fibre indexes both
  // lists, else 0.0 and 0.0.
  void get_fibre_stiffness(unsigned fibre, double& E, double& A) const override;
  // The bars of the thin sub-filaments (dx_actin long) and the thick
  // filament's first bar, from the M-line to the first crown (myosin_offset
  // long); the thick filament's other bars lie within the crown count of its
  // axial stiffness.
  std::string stiffness_out_of_scale(double scale, double factor) const override;
  // Once set_filament_ends has placed the Z-line: myosin_offset, the thick
  // count and dx_myosin with the last crown's position, length_actin and the
  // thin offset with the Z-line's, every real number as text_of prints it.
  // Empty for a lattice that places none.
  std::string titin_gap_entries() const override;
  // The last crown's position, thick node n_myosin_nodes - 1:
  // myosin_offset + (n_myosin_nodes - 2) * dx_myosin (n_myosin_nodes is at
  // least 2 once the thick count is read).
  double last_crown_position() const;

  double myosin_offset;
  double dx_myosin;
  double dx_actin;
  std::uint32_t actin_period; // sites per helical repeat (0 where none is read)
  double xamax;
  double radius_actin;
  double radius_myosin;
  double d_actin_myosin;
  std::vector<double> e_fibres;
  std::vector<double> a_fibres;

protected:
  // A lattice of thin_fibres thin sub-filaments: stiffness lists of
  // 1 + thin_fibres zeros, every other value 0.
  explicit Lattice(unsigned thin_fibres);

  // The thick node count, node 0 included, as "myosin_heads" (the count of
  // every lattice but the vertebrate one).
  static ParameterEntry thick_node_count(long& field);
  // The "myosin" keys, in this order: myosin_offset, count (the thick count),
  // dx_myosin, e_mysoin, a_mysoin. z_line_end: the lattice calls
  // set_filament_ends, and the documentation of myosin_offset and dx_myosin
  // says that the last crown must lie before the Z-line (the count's own
  // documentation says where the last crown lies).
  void add_myosin_keys(std::vector<ParameterEntry>& keys, ParameterEntry const& count,
                       lattice::KeyDefaults const& d, bool z_line_end = false);
  // The "actin" keys, in this order: dx_actin, length_actin, actin_period
  // (from 1 to period_highest; no such key when period_highest is 0), then
  // the modulus and cross-section of each thin sub-filament (e_actin and
  // a_actin when there is one, else e_actin1, a_actin1, e_actin2 ...).
  void add_actin_keys(std::vector<ParameterEntry>& keys, lattice::SharedRead& read,
                      long period_highest, lattice::KeyDefaults const& d);
  // The "axial" keys: radius_actin, radius_myosin, d_actin_myosin.
  void add_axial_keys(std::vector<ParameterEntry>& keys);
  // The "numerics" key xamax.
  void add_xamax_key(std::vector<ParameterEntry>& keys, lattice::KeyDefaults const& d);
  // The "see" keys of a lattice that reads its series elastic element from
  // its file, in this order: see_stiffness, one of see_and_titin_laws(), and
  // see_damping_factor, which check_shared refuses unless it is a finite
  // number, 0 or more.
  void add_see_keys(std::vector<ParameterEntry>& keys);
  // The laws of the table of force laws that serve the series elastic
  // element and titin, as a Selection (their names in the table's order,
  // joined by '|'), for the word entries of see_stiffness and
  // titin_stiffness: the lattice keeps the text for as long as it lives.
  char const* see_and_titin_laws() const;
  // Once the file is read and n_myosin_nodes is set: n_actin_nodes and
  // actin_period from what was read, then, in this order, the checks of the
  // series elastic element's damping (see_damping_factor, 0.0 unless
  // add_see_keys declared it), of the thin node count, of the memory of one
  // filament (heads_per_crown heads on every crown; thick_key names the thick
  // count), of the node positions (thin_offset, named by thin_offset_key or
  // null) and of the sub-filaments' axial stiffness.
  void check_shared(lattice::SharedRead const& read, unsigned heads_per_crown,
                    char const* thick_key, double thin_offset, char const* thin_offset_key,
                    std::string const& file);
  // For a lattice whose thin sub-filaments have their fixed end at the
  // Z-line, length_actin beyond their node 0 at thin_offset; once
  // check_shared has passed (with the same keys and offset) and titin_length
  // is read. prm is the reader that read the lattice's file. Sets the fields
  // that the sarcomere reads:
  //   z_line_position        = length_actin + thin_offset,
  //   titin_gap              = z_line_position - (titin_length + x_last),
  //   myosin_axial_stiffness = e_mysoin * a_mysoin / x_last,
  // x_last the last crown's position (last_crown_position). Fatal when the
  // last crown lies at or past the Z-line, naming the entries that place the
  // last crown and the Z-line as the file gives them (prm.given_text) and
  // the two positions as exact_text_of prints them; then fatal when the
  // thick filament has no finite axial stiffness.
  void set_filament_ends(ParameterFile const& prm, lattice::SharedRead const& read,
                         char const* thick_key, double thin_offset, char const* thin_offset_key);

private:
  // What see_and_titin_laws points at.
  std::string see_and_titin_laws_;
  // What titin_gap_entries gives, written by set_filament_ends.
  std::string filament_ends_entries;

  // The keys of the modulus and the cross-section of sub-filament f.
  char const* e_key(unsigned f) const;
  char const* a_key(unsigned f) const;
};

// The steps that the lattices share: the values of their parameter files
// checked where they are read, the layout of a filament, the reach window of
// a head, the stiffness check and the orientation-weight tables.
namespace lattice
{
// Rules of the keys that several lattice files share.
extern char const* const spacing_rule;   // dx_myosin, dx_actin
extern char const* const modulus_rule;   // e_mysoin, e_actin...
extern char const* const section_rule;   // a_mysoin, a_actin...
extern char const* const reach_rule;     // xamax

// length_actin / dx_actin truncated: the thin node count, fatal (naming both
// keys) unless it lies between 1 and 4294967295: a thin filament without a
// node has no end to fix and no site.
std::uint32_t checked_actin_nodes(double length_actin, double dx_actin, std::string const& file);

// The reference positions of place_nodes must increase with the node index
// along every sub-filament, or two nodes fall on one position and the bar
// between them has no length: thick node 0 at 0.0 below the first crown at
// myosin_offset, and every spacing large enough to move the position it is
// added to. Fatal, naming the keys, otherwise. thin_offset_key names the key
// of the thin offset (myosin_offset or a_offset), or is null for an offset
// of 0.0 that no key sets.
void check_node_positions(std::uint32_t n_myosin_nodes, double myosin_offset, double dx_myosin,
                          std::uint32_t n_actin_nodes, double thin_offset,
                          char const* thin_offset_key, double dx_actin, std::string const& file);
// Every sub-filament's axial stiffness E * A must be a finite positive number
// (each factor is checked where it is read; their product may still
// overflow or underflow). e_keys and a_keys name the keys of the lists.
void check_axial_stiffness(std::vector<double> const& e_fibres, std::vector<double> const& a_fibres,
                           std::vector<char const*> const& e_keys,
                           std::vector<char const*> const& a_keys, std::string const& file);
// One filament must fit in the memory the run can have (memory_limit): its
// n_myosin_nodes thick nodes with heads_per_crown heads on every crown, and
// thin_fibres thin sub-filaments of n_actin_nodes nodes. Fatal otherwise,
// naming the thick count (thick_key = thick_value), or length_actin and
// dx_actin, or both, whichever alone cannot be had.
void check_filament_memory(std::uint32_t n_myosin_nodes, unsigned heads_per_crown,
                           unsigned thin_fibres, std::uint32_t n_actin_nodes, char const* thick_key,
                           long thick_value, double length_actin, double dx_actin,
                           std::string const& file);

// Layout, first two steps: sub-filaments of n_myosin_nodes thick nodes and
// thin_fibres times n_actin_nodes thin nodes; reference positions of thick
// node 0 at 0.0, thick node k at myosin_offset + (k - 1) * dx_myosin and thin
// node i of every thin sub-filament at i * dx_actin + thin_offset.
void place_nodes(FilamentData& data, unsigned thin_fibres, std::uint32_t n_myosin_nodes,
                 std::uint32_t n_actin_nodes, double myosin_offset, double dx_myosin,
                 double dx_actin, double thin_offset);
// Layout, last step: current positions equal to the reference positions.
void copy_reference_positions(FilamentData& data);
// A free head of the given crown-carrying node, orientation code and model kind.
MyosinHead_s make_head(std::uint32_t node, std::uint32_t orientation, HeadKind kind);

// Crown rotation (code / 16) and head index (code % 16) of an orientation
// code; false for a code outside the lattice's rotations and heads, which
// faces no site.
inline bool decode_orientation(std::uint32_t code, unsigned rotations, unsigned heads,
                               unsigned& rotation, unsigned& head)
{
  rotation = code / 16;
  head = code % 16;
  return rotation < rotations && head < heads;
}

// First node whose position is at least low (bisection; positions increase
// with the node index).
inline std::uint32_t first_at_least(std::valarray<double> const& positions, double low)
{
  double const* const first = std::begin(positions);
  return static_cast<std::uint32_t>(std::lower_bound(first, std::end(positions), low) - first);
}
// Reach window of a head whose thick node lies at x: the nodes lo <= i < hi of
// a thin sub-filament whose current positions lie within [x - xamax, x + xamax]
// (inline: it runs for every free head at every step).
inline void reach_window(std::valarray<double> const& positions, double x, double xamax,
                         std::uint32_t& lo, std::uint32_t& hi)
{
  double const* const first = std::begin(positions);
  double const* const last = std::end(positions);
  lo = static_cast<std::uint32_t>(std::lower_bound(first, last, x - xamax) - first);
  hi = static_cast<std::uint32_t>(std::upper_bound(first, last, x + xamax) - first);
}

// The binding search of one Monte Carlo step of a filament's heads: begin
// finds, for every sub-filament, whether its current positions never
// decrease along it and starts every window at node 0; end drops that, so
// that no search outside a step relies on it (the positions move in the
// solve). Nothing is allocated once the lists have their size.
void begin_binding_search(FilamentData& data);
// Whether the n positions v never decrease (a NaN counts as out of order),
// and their smallest neighbouring difference (infinity for fewer than two).
bool positions_in_order(double const* v, std::size_t n, double& closest);
void end_binding_search(FilamentData& data);

// Orientation-weight tables: each sized to entries zeros (fatal, naming
// actin_period, when the memory cannot hold them).
void allocate_tables(std::initializer_list<std::vector<double>*> tables, std::size_t entries,
                     std::uint32_t actin_period, char const* what, std::string const& file);
// Stores the weight of the first candidate at index (adding it to sum and
// counting it in found), or -1.0 when there is none.
void store_first_weight(std::vector<double>& table, std::size_t index,
                        std::vector<BindingSite_s> const& candidates, double& sum,
                        unsigned long& found);
// Divides every entry (the -1.0 ones too) by the mean weight sum / found, so
// that the weights found average 1.0 and the missing ones stay negative; fatal
// when no weight was found (the mean would be 0/0).
void normalise_weights(std::initializer_list<std::vector<double>*> tables, double sum,
                       unsigned long found, std::string const& file);
} // namespace lattice

#endif
