/*
 * Reads the Monte Carlo settings from a parameter file, checks them and echoes them to the
 * listing. Entries are first declared with defaults and patterns, then the file is parsed, and
 * only then are values fetched into the members. The patterns check little more than the form of a
 * value; the ranges of the filament counts and Newton limits are enforced while fetching. The
 * filament total and the listing block both work from the members stored there.
 */
#include "core/mcModelParameters.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "regulation/activation.h"

#include <climits>
#include <cstdio>

// Zero full_sarcomer stands for one half-sarcomere, so n_filaments gives 0 * 1 = 0 on an object
// that has read nothing.
McModelParameters::McModelParameters()
  : caActivationModelIndicator(0), healtyChainPercent(0), sarcomer{0u, 0.0, 0.0, 0.0, 0.0, std::string()},
    filaments(0), full_sarcomer(0)
{
}

// Delegates first so that every number is defined before reading starts. The order of the calls
// matters: the parser needs the declarations, and the listing shows values that have passed the
// checks.
McModelParameters::McModelParameters(std::string const& file)
  : McModelParameters()
{
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file);
  get_parameters(prm);
  WriteToTolvekOutput();
}

McModelParameters::~McModelParameters()
{
}

void McModelParameters::declare_parameters(ParameterFile& prm)
{
  // Must be the same subsection that get_parameters enters, or the entries would not be found
  // there.
  prm.enter_subsection("monte_carlo");
  // Accepts any text here; an unknown key is caught when MCModel asks the registry for the
  // lattice.
  prm.declare_entry("geometry", "Simple", dealii::Patterns::Anything(),
                    "Registry key of the lattice, one of the registered lattices, each of which "
                    "reads its own parameter file; a word that names none ends the run with a line "
                    "that lists the registered keys");
  // "None", then the registered activations in key order.
  prm.declare_entry("activation", "None",
                    dealii::Patterns::Selection(
                      "None|" + registered_keys_text<ActivationModel, ActivationModelParameter>("|")),
                    "Thin-filament regulation: None (every site always open) or one of the "
                    "registered activations");
  // The pattern sets no lower bound, so -3 passes the parser and is refused in get_parameters with
  // a message naming the file.
  prm.declare_entry("filaments", "10", dealii::Patterns::Integer(),
                    "Filaments side by side in one half-sarcomere (a prescribed force is per "
                    "filament); must not be negative");
  prm.declare_entry("full_sarcomer", "0", dealii::Patterns::Integer(),
                    "Sarcomeres in series: 0 for one half-sarcomere, n for 2n half-sarcomeres in "
                    "series, each with its own filaments; must not be negative");
  prm.declare_entry("caActivationModelIndicator", "0", dealii::Patterns::Integer(),
                    "Regulatory units of Pontar6S and FChain: above 0 driven by the calcium "
                    "concentration (2 also binds a second calcium ion), 0 or less driven by a blocking "
                    "constant; the value of ca_protocol.dat is read accordingly");
  prm.declare_entry("healtyChainPercent", "100", dealii::Patterns::Integer(),
                    "Chance (percent) that a filament of Pontar6S or FChain reads the healthy "
                    "regulatory-unit file rather than its _mutated variant");
  // The Double pattern lets 0 and negative numbers through; get_parameters fetches all four limits
  // with get_positive.
  prm.declare_entry("dispSqLimit", "1.0e-6", dealii::Patterns::Double(),
                    "Newton convergence limit on the root mean square of the displacement increment "
                    "(nm); must be greater than 0");
  prm.declare_entry("dispCBLimit", "1.0e-6", dealii::Patterns::Double(),
                    "Newton convergence limit on the largest displacement increment of one degree of "
                    "freedom (nm); must be greater than 0");
  prm.declare_entry("forceSqLimit", "1.0e-6", dealii::Patterns::Double(),
                    "Newton convergence limit on the root mean square of the out-of-balance force "
                    "(pN); must be greater than 0");
  prm.declare_entry("forceCBLimit", "1.0e-6", dealii::Patterns::Double(),
                    "Newton convergence limit on the largest out-of-balance force at one degree of "
                    "freedom (pN); must be greater than 0");
  prm.leave_subsection();
}

void McModelParameters::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("monte_carlo");
  geometry = prm.get("geometry");
  // The sarcomere receives only this struct, so it carries its own copy of the key.
  sarcomer.lattice = geometry;
  activation = prm.get("activation");
  // Both counts stay long until the range checks below are done; narrowing them earlier could hide
  // a value too large for int.
  long const n = prm.get_integer("filaments");
  long const s = prm.get_integer("full_sarcomer");
  caActivationModelIndicator = prm.get_int("caActivationModelIndicator");
  healtyChainPercent = prm.get_int("healtyChainPercent");
  // A Newton limit of 0, below 0 or not finite can never be met (or is met
  // by anything): each must be a positive tolerance.
  char const* const limit_rule = "must be a positive convergence limit";
  sarcomer.dispSqLimit = get_positive(prm, "dispSqLimit", limit_rule);
  sarcomer.dispCBLimit = get_positive(prm, "dispCBLimit", limit_rule);
  sarcomer.forceSqLimit = get_positive(prm, "forceSqLimit", limit_rule);
  sarcomer.forceCBLimit = get_positive(prm, "forceCBLimit", limit_rule);
  prm.leave_subsection();

  // The counts size the lattice of filaments: a negative one, or a product
  // that no int holds (filament indexes and counts are printed as ints),
  // would wrap around into a nonsensical run.
  std::string const& file = prm.file_name();
  if (n < 0)
    fatal(file + ": filaments = " + std::to_string(n) + " must not be negative");
  // Without a filament the run has nothing to solve: refused here, where the
  // count is read, rather than at the first solve.
  if (n == 0)
    fatalf("Nemamo ni jedan filament!\n%s: filaments = 0 must be at least 1 (filaments side by "
           "side in a half-sarcomere)",
           file.c_str());
  if (s < 0)
    fatal(file + ": full_sarcomer = " + std::to_string(s) + " must not be negative");
  // Half-sarcomeres in series: full_sarcomer = 0 gives 1, and 3 gives 6.
  long long const chain = (s == 0) ? 1LL : 2LL * static_cast<long long>(s);
  // Dividing INT_MAX by n avoids forming a product that might overflow. For n = 10 the quotient is
  // 214748364: full_sarcomer = 107374182 gives exactly that chain and passes, while 107374183
  // gives 214748366 and is refused.
  if (n > INT_MAX || s > INT_MAX || (n != 0 && chain > INT_MAX / n))
    fatal(file + ": filaments = " + std::to_string(n) + " with full_sarcomer = " +
          std::to_string(s) + " gives more filaments than the run can count");
  // The casts lose nothing now, as both counts lie between 0 and INT_MAX.
  filaments = static_cast<int>(n);
  full_sarcomer = static_cast<int>(s);
  sarcomer.full_sarcomer = static_cast<unsigned>(s);
}

// Repeats the chain rule of get_parameters: 10 filaments with full_sarcomer = 3 make 10 * 6 = 60.
// After the check there the product fits an int, so the unsigned arithmetic cannot wrap.
unsigned McModelParameters::n_filaments() const
{
  unsigned const chain = (full_sarcomer != 0) ? 2u * static_cast<unsigned>(full_sarcomer) : 1u;
  return static_cast<unsigned>(filaments) * chain;
}

void McModelParameters::WriteToTolvekOutput() const
{
  // Without an open listing the block is skipped, and the parameters stay usable.
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** MC MODEL PARAMETERS **************\n\n");
  std::fprintf(fOutputFile, "\tgeometry:\t\t\t\t\t\t\t%s\n", shown_whole(geometry).c_str());
  std::fprintf(fOutputFile, "\tfilaments number:\t\t\t\t\t\t%d\n", filaments);
  std::fprintf(fOutputFile, "\tfull_sarcomere:\t\t\t\t\t\t\t%d\n", full_sarcomer);
  std::fprintf(fOutputFile, "\tactivation:\t\t\t\t\t\t\t%s\n", shown_whole(activation).c_str());
  std::fprintf(fOutputFile, "\tCa Activation Model Indicator:\t\t\t%d\n", caActivationModelIndicator);
  std::fprintf(fOutputFile, "\thealtyChainPercent:\t\t\t\t%d percent\n", healtyChainPercent);
  // Scientific notation keeps small limits readable: 1.0e-6 prints as 1.000000e-06, where %f would
  // leave a single significant digit.
  std::fprintf(fOutputFile, "\tdispSqLimit:\t\t\t\t%e nm\n", sarcomer.dispSqLimit);
  std::fprintf(fOutputFile, "\tdispCBLimit:\t\t\t\t%e nm\n", sarcomer.dispCBLimit);
  std::fprintf(fOutputFile, "\tforceSqLimit:\t\t\t\t%e pN\n", sarcomer.forceSqLimit);
  std::fprintf(fOutputFile, "\tforceCBLimit:\t\t\t\t%e pN\n\n", sarcomer.forceCBLimit);
}
