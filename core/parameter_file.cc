/*
 * Reads parameter files of nested subsections and "set key = value" lines into a deal.II
 * ParameterHandler, then hands out typed and checked values. Entries must be declared first:
 * declaring records the known subsection paths, a copy of each pattern and a list of declarations,
 * and parsing tests each line against those records before it touches the handler. The handler's
 * current subsection is shared state, so enter and leave calls have to balance in declaring,
 * parsing and getting alike. Tables of ParameterEntry drive the same steps in a loop and add
 * bounds that the patterns do not hold. The last functions estimate how much memory the process
 * can still obtain.
 */
#include "core/parameter_file.h"

#include "core/error.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
std::string trim(std::string const& s)
{
  std::string::size_type b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return std::string();
  // This search cannot fail, because b has already found a character that is not blank.
  std::string::size_type e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Collapses runs of blanks inside a name, as the parameter library does.
std::string normalise_name(std::string const& s)
{
  std::string out;
  // A run of blanks is only remembered here and written as one space when the next character
  // arrives, so "a \t b" becomes "a b". Names passed to declare_entry and enter_subsection are not
  // normalised, so they must already have this form for a file to match them.
  bool blank = false;
  for (char c : trim(s))
  {
    if (c == ' ' || c == '\t')
    {
      blank = true;
      continue;
    }
    if (blank && !out.empty())
      out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Cuts the line at the first '#' that has no backslash before it. The pair "\#" stands for a
// literal '#', so "a \# b # c" gives "a # b ".
std::string strip_comment(std::string const& line)
{
  std::string out;
  for (std::string::size_type i = 0; i < line.size(); ++i)
  {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '#')
    {
      out += '#';
      ++i;
      continue;
    }
    if (line[i] == '#')
      break;
    out += line[i];
  }
  return out;
}

// The next logical line of a parameter file into line, its comment stripped
// and trimmed (empty for a blank line): a line ending in a backslash
// continues on the next. line_no counts the lines read; first_line is the
// number of the logical line's first. False at the end of the input.
bool next_logical_line(std::istream& in, unsigned& line_no, unsigned& first_line,
                       std::string& line)
{
  std::string raw;
  if (!std::getline(in, raw))
    return false;
  ++line_no;
  first_line = line_no;
  line = strip_comment(raw);
  while (!trim(line).empty() && trim(line).back() == '\\')
  {
    std::string t = trim(line);
    t.pop_back();
    std::string next;
    if (!std::getline(in, next))
    {
      // A backslash on the last line of the input has nothing to join. The text before it is still
      // delivered, and the next call returns false.
      line = t;
      break;
    }
    ++line_no;
    line = t + strip_comment(next);
  }
  line = trim(line);
  return true;
}

// Demands a blank or the end of the text after the word, so "settle = 1" is not taken for a "set"
// line. The size test comes before the indexing, which would otherwise reach past the last
// character.
bool starts_with_word(std::string const& s, std::string const& word)
{
  return s.compare(0, word.size(), word) == 0 &&
         (s.size() == word.size() || s[word.size()] == ' ' || s[word.size()] == '\t');
}
} // namespace

ParameterFile::ParameterFile()
{
  sections_.insert(std::string());
}

// Ends every name with the control character 0x1f, so that different paths give different strings:
// {"a", "b"} becomes "a\x1fb\x1f" and {"ab"} becomes "ab\x1f". This holds as long as no name
// contains that character.
std::string ParameterFile::path_name(std::vector<std::string> const& path) const
{
  std::string name;
  for (std::string const& p : path)
  {
    name += p;
    name += '\x1f';
  }
  return name;
}

// The key follows the separator of the last subsection, so equal keys in different subsections get
// different entries in patterns_.
std::string ParameterFile::path_key(std::vector<std::string> const& path,
                                    std::string const& key) const
{
  return path_name(path) + key;
}

// Entering a subsection is what declares it: its path goes into sections_ even if no entry
// follows, and a file may then open it. path_ moves in step with the position inside prm_, which
// given_text relies on.
void ParameterFile::enter_subsection(std::string const& name)
{
  path_.push_back(name);
  sections_.insert(path_name(path_));
  prm_.enter_subsection(name);
}

// The guard keeps pop_back off an empty vector; an unmatched call is still passed on to prm_.
void ParameterFile::leave_subsection()
{
  if (!path_.empty())
    path_.pop_back();
  prm_.leave_subsection();
}

ParameterFile::ReadObserver ParameterFile::read_observer = nullptr;

void ParameterFile::declare_entry(std::string const& key, std::string const& default_value,
                                  dealii::Patterns::PatternBase const& pattern,
                                  std::string const& documentation)
{
  // The library call comes first, so if it throws, patterns_ and declarations_ remain as they
  // were.
  prm_.declare_entry(key, default_value, pattern, documentation);
  // The reference points into the map, where operator[] creates a null pointer for a new key. Null
  // therefore means a first declaration, which is appended; otherwise the earlier record is
  // overwritten in place.
  std::unique_ptr<dealii::Patterns::PatternBase>& known = patterns_[path_key(path_, key)];
  Declaration const d{path_, key, default_value, pattern.description(), documentation};
  if (known)
  {
    for (Declaration& earlier : declarations_)
      if (earlier.path == path_ && earlier.key == key)
        earlier = d;
  }
  else
    declarations_.push_back(d);
  // The clone is needed because the caller's pattern may be a temporary, as it is in
  // declare_table, while set_entry uses the pattern later.
  known = pattern.clone();
}

void ParameterFile::read_input(std::string const& file)
{
  // The observer runs before file_ changes, so file_name() still gives the previous file at that
  // moment; the new name comes as the argument.
  if (read_observer != nullptr)
    read_observer(*this, file);
  file_ = file;
  std::ifstream in;
  open_input(in, file);
  if (!in)
  {
    std::printf("Parameter file %s cannot be opened: the default values are used\n",
                file_name_shown(file).c_str());
    return;
  }
  parse(in, file);
}

// What a parse keeps while it walks a file.
struct ParameterFile::ParseState
{
  std::string name;                // the file as the messages show it
  std::vector<std::string> path;   // subsections entered by the file
  std::vector<unsigned> opened_at; // the line that opened each of them
  unsigned skipped_depth = 0;      // > 0 inside an undeclared subsection
  unsigned skipped_at = 0;         // the line that opened the outermost skipped one
  std::string skipped_name;        // and its name
};

// Call this with the reader at the top level. The paths of the file are looked up from the top,
// but prm_ enters subsections from where it stands, so an open subsection would make the two
// disagree.
void ParameterFile::parse(std::istream& in, std::string const& name)
{
  file_ = name;
  ParseState state;
  state.name = file_name_shown(name);
  unsigned line_no = 0;
  unsigned first_line = 0;
  std::string line;
  while (next_logical_line(in, line_no, first_line, line))
  {
    if (line.empty())
      continue;
    std::string const at = state.name + ":" + std::to_string(first_line) + ": ";
    // The 10 is the length of "subsection"; for a line with that word alone, substr returns an
    // empty name.
    if (starts_with_word(line, "subsection"))
      open_subsection(state, normalise_name(line.substr(10)), first_line, at);
    else if (line == "end")
      close_subsection(state, at);
    else if (starts_with_word(line, "set"))
      set_entry(state, line, at);
    else
      fail(state, at + "line is neither an entry, a subsection nor an end: " + cut_value(line));
  }
  check_all_closed(state);
}

void ParameterFile::open_subsection(ParseState& state, std::string const& section,
                                    unsigned first_line, std::string const& at)
{
  // Inside a skipped subsection only the depth is counted, so that each inner 'end' finds its
  // partner. An undeclared subsection holding another one takes the depth through 1, 2, 1 and 0.
  if (state.skipped_depth > 0)
  {
    ++state.skipped_depth;
    return;
  }
  // The longer path is built in a copy, so state.path stays unchanged when the subsection turns
  // out to be undeclared.
  std::vector<std::string> next = state.path;
  next.push_back(section);
  if (sections_.count(path_name(next)) == 0)
  {
    std::printf("%ssubsection %s is not declared and is skipped\n", at.c_str(),
                quoted(section).c_str());
    state.skipped_depth = 1;
    state.skipped_at = first_line;
    state.skipped_name = section;
    return;
  }
  state.path = next;
  state.opened_at.push_back(first_line);
  prm_.enter_subsection(section);
}

void ParameterFile::close_subsection(ParseState& state, std::string const& at)
{
  // An 'end' belongs to the skipped subsections first. These were never entered in prm_, so it
  // must not leave anything there.
  if (state.skipped_depth > 0)
  {
    --state.skipped_depth;
    return;
  }
  if (state.path.empty())
    fail(state, at + "'end' without a matching subsection");
  state.path.pop_back();
  state.opened_at.pop_back();
  prm_.leave_subsection();
}

void ParameterFile::set_entry(ParseState& state, std::string const& line, std::string const& at)
{
  std::string const body = line.substr(3);
  // Only the first '=' separates, so "set a = b=c" gives the value "b=c".
  std::string::size_type eq = body.find('=');
  if (eq == std::string::npos)
    fail(state, at + "entry without '=': " + cut_value(line));
  std::string const key = normalise_name(body.substr(0, eq));
  std::string const value = trim(body.substr(eq + 1));
  // This test stands after the one for '=', so a malformed entry is fatal even in a skipped
  // subsection, while its key and value are not checked.
  if (state.skipped_depth > 0)
    return;
  auto it = patterns_.find(path_key(state.path, key));
  if (it == patterns_.end())
  {
    std::printf("%sentry %s is not declared and is skipped\n", at.c_str(), quoted(key).c_str());
    return;
  }
  // Matching here, before prm_ sees the value, lets the message name the file and line. An empty
  // value is matched like any other.
  if (!it->second->match(value))
    fail(state, at + "the value " + quoted(value) + " of entry '" + key +
                  "' does not match the pattern " + it->second->description());
  // The key is set in the current subsection of prm_, which open_subsection and close_subsection
  // keep equal to state.path. A later line for the same key replaces the value.
  prm_.set(key, value);
}

void ParameterFile::check_all_closed(ParseState& state)
{
  if (state.skipped_depth == 0 && state.path.empty())
    return;
  // Name the outermost subsection left open.
  bool const declared_first = !state.path.empty();
  unsigned const line = declared_first ? state.opened_at.front() : state.skipped_at;
  std::string const section = declared_first ? state.path.front() : state.skipped_name;
  fail(state, state.name + ":" + std::to_string(line) + ": subsection " + quoted(section) +
                " is not closed by an 'end' line");
}

void ParameterFile::fail(ParseState const& state, std::string const& message)
{
  // Leaves every subsection the file entered, so that later gets start at the top.
  for (std::size_t i = 0; i < state.path.size(); ++i)
    prm_.leave_subsection();
  fatal(message);
}

std::string ParameterFile::get(std::string const& key) const
{
  return prm_.get(key);
}

// Returns prm_ to the top, reads by full path and then enters path_ again from the outermost name
// inwards. It moves prm_ directly, leaving path_ and sections_ untouched, so the caller's position
// is the same afterwards. prm_ is mutable for the sake of this.
std::string ParameterFile::given_text(std::string const& key) const
{
  for (Declaration const& d : declarations_)
    if (d.key == key)
    {
      // The declarations hold paths from the top; the parameter library
      // reads a path from where the reader stands.
      for (std::size_t i = 0; i < path_.size(); ++i)
        prm_.leave_subsection();
      std::string const text = prm_.get(d.path, key);
      for (std::string const& p : path_)
        prm_.enter_subsection(p);
      return text;
    }
  return std::string();
}

long ParameterFile::get_integer(std::string const& key) const
{
  try
  {
    return prm_.get_integer(key);
  }
  catch (dealii::ExceptionBase const&)
  {
    // reject_value does not return, so the handler needs no result of its own.
    reject_value(file_, key, prm_.get(key), "cannot be read as an integer");
  }
}

int ParameterFile::get_int(std::string const& key) const
{
  long const v = get_integer(key);
  // The lowest int is written as a difference because the literal 2147483648 does not fit a 32-bit
  // long. A value of 2147483648 is refused here before the cast could change it.
  if (v < -2147483647L - 1 || v > 2147483647L)
    fatal("Entry " + key + " = " + cut_value(prm_.get(key)) + " is out of the range of an integer");
  return static_cast<int>(v);
}

double ParameterFile::get_double(std::string const& key) const
{
  // The pattern lets through a number that the conversion then refuses: one
  // whose magnitude lies below the smallest normal double.
  try
  {
    return prm_.get_double(key);
  }
  catch (dealii::ExceptionBase const&)
  {
    reject_value(file_, key, prm_.get(key),
                 "cannot be read as a real number (magnitudes from 2.2e-308 to 1.8e+308, or 0)");
  }
}

void reject_value(std::string const& file, std::string const& key, std::string const& value,
                  std::string const& rule)
{
  fatal(file_name_shown(file) + ": " + key + " = " + cut_value(value) + " " + rule);
}

std::string text_of(double value)
{
  // "%g" prints six significant digits, so 64 characters leave ample room for sign, point and
  // exponent.
  char text[64];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

std::string exact_text_of(double value)
{
  std::string const text = text_of(value);
  // The test for finite values comes first because a NaN equals nothing, itself included, and
  // would fail every comparison below.
  if (!std::isfinite(value) || std::strtod(text.c_str(), nullptr) == value)
    return text;
  char exact[64];
  // Starts at 7 because "%g" has already tried 6 digits. For 250.0000001 the precisions 7 to 9 all
  // print 250, and 10 is the first that reads back as the same double.
  for (int precision = 7; precision < 17; ++precision)
  {
    std::snprintf(exact, sizeof(exact), "%.*g", precision, value);
    if (std::strtod(exact, nullptr) == value)
      return exact;
  }
  // 17 significant digits tell every double from every other.
  std::snprintf(exact, sizeof(exact), "%.17g", value);
  return exact;
}

namespace
{
// Fills the common members and leaves the bounds at 0 and the rule and field pointers null; each
// maker below sets those its kind needs. The initialiser goes by position, so it must follow the
// member order of ParameterEntry.
ParameterEntry entry(char const* section, char const* key, char const* default_value,
                     ParameterEntry::Kind kind, char const* documentation)
{
  return ParameterEntry{section, key,     default_value, kind,    0L,
                        0L,      nullptr, nullptr,       nullptr, nullptr, documentation};
}
} // namespace

// The entry stores the address of field and the text pointers, not copies. They must all still be
// alive when declare_table and get_table use the table.
ParameterEntry real_entry(char const* section, char const* key, char const* default_value,
                          double& field, char const* documentation)
{
  ParameterEntry e = entry(section, key, default_value, ParameterEntry::Kind::real, documentation);
  e.real_field = &field;
  return e;
}

ParameterEntry positive_entry(char const* section, char const* key, char const* default_value,
                              char const* rule, double& field, char const* documentation)
{
  ParameterEntry e =
    entry(section, key, default_value, ParameterEntry::Kind::positive, documentation);
  e.rule = rule;
  e.real_field = &field;
  return e;
}

// The empty text in place of a count's description makes checked_count leave out the parentheses.
ParameterEntry integer_entry(char const* section, char const* key, char const* default_value,
                             long& field, char const* documentation)
{
  return count_entry(section, key, default_value, INT_MIN, INT_MAX, "", field, documentation);
}

// Both bounds are inclusive. They are applied by get_table, to a default as well as to a value
// from the file, and not when the entry is declared.
ParameterEntry count_entry(char const* section, char const* key, char const* default_value,
                           long lowest, long highest, char const* what, long& field,
                           char const* documentation)
{
  ParameterEntry e =
    entry(section, key, default_value, ParameterEntry::Kind::integer, documentation);
  e.lowest = lowest;
  e.highest = highest;
  e.rule = what;
  e.integer_field = &field;
  return e;
}

// The words become the Selection pattern in declare_table, so a wrong word is already refused
// during parsing and get_table copies the text without another check.
ParameterEntry word_entry(char const* section, char const* key, char const* default_value,
                          char const* words, std::string& field, char const* documentation)
{
  ParameterEntry e = entry(section, key, default_value, ParameterEntry::Kind::word, documentation);
  e.rule = words;
  e.word_field = &field;
  return e;
}

void declare_table(ParameterFile& prm, std::vector<ParameterEntry> const& table)
{
  for (ParameterEntry const& e : table)
  {
    // Each entry enters and leaves its own section, so entries of different sections may be mixed
    // in a table. The section is relative to the reader's position, which must be the same for
    // declare_table and get_table.
    prm.enter_subsection(e.section);
    switch (e.kind)
    {
    case ParameterEntry::Kind::real:
    // A positive entry is declared as a plain Double; its bound is tested in get_positive, which
    // prints the entry's own rule.
    case ParameterEntry::Kind::positive:
      prm.declare_entry(e.key, e.default_value, dealii::Patterns::Double(), e.documentation);
      break;
    case ParameterEntry::Kind::integer:
      prm.declare_entry(e.key, e.default_value, dealii::Patterns::Integer(), e.documentation);
      break;
    case ParameterEntry::Kind::word:
      prm.declare_entry(e.key, e.default_value, dealii::Patterns::Selection(e.rule),
                        e.documentation);
      break;
    }
    prm.leave_subsection();
  }
}

// Call this after reading the file; before that the fields receive the defaults. Fields are filled
// one by one, so those ahead of a refused entry have already been written.
void get_table(ParameterFile& prm, std::vector<ParameterEntry> const& table)
{
  for (ParameterEntry const& e : table)
  {
    prm.enter_subsection(e.section);
    switch (e.kind)
    {
    case ParameterEntry::Kind::real:
      *e.real_field = prm.get_double(e.key);
      break;
    case ParameterEntry::Kind::positive:
      *e.real_field = get_positive(prm, e.key, e.rule);
      break;
    case ParameterEntry::Kind::integer:
      *e.integer_field =
        checked_count(prm.get_integer(e.key), e.lowest, e.highest, e.key, e.rule, prm.file_name());
      break;
    case ParameterEntry::Kind::word:
      *e.word_field = prm.get(e.key);
      break;
    }
    prm.leave_subsection();
  }
}

double get_positive(ParameterFile& prm, std::string const& key, char const* rule)
{
  double const v = prm.get_double(key);
  // The negated comparison also catches NaN, which "v <= 0.0" would let through; infinity needs
  // the separate test.
  if (!(v > 0.0) || !std::isfinite(v))
    reject_value(prm.file_name(), key, text_of(v), rule);
  return v;
}

long checked_count(long value, long lowest, long highest, std::string const& key, char const* what,
                   std::string const& file)
{
  if (value >= lowest && value <= highest)
    return value;
  // Only a value out of bounds gets here. For value 0, lowest 1 and what "nodes" the rule reads
  // "must be at least 1 (nodes)"; for value -3 and lowest 0 it begins "must not be negative".
  std::string rule;
  if (value < lowest)
    rule = lowest == 0 ? "must not be negative" : "must be at least " + std::to_string(lowest);
  else
    rule = "must be at most " + std::to_string(highest);
  if (what != nullptr && *what != '\0')
    rule += std::string(" (") + what + ")";
  reject_value(file, key, std::to_string(value), rule);
}

namespace
{
// The value in bytes of a "<key>: <n> kB" line of a /proc file; -1 when the
// file or the line is missing.
double proc_kilobytes(char const* file, char const* key)
{
  std::ifstream in(file);
  // The colon belongs to the prefix, so a longer key that begins with the same letters does not
  // match.
  std::string const prefix = std::string(key) + ":";
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
    {
      std::istringstream fields(line.substr(prefix.size()));
      double kilobytes = -1.0;
      // Extraction skips the blanks or tabs before the number and ignores the unit after it:
      // "MemAvailable: 2000 kB" gives 2048000. A line without a readable number gives -1, like a
      // missing one.
      if (fields >> kilobytes)
        return kilobytes * 1024.0;
      return -1.0;
    }
  return -1.0;
}

// The memory that the machine can still give without swapping: the
// kernel's estimate of available memory, or the free pages where it gives
// none.
double available_memory()
{
  double const available = proc_kilobytes("/proc/meminfo", "MemAvailable");
  // Zero is a valid answer here; only the -1 of a failed lookup leads to the free pages.
  if (available >= 0.0)
    return available;
  // Both factors become double before the product, which could overflow a 32-bit long. If the
  // product is not positive, infinity is returned and the machine sets no limit of its own.
  double const free = static_cast<double>(sysconf(_SC_AVPHYS_PAGES)) *
                      static_cast<double>(sysconf(_SC_PAGESIZE));
  return free > 0.0 ? free : std::numeric_limits<double>::infinity();
}
} // namespace

// Takes the smallest of the machine's available memory and what is left under each process limit.
// With 8e9 bytes available, an address space limit of 4e9 and 1e9 in use, the result is 3e9. It
// describes the moment of the call only, and is infinite when nothing gives a limit.
double memory_limit()
{
  double bytes = available_memory();
  // A limit of the process counts what it holds already: the address space
  // (libraries and stacks among it) against RLIMIT_AS, the data segment and
  // heap against RLIMIT_DATA.
  struct Limit
  {
    int resource;
    char const* in_use;
  };
  Limit const limits[2] = {{RLIMIT_AS, "VmSize"}, {RLIMIT_DATA, "VmData"}};
  for (Limit const& l : limits)
  {
    struct rlimit limit;
    // rlim_cur is the soft limit, the one the kernel enforces. A limit that is absent or cannot be
    // read leaves bytes as it is.
    if (getrlimit(l.resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
      continue;
    double const used = proc_kilobytes("/proc/self/status", l.in_use);
    // A usage that cannot be read comes back as -1 and counts as 0, leaving the whole limit. The
    // next line turns a usage above the limit into 0 bytes left, not a negative amount.
    double const left = static_cast<double>(limit.rlim_cur) - std::max(used, 0.0);
    bytes = std::min(bytes, std::max(left, 0.0));
  }
  return bytes;
}

// Uses decimal gigabytes and three significant digits: 25.3e9 bytes print as "25.3 GB", 1024e9 as
// "1.02e+03 GB", and an infinite limit as "inf GB".
std::string memory_text(double bytes)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.3g GB", bytes / 1e9);
  return text;
}
