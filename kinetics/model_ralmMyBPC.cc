/*
 * Registers a binding-only variant of ModelRalm under one key in two factories, one per parameter
 * type. The constructor passes its transition table to the base class, which does the reading and
 * rescaling; with no 1 -> 2 entry, a non-finite stroke threshold is accepted there.
 */
#include "kinetics/model_ralmMyBPC.h"

#include "core/generic_factory.h"

namespace
{
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "RalmMyBPC", &FactoryHelper<ModelRalmMyBPC, Model, ModelParameter_s>::create);
[[maybe_unused]] bool const registered_protein_c =
  Factory<Model, ProteinCParameter_s>::instance().register_type(
    "RalmMyBPC", &FactoryHelper<ModelRalmMyBPC, Model, ProteinCParameter_s>::create);
} // namespace

// Binding forward, unbinding by detailed balance; no stroke and no detachment
// from state 2.
ModelRalmMyBPC::ModelRalmMyBPC(ModelParameter_s const& p)
  : ModelRalm(p, Variant{"RalmMyBPC", "model_ralmMyBPC.prm", true,
                         {{NO_TRANSITION, FORWARD, NO_TRANSITION},
                          {REVERSE, NO_TRANSITION, NO_TRANSITION},
                          {NO_TRANSITION, NO_TRANSITION, NO_TRANSITION}}})
{
}
