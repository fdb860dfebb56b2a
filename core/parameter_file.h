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
//   prm.declare_entry("model", "Huxley", dealii::Patterns::Anything());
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
  void declare_entry(std::string const& key, std::string const& default_value,
                     dealii::Patterns::PatternBase const& pattern);

  // Reads the named file from the working directory (any extension).
  void read_input(std::string const& file);
  // Reads from a stream; name is used in the messages only.
  void parse(std::istream& in, std::string const& name);

  std::string get(std::string const& key) const;
  long get_integer(std::string const& key) const;
  // get_integer, fatal unless the value fits an int.
  int get_int(std::string const& key) const;
  double get_double(std::string const& key) const;

private:
  std::string path_key(std::vector<std::string> const& path, std::string const& key) const;
  std::string path_name(std::vector<std::string> const& path) const;

  mutable dealii::ParameterHandler prm_;
  std::vector<std::string> path_;
  std::set<std::string> sections_;
  std::map<std::string, std::unique_ptr<dealii::Patterns::PatternBase>> patterns_;
};

#endif
