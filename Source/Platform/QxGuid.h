// QxGuid.h - GUIDs: the 128-bit identifiers of classes and interfaces.
//
// `QxGuid("...")` builds a GUID at compile time from its registry text, so
// identifiers are written exactly as they are registered.
#pragma once

#include "QxTypes.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline constexpr bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
inline constexpr bool IsEqualIID(const GUID& a, const GUID& b) { return a == b; }
inline constexpr bool IsEqualCLSID(const GUID& a, const GUID& b) { return a == b; }

namespace qx_detail {
constexpr int HexDigit(char c) {
  return (c >= '0' && c <= '9') ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}
template <class Ch>
constexpr bool ParseGuid(const Ch* s, size_t n, GUID& g) {
  // Accepts "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
  if (n == 38) {
    if (s[0] != '{' || s[37] != '}') return false;
    ++s;
    n = 36;
  }
  if (n != 36) return false;
  uint8_t bytes[16] = {};
  int b = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
      ++i;
      continue;
    }
    if (s[i] > 0x7F || s[i + 1] > 0x7F) return false;
    int hi = HexDigit(static_cast<char>(s[i])), lo = HexDigit(static_cast<char>(s[i + 1]));
    if (hi < 0 || lo < 0) return false;
    bytes[b++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return true;
}
}  // namespace qx_detail

// Compile-time GUID from "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (braces optional);
// a malformed literal fails to compile.
template <size_t N>
consteval GUID QxGuid(const char (&text)[N]) {
  GUID g{};
  if (!qx_detail::ParseGuid(text, N - 1, g)) throw "malformed GUID literal";
  return g;
}

inline constexpr GUID GUID_NULL = {};
inline constexpr IID IID_NULL = {};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, as in the
// registry). E_INVALIDARG for a null argument, CO_E_CLASSSTRING for bad text.
QXP_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
QXP_API HRESULT IIDFromString(LPCOLESTR text, IID* out);
// Writes the braced upper-case form (38 characters and a zero); answers the
// number of characters written including the zero, or 0 when cch < 39.
QXP_API int StringFromGUID2(REFGUID g, LPOLESTR buf, int cch);
