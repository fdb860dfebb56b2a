#ifndef TOLVEK_REGULATION_REGULATORY_UNIT_H
#define TOLVEK_REGULATION_REGULATORY_UNIT_H

#include "core/parameter_file.h"

#include <deal.II/lac/full_matrix.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Protocol;

// Pieces that the regulatory units (the kinetic schemes of one tropomyosin-
// troponin unit) share: the one-draw transition of a segment's unit state over
// the rows of a rate matrix, the segment length read from a unit file, the
// finiteness checks of the rates, and the table-driven listing lines.
namespace regulatory_unit
{
// The next state of a unit in state s over row s of its rate matrix K
// (K(i, j): rate from i to j), with one uniform draw taken first. The
// leaving probabilities rate * dt of the states with a positive rate, in
// increasing target order, cut [0, 1] into intervals; the remainder up to 1
// is the chance to stay. A total above 1 is renormalised over the moves and
// reported. scale(j) multiplies the rate towards j (1.0 for a plain unit).
// Returns the proposed state, or s when the draw falls in the staying
// interval or is exactly 0.0. The scratch lists are reserved once, so the
// step allocates nothing.
class Transition
{
public:
  Transition(unsigned n_states, char const* unit_name);

  template <typename Scale>
  unsigned propose(dealii::FullMatrix<double> const& K, int state, double dt, Scale scale)
  {
    double const r = draw();
    check_state(state);
    unsigned const s = static_cast<unsigned>(state);
    cumulative.clear();
    candidates.clear();
    cumulative.push_back(0.0);
    double sum = 0.0;
    for (unsigned j = 0; j < n_states; ++j)
    {
      double const k = K(s, j) * scale(j);
      if (k > 0.0)
      {
        sum = sum + k * dt;
        cumulative.push_back(sum);
        candidates.push_back(j);
      }
    }
    return pick(s, r, sum);
  }

  unsigned size() const { return n_states; }

private:
  double draw() const;
  void check_state(int s) const;
  // Closes the interval list and maps the draw to a state.
  unsigned pick(unsigned s, double r, double sum);

  unsigned n_states;
  char const* unit_name;
  std::vector<double> cumulative;
  std::vector<unsigned> candidates;
};

// Fatal, naming the unit and its file, unless value is finite: a rate or a
// probability that is NaN or infinite must never reach the draw.
void require_finite(double value, char const* unit_name, std::string const& file,
                    char const* what);
// Fatal, naming the file, the key and the value, when a rate or an
// equilibrium constant read from a unit file is negative.
void require_not_negative(double value, std::string const& file, char const* key);
// Fatal, naming the unit, its file and the value, when the calcium
// concentration or blocking constant of the calcium protocol is negative:
// the rates it multiplies would be negative. source, when given, is the
// protocol that gave the value: a value from a table file is followed by a
// line naming the table file and its line.
void require_protocol_not_negative(double value, char const* what, char const* unit_name,
                                   std::string const& file, Protocol const* source = nullptr);

// The segment length of a unit file ("structure", "segment_length"): fatal,
// naming the file, key and value, unless it is at least 1 (a segment has a
// site) and fits an int (the bound-site counts are handed on as int).
std::uint32_t checked_segment_length(long value, std::string const& file);

// One line of a unit's listing: a printf format with one "%lf" for the field,
// or plain text when field is null.
template <class Unit>
struct ListingLine_s
{
  char const* format;
  double Unit::*field;
};

template <class Unit, std::size_t N>
void write_lines(FILE* file, Unit const& unit, ListingLine_s<Unit> const (&lines)[N])
{
  for (ListingLine_s<Unit> const& line : lines)
  {
    if (line.field == nullptr)
      std::fputs(line.format, file);
    else
      std::fprintf(file, line.format, unit.*line.field);
  }
}

// One equilibrium constant with its reverse rate read from a calcium unit
// file; the forward rate is constant * reverse rate. second_ion: read only
// when the calcium-model indicator is 2, otherwise all three stay 0.0.
template <class Unit>
struct RateTriple_s
{
  char const* section;
  char const* constant_key;
  char const* constant_default;
  char const* reverse_key;
  char const* reverse_default;
  double Unit::*constant;
  double Unit::*forward;
  double Unit::*reverse;
  bool second_ion;
};

// What the constant (or, with constant false, the reverse rate) of a triple
// sets, from its section and the suffix of its key: in Ca_regulation the
// unit's position ("" blocked, "_p" closed, "_s" open), in the two position
// sections the calcium ions bound ("" none, "_p" one, "_s" two).
std::string triple_documentation(std::string const& section, std::string const& key,
                                 bool constant);

template <class Unit, std::size_t N>
void declare_triples(ParameterFile& prm, RateTriple_s<Unit> const (&table)[N])
{
  for (RateTriple_s<Unit> const& t : table)
  {
    prm.enter_subsection(t.section);
    prm.declare_entry(t.constant_key, t.constant_default, dealii::Patterns::Double(),
                      triple_documentation(t.section, t.constant_key, true));
    prm.declare_entry(t.reverse_key, t.reverse_default, dealii::Patterns::Double(),
                      triple_documentation(t.section, t.reverse_key, false));
    prm.leave_subsection();
  }
}

// Reads the triples in table order, each forward rate right after its
// reverse rate; a triple whose forward rate is not finite is fatal, and so
// is a negative constant or reverse rate: the rates made from them would be
// negative and drop out of the unit's draws without a word.
template <class Unit, std::size_t N>
void get_triples(ParameterFile& prm, RateTriple_s<Unit> const (&table)[N], Unit& unit,
                 int indicator, char const* unit_name, std::string const& file)
{
  for (RateTriple_s<Unit> const& t : table)
  {
    if (t.second_ion && indicator != 2)
    {
      unit.*t.constant = 0.0;
      unit.*t.reverse = 0.0;
      unit.*t.forward = 0.0;
      continue;
    }
    prm.enter_subsection(t.section);
    unit.*t.constant = prm.get_double(t.constant_key);
    unit.*t.reverse = prm.get_double(t.reverse_key);
    unit.*t.forward = unit.*t.constant * unit.*t.reverse;
    prm.leave_subsection();
    require_not_negative(unit.*t.constant, file, t.constant_key);
    require_not_negative(unit.*t.reverse, file, t.reverse_key);
    require_finite(unit.*t.reverse, unit_name, file, t.reverse_key);
    std::string const product = std::string(t.constant_key) + " * " + t.reverse_key;
    require_finite(unit.*t.forward, unit_name, file, product.c_str());
  }
}

// One entry of a calcium unit's rate matrix: from -> to with the rate field,
// multiplied by the calcium concentration when by_calcium is set; a
// second_ion entry is 0.0 unless the indicator is 2.
template <class Unit>
struct CalciumRate_s
{
  unsigned from;
  unsigned to;
  double Unit::*rate;
  bool by_calcium;
  bool second_ion;
};

// Writes the table's entries of K for calcium concentration c; an entry that
// is not finite is fatal, naming the unit, the transition and c, and so is a
// negative concentration (the file's rates are not negative); source as for
// require_protocol_not_negative.
template <class Unit, std::size_t N>
void fill_calcium_rates(dealii::FullMatrix<double>& K, Unit const& unit,
                        CalciumRate_s<Unit> const (&table)[N], int indicator, double c,
                        char const* unit_name, std::string const& file, Protocol const* source)
{
  require_protocol_not_negative(c, "calcium concentration", unit_name, file, source);
  for (CalciumRate_s<Unit> const& e : table)
  {
    double k = 0.0;
    if (!e.second_ion || indicator == 2)
      k = e.by_calcium ? unit.*e.rate * c : unit.*e.rate;
    if (!std::isfinite(k))
    {
      char text[256];
      std::snprintf(text, sizeof text, "rate from state %u to state %u at calcium %g", e.from,
                    e.to, c);
      require_finite(k, unit_name, file, text);
    }
    K(e.from, e.to) = k;
  }
}
} // namespace regulatory_unit

#endif
