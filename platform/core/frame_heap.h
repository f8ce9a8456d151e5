#pragma once
// The game's heap settings. A frame that builds a report of a few hundred kilobytes allocates
// and frees several buffers that size; by default the C library maps each one afresh (a system
// call and a page fault per 4 KiB touched) and unmaps it again when freed, which costs more than
// the work on the bytes. Raised limits keep buffers up to 1 MiB in the heap and let up to 8 MiB
// of freed memory stay mapped for the next frame. The game calls this once at start; so do the
// benchmarks that measure its frames. Does nothing where the C library has no such settings.

namespace engine {

void UseFrameHeapSettings();

}  // namespace engine
