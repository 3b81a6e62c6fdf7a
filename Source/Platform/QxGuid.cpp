// QxGuid.cpp - GUID text in the registry's braced form.
#include "QxGuid.h"

#include "QxHResult.h"

namespace {

HRESULT ParseBraced(LPCOLESTR text, GUID* out) {
  if (!text || !out) return E_INVALIDARG;
  // The scan stops at 39, one past the valid length, so an overlong text is refused without being
  // read to its end.
  size_t n = 0;
  while (text[n] && n < 39) ++n;
  // ParseGuid also takes 36 characters without braces, so the length test is what makes braces
  // required here. Parsing into a local leaves *out untouched on failure.
  GUID g{};
  if (n != 38 || !qx_detail::ParseGuid(text, n, g)) return CO_E_CLASSSTRING;
  *out = g;
  return S_OK;
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) { return ParseBraced(text, out); }
HRESULT IIDFromString(LPCOLESTR text, IID* out) { return ParseBraced(text, out); }

int StringFromGUID2(REFGUID g, LPOLESTR buf, int cch) {
  if (!buf || cch < 39) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  // Splitting the fields high byte first prints their digits in reading order on any byte order.
  uint8_t bytes[16] = {
      uint8_t(g.Data1 >> 24), uint8_t(g.Data1 >> 16), uint8_t(g.Data1 >> 8), uint8_t(g.Data1),
      uint8_t(g.Data2 >> 8),  uint8_t(g.Data2),       uint8_t(g.Data3 >> 8), uint8_t(g.Data3)};
  for (int i = 0; i < 8; ++i) bytes[8 + i] = g.Data4[i];
  int o = 0;
  buf[o++] = u'{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) buf[o++] = u'-';
    buf[o++] = static_cast<OLECHAR>(kHex[bytes[i] >> 4]);
    buf[o++] = static_cast<OLECHAR>(kHex[bytes[i] & 0xF]);
  }
  buf[o++] = u'}';
  buf[o++] = 0;
  return o;
}
