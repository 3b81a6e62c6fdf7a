// QxTextTest.cpp - the UTF-16 text test: whether a byte buffer is UTF-16
// little-endian text, by its byte-order mark or by the shape of its characters.
//
// The tests are conservative: 8-bit text without zero bytes never passes any
// positive test, since each of them needs a character with a zero byte.
#include "QxLocale.h"

namespace {

constexpr int kAllTests = 0xFFFF;

bool IsAscii(uint16_t c) { return c >= 0x0001 && c <= 0x007F; }
bool IsControl(uint16_t c) { return c == 0x000D || c == 0x000A || c == 0x0009 || c == 0x0020 || c == 0x3000; }
uint16_t Swap(uint16_t c) { return static_cast<uint16_t>((c << 8) | (c >> 8)); }

// The bits of the tests that pass for characters read in one byte order;
// with `negative`, also the tests that speak against UTF-16.
int Tests(const BYTE* p, size_t units, bool swapped, bool negative) {
  size_t ascii = 0, zeroHigh = 0;
  bool controls = false, illegal = false, nullBytes = false;
  for (size_t i = 0; i < units; ++i) {
    uint16_t c = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (negative) {
      if (c == 0xFFFF || c == 0xFFFE || c == 0x0A00 || c == 0x0D00) illegal = true;
      if (p[2 * i] == 0 || p[2 * i + 1] == 0) nullBytes = true;
    }
    if (swapped) c = Swap(c);
    if (IsAscii(c)) ++ascii;
    if ((c >> 8) == 0 && c != 0) ++zeroHigh;
    if (IsControl(c)) controls = true;
  }
  int passed = 0;
  if (units > 0 && ascii == units) passed |= IS_TEXT_UNICODE_ASCII16;
  if (units > 0 && 2 * zeroHigh >= units) passed |= IS_TEXT_UNICODE_STATISTICS;
  if (controls) passed |= IS_TEXT_UNICODE_CONTROLS;
  if (swapped) passed <<= 4;
  if (illegal) passed |= IS_TEXT_UNICODE_ILLEGAL_CHARS;
  if (nullBytes) passed |= IS_TEXT_UNICODE_NULL_BYTES;
  return passed;
}

}  // namespace

BOOL IsTextUnicode(const void* lpv, int iSize, INT* lpiResult) {
  const int wanted = lpiResult ? *lpiResult : kAllTests;
  if (lpiResult) *lpiResult = 0;
  if (!lpv || iSize < 0) return FALSE;
  const BYTE* p = static_cast<const BYTE*>(lpv);
  const size_t bytes = static_cast<size_t>(iSize);
  size_t units = bytes / 2;

  int passed = 0;
  if (bytes % 2) passed |= IS_TEXT_UNICODE_ODD_LENGTH;
  size_t first = 0;
  if (units > 0 && p[0] == 0xFF && p[1] == 0xFE) {
    passed |= IS_TEXT_UNICODE_SIGNATURE;
    first = 1;
  } else if (units > 0 && p[0] == 0xFE && p[1] == 0xFF) {
    passed |= IS_TEXT_UNICODE_REVERSE_SIGNATURE;
    first = 1;
  }
  // Trailing zero characters terminate the text.
  while (units > first && p[2 * units - 2] == 0 && p[2 * units - 1] == 0) --units;
  passed |= Tests(p + 2 * first, units - first, false, true);
  // The byte-swapped tests only inform the caller; the verdict does not need them.
  if (wanted & IS_TEXT_UNICODE_REVERSE_MASK) passed |= Tests(p + 2 * first, units - first, true, false);
  if (lpiResult) *lpiResult = passed & wanted;

  // The verdict weighs every test, whatever the caller asked to see: a
  // requested positive test decides only when nothing speaks against it. A
  // control character alone does not decide: one blank next to a zero byte
  // in 8-bit text would pass it.
  if (passed & wanted & IS_TEXT_UNICODE_SIGNATURE) return TRUE;
  if (passed & (IS_TEXT_UNICODE_ODD_LENGTH | IS_TEXT_UNICODE_ILLEGAL_CHARS | IS_TEXT_UNICODE_REVERSE_SIGNATURE))
    return FALSE;
  return (passed & wanted & (IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS)) != 0;
}
