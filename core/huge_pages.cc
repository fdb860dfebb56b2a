#include "core/huge_pages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>

// The synchronous collapse (Linux 6.1); older kernels refuse it.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace
{
constexpr std::uintptr_t huge_page = std::uintptr_t(2) << 20;

// Advises the whole huge pages within [first, last).
void advise(std::uintptr_t first, std::uintptr_t last)
{
  std::uintptr_t const a = (first + huge_page - 1) & ~(huge_page - 1);
  std::uintptr_t const b = last & ~(huge_page - 1);
  if (b <= a)
    return;
  void* const start = reinterpret_cast<void*>(a);
  std::size_t const length = b - a;
  // Pages touched from now on come as huge pages.
  if (madvise(start, length, MADV_HUGEPAGE) != 0)
    return;
  // The pages there already are gathered into huge ones now rather than by
  // the kernel's background scan, which would take minutes.
  madvise(start, length, MADV_COLLAPSE);
}
} // namespace

void advise_huge_pages_for_heap()
{
  std::FILE* const maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr)
    return;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr)
  {
    if (std::strstr(line, "[heap]") == nullptr)
      continue;
    unsigned long first = 0;
    unsigned long last = 0;
    if (std::sscanf(line, "%lx-%lx", &first, &last) == 2)
      advise(first, last);
  }
  std::fclose(maps);
}
