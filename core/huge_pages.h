#ifndef TOLVEK_CORE_HUGE_PAGES_H
#define TOLVEK_CORE_HUGE_PAGES_H

// The time loop of a large lattice walks some megabytes of heap in every
// step (heads, nodes, the solve's system and factor), more than the
// processor's address translation covers in small pages; on huge pages it
// does. Asks the kernel to back the process's heap with transparent huge
// pages: the heap as it is now is advised (and, where the kernel can,
// collapsed at once), so are the parts the heap has grown by since the
// last call. A hint only: where the kernel has no transparent huge pages,
// or refuses, nothing changes, and no result ever depends on it.
void advise_huge_pages_for_heap();

#endif
