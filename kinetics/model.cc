#include "kinetics/model.h"

Model::Model(ModelParameter_s const& p, unsigned n)
  : states(n), attached(n, false), time(0.0), force_law(p.force_law), name(p.key),
    allowed(n, std::vector<bool>(n, true))
{
  for (unsigned i = 0; i < n; ++i)
    allowed[i][i] = false;
}

Model::~Model() {}
