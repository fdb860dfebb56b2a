/*
 * Supplies what a filament lattice needs before and during a run: the base geometry's empty
 * answers, the parameter keys, the checks on the values read, and the placing of nodes and heads.
 * The add functions tie keys to members; once values are read and the thick node count is set,
 * check_shared derives the thin node count and refuses input that is too large or degenerate.
 * set_filament_ends then places the Z-line and titin gap from the last crown. place_nodes writes
 * reference positions, which copy_reference_positions makes current. Each binding search is
 * bracketed by begin_binding_search and end_binding_search, which share the state in data.search.
 */
#include "geometry/geometry.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/parameter_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

// Counts, lengths and switches all start at zero, so a geometry describes no filament until a
// derived class or the parameter reading fills it in.
Geometry::Geometry()
  : n_myosin_nodes(0), n_actin_nodes(0), titin_enabled(0), titin_length(0.0), titin_gap(0.0),
    z_line_position(0.0), myosin_axial_stiffness(0.0), see_damping_factor(0.0),
    proteinC_enabled(0), proteinCStartPosition(0), proteinCNumber(0)
{
}

Geometry::~Geometry() {}

// The default adds no site and does not clear the list either, so whatever the caller had in it
// stays there.
void Geometry::get_binding_sites(FilamentData const&, MyosinHead_s const&,
                                 std::vector<BindingSite_s>&) const
{
}

// False means that no bound is offered, and the output argument is then left unwritten: a caller
// must look at the result before it reads the number. The cap below follows the same rule.
bool Geometry::candidate_weight_bound(FilamentData const&, MyosinHead_s const&, double, double,
                                      double&) const
{
  return false;
}

bool Geometry::candidate_weight_cap(FilamentData const&, MyosinHead_s const&, double, double,
                                    double&) const
{
  return false;
}

// False tells the caller that this geometry has no search limited to a range; the list is
// untouched, so an empty list must not be taken as "no sites in range".
bool Geometry::get_binding_sites_in_range(FilamentData const&, MyosinHead_s const&, double, double,
                                          std::vector<BindingSite_s>&) const
{
  return false;
}

unsigned Geometry::n_actin_chains() const
{
  return 0;
}

// Leaves the vector as it is, which agrees with the zero chains reported above; a geometry that
// reports chains has to override both.
void Geometry::n_actin_segments(unsigned, std::vector<unsigned>&) const
{
}

unsigned Geometry::get_fibre(unsigned, unsigned, unsigned, unsigned) const
{
  return 0;
}

unsigned Geometry::get_site(unsigned, unsigned, unsigned, unsigned) const
{
  return 0;
}

// Index 0 of the moduli and cross-sections is the thick filament and the thin sub-filaments follow
// from 1, so a size of 2 means a lone thin one. The key and text tables below hold four entries,
// which limits thin_fibres to 3.
Lattice::Lattice(unsigned thin_fibres)
  : myosin_offset(0.0), dx_myosin(0.0), dx_actin(0.0), actin_period(0), xamax(0.0),
    radius_actin(0.0), radius_myosin(0.0), d_actin_myosin(0.0), e_fibres(1 + thin_fibres, 0.0),
    a_fibres(1 + thin_fibres, 0.0),
    see_and_titin_laws_(force_law_names(ForceLawUse::see_and_titin, "|"))
{
}

Lattice::~Lattice() {}

bool Lattice::is_actin(unsigned fibre) const
{
  return fibre != 0;
}

// A fibre index beyond the tables gives zero stiffness instead of an access out of range.
void Lattice::get_fibre_stiffness(unsigned fibre, double& E, double& A) const
{
  if (fibre < e_fibres.size() && fibre < a_fibres.size())
  {
    E = e_fibres[fibre];
    A = a_fibres[fibre];
  }
  else
  {
    E = 0.0;
    A = 0.0;
  }
}

// Collects the bars whose stiffness E * A / length lies outside scale / factor to scale * factor,
// both ends allowed. With scale 500 and factor 100, anything from 5 to 50000 pN/nm passes. An
// empty result means that every bar is within the band; otherwise the findings are joined by "; ".
std::string Lattice::stiffness_out_of_scale(double scale, double factor) const
{
  std::string far;
  char text[300];
  auto const check = [&](unsigned f, char const* bar, char const* length_key, double length) {
    // With E = 1270, A = 1 and a length of 2.77 this gives about 458 pN/nm. The magnitude is taken
    // so that the sign of a length plays no part. A NaN fails both comparisons below and is
    // therefore reported, as is the infinity from a zero length.
    double const k = std::fabs(e_fibres[f] * a_fibres[f] / length);
    if (k >= scale / factor && k <= scale * factor)
      return;
    // snprintf cuts a piece that does not fit the buffer, so a long message loses its end but
    // cannot overrun.
    std::snprintf(text, sizeof text, "%s%s, %s = %g and %s = %g over %s = %g (%g pN/nm)",
                  far.empty() ? "" : "; ", bar, e_key(f), e_fibres[f], a_key(f), a_fibres[f],
                  length_key, length, k);
    far += text;
  };
  // The first bar runs from node 0 at 0.0 to the first crown, so its length is myosin_offset and
  // not dx_myosin.
  check(0, "the thick filament's first bar", "myosin_offset", myosin_offset);
  for (unsigned f = 1; f < e_fibres.size() && f < a_fibres.size(); ++f)
  {
    std::string const bar = "thin sub-filament " + std::to_string(f);
    check(f, e_fibres.size() == 2 ? "the thin filament" : bar.c_str(), "dx_actin", dx_actin);
  }
  return far;
}

namespace
{
// These words are the key names in the parameter file, spelling included: a changed letter would
// ask the file for a different key. The index is the sub-filament, 0 for the thick one.
char const* const numbered_e_keys[] = {"e_mysoin", "e_actin1", "e_actin2", "e_actin3"};
char const* const numbered_a_keys[] = {"a_mysoin", "a_actin1", "a_actin2", "a_actin3"};

// What the moduli and cross-sections of the sub-filaments set, by
// sub-filament (0 thick; a lone thin sub-filament has its own text).
char const* const e_documentation[] = {
  "Young's modulus of the thick filament (pN/nm^2); must be greater than 0",
  "Young's modulus of thin sub-filament 1 (pN/nm^2); must be greater than 0",
  "Young's modulus of thin sub-filament 2 (pN/nm^2); must be greater than 0",
  "Young's modulus of thin sub-filament 3 (pN/nm^2); must be greater than 0"};
char const* const a_documentation[] = {
  "Cross-section of the thick filament (nm^2); must be greater than 0",
  "Cross-section of thin sub-filament 1 (nm^2); must be greater than 0",
  "Cross-section of thin sub-filament 2 (nm^2); must be greater than 0",
  "Cross-section of thin sub-filament 3 (nm^2); must be greater than 0"};
char const* const lone_e_documentation =
  "Young's modulus of the thin filament (pN/nm^2); must be greater than 0";
char const* const lone_a_documentation =
  "Cross-section of the thin filament (nm^2); must be greater than 0";

// myosin_offset and dx_myosin, and the same with the rule of a lattice that
// places the Z-line (set_filament_ends).
std::string const offset_documentation =
  "Position of the first crown, thick node 1, from the M-line (nm)";
std::string const spacing_documentation =
  "Spacing of the crowns along the thick filament (nm); must be greater than 0";
std::string const last_crown_rule =
  "the last crown must lie before the Z-line, length_actin beyond thin node 0";
// Built from the strings above, which must stay defined before it: namespace-scope objects of one
// source file are initialised in the order of their definitions.
std::string const z_line_offset_documentation = offset_documentation + "; " + last_crown_rule;
std::string const z_line_spacing_documentation = spacing_documentation + ", and " + last_crown_rule;
} // namespace

// f must be below 4, as the table is not checked for its end.
char const* Lattice::e_key(unsigned f) const
{
  // A single thin sub-filament's keys carry no number.
  return e_fibres.size() == 2 && f == 1 ? "e_actin" : numbered_e_keys[f];
}

char const* Lattice::a_key(unsigned f) const
{
  return a_fibres.size() == 2 && f == 1 ? "a_actin" : numbered_a_keys[f];
}

// The least count is 2 because node 0 carries no heads and last_crown_position needs at least one
// crown. The default 49 gives 48 crowns. The highest value is the largest that a 32-bit node count
// can hold.
ParameterEntry Lattice::thick_node_count(long& field)
{
  return count_entry("myosin", "myosin_heads", "49", 2, 4294967295L, "thick nodes, node 0 included",
                     field,
                     "Nodes of the thick filament, node 0 (the M-line end) included: one crown of "
                     "heads on each of the others; must be at least 2");
}

// The caller supplies the entry for the thick count, so a lattice can count by a key of its own;
// it is placed between the offset and the spacing. z_line_end picks the texts that also state the
// last-crown rule, for lattices that use set_filament_ends.
void Lattice::add_myosin_keys(std::vector<ParameterEntry>& keys, ParameterEntry const& count,
                              lattice::KeyDefaults const& d, bool z_line_end)
{
  // Both choices are strings of static storage, so the expression yields one of them and not a
  // temporary, and the pointer from c_str stays valid after this call.
  keys.push_back(real_entry("myosin", "myosin_offset", "125.0", myosin_offset,
                            (z_line_end ? z_line_offset_documentation : offset_documentation)
                              .c_str()));
  keys.push_back(count);
  keys.push_back(positive_entry("myosin", "dx_myosin", d.dx_myosin, lattice::spacing_rule,
                                dx_myosin,
                                (z_line_end ? z_line_spacing_documentation
                                            : spacing_documentation)
                                  .c_str()));
  keys.push_back(positive_entry("myosin", e_key(0), d.e_myosin, lattice::modulus_rule, e_fibres[0],
                                e_documentation[0]));
  keys.push_back(positive_entry("myosin", a_key(0), d.a_myosin, lattice::section_rule, a_fibres[0],
                                a_documentation[0]));
}

// length_actin and actin_period go to read and not to members, because check_shared still has to
// turn them into a node count and a 32-bit number.
void Lattice::add_actin_keys(std::vector<ParameterEntry>& keys, lattice::SharedRead& read,
                             long period_highest, lattice::KeyDefaults const& d)
{
  keys.push_back(positive_entry("actin", "dx_actin", "2.77", lattice::spacing_rule, dx_actin,
                                "Spacing of the actin sites, and of the nodes, along a thin "
                                "filament (nm); must be greater than 0"));
  keys.push_back(real_entry("actin", "length_actin", "1050.0", read.length_actin,
                            "Length of the thin filament (nm): its nodes are length_actin / "
                            "dx_actin, truncated; at least one"));
  // With a highest value of 0 or less the key is not offered at all; read.actin_period then keeps
  // the value the caller gave it, and check_shared still copies that.
  if (period_highest > 0)
    keys.push_back(count_entry("actin", "actin_period", "13", 1, period_highest,
                               "sites per helical repeat", read.actin_period,
                               "Sites per helical repeat of the thin filament, which sets the "
                               "azimuths of the sites; must be at least 1"));
  bool const lone = e_fibres.size() == 2;
  for (unsigned f = 1; f < e_fibres.size(); ++f)
  {
    keys.push_back(positive_entry("actin", e_key(f), "1.27e3", lattice::modulus_rule, e_fibres[f],
                                  lone ? lone_e_documentation : e_documentation[f]));
    keys.push_back(positive_entry("actin", a_key(f), d.a_actin, lattice::section_rule,
                                  a_fibres[f], lone ? lone_a_documentation : a_documentation[f]));
  }
}

void Lattice::add_axial_keys(std::vector<ParameterEntry>& keys)
{
  keys.push_back(real_entry("axial", "radius_actin", "3.5", radius_actin,
                            "Radius of a thin filament in the cross-section (nm)"));
  keys.push_back(real_entry("axial", "radius_myosin", "7.0", radius_myosin,
                            "Radius of the thick filament in the cross-section (nm)"));
  keys.push_back(real_entry("axial", "d_actin_myosin", "30.0", d_actin_myosin,
                            "Distance between the axes of the thick and a thin filament in the "
                            "cross-section (nm)"));
}

void Lattice::add_xamax_key(std::vector<ParameterEntry>& keys, lattice::KeyDefaults const& d)
{
  keys.push_back(positive_entry("numerics", "xamax", d.xamax, lattice::reach_rule, xamax,
                                "Half-width of the reach window: a free head looks for sites "
                                "within xamax of its crown along the filament (nm); must be "
                                "greater than 0"));
}

// The law's name is held to the list in see_and_titin_laws, while a damping that is negative or
// not finite is refused later, in check_shared.
void Lattice::add_see_keys(std::vector<ParameterEntry>& keys)
{
  keys.push_back(word_entry("see", "see_stiffness", "ConstantStiffness", see_and_titin_laws(),
                            see_stiffness,
                            "Force law of the series elastic element, read from see_<law>.prm"));
  keys.push_back(real_entry("see", "see_damping_factor", "0.0", see_damping_factor,
                            "Damping of the series elastic element (pN s/nm): adds damping times "
                            "its rate of extension to its force; must be a finite number, 0 or "
                            "more"));
}

// The pointer leads into a member string made by the constructor, so it is valid as long as this
// lattice lives; a temporary string here would leave the caller with a dangling pointer.
char const* Lattice::see_and_titin_laws() const
{
  return see_and_titin_laws_.c_str();
}

// Runs after the keys are read and n_myosin_nodes is set, since that count is used here but not
// derived. The thin node count and the period are set on the way, and the later checks use the new
// node count.
void Lattice::check_shared(lattice::SharedRead const& read, unsigned heads_per_crown,
                           char const* thick_key, double thin_offset, char const* thin_offset_key,
                           std::string const& file)
{
  // A negative damping feeds the element's motion instead of braking it.
  if (!(see_damping_factor >= 0.0) || !std::isfinite(see_damping_factor))
    reject_value(file, "see_damping_factor", text_of(see_damping_factor),
                 "must be a finite number, 0 or more (the damping of the series elastic "
                 "element, pN s/nm)");
  n_actin_nodes = lattice::checked_actin_nodes(read.length_actin, dx_actin, file);
  actin_period = static_cast<std::uint32_t>(read.actin_period);
  unsigned const thin_fibres = static_cast<unsigned>(e_fibres.size() - 1);
  // Must come before the position check, which walks every node: a count in the billions is
  // refused here at once instead of being stepped through.
  lattice::check_filament_memory(n_myosin_nodes, heads_per_crown, thin_fibres, n_actin_nodes,
                                 thick_key, read.thick_count, read.length_actin, dx_actin, file);
  lattice::check_node_positions(n_myosin_nodes, myosin_offset, dx_myosin, n_actin_nodes,
                                thin_offset, thin_offset_key, dx_actin, file);
  // The key names are gathered in the same order as the moduli and cross-sections, so that a
  // refusal names the key of the very sub-filament that failed.
  std::vector<char const*> e_keys;
  std::vector<char const*> a_keys;
  for (unsigned f = 0; f < e_fibres.size(); ++f)
  {
    e_keys.push_back(e_key(f));
    a_keys.push_back(a_key(f));
  }
  lattice::check_axial_stiffness(e_fibres, a_fibres, e_keys, a_keys, file);
}

// The last crown is node n - 1, and node k lies at myosin_offset + (k - 1) * dx_myosin, hence n -
// 2 spacings. Seven nodes with offset 125 and spacing 14.3 give 125 + 5 * 14.3 = 196.5. At least
// two nodes are required, as the unsigned subtraction would wrap otherwise.
double Lattice::last_crown_position() const
{
  return myosin_offset + static_cast<double>(n_myosin_nodes - 2) * dx_myosin;
}

// Hands out the sentence that set_filament_ends stored, so that function has to run first.
std::string Lattice::titin_gap_entries() const
{
  return filament_ends_entries;
}

namespace
{
// The texts of the entries that place the last crown and the Z-line, and of
// the two positions.
struct FilamentEndsText
{
  std::string offset;      // myosin_offset
  std::string count;       // the thick count
  std::string spacing;     // dx_myosin
  std::string last_crown;  // its position
  std::string length;      // length_actin
  std::string thin_offset; // the thin offset, where a key sets it
  std::string z_line;      // its position
};

// "myosin_offset = 125, myosin_crowns = 6 and dx_myosin = 14.3 put the last
// crown at 196.5 nm, length_actin = 250 and a_offset = 0 the Z-line at 250
// nm" (no thin offset where thin_offset_key is null).
std::string filament_ends_text(FilamentEndsText const& t, char const* thick_key,
                               char const* thin_offset_key)
{
  // Takes finished texts instead of numbers because the sentence is written from two sources:
  // rounded values for the titin message, and the file's own entries with exact positions for the
  // refusal.
  std::string text = "myosin_offset = " + t.offset + ", " + thick_key + " = " + t.count +
                     " and dx_myosin = " + t.spacing + " put the last crown at " + t.last_crown +
                     " nm, length_actin = " + t.length;
  if (thin_offset_key != nullptr)
    text += std::string(" and ") + thin_offset_key + " = " + t.thin_offset;
  return text + " the Z-line at " + t.z_line + " nm";
}
} // namespace

// Needs the lengths, the thick node count and titin_length in place. With the last crown at 196.5,
// length_actin 250, no thin offset and a titin_length of 50, the Z-line lies at 250 and the gap is
// 250 - (50 + 196.5) = 3.5 nm. The gap is signed and may come out negative.
void Lattice::set_filament_ends(ParameterFile const& prm, lattice::SharedRead const& read,
                                char const* thick_key, double thin_offset,
                                char const* thin_offset_key)
{
  double const x_last = last_crown_position();
  z_line_position = read.length_actin + thin_offset;
  titin_gap = z_line_position - (titin_length + x_last);
  // Treats the thick filament as one bar from the M-line to the last crown. The division comes
  // before any check of x_last; a result that is not finite is refused at the end of this
  // function.
  myosin_axial_stiffness = e_fibres[0] * a_fibres[0] / x_last;

  // The titin message prints the values read and the positions as every
  // message prints a real number.
  filament_ends_entries = filament_ends_text(
    {text_of(myosin_offset), std::to_string(read.thick_count), text_of(dx_myosin),
     text_of(x_last), text_of(read.length_actin), text_of(thin_offset), text_of(z_line_position)},
    thick_key, thin_offset_key);
  std::string const& file = prm.file_name();
  // The thick filament ends inside the half-sarcomere: a last crown at the
  // Z-line or beyond it leaves titin no gap to span and the heads beyond it
  // no thin filament to reach. The refusal quotes the entries as the file
  // gives them and the two positions with the digits that tell them apart,
  // so that a last crown a little past the Z-line shows why.
  if (!(x_last < z_line_position))
  {
    // A NaN position also leads here, because the condition is written as a negated "less than".
    auto const given = [&prm](char const* key) { return cut_value(prm.given_text(key)); };
    // The texts are matched to the fields by position, so their order must follow the struct's.
    FilamentEndsText const text = {given("myosin_offset"),
                                   given(thick_key),
                                   given("dx_myosin"),
                                   exact_text_of(x_last),
                                   given("length_actin"),
                                   thin_offset_key != nullptr ? given(thin_offset_key) : "",
                                   exact_text_of(z_line_position)};
    fatal(file + ": " + filament_ends_text(text, thick_key, thin_offset_key) +
          ": the last crown must lie before the Z-line");
  }
  // Reached with a last crown at exactly 0.0, for example, where the quotient above is infinite.
  if (!std::isfinite(myosin_axial_stiffness))
    fatalf("%s: the last crown lies at %g (myosin_offset = %g, %s = %ld, dx_myosin = %g), so the "
           "thick filament has no finite axial stiffness",
           file.c_str(), x_last, myosin_offset, thick_key, read.thick_count, dx_myosin);
}

namespace lattice
{
char const* const spacing_rule = "must be a positive node spacing";
char const* const modulus_rule = "must be a positive Young's modulus";
char const* const section_rule = "must be a positive cross-section";
char const* const reach_rule =
  "must be a positive half-width of the reach window: a free head reaches no site otherwise";

// Truncates the quotient: 1050 / 2.77 = 379.06 gives 379 nodes, the last one 378 spacings from
// node 0, at 1047.06 when there is no offset. The negated range test also refuses NaN, and the
// upper limit of 2^32 keeps the cast to 32 bits defined.
std::uint32_t checked_actin_nodes(double length_actin, double dx_actin, std::string const& file)
{
  double const count = length_actin / dx_actin;
  if (!(count >= 1.0 && count < 4294967296.0))
    reject_value(file, "length_actin", text_of(length_actin),
                 "with dx_actin = " + text_of(dx_actin) + " gives " + text_of(count) +
                   " thin nodes; the count must lie between 1 and 4294967295 (length_actin "
                   "at least dx_actin)");
  return static_cast<std::uint32_t>(count);
}

namespace
{
// First node k (from 1) whose position does not exceed that of node k - 1,
// or count when the positions increase; positions as place_nodes makes them.
std::uint32_t first_unseparated(std::uint32_t count, double offset, double dx)
{
  // Adding a small spacing to a large offset can be lost in rounding: near 1e17 neighbouring
  // doubles are 16 apart, so 1e17 + 2 is again 1e17 and node 1 is returned.
  double previous = offset;
  for (std::uint32_t k = 1; k < count; ++k)
  {
    double const x = static_cast<double>(k) * dx + offset;
    // Negated so that a NaN position counts as not separated.
    if (!(x > previous))
      return k;
    previous = x;
  }
  // A count of 0 or 1 has no pair to compare and arrives here directly, which callers read as
  // "increasing".
  return count;
}
} // namespace

// Refuses spacings that are positive but too small to give neighbouring nodes different positions
// in double precision. The thick filament is checked in two parts, since its first bar has a
// length of its own.
void check_node_positions(std::uint32_t n_myosin_nodes, double myosin_offset, double dx_myosin,
                          std::uint32_t n_actin_nodes, double thin_offset,
                          char const* thin_offset_key, double dx_actin, std::string const& file)
{
  if (n_myosin_nodes >= 2 && !(myosin_offset > 0.0))
    reject_value(file, "myosin_offset", text_of(myosin_offset),
                 "must be positive: the first crown lies beyond thick node 0 at 0.0");
  // Thick nodes 1 .. n - 1 at myosin_offset + (k - 1) * dx_myosin.
  if (n_myosin_nodes >= 2)
  {
    // Thick node 0 is left out of this walk, so index k here is thick node k + 1. A result of 1
    // means that node 2 does not lie beyond node 1, which is at myosin_offset.
    std::uint32_t const k = first_unseparated(n_myosin_nodes - 1, myosin_offset, dx_myosin);
    if (k < n_myosin_nodes - 1)
      reject_value(file, "dx_myosin", text_of(dx_myosin),
                   "is too small to move thick node " + std::to_string(k + 1) + " beyond node " +
                     std::to_string(k) + " at " + text_of(static_cast<double>(k - 1) * dx_myosin +
                                                          myosin_offset) +
                     " (myosin_offset = " + text_of(myosin_offset) +
                     "): the node positions must increase");
  }
  // Thin nodes all follow one formula from node 0, so here the index is the node number itself.
  std::uint32_t const i = first_unseparated(n_actin_nodes, thin_offset, dx_actin);
  if (i < n_actin_nodes)
  {
    std::string offset_text;
    if (thin_offset_key != nullptr)
      offset_text = " (" + std::string(thin_offset_key) + " = " + text_of(thin_offset) + ")";
    reject_value(file, "dx_actin", text_of(dx_actin),
                 "is too small to move thin node " + std::to_string(i) + " beyond node " +
                   std::to_string(i - 1) + " at " +
                   text_of(static_cast<double>(i - 1) * dx_actin + thin_offset) + offset_text +
                   ": the node positions must increase");
  }
}

// Two positive factors do not ensure a usable product: 1e-200 * 1e-200 underflows to 0 and 1e200 *
// 1e200 overflows to infinity, and both are refused here. The key lists must be at least as long
// as the shorter of the two value lists.
void check_axial_stiffness(std::vector<double> const& e_fibres, std::vector<double> const& a_fibres,
                           std::vector<char const*> const& e_keys,
                           std::vector<char const*> const& a_keys, std::string const& file)
{
  for (std::size_t f = 0; f < e_fibres.size() && f < a_fibres.size(); ++f)
  {
    double const EA = e_fibres[f] * a_fibres[f];
    if (!(EA > 0.0) || !std::isfinite(EA))
      reject_value(file, e_keys[f], text_of(e_fibres[f]),
                   std::string("with ") + a_keys[f] + " = " + text_of(a_fibres[f]) +
                     " gives the axial stiffness E * A = " + text_of(EA) +
                     ", which must be a finite positive number");
  }
}

// Estimates the least memory of one filament before anything is allocated. The sums are made in
// double, as integer products of such counts could wrap and look small. At least one thick node is
// needed for the subtraction of node 0, which has no heads.
void check_filament_memory(std::uint32_t n_myosin_nodes, unsigned heads_per_crown,
                           unsigned thin_fibres, std::uint32_t n_actin_nodes, char const* thick_key,
                           long thick_value, double length_actin, double dx_actin,
                           std::string const& file)
{
  // What the filament's record holds at the least: every node's positions,
  // displacements, site and bound-head count, and every head with its place
  // in the attached list.
  double const thick = static_cast<double>(n_myosin_nodes) * FilamentData::bytes_per_node() +
                       static_cast<double>(n_myosin_nodes - 1) * heads_per_crown *
                         FilamentData::bytes_per_head();
  double const thin = static_cast<double>(thin_fibres) * static_cast<double>(n_actin_nodes) *
                      FilamentData::bytes_per_node();
  // Asked for once, so that the limit compared with is also the one printed.
  double const limit = memory_limit();
  if (!(thick + thin > limit))
    return;
  std::string const thick_text = std::string(thick_key) + " = " + std::to_string(thick_value);
  std::string const thin_text = "length_actin = " + text_of(length_actin) + " with dx_actin = " +
                                text_of(dx_actin) + " (" + std::to_string(n_actin_nodes) +
                                " thin nodes)";
  // Names the entry to change: the thick count if it alone breaks the limit, else the thin length
  // if that does, else both. With a limit of 8, parts of 5 and 6 are blamed together. If each part
  // exceeds the limit, just the thick one is named.
  std::string what;
  if (thick > limit)
    what = thick_text;
  else if (thin > limit)
    what = thin_text;
  else
    what = thick_text + " and " + thin_text;
  fatal(file + ": " + what + " needs at least " + memory_text(thick + thin) +
        " for one filament, more than the " + memory_text(limit) + " of memory the run can have");
}

// Sizes the filament's record and writes its reference positions; the current positions are left
// to copy_reference_positions.
void place_nodes(FilamentData& data, unsigned thin_fibres, std::uint32_t n_myosin_nodes,
                 std::uint32_t n_actin_nodes, double myosin_offset, double dx_myosin,
                 double dx_actin, double thin_offset)
{
  std::vector<unsigned> node_counts(1 + thin_fibres, n_actin_nodes);
  node_counts[0] = n_myosin_nodes;
  data.initialize(node_counts);

  std::valarray<double>& thick = data.ref_positions[0];
  if (thick.size() > 0)
    thick[0] = 0.0;
  // Starts at 1 because node 0 sits at the M-line, outside the even spacing: offset 125 and
  // spacing 14.3 give 0, 125, 139.3, 153.6.
  for (std::size_t k = 1; k < thick.size(); ++k)
    thick[k] = myosin_offset + static_cast<double>(k - 1) * dx_myosin;
  for (std::size_t f = 1; f < data.ref_positions.size(); ++f)
  {
    std::valarray<double>& thin = data.ref_positions[f];
    // Each position is computed from its index and not by adding to the previous one, so rounding
    // does not build up and the values equal those that check_node_positions tested.
    for (std::size_t i = 0; i < thin.size(); ++i)
      thin[i] = static_cast<double>(i) * dx_actin + thin_offset;
  }
}

// Puts every fibre in its undeformed state; it has to follow place_nodes, which fills the source.
void copy_reference_positions(FilamentData& data)
{
  for (std::size_t f = 0; f < data.ref_positions.size(); ++f)
    data.positions[f] = data.ref_positions[f];
}

// A new head is unbound: state 0, with NO_SITE for both the site and the actin fibre. The fields
// are set one by one, so a field added to the struct without an initialiser of its own must be set
// here too.
MyosinHead_s make_head(std::uint32_t node, std::uint32_t orientation, HeadKind kind)
{
  MyosinHead_s head;
  head.node = node;
  head.myosin_fibre = 0;
  head.state = 0;
  head.site = NO_SITE;
  head.actin_fibre = NO_SITE;
  head.orientation = orientation;
  head.kind = kind;
  head.detach_pending = 0;
  head.value1 = 0.0;
  head.value2 = 0.0;
  return head;
}

// Resets the search state of every fibre and records whether its positions are in order and how
// small the closest gap is. These findings hold for the positions at the time of the call, so
// nodes moved afterwards make them stale.
void begin_binding_search(FilamentData& data)
{
  BindingSearch_s& search = data.search;
  std::size_t const fibres = data.positions.size();
  search.ordered.assign(fibres, 0);
  search.closest.assign(fibres, std::numeric_limits<double>::infinity());
  search.window_lo.assign(fibres, 0u);
  search.window_hi.assign(fibres, 0u);
  // NaN: no window found yet.
  search.window_low.assign(fibres, std::nan(""));
  search.window_high.assign(fibres, std::nan(""));
  search.cap_found = false;
  // Kept from step to step (each use checks it against the positions).
  std::size_t const ranges = fibres == 0 ? 0 : data.positions[0].size() * fibres;
  // One range for each pair of thick node and fibre, the thick fibre included: 49 nodes and 7
  // fibres make 343. A change of size discards the old ranges.
  if (search.crown_ranges.size() != ranges)
    search.crown_ranges.assign(ranges, CrownRange_s());
  // Results worked out beforehand spare the scan, but are accepted only if both lists cover
  // exactly the present fibres; otherwise every fibre is scanned.
  if (search.order_given && search.given_ordered.size() == fibres &&
      search.given_closest.size() == fibres)
  {
    std::copy(search.given_ordered.begin(), search.given_ordered.end(), search.ordered.begin());
    std::copy(search.given_closest.begin(), search.given_closest.end(), search.closest.begin());
  }
  else
    for (std::size_t f = 0; f < fibres; ++f)
    {
      std::valarray<double> const& p = data.positions[f];
      std::size_t const n = p.size();
      double closest;
      // Element 0 of an empty valarray may not be addressed, hence the null pointer. closest is
      // set by the call in every case, even for no positions.
      search.ordered[f] = positions_in_order(n > 0 ? &p[0] : nullptr, n, closest) ? 1 : 0;
      search.closest[f] = closest;
    }
  // Given results serve a single search: unless they are supplied anew, the next call scans the
  // positions itself.
  search.order_given = false;
  search.during_step = true;
}

// Returns whether no position is smaller than the one before it, and puts the smallest gap in
// closest. Equal neighbours count as in order and give a gap of 0. With fewer than two positions
// the result is true and the gap infinite, and v is not read.
bool positions_in_order(double const* v, std::size_t n, double& closest)
{
  // Every pair compared, without a branch, in four lanes that the compiler
  // runs side by side; written so that a NaN position counts as out of
  // order. The closest gap is read only for positions in order, all finite
  // then, so the lanes' minima combine in any order.
  double constexpr inf = std::numeric_limits<double>::infinity();
  double lane[4] = {inf, inf, inf, inf};
  bool ok[4] = {true, true, true, true};
  std::size_t i = 1;
  // Each round compares four pairs and reads up to v[i + 3]. For n = 10 the rounds start at 1 and
  // 5, and the pair ending at 9 is left to the loop below.
  for (; i + 3 < n; i += 4)
    for (std::size_t k = 0; k < 4; ++k)
    {
      double const a = v[i + k - 1];
      double const b = v[i + k];
      double const gap = b - a;
      // The compound "and" evaluates the comparison every time and keeps an earlier false, so one
      // pair out of order settles the lane.
      ok[k] &= b >= a;
      lane[k] = gap < lane[k] ? gap : lane[k];
    }
  // Handles the remaining pairs, three at most, and folds them into lane 0.
  for (; i < n; ++i)
  {
    double const gap = v[i] - v[i - 1];
    ok[0] &= v[i] >= v[i - 1];
    lane[0] = gap < lane[0] ? gap : lane[0];
  }
  double const c01 = lane[1] < lane[0] ? lane[1] : lane[0];
  double const c23 = lane[3] < lane[2] ? lane[3] : lane[2];
  closest = c23 < c01 ? c23 : c01;
  return ok[0] && ok[1] && ok[2] && ok[3];
}

void end_binding_search(FilamentData& data)
{
  data.search.during_step = false;
}

// Gives every table the same number of zeros, replacing earlier contents. The size is computed in
// double so that it cannot wrap: 4 tables of 1000000 entries take 32000000 bytes. The tables grow
// with the period, so a refusal names actin_period.
void allocate_tables(std::initializer_list<std::vector<double>*> tables, std::size_t entries,
                     std::uint32_t actin_period, char const* what, std::string const& file)
{
  double const bytes =
    static_cast<double>(tables.size()) * static_cast<double>(entries) * sizeof(double);
  if (bytes > memory_limit())
    reject_value(file, "actin_period", std::to_string(actin_period),
                 std::string("needs ") + memory_text(bytes) + " for " + what + ", more than the " +
                   memory_text(memory_limit()) + " of memory the run can have");
  // Passing the limit does not ensure that the allocation succeeds, so a failure is reported as
  // the same kind of input error.
  try
  {
    for (std::vector<double>* table : tables)
      table->assign(entries, 0.0);
  }
  catch (std::bad_alloc const&)
  {
    reject_value(file, "actin_period", std::to_string(actin_period),
                 std::string("needs ") + what + " too large for the memory");
  }
}

// Stores the weight of the first candidate, so the order of the list matters. An empty list leaves
// -1.0 as a mark for "no site" and adds to neither sum nor found. Both totals run on across calls,
// so the caller must start them at zero.
void store_first_weight(std::vector<double>& table, std::size_t index,
                        std::vector<BindingSite_s> const& candidates, double& sum,
                        unsigned long& found)
{
  if (candidates.empty())
    table[index] = -1.0;
  else
  {
    table[index] = candidates.front().weight;
    sum += candidates.front().weight;
    ++found;
  }
}

// Scales the tables so that the weights found average 1. sum and found must come from
// store_first_weight calls on these same tables, or the mean is wrong.
void normalise_weights(std::initializer_list<std::vector<double>*> tables, double sum,
                       unsigned long found, std::string const& file)
{
  // Rules out a division by zero and, by requiring a positive sum, a mean that would turn the sign
  // of the entries.
  if (found == 0 || !(sum > 0.0) || !std::isfinite(sum))
    fatalf("%s: no head can face any actin site (orientation weights found: %lu, sum %g); "
           "check radius_actin, radius_myosin and d_actin_myosin",
           file.c_str(), found, sum);
  double const mean = sum / static_cast<double>(found);
  // The marks for "no site" are divided as well: 2, 4 and -1 have the mean 6 / 2 = 3 and become
  // 0.667, 1.333 and -0.333. Afterwards a mark is known by its negative sign and no longer by the
  // value -1.
  for (std::vector<double>* table : tables)
    for (double& w : *table)
      w /= mean;
}
} // namespace lattice
