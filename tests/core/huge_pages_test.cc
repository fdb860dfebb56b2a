#include "core/huge_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

// The hint changes how the heap is backed, never what it holds: small blocks
// (which come from the heap) keep their contents through repeated hints,
// and blocks allocated after a hint are as usable as any.
TEST(HugePageHint, LeavesWhatTheHeapHoldsAsItWas)
{
  std::vector<std::unique_ptr<unsigned[]>> blocks;
  constexpr std::size_t count = 20000;
  constexpr std::size_t words = 64;
  auto const fill = [&](std::size_t from) {
    for (std::size_t b = from; b < blocks.size(); ++b)
      for (std::size_t w = 0; w < words; ++w)
        blocks[b][w] = static_cast<unsigned>(b * words + w);
  };
  for (std::size_t b = 0; b < count; ++b)
    blocks.emplace_back(new unsigned[words]);
  fill(0);
  advise_huge_pages_for_heap();
  for (std::size_t b = 0; b < count; ++b)
    blocks.emplace_back(new unsigned[words]);
  fill(count);
  advise_huge_pages_for_heap();
  advise_huge_pages_for_heap();
  std::size_t wrong = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b)
    for (std::size_t w = 0; w < words; ++w)
      wrong += blocks[b][w] != static_cast<unsigned>(b * words + w) ? 1 : 0;
  EXPECT_EQ(wrong, 0u);
}
