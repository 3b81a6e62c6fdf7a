// QxNumberFormat.cpp - the C runtime's number conventions and UTF-8 helpers.
#include <clocale>
#include <mutex>
#include <string>

#include "QxLocale.h"

namespace {

// Answers the number format from a process-wide override when one is set, otherwise from the C
// runtime, and converts text between UTF-16 and UTF-8. The mutex guards the flag and both override
// strings. The two converters share no state and replace malformed input with U+FFFD instead of
// failing.
std::mutex g_formatMutex;
bool g_override = false;
std::string g_decimalPoint;
std::string g_thousandsSep;

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: the top bits give 0xC0 | 3, the low six 0x80 | 0x29.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

QxNumberFormat QxGetNumberFormat() {
  {
    std::lock_guard<std::mutex> lock(g_formatMutex);
    if (g_override) return {g_decimalPoint.c_str(), g_thousandsSep.c_str()};
  }
  const struct lconv* lc = std::localeconv();
  // These pointers belong to the C runtime; a later setlocale or localeconv call may change what
  // they show.
  return {lc && lc->decimal_point ? lc->decimal_point : ".", lc && lc->thousands_sep ? lc->thousands_sep : ""};
}

// The override's texts live until the next override, so a caller's pointers
// stay valid for as long as a test keeps one format.
void QxTestSetNumberFormat(const char* decimalPoint, const char* thousandsSep) {
  std::lock_guard<std::mutex> lock(g_formatMutex);
  // Null is stored as an empty text, without the fall back to "." that the runtime's format gets.
  g_decimalPoint = decimalPoint ? decimalPoint : "";
  g_thousandsSep = thousandsSep ? thousandsSep : "";
  g_override = true;
}

void QxTestClearNumberFormat() {
  std::lock_guard<std::mutex> lock(g_formatMutex);
  // Only the flag drops; the strings keep their content, so pointers already handed out still read
  // the old format.
  g_override = false;
}

std::string QxToUtf8(const OLECHAR* text, size_t len) {
  std::string out;
  if (!text) return out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    uint32_t c = text[i];
    // The length test comes before the look at the next unit, so a high surrogate in last place
    // counts as lone.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < len && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string QxToUtf8(const OLECHAR* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return QxToUtf8(text, n);
}

std::u16string QxFromUtf8(const std::string& text) {
  std::u16string out;
  // No sequence yields more units than it has bytes, so this one reservation suffices.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (i + extra >= text.size()) {  // a truncated sequence
      out += u'\uFFFD';
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // A bad sequence skips only its lead byte, so the bytes after it are decoded afresh: C3 41
    // gives U+FFFD, then "A".
    i += ok ? extra + 1 : 1;
    if (!ok) {
      out += u'\uFFFD';
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}
