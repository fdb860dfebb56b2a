#include "core/protocol.h"

#include "core/error.h"
#include "core/parameter_file.h"
#include "core/run_state.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

double Protocol::TimeOffset = 0.0;

namespace
{
double const pi = 3.14159265358979323846;

// "Ca_function.csv" is shared by every protocol of the process: the first
// protocol built creates it with its header, each one appends its rows, and
// the last one destroyed closes it. (A handle per protocol, each truncating
// the file, would keep only the rows of one protocol.)
FILE* ca_function_file = nullptr;
unsigned ca_function_users = 0;

void acquire_ca_function()
{
  if (ca_function_users == 0)
  {
    ca_function_file = create_or_fatal("Ca_function.csv", "w");
    std::fprintf(ca_function_file, "Time, Calcium\n");
  }
  ++ca_function_users;
}

void release_ca_function()
{
  if (ca_function_users == 0)
    return;
  if (--ca_function_users == 0)
  {
    FILE* const f = ca_function_file;
    ca_function_file = nullptr;
    close_or_die(f, "Ca_function.csv");
  }
}

std::string at(std::string const& file, unsigned line)
{
  return file + ":" + std::to_string(line) + ": ";
}

// A whole token as a finite real number. Infinite or NaN start times, steps
// or parameters would stop the protocol or spread into every value.
bool parse_real(std::string const& token, double& value)
{
  if (token.empty())
    return false;
  char* end = nullptr;
  errno = 0;
  double const v = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size() || errno == ERANGE || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

bool parse_unsigned(std::string const& token, unsigned& value)
{
  if (token.empty() || token.size() > 10)
    return false;
  for (char c : token)
    if (c < '0' || c > '9')
      return false;
  unsigned long long const v = std::strtoull(token.c_str(), nullptr, 10);
  if (v > UINT_MAX)
    return false;
  value = static_cast<unsigned>(v);
  return true;
}

double read_real(std::vector<std::string> const& tokens, std::size_t i, char const* what,
                 std::string const& where)
{
  if (i >= tokens.size())
    fatal(where + "the " + what + " is missing");
  double v = 0.0;
  if (!parse_real(tokens[i], v))
    fatal(where + "the " + what + " " + quoted(tokens[i]) + " is not a real number");
  return v;
}

unsigned read_unsigned(std::vector<std::string> const& tokens, std::size_t i, char const* what,
                       std::string const& where)
{
  if (i >= tokens.size())
    fatal(where + "the " + what + " is missing");
  unsigned v = 0;
  if (!parse_unsigned(tokens[i], v))
    fatal(where + "the " + what + " " + quoted(tokens[i]) + " is not an unsigned integer");
  return v;
}

std::vector<std::string> split(std::string const& line)
{
  std::vector<std::string> tokens;
  std::istringstream in(line);
  std::string word;
  while (in >> word)
    tokens.push_back(word);
  return tokens;
}

// Number of parameters that a function type uses.
std::size_t used_parameters(ProtocolFunction type)
{
  switch (type)
  {
  case FUNCTION_CONSTANT:
    return 1;
  case FUNCTION_LINEAR:
  case FUNCTION_RAMP:
    return 2;
  case FUNCTION_SINE:
  case FUNCTION_TWITCH:
  case FUNCTION_LOG_NORMAL:
    return 4;
  default:
    return 0;
  }
}

// The shortest text that reads back as the same double: a time that does not
// move must be shown as it is, not rounded to six digits.
std::string exact_number(double v)
{
  char text[64];
  for (int digits = 6; digits <= 17; ++digits)
  {
    std::snprintf(text, sizeof(text), "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v)
      break;
  }
  return text;
}

// One listing line of a record; types 3, 5 and unknown ones have none.
void print_record(FILE* out, ProtocolStep_s const& s, std::string const& table_name)
{
  int const mode = static_cast<int>(s.mode);
  switch (s.function_type)
  {
  case FUNCTION_CONSTANT:
    std::fprintf(out, "%.2f %.2f %d %d %.2f \n", s.start_time, s.time_step, mode, 0, s.p0);
    break;
  case FUNCTION_LINEAR:
    std::fprintf(out, "%.2f %.2f %d %d %.2f %.2f \n", s.start_time, s.time_step, mode, 1, s.p0, s.p1);
    break;
  case FUNCTION_SINE:
    std::fprintf(out, "%.2f %.2f %d %d %.2f %.2f %.2f %.2f \n", s.start_time, s.time_step, mode, 2, s.p0,
                 s.p1, s.p2, s.p3);
    break;
  case FUNCTION_RAMP:
    std::fprintf(out, "%.2f %.2f %d %d %.2f %.2f \n", s.start_time, s.time_step, mode, 4, s.p0, s.p1);
    break;
  case FUNCTION_TABLE:
    std::fprintf(out, "%s \n", shown_whole(table_name).c_str());
    break;
  default:
    break;
  }
}
} // namespace

Protocol::Protocol(std::string const& file)
  : current(0), file_name(file)
{
  read_protocol(file);
  acquire_ca_function();
}

Protocol::Protocol(Protocol const& other)
  : table_file_name(other.table_file_name), steps(other.steps), current(other.current),
    time_steps_required(other.time_steps_required), table(other.table),
    table_files(other.table_files), table_row_file(other.table_row_file),
    table_row_line(other.table_row_line), evaluated_record(other.evaluated_record),
    evaluated_tau(other.evaluated_tau), file_name(other.file_name), lines(other.lines)
{
  acquire_ca_function();
}

Protocol& Protocol::operator=(Protocol const& other)
{
  table_file_name = other.table_file_name;
  steps = other.steps;
  current = other.current;
  time_steps_required = other.time_steps_required;
  table = other.table;
  table_files = other.table_files;
  table_row_file = other.table_row_file;
  table_row_line = other.table_row_line;
  evaluated_record = other.evaluated_record;
  evaluated_tau = other.evaluated_tau;
  file_name = other.file_name;
  lines = other.lines;
  return *this;
}

Protocol::~Protocol()
{
  release_ca_function();
}

void Protocol::read_protocol(std::string const& file)
{
  std::ifstream in(file);
  if (!in)
    fatal("Protocol file " + file + " cannot be opened");
  file_name = file;

  std::string line;
  unsigned line_no = 0;
  while (std::getline(in, line))
  {
    ++line_no;
    std::vector<std::string> const tokens = split(line);
    if (tokens.empty())
      continue;
    std::string const where = at(file, line_no);

    ProtocolStep_s s{};
    s.start_time = read_real(tokens, 0, "start time", where);
    s.time_step = read_real(tokens, 1, "time step", where);
    s.mode = static_cast<ControlMode>(read_unsigned(tokens, 2, "control mode", where));
    unsigned const type = read_unsigned(tokens, 3, "function type", where);
    // A type without a function would prescribe 0.0 for the whole record.
    if (type > FUNCTION_LOG_NORMAL && type != FUNCTION_TABLE)
      fatal(where + "the function type " + std::to_string(type) +
            " is unknown; the types are 0 to 5 and 999 (table)");
    s.function_type = static_cast<ProtocolFunction>(type);

    if (s.function_type == FUNCTION_TABLE)
    {
      if (tokens.size() < 5)
        fatal(where + "the table file name is missing");
      table_file_name = tokens[4];
      read_table(table_file_name);
      // A table line is kept as two identical records, so that it is never
      // the last record of the protocol.
      steps.push_back(s);
      steps.push_back(s);
      lines.push_back(line_no);
      lines.push_back(line_no);
      continue;
    }

    double* const p[4] = {&s.p0, &s.p1, &s.p2, &s.p3};
    std::size_t const used = used_parameters(s.function_type);
    static char const* const names[4] = {"parameter p0", "parameter p1", "parameter p2", "parameter p3"};
    for (std::size_t i = 0; i < 4; ++i)
    {
      if (i < used)
        *p[i] = read_real(tokens, 4 + i, names[i], where);
      else if (4 + i < tokens.size() && !parse_real(tokens[4 + i], *p[i]))
        *p[i] = 0.0;
    }

    // Parameters for which the function has no finite value.
    std::string const type_text = "type " + std::to_string(type);
    if (s.function_type == FUNCTION_RAMP && s.p0 == 0.0)
      fatal(where + type_text + " (ramp): the rate p0 must not be 0");
    if (s.function_type == FUNCTION_TWITCH &&
        (s.p0 == 0.0 || s.p1 == 0.0 || s.p0 == s.p1 || (s.p0 > 0.0) != (s.p1 > 0.0)))
      fatal(where + type_text + " (twitch): the time constants p0 = " + text_of(s.p0) + " and p1 = " +
            text_of(s.p1) + " must differ, be non-zero and have one sign");
    if (s.function_type == FUNCTION_LOG_NORMAL && (!(s.p2 > 0.0) || s.p1 == 0.0))
      fatal(where + type_text + " (log-normal): p1 = " + text_of(s.p1) + " must not be 0 and p2 = " +
            text_of(s.p2) + " must be positive");

    s.ramp_started = 0;
    steps.push_back(s);
    lines.push_back(line_no);
  }

  if (steps.empty())
    fatal("Protocol file " + file + " holds no record");
  current = 0;
}

void Protocol::read_table(std::string const& table_file)
{
  // The messages show the name whole, as they show every file name.
  std::string const shown = file_name_shown(table_file);
  std::ifstream in;
  open_input(in, table_file);
  if (!in)
    fatal("Table file " + shown + " cannot be opened");
  std::size_t const first = table.size();
  table_files.push_back(table_file);
  std::string line;
  unsigned line_no = 0;
  while (std::getline(in, line))
  {
    ++line_no;
    std::vector<std::string> const tokens = split(line);
    if (tokens.empty())
      continue;
    std::string const where = "Table file " + at(shown, line_no);
    double const time = read_real(tokens, 0, "time", where);
    double const value = read_real(tokens, 1, "value", where);
    // The lookup bisects on the times: they must strictly increase, also
    // across the tables of several table lines, which share one table.
    if (!table.empty() && !(time > table.back().first))
      fatal(where + "the time " + cut_value(tokens[0]) + " does not follow " +
            text_of(table.back().first) + ": times must strictly increase");
    table.emplace_back(time, value);
    table_row_file.push_back(table_files.size() - 1);
    table_row_line.push_back(line_no);
  }
  if (table.size() - first < 2)
    fatal("Table file " + shown + " holds fewer than two rows");
}

void Protocol::require_time_steps()
{
  time_steps_required = true;
  check_time_step(current);
}

void Protocol::check_time_step(std::size_t index) const
{
  if (!time_steps_required)
    return;
  // The time loop advances by this step: zero, negative or NaN would stop time.
  double const dt = steps[index].time_step;
  if (!(dt > 0.0))
    fatal(at(file_name, lines[index]) + "the time step " + text_of(dt) + " must be positive");
}

void Protocol::check_time_advances(double t) const
{
  double const dt = steps[current].time_step;
  if (!(t + dt > t))
    fatal(at(file_name, lines[current]) + "the time step " + exact_number(dt) +
          " does not advance the time " + exact_number(t) +
          ": it lies below the resolution of the time there (t + dt == t)");
}

double Protocol::get_dt() const
{
  return steps[current].time_step;
}

std::size_t Protocol::record_count() const
{
  // The two copies of a table record carry the same file line.
  std::size_t n = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i == 0 || lines[i] != lines[i - 1])
      ++n;
  return n;
}

bool Protocol::get_value(double t, ControlMode& mode, double& value, double other)
{
  mode = LENGTH_PRESCRIBED;
  value = 0.0;
  ProtocolStep_s& s = steps[current];

  if (s.function_type == FUNCTION_RAMP && s.ramp_started == 0)
  {
    // The ramp starts from the caller's current value; the record after it
    // starts when the ramp reaches its target.
    s.p2 = other;
    s.ramp_started = 1;
    double const offset = std::fabs(other - s.p1) / std::fabs(s.p0) + t;
    if (!std::isfinite(offset))
      fatal(at(file_name, lines[current]) + "the ramp's start value " + text_of(other) + " at time " +
            text_of(t) + " gives no end time");
    TimeOffset = offset;
    if (current + 1 < steps.size())
      steps[current + 1].start_time += TimeOffset;
  }

  double const tau = t - s.start_time;
  evaluated_record = current;
  evaluated_tau = tau;
  mode = s.mode;
  switch (s.function_type)
  {
  case FUNCTION_CONSTANT:
    value = s.p0;
    break;
  case FUNCTION_LINEAR:
    value = s.p0 * tau + s.p1;
    break;
  case FUNCTION_SINE:
    value = s.p0 * std::sin(2.0 * pi * s.p1 * tau + pi * s.p3) + s.p2;
    break;
  case FUNCTION_TWITCH:
    value = s.p2 * get_twitch(tau, s.p0, s.p1) / get_twitch_peak(s.p0, s.p1) + s.p3;
    break;
  case FUNCTION_RAMP:
    value = s.p0 * tau + s.p2;
    break;
  case FUNCTION_LOG_NORMAL:
  {
    double const x = 1000.0 * tau;
    if (x >= 1.1)
    {
      double const L = std::log10(x);
      double const g = std::log(L / s.p2) / s.p1;
      value = s.p3 * (s.p0 / L) * std::exp(-0.5 * g * g);
    }
    std::fprintf(ca_function_file, "%e,%e\n", tau, value);
    break;
  }
  case FUNCTION_TABLE:
    value = GetValue(table, tau);
    break;
  default:
    value = 0.0;
    break;
  }
  return true;
}

bool Protocol::checkForNewProtocol(double t)
{
  if (steps[current].function_type == FUNCTION_TABLE)
  {
    // A table record is never left; it ends the protocol at the table's last
    // time, also when a step passes that time without meeting it.
    if (t >= table.back().first - 1e-7)
    {
      std::printf("Kraj - poslednji red protokola dostignut\n");
      return true;
    }
    return false;
  }

  if (current + 1 >= steps.size())
    return true;

  ProtocolStep_s const& next = steps[current + 1];
  if (std::fabs(t - next.start_time) < 1e-9 || t > next.start_time)
  {
    ++current;
    std::printf("Novi protocol\n");
    if (current + 1 == steps.size())
    {
      std::printf("Kraj - poslednji red protokola dostignut\n");
      return true;
    }
    steps[current + 1].start_time += TimeOffset;
    check_time_step(current);
    return false;
  }
  return false;
}

std::string Protocol::value_origin() const
{
  if (evaluated_record >= steps.size())
    return std::string();
  if (steps[evaluated_record].function_type != FUNCTION_TABLE)
    return file_name + ":" + std::to_string(lines[evaluated_record]) +
           ": the value of the record on this line (function type " +
           std::to_string(steps[evaluated_record].function_type) + ") at time " +
           text_of(evaluated_tau) + " after its start";
  // The rows that the lookup used (a table holds at least two): the row at
  // the time itself, else the two around it, or the first or the last two
  // for a time outside the table.
  double const x = evaluated_tau;
  std::size_t const n = table.size();
  std::size_t lo = 0;
  while (lo + 2 < n && table[lo + 1].first < x)
    ++lo;
  std::size_t hi = lo + 1;
  char const* how = "between these rows";
  if (table[lo].first == x || table[hi].first == x)
  {
    lo = hi = (table[lo].first == x) ? lo : hi;
    how = "this row";
  }
  else if (x < table[lo].first || x > table[hi].first)
    how = "extended beyond these rows";

  std::string rows = "Table file " + file_name_shown(table_files[table_row_file[lo]]) + ":" +
                     std::to_string(table_row_line[lo]);
  if (hi != lo)
  {
    if (table_row_file[hi] != table_row_file[lo])
      rows += " and table file " + file_name_shown(table_files[table_row_file[hi]]) + ":";
    else
      rows += " and ";
    rows += std::to_string(table_row_line[hi]);
  }
  return rows + ": the value at time " + text_of(x) + " of the table named in " + file_name + ":" +
         std::to_string(lines[evaluated_record]) + " (" + how + ")";
}

void Protocol::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  for (ProtocolStep_s const& s : steps)
    print_record(fOutputFile, s, table_file_name);
  std::fprintf(fOutputFile, "\n");
}

void Protocol::write_protocol(std::string const& file) const
{
  FILE* out = create_or_fatal(file.c_str(), "w");
  // Only the records of the analytic types 0, 1, 2 and 4 are written: no
  // table line, unlike the listing.
  for (ProtocolStep_s const& s : steps)
    if (s.function_type != FUNCTION_TABLE)
      print_record(out, s, table_file_name);
  close_or_die(out, file);
}

double Protocol::get_twitch(double t, double a, double b) const
{
  return std::exp(-t / a) - std::exp(-t / b);
}

double Protocol::get_twitch_peak(double a, double b) const
{
  double const s = -std::log(b / a) / (1.0 / b - 1.0 / a);
  return get_twitch(s, a, b);
}

void Protocol::note_first_record_only(char const* model) const
{
  std::size_t const records = record_count();
  if (records <= 1)
    return;
  std::printf("%s uses the first record of %s only; the file holds %zu records\n", model,
              file_name.c_str(), records);
  std::fflush(stdout);
}
