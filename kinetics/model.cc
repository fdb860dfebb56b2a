/*
 * Sets up the state tables shared by crossbridge models and builds the text that traces a faulty
 * rate to its run position, parameter entries and force law.
 */
#include "kinetics/model.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/run_state.h"

#include <cstdio>

Model::Model(ModelParameter_s const& p, unsigned n)
  : states(n), attached(n, false), time(0.0), force_law(p.force_law), name(p.key),
    file_name(p.file_name), allowed(n, std::vector<bool>(n, true))
{
  // Staying put is no transition: with n = 3, six of the nine pairs remain allowed.
  for (unsigned i = 0; i < n; ++i)
    allowed[i][i] = false;
}

Model::~Model() {}

std::string entries_text(std::initializer_list<std::pair<char const*, double>> entries)
{
  std::string text;
  for (std::pair<char const*, double> const& e : entries)
  {
    // %g keeps six significant digits, so even 1e+300 fits easily.
    char value[64];
    std::snprintf(value, sizeof value, "%g", e.second);
    text += (text.empty() ? "" : ", ") + std::string(e.first) + " = " + value;
  }
  return text;
}

std::string rate_cause_text(Model const& model, unsigned from, unsigned to)
{
  std::string text;
  std::string const protocol = protocol_text();
  if (!protocol.empty())
  {
    // Must be non-empty, since its first character is overwritten to start the sentence.
    std::string where = step_text();
    where[0] = 'A';
    text += "\n" + where + " " + protocol;
  }
  text += "\nThe rates come from " +
          (model.file_name.empty() ? std::string("the model's parameters")
                                   : file_name_shown(model.file_name));
  // Only from is tested, so a caller giving from must give to as well.
  if (from != no_transition)
  {
    std::string const entries = model.rate_entries(from, to);
    if (!entries.empty())
      text += " (" + entries + ")";
  }
  if (model.force_law != nullptr)
    text += " and the force law given by " + law_text(*model.force_law);
  return text;
}
