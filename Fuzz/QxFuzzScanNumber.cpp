// QxFuzzScanNumber.cpp - the number scanner on arbitrary texts, buffer sizes,
// sign settings and number formats.
#include "FuzzSupport.h"
#include "QxStringUtils.h"
#include "QxTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  QxFuzzSetNumberFormat(mode);
  const BYTE signAllowed = (mode >> 3) & 1;
  const UINT bufferChars = 1 + (mode >> 4) * 4;  // 1 to 61
  const std::u16string text = QxFuzzText(mode, data + 1, size - 1);

  OLECHAR number[64];
  for (OLECHAR& c : number) c = 0x7777;  // the scanner must stay inside bufferChars
  BYTE isNumber = 2;
  const HRESULT hr = QxScanNumber(text.c_str(), number, bufferChars, &isNumber, signAllowed);
  QX_FUZZ_CHECK(hr == S_OK || hr == E_FAIL);
  for (UINT i = bufferChars; i < 64; ++i) QX_FUZZ_CHECK(number[i] == 0x7777);
  if (hr == S_OK && isNumber) {
    QX_FUZZ_CHECK(isNumber == TRUE);
    size_t n = 0;
    while (n < bufferChars && number[n]) ++n;
    QX_FUZZ_CHECK(n > 0 && n < bufferChars);
    // The number text is in the format's own form: it reads back whole.
    OLECHAR point[16];
    QX_FUZZ_CHECK(QxCurrentDecimalPoint(point, 16));
    const OLECHAR* end = nullptr;
    QxWideToDouble(number, point, &end);
    QX_FUZZ_CHECK(end == number + n);
  } else if (hr == S_OK) {
    QX_FUZZ_CHECK(isNumber == FALSE);
  }
  return 0;
}
