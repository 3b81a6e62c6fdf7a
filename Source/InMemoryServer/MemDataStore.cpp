// MemDataStore.cpp - the hash of member IDs that the record store files by.
#include "MemDataStore.h"

namespace qx_mem {

uint64_t HashLongs(const LONG* p, size_t n) {
  // A multiply-xorshift mix per ID: cheap, and member IDs that differ in one
  // low bit land far apart.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<uint32_t>(p[i]);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return h;
}

}  // namespace qx_mem
