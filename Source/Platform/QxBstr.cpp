// QxBstr.cpp - BSTR allocation: length-prefixed UTF-16 texts.
//
// A BSTR points at the first character of a block laid out as
//   [32-bit room][32-bit byte length][characters][zero OLECHAR]
// The room word (the characters the block can hold) puts the characters 8
// bytes into a malloc block, so they
// stay 8-byte aligned as on the home platform; callers that hand a BSTR to
// wide-character routines rely on the zero after the last character.
// Every block comes from qx_internal::Allocate, so the Allocation fault
// point can make any BSTR allocation fail.
#include <cstring>
#include <string>

#include "QxOleAuto.h"
#include "QxPlatformInternal.h"

namespace {

// The byte length must fit the 32-bit prefix.
constexpr UINT kMaxChars = 0x7FFFFFFF;

unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - kQxBstrPrefix; }

// The characters a block of this file has room for (its terminator aside),
// kept in the prefix's first 4 bytes, so that whether a refill fits is the
// same under every allocator (a sanitizer's gives no slack).
UINT RoomOf(BSTR bstr) {
  uint32_t room;
  std::memcpy(&room, BlockOf(bstr), sizeof room);
  return room;
}

// A block for len characters with its prefix and terminator set; the
// characters themselves are left for the caller. Null when memory is exhausted.
BSTR AllocateChars(UINT len) {
  if (len > kMaxChars) return nullptr;
  // Rounded up to 8 bytes: the slack a later, longer refill can use.
  const size_t bytes = (static_cast<size_t>(len + 1) * sizeof(OLECHAR) + 7) & ~size_t{7};
  auto* block = static_cast<unsigned char*>(qx_internal::Allocate(kQxBstrPrefix + bytes));
  if (!block) return nullptr;
  BSTR text = QxLayOutBSTR(block, len);
  const uint32_t room = static_cast<uint32_t>(bytes / sizeof(OLECHAR) - 1);
  std::memcpy(block, &room, sizeof room);
  return text;
}

// Rewrites a block that has room for len characters with len characters of
// psz (which may point into it; null gives zeros), its length and terminator.
void Refill(BSTR text, const OLECHAR* psz, UINT len) {
  const size_t bytes = static_cast<size_t>(len) * sizeof(OLECHAR);
  if (psz)
    std::memmove(text, psz, bytes);
  else
    std::memset(text, 0, bytes);
  const uint32_t byteLen = static_cast<uint32_t>(bytes);
  std::memcpy(BlockOf(text) + 4, &byteLen, sizeof byteLen);
  text[len] = 0;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  const size_t len = std::char_traits<OLECHAR>::length(psz);
  if (len > kMaxChars) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(len));
}

BSTR SysAllocStringLen(const OLECHAR* psz, UINT len) {
  BSTR text = AllocateChars(len);
  if (!text) return nullptr;
  if (psz)
    std::memcpy(text, psz, static_cast<size_t>(len) * sizeof(OLECHAR));
  else
    std::memset(text, 0, static_cast<size_t>(len) * sizeof(OLECHAR));
  return text;
}

// The new text is made before the old one is freed, so psz may point into *pbstr.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  BSTR text = nullptr;
  if (psz) {
    text = SysAllocString(psz);
    if (!text) return FALSE;
  }
  SysFreeString(*pbstr);
  *pbstr = text;
  return TRUE;
}

// A block that already holds room for len characters is rewritten in place,
// so a caller that refills one BSTR again and again (a label handed to a
// sibling per lookup) allocates only when a text outgrows it.
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr || len > kMaxChars) return FALSE;
  if (*pbstr && RoomOf(*pbstr) >= len) {
    Refill(*pbstr, psz, len);
    return TRUE;
  }
  BSTR text = SysAllocStringLen(psz, len);
  if (!text) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = text;
  return TRUE;
}

void SysFreeString(BSTR bstr) {
  if (bstr) qx_internal::Free(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t byteLen;
  std::memcpy(&byteLen, BlockOf(bstr) + 4, sizeof byteLen);
  return byteLen;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

namespace {
// The calling thread's scratch text and the characters its block holds,
// freed when the thread ends.
struct ThreadScratch {
  BSTR text = nullptr;
  UINT room = 0;
  ~ThreadScratch() { SysFreeString(text); }
};
thread_local ThreadScratch t_scratch;
}  // namespace

BSTR QxThreadScratchBSTR(const OLECHAR* psz, UINT len) {
  ThreadScratch& s = t_scratch;
  if (!s.text || len > s.room) {
    // Room to spare, so that labels of a similar length do not each grow it.
    const UINT room = len < 60 ? 60 : len;
    BSTR text = AllocateChars(room);
    if (!text) return nullptr;
    Refill(text, psz, len);  // before the old block goes: psz may point into it
    SysFreeString(s.text);
    s.text = text;
    s.room = room;
    return text;
  }
  Refill(s.text, psz, len);
  return s.text;
}
