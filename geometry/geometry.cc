#include "geometry/geometry.h"

#include "core/error.h"

#include <cmath>
#include <cstdio>
#include <new>

Geometry::Geometry()
  : n_myosin_nodes(0), n_actin_nodes(0), titin_enabled(0), titin_length(0.0), titin_gap(0.0),
    z_line_position(0.0), myosin_axial_stiffness(0.0), see_damping_factor(0.0),
    proteinC_enabled(0), proteinCStartPosition(0), proteinCNumber(0)
{
}

Geometry::~Geometry() {}

void Geometry::get_binding_sites(FilamentData const&, MyosinHead_s const&,
                                 std::vector<BindingSite_s>&) const
{
}

unsigned Geometry::n_actin_chains() const
{
  return 0;
}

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

namespace lattice
{
void reject(std::string const& file, char const* key, std::string const& value,
            std::string const& what)
{
  fatal(file + ": " + key + " = " + value + " " + what);
}

std::string text_of(double value)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

std::uint32_t checked_count(long value, long lowest, long highest, char const* key,
                            char const* note, std::string const& file)
{
  if (value >= lowest && value <= highest)
    return static_cast<std::uint32_t>(value);
  std::string what;
  if (value < lowest)
    what = lowest == 0 ? "must not be negative" : "must be at least " + std::to_string(lowest);
  else
    what = "must be at most " + std::to_string(highest);
  if (note != nullptr && *note != '\0')
    what += std::string(" (") + note + ")";
  reject(file, key, std::to_string(value), what);
}

std::uint32_t checked_myosin_nodes(long myosin_heads, std::string const& file)
{
  return checked_count(myosin_heads, 2, 4294967295L, "myosin_heads",
                       "thick nodes, node 0 included", file);
}

std::uint32_t checked_period(long actin_period, std::string const& file)
{
  return checked_count(actin_period, 1, 4294967295L, "actin_period", "sites per helical repeat",
                       file);
}

double checked_spacing(double dx, char const* key, std::string const& file)
{
  if (!(dx > 0.0))
    reject(file, key, text_of(dx), "must be a positive node spacing");
  return dx;
}

std::uint32_t checked_actin_nodes(double length_actin, double dx_actin, std::string const& file)
{
  double const count = length_actin / dx_actin;
  if (!(count >= 0.0 && count < 4294967296.0))
    reject(file, "length_actin", text_of(length_actin),
           "with dx_actin = " + text_of(dx_actin) + " gives " + text_of(count) +
             " thin nodes; the count must lie between 0 and 4294967295");
  return static_cast<std::uint32_t>(count);
}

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
  for (std::size_t k = 1; k < thick.size(); ++k)
    thick[k] = myosin_offset + static_cast<double>(k - 1) * dx_myosin;
  for (std::size_t f = 1; f < data.ref_positions.size(); ++f)
  {
    std::valarray<double>& thin = data.ref_positions[f];
    for (std::size_t i = 0; i < thin.size(); ++i)
      thin[i] = static_cast<double>(i) * dx_actin + thin_offset;
  }
}

void copy_reference_positions(FilamentData& data)
{
  for (std::size_t f = 0; f < data.ref_positions.size(); ++f)
    data.positions[f] = data.ref_positions[f];
}

MyosinHead_s make_head(std::uint32_t node, std::uint32_t orientation, std::uint32_t kind)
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

void fibre_stiffness(std::vector<double> const& e_fibres, std::vector<double> const& a_fibres,
                     unsigned fibre, double& E, double& A)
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

void allocate_tables(std::initializer_list<std::vector<double>*> tables, std::size_t entries,
                     std::uint32_t actin_period, char const* what, std::string const& file)
{
  try
  {
    for (std::vector<double>* table : tables)
      table->assign(entries, 0.0);
  }
  catch (std::bad_alloc const&)
  {
    reject(file, "actin_period", std::to_string(actin_period),
           std::string("needs ") + what + " too large for the memory");
  }
}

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

void normalise_weights(std::initializer_list<std::vector<double>*> tables, double sum,
                       unsigned long found, std::string const& file)
{
  if (found == 0 || !(sum > 0.0) || !std::isfinite(sum))
  {
    char text[320];
    std::snprintf(text, sizeof(text),
                  "%s: no head can face any actin site (orientation weights found: %lu, sum %g); "
                  "check radius_actin, radius_myosin and d_actin_myosin",
                  file.c_str(), found, sum);
    fatal(text);
  }
  double const mean = sum / static_cast<double>(found);
  for (std::vector<double>* table : tables)
    for (double& w : *table)
      w /= mean;
}
} // namespace lattice
