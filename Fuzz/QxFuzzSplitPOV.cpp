// QxFuzzSplitPOV.cpp - the POV splitter on arbitrary POV strings.
#include "FuzzSupport.h"
#include "QxTokenizer.h"
#include "WideString.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t'; }

bool Trimmed(const CWideString& s) {
  return s.IsEmpty() || (!IsBlank(s.Str().front()) && !IsBlank(s.Str().back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::u16string text = QxFuzzText(data[0], data + 1, size - 1);
  CWideString pov{std::u16string_view(text)}, m[13];
  const HRESULT hr =
      QxSplitPOV(pov, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12]);
  QX_FUZZ_CHECK(hr == S_OK || hr == E_FAIL);
  QX_FUZZ_CHECK(Trimmed(pov));
  if (hr == S_OK) {
    QX_FUZZ_CHECK(pov.GetLength() < kQxMaxTokenizerText);
    for (int i = 0; i < 13; ++i) {
      QX_FUZZ_CHECK(m[i].GetLength() < pov.GetLength());
      // Entity and parent are the halves of a trimmed value, not trimmed again.
      if (i != 4 && i != 5) QX_FUZZ_CHECK(Trimmed(m[i]));
    }
  }
  return 0;
}
