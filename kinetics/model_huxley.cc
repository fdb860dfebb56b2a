#include "kinetics/model_huxley.h"

#include "core/error.h"
#include "core/generic_factory.h"
#include "core/parameter_file.h"
#include "core/run_state.h"
#include "kinetics/model_util.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <string>

namespace
{
[[maybe_unused]] bool const registered = Factory<Model, ModelParameter_s>::instance().register_type(
  "Huxley", &FactoryHelper<ModelHuxley, Model, ModelParameter_s>::create);

// Spacing (nm) of the actin sites along the thin filament assumed by the
// rescaling of the binding constant, and the strain step of its samples.
double const site_spacing = 5.5;
double const sample_step = 0.1;
} // namespace

ModelHuxley::ModelHuxley(ModelParameter_s const& p)
  : ActiveModel(p, 2), g1(0.0), g2(0.0), g3(0.0), f1(0.0), h(0.0)
{
  ParameterFile prm;
  declare_parameters(prm);
  std::cout << file_name_shown(p.file_name) << std::endl;
  prm.read_input(p.file_name);
  get_parameters(prm);

  // The rates divide by h; a window that is not positive would give a rescaled
  // binding constant of NaN and no head would ever bind.
  if (!(h > 0.0))
    fatalf("Huxley model file %s: binding window h = %g must be greater than 0",
           file_name_shown(p.file_name).c_str(), h);

  attached[0] = false;
  attached[1] = true;
  RescaleBindFactor();
  WriteToTolvekOutput();
}

ModelHuxley::~ModelHuxley() {}

void ModelHuxley::declare_parameters(ParameterFile& prm)
{
  prm.enter_subsection("huxley");
  prm.declare_entry("f1", "48.5", dealii::Patterns::Double(),
                    "Binding constant (1/s): the binding rate rises as (f1 / h) x over the window 0 <= "
                    "x < h (x the strain, nm); divided at construction by the mean number of sites 5.5 "
                    "nm apart that a head finds in the window (the listing shows the divided value)");
  prm.declare_entry("g1", "11.2", dealii::Patterns::Double(),
                    "Detachment constant inside the window (1/s): detachment rate (g1 / h) x for 0 <= "
                    "x < h");
  prm.declare_entry("g2", "208.0", dealii::Patterns::Double(),
                    "Detachment rate at negative strain (1/s)");
  prm.declare_entry("g3", "1.0", dealii::Patterns::Double(),
                    "Factor on the detachment slope beyond the window: rate (g1 g3 / h) x for x >= h");
  prm.declare_entry("h", "15.6", dealii::Patterns::Double(),
                    "Width of the binding window (nm)");
  prm.leave_subsection();
}

void ModelHuxley::get_parameters(ParameterFile& prm)
{
  prm.enter_subsection("huxley");
  f1 = prm.get_double("f1");
  g1 = prm.get_double("g1");
  g2 = prm.get_double("g2");
  g3 = prm.get_double("g3");
  h = prm.get_double("h");
  prm.leave_subsection();
}

// The binding rate: formed at every strain and kept inside the window by a
// select, since whether a candidate's strain lies inside follows no pattern
// a branch could learn.
inline double ModelHuxley::binding_rate(double x, ActinSite_s const& site) const
{
  return kept_or_zero((x >= 0.0) & (x < h), (f1 / h) * x * site.binding_factor);
}

// The rate law, inlined into the single and the batch calls.
inline double ModelHuxley::rate(double x, unsigned from, unsigned to, ActinSite_s const& site) const
{
  if (from == 0 && to == 1)
    return binding_rate(x, site);
  if (from == 1 && to == 0)
  {
    double k;
    if (x < 0.0)
      k = g2;
    else if (x < h)
      k = (g1 / h) * x;
    else
      k = (g1 * g3 / h) * x;
    return k * site.detach_factor;
  }
  return 0.0;
}

double ModelHuxley::get_k(double x, unsigned from, unsigned to, ActinSite_s const& site) const
{
  return rate(x, from, to, site);
}

void ModelHuxley::get_k_sites(unsigned from, unsigned to, std::size_t n, double const* x,
                              ActinSite_s const* const* sites, double* k) const
{
  // The binding of a free head's candidates, the call of every step: the
  // choice of the transition made once for all of them.
  if (from == 0 && to == 1)
  {
    for (std::size_t c = 0; c < n; ++c)
      k[c] = binding_rate(x[c], *sites[c]);
    return;
  }
  for (std::size_t c = 0; c < n; ++c)
    k[c] = rate(x[c], from, to, *sites[c]);
}

void ModelHuxley::get_k_strains(unsigned from, unsigned to, std::size_t n, double const* x,
                                double* k) const
{
  ActinSite_s const& site = open_site();
  if (from == 0 && to == 1)
  {
    for (std::size_t c = 0; c < n; ++c)
      k[c] = binding_rate(x[c], site);
    return;
  }
  for (std::size_t c = 0; c < n; ++c)
    k[c] = rate(x[c], from, to, site);
}

bool ModelHuxley::binding_rate_bound(unsigned from, unsigned to, double& low, double& high,
                                     double& k_max) const
{
  // (f1 / h) * x for 0 <= x < h, 0 elsewhere: at most f1, but for rounding.
  // A negative or unbounded constant bounds nothing (the step itself reports
  // a negative rate).
  if (from != 0 || to != 1 || !(f1 >= 0.0 && f1 <= std::numeric_limits<double>::max()) ||
      !(h <= std::numeric_limits<double>::max()))
    return false;
  low = 0.0;
  high = h;
  k_max = f1;
  return true;
}

// Divides f1 by the mean number of sites of a row 5.5 nm apart that a head
// finds inside its binding window, weighting every sampled strain by its
// binding rate: T sums the rates over the window, E adds each rate once more
// for every other site of the row that lies in the window below and above.
void ModelHuxley::RescaleBindFactor()
{
  unsigned long const n = static_cast<unsigned long>(h / sample_step + 1.0);
  double total = 0.0;
  double extra = 0.0;
  double x = 0.0;
  for (unsigned long i = 0; i < n; ++i)
  {
    double const k = get_k(x, 0, 1);
    total += k;
    double const next = x + sample_step;
    if (h > site_spacing)
      for (unsigned j = 1; site_spacing * j < h; ++j)
      {
        if (next >= site_spacing * j)
          extra += k;
        if (h - site_spacing * j >= next)
          extra += k;
      }
    x += sample_step;
  }
  // With f1 = 0 (binding switched off) every sample is 0: nothing to rescale.
  if (total != 0.0)
    f1 = f1 / ((extra + total) / total);
}

void ModelHuxley::WriteToTolvekOutput() const
{
  if (fOutputFile == nullptr)
    return;
  std::fprintf(fOutputFile, "\t*** HUXLEY MODEL *********************\n\n");
  std::fprintf(fOutputFile, "\tf1:\t\t%15.8lf\n", f1);
  std::fprintf(fOutputFile, "\tg1:\t\t%15.8lf\n", g1);
  std::fprintf(fOutputFile, "\tg2:\t\t%15.8lf\n", g2);
  std::fprintf(fOutputFile, "\tg3(Kvernel fac):\t\t%15.8lf\n", g3);
  std::fprintf(fOutputFile, "\th:\t\t%15.8lf\n\n", h);
}
