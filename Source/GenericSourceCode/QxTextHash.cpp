// QxTextHash.cpp - the hash of text in pieces.
#include "QxTextHash.h"

// Packs text four characters to a word and deals the words to two lanes in turn; an unfinished
// word waits in m_pending for the next Add, so piece borders leave no trace.
uint64_t CQxTextHash::MixInto(uint64_t lane, uint64_t word) noexcept {
  lane = (lane ^ word) * 0xBF58476D1CE4E5B9ull;
  return lane ^ (lane >> 31);
}

void CQxTextHash::Mix(uint64_t word) noexcept {
  uint64_t& lane = m_h[m_nWords++ & 1];
  lane = MixInto(lane, word);
}

void CQxTextHash::Add(std::u16string_view piece) noexcept {
  const char16_t* p = piece.data();
  size_t n = piece.size();
  m_length += n;
  // Four characters to a word, whatever the pieces' borders.
  while (m_nPending != 0 && n != 0) {
    m_pending |= static_cast<uint64_t>(*p++) << (16 * m_nPending);
    --n;
    if (++m_nPending == 4) {
      Mix(m_pending);
      m_pending = 0;
      m_nPending = 0;
    }
  }
  const auto word = [](const char16_t* at) {
    return static_cast<uint64_t>(at[0]) | static_cast<uint64_t>(at[1]) << 16 | static_cast<uint64_t>(at[2]) << 32 |
           static_cast<uint64_t>(at[3]) << 48;
  };
  // After an odd count the next word belongs to lane 1; taking it singly lets the loop start at
  // lane 0.
  if (n >= 4 && (m_nWords & 1) != 0) {
    Mix(word(p));
    p += 4, n -= 4;
  }
  // Eight characters at a time, a word to each lane.
  uint64_t even = m_h[0], odd = m_h[1];
  for (; n >= 8; n -= 8, p += 8) {
    even = MixInto(even, word(p));
    odd = MixInto(odd, word(p + 4));
    m_nWords += 2;
  }
  m_h[0] = even, m_h[1] = odd;
  if (n >= 4) {
    Mix(word(p));
    p += 4, n -= 4;
  }
  // Pieces of 5 and 6 characters end here with two words mixed and three characters pending.
  for (; n != 0; --n) m_pending |= static_cast<uint64_t>(*p++) << (16 * m_nPending++);
}

size_t CQxTextHash::Finish() const noexcept {
  uint64_t h = m_h[0] ^ (m_h[1] * 0x9E3779B97F4A7C15ull);
  // "ab" with and without a trailing zero character leaves the same m_pending; the length tells
  // them apart.
  h = (h ^ m_pending ^ (static_cast<uint64_t>(m_length) << 56 | m_length)) * 0x94D049BB133111EBull;
  return static_cast<size_t>(h ^ (h >> 29));
}
