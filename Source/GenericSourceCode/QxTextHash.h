// QxTextHash.h - a fast hash of 16-bit text that may arrive in pieces: the
// hash of the pieces is that of the pieces joined, wherever they meet, so a
// key held in parts (an application and a POV) needs no joined copy to be
// looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CQxTextHash {
 public:
  void Add(std::u16string_view piece) noexcept;
  size_t Finish() const noexcept;

  // The hash of one text.
  static size_t Of(std::u16string_view text) noexcept {
    CQxTextHash h;
    h.Add(text);
    return h.Finish();
  }

 private:
  // Words go to the two lanes in turn, so that the multiplications of
  // neighbouring words do not wait for each other.
  void Mix(uint64_t word) noexcept;
  static uint64_t MixInto(uint64_t lane, uint64_t word) noexcept;
  uint64_t m_h[2] = {0x9E3779B97F4A7C15ull, 0xD6E8FEB86659FD93ull};
  size_t m_nWords = 0;
  uint64_t m_pending = 0;  // up to three characters not yet mixed, the first in the low bits
  unsigned m_nPending = 0;
  size_t m_length = 0;
};
