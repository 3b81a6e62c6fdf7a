// QxFuzzScanNumber.cpp - the number scanner on arbitrary texts, buffer sizes,
// sign settings and number formats, and the number reader beneath it against
// the C runtime's own reading of the same text.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "QxStringUtils.h"
#include "QxTokenizer.h"

namespace {

// Texts the number reader is held to, in characters.
constexpr size_t kLongestText = 1000;

bool IsRuntimeSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// QxWideToDouble reads a decimal number as strtod does in a locale whose
// decimal point is `point`: the text is handed to strtod in the "C" locale
// with that point written as '.', and every character that is no part of a
// decimal number there (a '.' that is not the point, letters but 'e' and
// 'E', anything beyond ASCII) as '#', which ends a number. So hexadecimal
// forms, "inf" and "nan", which a decimal reader does not read, read as far
// as their leading digits on both sides. Both must stop at the same
// character with the same double, bit for bit (-0.0 too). A number counts
// as beyond the range of an amount, and QxWideToDouble answers an infinity,
// exactly when the runtime's reading is out of range upwards: ERANGE with
// HUGE_VAL. An underflow (ERANGE with 0.0 or a subnormal, which glibc sets
// for every tiny inexact result) is no refusal: the value is read as the
// runtime gives it.
void CheckAgainstTheRuntime(const std::u16string& text, const OLECHAR* point) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  QX_FUZZ_CHECK(c != nullptr);
  const size_t pointLength = std::char_traits<char16_t>::length(point);
  std::string mapped;
  std::vector<size_t> origin;  // the text's position of each mapped character
  for (size_t i = 0; i < text.size();) {
    origin.push_back(i);
    if (pointLength && text.compare(i, pointLength, point) == 0) {
      mapped += '.';
      i += pointLength;
      continue;
    }
    const char16_t ch = text[i++];
    const bool kept = (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'e' || ch == u'E' ||
                      IsRuntimeSpace(ch);
    mapped += kept ? static_cast<char>(ch) : '#';
  }
  origin.push_back(text.size());

  errno = 0;
  char* stop = nullptr;
  const double runtime = strtod_l(mapped.c_str(), &stop, c);
  const bool outOfRange = errno == ERANGE && std::fabs(runtime) == HUGE_VAL;
  const size_t runtimeEnd = origin[static_cast<size_t>(stop - mapped.c_str())];

  const OLECHAR* end = nullptr;
  const double read = QxWideToDouble(text.c_str(), point, &end);
  const size_t readEnd = static_cast<size_t>(end - text.c_str());
  QX_FUZZ_CHECK(readEnd == runtimeEnd);
  QX_FUZZ_CHECK(std::memcmp(&read, &runtime, sizeof read) == 0 || (readEnd == 0 && read == 0.0));
  QX_FUZZ_CHECK(!std::isfinite(read) == outOfRange);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  QxFuzzSetNumberFormat(mode);
  const BYTE signAllowed = (mode >> 3) & 1;
  const UINT bufferChars = 1 + (mode >> 4) * 4;  // 1 to 61
  const std::u16string text = QxFuzzText(mode, data + 1, size - 1);

  OLECHAR point[16];
  QX_FUZZ_CHECK(QxCurrentDecimalPoint(point, 16));
  CheckAgainstTheRuntime(text.substr(0, kLongestText), point);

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
    const OLECHAR* end = nullptr;
    QxWideToDouble(number, point, &end);
    QX_FUZZ_CHECK(end == number + n);
  } else if (hr == S_OK) {
    QX_FUZZ_CHECK(isNumber == FALSE);
  }
  return 0;
}
