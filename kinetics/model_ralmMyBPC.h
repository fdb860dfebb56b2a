#ifndef TOLVEK_KINETICS_MODEL_RALMMYBPC_H
#define TOLVEK_KINETICS_MODEL_RALMMYBPC_H

#include "kinetics/model_ralm.h"

// The three-state free-energy model of the protein-C links, restricted to
// binding and unbinding: a head alternates between states 0 and 1. It uses the
// force law it is given and always reads "model_ralmMyBPC.prm" (section
// "ralm", the same entries as ModelRalm); the file name it is given is ignored.
class ModelRalmMyBPC : public ModelRalm
{
public:
  explicit ModelRalmMyBPC(ModelParameter_s const& p);
};

#endif
