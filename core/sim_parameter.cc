/*
 * Loads the global section of a parameter file into plain members, seeds the C random stream and
 * echoes the values to the listing. Constructing with a file name runs the whole path: declare the
 * entries, read the file, copy the values out, print them. The model, law and numerics choices
 * stay text here; nothing in this code builds the objects they name.
 */
#include "core/sim_parameter.h"

#include "core/XB_Models.h"
#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "kinetics/model.h"

#include <cstdio>
#include <cstdlib>

SimParameter::SimParameter()
  : random_seed(0)
{
}

SimParameter::SimParameter(std::string file)
  : SimParameter()
{
  // The parser lives only for this constructor, so every value needed later must be copied into a
  // member by get_parameters.
  ParameterFile prm;
  declare_parameters(prm);
  prm.read_input(file);
  get_parameters(prm);
  // Comes last so that the listing shows the values as stored, defaults included for entries the
  // file leaves out.
  WriteToTolvekOutput();
}

SimParameter::~SimParameter()
{
}

// The choices for modelMyBPC and xb_model are built from the registry and the law table at the
// time of this call, so a protein-C model must be registered before it to be accepted.
void SimParameter::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("global");
  prm.declare_entry("model", "Huxley", dealii::Patterns::Anything(),
                    "Registry key of the crossbridge model of the slow and of the fast heads, one of "
                    "the registered models; a word that names none ends the run with a line that "
                    "lists the registered keys");
  prm.declare_entry("model_slow_fileName", "", dealii::Patterns::Anything(),
                    "Parameter file of the slow heads' crossbridge model (the heads that "
                    "slowHeads_percent of the lattice gives the slow model)");
  prm.declare_entry("model_fast_fileName", "", dealii::Patterns::Anything(),
                    "Parameter file of the fast heads' crossbridge model");
  // The registered protein-C models, in key order.
  prm.declare_entry("modelMyBPC", "HuxleyMyBPC",
                    dealii::Patterns::Selection(registered_keys_text<Model, ProteinCParameter_s>("|")),
                    "Protein-C model, which drives the heads of the protein-C crowns of the lattice; "
                    "each reads a file of its own, whatever model_slow_fileName names");
  // The force laws, in the order of their table.
  prm.declare_entry("xb_model", "ConstantStiffness",
                    dealii::Patterns::Selection(force_law_names(ForceLawUse::crossbridge, "|")),
                    "Force law of every crossbridge spring, read from xb_<law>.prm");
  prm.declare_entry("numerics", "MonteCarlo", dealii::Patterns::Selection("MonteCarlo|Char|Integral|FEM"),
                    "Numerics of the run; MonteCarlo is the one registered, any other word ends the "
                    "run");
  prm.declare_entry("random_seed", "0", dealii::Patterns::Integer(),
                    "Seed of the random stream; 0 keeps the runtime's default sequence (that of seed "
                    "1), any other value, negative ones too, seeds it");
  prm.leave_subsection();
}

// Seeding acts on the whole process: calling this again with a nonzero seed restarts the sequence
// for every user of std::rand.
void SimParameter::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("global");
  model = prm.get("model");
  modelMyBPC = prm.get("modelMyBPC");
  model_slow_fileName = prm.get("model_slow_fileName");
  model_fast_fileName = prm.get("model_fast_fileName");
  numerics = prm.get("numerics");
  xb_model = prm.get("xb_model");
  // Kept signed, so the listing prints the number as entered; the seeding converts it modulo 2^32
  // where unsigned has 32 bits, so -1 seeds with 4294967295.
  random_seed = prm.get_int("random_seed");
  // The one seeding of the run's random stream, before any draw. A seed of 0
  // leaves the runtime's default sequence (that of seed 1).
  if (random_seed != 0)
    std::srand(static_cast<unsigned>(random_seed));
  // Pairs with the enter_subsection above, so that the parser is back at the level where the
  // caller had it.
  prm.leave_subsection();
}

void SimParameter::WriteToTolvekOutput() const
{
  // Without an open listing the echo is skipped, and the parameters stay in force.
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** SIMULATION PARAMETERS ************\n\n");
  // The text from shown_whole lasts until the end of the full statement, so the c_str pointer
  // stays valid throughout the fprintf call.
  std::fprintf(fOutputFile, "\tModel:\t\t\t%s\n", shown_whole(model).c_str());
  std::fprintf(fOutputFile, "\tModelSlow_fileName:\t\t\t%s\n",
               shown_whole(model_slow_fileName).c_str());
  std::fprintf(fOutputFile, "\tModelFast_fileName:\t\t\t%s\n",
               shown_whole(model_fast_fileName).c_str());
  std::fprintf(fOutputFile, "\tModel MyBPC:\t%s\n", shown_whole(modelMyBPC).c_str());
  std::fprintf(fOutputFile, "\tNumerics model:\t%s\n", shown_whole(numerics).c_str());
  std::fprintf(fOutputFile, "\tXB Model:\t\t%s\n", shown_whole(xb_model).c_str());
  std::fprintf(fOutputFile, "\tRandom Seed:\t%d\n\n", random_seed);
}
