/*
 * Hands the whole run to tolvek_main and returns its result.
 */
#include "core/simulation.h"

int main()
{
  return tolvek_main();
}
