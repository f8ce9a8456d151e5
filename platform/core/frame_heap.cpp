#include "platform/core/frame_heap.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

void UseFrameHeapSettings() {
#if defined(__GLIBC__)
  constexpr int kMappedFromBytes = 1 << 20;
  constexpr int kKeptFreeBytes = 8 << 20;
  mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
}

}  // namespace engine
