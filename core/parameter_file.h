#ifndef TOLVEK_CORE_PARAMETER_FILE_H
#define TOLVEK_CORE_PARAMETER_FILE_H

#include <deal.II/base/parameter_handler.h>
#include <deal.II/base/patterns.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The one reader of the run's parameter files (subsections of "set key = value"
// entries). Every parameter class declares its entries here, reads its file and
// gets its values back:
//   ParameterFile prm;
//   prm.enter_subsection("global");
//   prm.declare_entry("model", "Huxley", dealii::Patterns::Anything(),
//                     "crossbridge model of the run");
//   prm.leave_subsection();
//   prm.read_input("simulation.prm");
//   prm.enter_subsection("global"); model = prm.get("model"); prm.leave_subsection();
//
// Reading rules:
// - a file that cannot be opened: the defaults stand and one line says so;
// - an entry or subsection that was not declared: one line names the file, the
//   line and the entry, which is skipped; the rest of the file is still read;
// - a value outside its pattern, a line that is not an entry, a subsection or an
//   end, or subsection/end lines that do not balance: fatal, naming the file,
//   the line, the entry, the value and what the pattern allows.
class ParameterFile
{
public:
  ParameterFile();
  ParameterFile(ParameterFile const&) = delete;
  ParameterFile& operator=(ParameterFile const&) = delete;

  void enter_subsection(std::string const& name);
  void leave_subsection();
  // documentation: what the entry sets, with its unit and any bound that
  // the class checks beyond the pattern; docs/inputs.md shows it, and a test
  // holds every declared entry to having one.
  void declare_entry(std::string const& key, std::string const& default_value,
                     dealii::Patterns::PatternBase const& pattern,
                     std::string const& documentation = std::string());

  // Reads the named file from the working directory (any extension).
  void read_input(std::string const& file);
  // Reads from a stream; name is used in the messages only.
  void parse(std::istream& in, std::string const& name);

  // The name of the file last read (read_input or parse), for the messages of
  // the checks that follow the reading.
  std::string const& file_name() const { return file_; }

  // One declared entry: its subsection path, key, default, the description
  // of its pattern and its documentation.
  struct Declaration
  {
    std::vector<std::string> path;
    std::string key;
    std::string default_value;
    std::string pattern;
    std::string documentation;
  };
  // Every entry declared so far, in the order of first declaration; an entry
  // declared again keeps its place and takes the later default and text.
  std::vector<Declaration> const& declarations() const { return declarations_; }

  // Called with the object as read_input starts on a file; null in a run. It
  // lets a test see the declarations of every parameter class and the file
  // each one reads.
  typedef void (*ReadObserver)(ParameterFile const&, std::string const& file);
  static ReadObserver read_observer;

  std::string get(std::string const& key) const;
  // The value of the declared entry key as the file last read gives it
  // (its default where the file does not set it), as a message quotes an
  // entry of the file; key is found in the first subsection, in the order of
  // declaration, that declares it, wherever the reader stands. Empty where
  // no subsection declares key.
  std::string given_text(std::string const& key) const;
  long get_integer(std::string const& key) const;
  // get_integer, fatal unless the value fits an int.
  int get_int(std::string const& key) const;
  double get_double(std::string const& key) const;

private:
  // The steps of parse, one per kind of line, and the check at the end of the
  // file; each ends the run (fail) on a line it cannot take.
  struct ParseState;
  void open_subsection(ParseState& state, std::string const& section, unsigned first_line,
                       std::string const& at);
  void close_subsection(ParseState& state, std::string const& at);
  void set_entry(ParseState& state, std::string const& line, std::string const& at);
  void check_all_closed(ParseState& state);
  // Leaves the subsections the file entered and ends the run with message.
  [[noreturn]] void fail(ParseState const& state, std::string const& message);

  std::string path_key(std::vector<std::string> const& path, std::string const& key) const;
  std::string path_name(std::vector<std::string> const& path) const;

  mutable dealii::ParameterHandler prm_;
  std::string file_;
  std::vector<std::string> path_;
  std::set<std::string> sections_;
  std::map<std::string, std::unique_ptr<dealii::Patterns::PatternBase>> patterns_;
  std::vector<Declaration> declarations_;
};

// Ends the run with "<file>: <key> = <value> <rule>", the rule saying which
// values the key admits. The file is shown whole, as every message shows a
// file name (file_name_shown); the value is cut as messages cut long values
// (cut_value): a value read from a file can be of any length.
[[noreturn]] void reject_value(std::string const& file, std::string const& key,
                               std::string const& value, std::string const& rule);
// A real number as the messages print it ("%g").
std::string text_of(double value);
// A real number with as many digits as tell it from every other double: the
// text of text_of where strtod reads it back as the same double, else that
// of the least precision from 7 to 17 ("%.*g") that does (250.0000001 where
// text_of gives 250). Two numbers that differ print differently; a number
// that is not finite prints as text_of prints it.
std::string exact_text_of(double value);

// One entry of a parameter file together with the values it admits and the
// field it fills. A table of them, one per file, declares, reads and checks
// the file's keys in one loop (declare_table, get_table), so that the bounds
// stand in one place. The bounds are those the mechanics or the layout need;
// a key that any value fits is an unbounded real or integer.
struct ParameterEntry
{
  enum class Kind
  {
    real,      // any real number
    positive,  // a finite real number greater than 0
    integer,   // an integer from lowest to highest
    word       // one of the words of a Selection
  };
  char const* section;
  char const* key;
  char const* default_value;
  Kind kind;
  long lowest;
  long highest;
  // positive: the rule printed for a value that breaks it ("must be a
  // positive node spacing"); integer: what the count is, printed after the
  // bound that is broken (may be empty); word: the Selection ("a|b").
  char const* rule;
  double* real_field;
  long* integer_field;
  std::string* word_field;
  // What the entry sets, with its unit (ParameterFile::declare_entry).
  char const* documentation;
};

// documentation: what the entry sets, with its unit (declare_entry).
ParameterEntry real_entry(char const* section, char const* key, char const* default_value,
                          double& field, char const* documentation = "");
ParameterEntry positive_entry(char const* section, char const* key, char const* default_value,
                              char const* rule, double& field, char const* documentation = "");
// An integer without bounds takes any int.
ParameterEntry integer_entry(char const* section, char const* key, char const* default_value,
                             long& field, char const* documentation = "");
ParameterEntry count_entry(char const* section, char const* key, char const* default_value,
                           long lowest, long highest, char const* what, long& field,
                           char const* documentation = "");
ParameterEntry word_entry(char const* section, char const* key, char const* default_value,
                          char const* words, std::string& field, char const* documentation = "");

// Declares every entry of the table, each in its section, in table order.
void declare_table(ParameterFile& prm, std::vector<ParameterEntry> const& table);
// Gets every entry of the table into its field, in table order, and checks
// it: a value outside its bounds is fatal (reject_value, naming the file that
// prm read).
void get_table(ParameterFile& prm, std::vector<ParameterEntry> const& table);
// get_double of key in the current subsection, fatal (reject_value with
// rule) unless the value is finite and greater than 0.
double get_positive(ParameterFile& prm, std::string const& key, char const* rule);
// A count outside lowest..highest: fatal. what, when not empty, is printed in
// parentheses after the bound that is broken; a lowest bound of 0 reads "must
// not be negative".
long checked_count(long value, long lowest, long highest, std::string const& key,
                   char const* what, std::string const& file);

// The bytes of memory that the process can still have: the memory that the
// machine has available, or less when the address space or the data segment
// of the process is limited (less what it already holds). A count whose
// data would need more is refused where it is read: the allocation would
// fail, or the kernel would end the process for want of memory, long after
// the input was read.
double memory_limit();
// The limit as the messages print it ("25.3 GB of memory").
std::string memory_text(double bytes);

#endif
