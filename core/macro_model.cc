/*
 * Keeps the three crossbridge model pointers for derived numerics, deleting none.
 */
#include "core/macro_model.h"

MacroModel::MacroModel(MacroModelParameter const& p)
  : model_slow(p.model_slow), model_fast(p.model_fast), model_proteinC(p.model_proteinC)
{
}

MacroModel::~MacroModel()
{
}
