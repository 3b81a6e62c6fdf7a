// WideString_Format.cpp - CWideString::Format, a printf-style formatter for UTF-16 output.
//
// The C runtime's wide printf works on the platform's 32-bit wchar_t, so it
// cannot write UTF-16. Text directives are handled here; numbers go through
// the 8-bit snprintf (which knows nothing but ASCII digits, signs and the
// runtime's decimal point) and are widened, with the runtime's decimal point
// replaced by the current number format's, so that a test's override and the
// runtime agree. Integers are 32 bits wide unless the directive asks for 64
// (ll, I64, j, z, t), as on the component's home platform.
#include "WideString.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "QxStringUtils.h"

namespace {

// Expands a UTF-16 format against an array of tagged arguments and puts the result in the string
// object. FormatArgs gives Run an empty buffer; Run walks the format once, parses each directive
// into a FormatDirective and passes it to Integer, Floating, Text or Pad, which append to that
// buffer. Arguments are taken left to right through one shared index, so a '*' width or precision
// uses up its argument before the value it applies to. Numbers are padded by snprintf, text,
// characters and pointers by Pad.
constexpr int kMaxField = 65535;  // width and precision are capped, so a format cannot ask for gigabytes

// One % directive of a format: its flags, field width, precision and length.
struct FormatDirective {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  // -1 means none was given, which differs from 0: "%s" writes the whole text, "%.0s" none of it.
  int precision = -1;
  bool is64 = false;
};

class Formatter {
 public:
  // Keeps the argument pointer and a reference to the output, so both must outlive the Formatter.
  Formatter(const QxFormatArg* args, size_t count, std::u16string& out) : m_args(args), m_count(count), m_out(out) {}

  void Run(const OLECHAR* fmt) {
    const OLECHAR* p = fmt;
    while (*p) {
      if (*p != u'%') {
        m_out += *p++;
        continue;
      }
      // Remembers the '%', so that an unknown or cut-off directive can be copied out unchanged.
      const OLECHAR* start = p++;
      if (*p == u'%') {
        m_out += u'%';
        ++p;
        continue;
      }
      FormatDirective directive;
      // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" is the zero
      // flag and width 8.
      for (;; ++p) {
        if (*p == u'-') directive.left = true;
        else if (*p == u'+') directive.plus = true;
        else if (*p == u' ') directive.space = true;
        else if (*p == u'0') directive.zero = true;
        else if (*p == u'#') directive.alt = true;
        else break;
      }
      if (*p == u'*') {
        ++p;
        long long w = NextInteger();
        // A negative '*' width asks for left alignment: -8 acts as "%-8".
        if (w < 0) {
          directive.left = true;
          w = -w;
        }
        directive.width = static_cast<int>(w > kMaxField ? kMaxField : w);
      } else {
        directive.width = ReadNumber(p);
      }
      if (*p == u'.') {
        ++p;
        if (*p == u'*') {
          ++p;
          long long pr = NextInteger();
          // A negative '*' precision counts as not given, whereas a '.' without digits, below,
          // means precision 0.
          directive.precision = pr < 0 ? -1 : static_cast<int>(pr > kMaxField ? kMaxField : pr);
        } else {
          int pr = ReadNumber(p);
          directive.precision = pr < 0 ? 0 : pr;
        }
      }
      ReadLength(p, directive);
      OLECHAR conv = *p;
      // The format ended inside a directive: "%5" is written as "%5". p stays on the terminator,
      // which must not be stepped over.
      if (!conv) {
        m_out.append(start, p);
        break;
      }
      ++p;
      switch (conv) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
          // When the arguments have run out, the directive writes nothing, not even its padding.
          if (const QxFormatArg* a = Next()) Integer(directive, conv, *a);
          break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
          if (const QxFormatArg* a = Next()) Floating(directive, conv, *a);
          break;
        case u'c':
        case u'C':
          if (const QxFormatArg* a = Next()) {
            // Keeps the low 16 bits, so one %c writes exactly one UTF-16 unit.
            OLECHAR c = static_cast<OLECHAR>(IntegerOf(*a));
            Pad(std::u16string_view(&c, 1), directive);
          }
          break;
        case u's':
        case u'S':
          if (const QxFormatArg* a = Next()) Text(directive, *a);
          break;
        case u'p':
          if (const QxFormatArg* a = Next()) {
            char buf[32];
            // Always 16 upper-case hex digits without "0x": 0x1A2B gives 0000000000001A2B. Only
            // the width and '-' have an effect, through Pad.
            std::snprintf(buf, sizeof buf, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(PointerOf(*a))));
            Pad(Widen(buf), directive);
          }
          break;
        case u'n':  // writing through an argument is never honoured
          // The argument is still consumed, so that later directives keep their own.
          Next();
          break;
        default:  // not a directive: written as it stands
          m_out.append(start, p);
          break;
      }
    }
  }

 private:
  const QxFormatArg* Next() { return m_next < m_count ? &m_args[m_next++] : nullptr; }

  long long NextInteger() {
    const QxFormatArg* a = Next();
    return a ? IntegerOf(*a) : 0;
  }

  // Moves p past the digits and returns -1 if there are none. Once v exceeds the cap it stops
  // growing while the digits are still skipped, so "99999999" stops at 99999 and returns 65535
  // without overflow.
  static int ReadNumber(const OLECHAR*& p) {
    if (*p < u'0' || *p > u'9') return -1;
    long long v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
      if (v <= kMaxField) v = v * 10 + (*p - u'0');
    return static_cast<int>(v > kMaxField ? kMaxField : v);
  }

  // Longer prefixes are tested first: otherwise "ll" would be read as two single 'l', which leave
  // the value at 32 bits, and "I64" as a bare 'I' followed by digits.
  static void ReadLength(const OLECHAR*& p, FormatDirective& directive) {
    for (;;) {
      if (*p == u'l' && p[1] == u'l') {
        directive.is64 = true;
        p += 2;
      } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
        directive.is64 = true;
        p += 3;
      } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
        p += 3;
      } else if (*p == u'j' || *p == u'z' || *p == u't' || *p == u'I' || *p == u'q') {
        directive.is64 = true;
        ++p;
      } else if (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'w') {
        ++p;
      } else {
        return;
      }
    }
  }

  static long long IntegerOf(const QxFormatArg& a) {
    switch (a.kind) {
      case QxFormatArg::Kind::Signed:
        return a.i;
      case QxFormatArg::Kind::Unsigned:
        return static_cast<long long>(a.u);
      case QxFormatArg::Kind::Double:
        // The bounds lie just inside the 64-bit range, beyond which the cast is undefined. NaN
        // fails both comparisons and gives 0 too.
        return (a.d >= -9.2e18 && a.d <= 9.2e18) ? static_cast<long long>(a.d) : 0;
      default:
        return static_cast<long long>(reinterpret_cast<uintptr_t>(a.p));
    }
  }

  static double DoubleOf(const QxFormatArg& a) {
    switch (a.kind) {
      case QxFormatArg::Kind::Double:
        return a.d;
      case QxFormatArg::Kind::Signed:
        return static_cast<double>(a.i);
      case QxFormatArg::Kind::Unsigned:
        return static_cast<double>(a.u);
      default:
        return 0.0;
    }
  }

  static const void* PointerOf(const QxFormatArg& a) {
    switch (a.kind) {
      case QxFormatArg::Kind::WideText:
        return a.w;
      case QxFormatArg::Kind::NarrowText:
        return a.n;
      case QxFormatArg::Kind::Pointer:
        return a.p;
      default:
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(a.u));
    }
  }

  // Rebuilds the directive for snprintf: left, width 8, precision 2 and 'f' give "%-8.2f". The
  // length must match the type passed to Print, hence "ll" for every integer.
  static std::string NarrowDirective(const FormatDirective& directive, const char* length, char conv) {
    std::string f = "%";
    if (directive.left) f += '-';
    if (directive.plus) f += '+';
    if (directive.space) f += ' ';
    if (directive.zero) f += '0';
    if (directive.alt) f += '#';
    if (directive.width >= 0) f += std::to_string(directive.width);
    if (directive.precision >= 0) f += "." + std::to_string(directive.precision);
    f += length;
    f += conv;
    return f;
  }

  template <class T>
  static std::string Print(const std::string& f, T value) {
    // The first call only measures; the second writes into a buffer with one extra byte for the
    // terminator, which the resize then drops.
    int n = std::snprintf(nullptr, 0, f.c_str(), value);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), f.c_str(), value);
    s.resize(static_cast<size_t>(n));
    return s;
  }

  // Each byte becomes one unit without decoding, so the input must be ASCII. Floating therefore
  // cuts out the runtime's decimal point before widening.
  static std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

  void Integer(const FormatDirective& directive, OLECHAR conv, const QxFormatArg& a) {
    long long v = IntegerOf(a);
    std::string f = NarrowDirective(directive, "ll", static_cast<char>(conv));
    // Without a 64-bit length the value is cut to 32 bits first: 4294967295 prints as -1 with %d,
    // and -1 as 4294967295 with %u.
    if (conv == u'd' || conv == u'i')
      m_out += Widen(Print(f, directive.is64 ? v : static_cast<long long>(static_cast<int32_t>(v))));
    else
      m_out += Widen(Print(f, directive.is64 ? static_cast<unsigned long long>(v)
                                             : static_cast<unsigned long long>(static_cast<uint32_t>(v))));
  }

  void Floating(const FormatDirective& directive, OLECHAR conv, const QxFormatArg& a) {
    std::string s = Print(NarrowDirective(directive, "", static_cast<char>(conv)), DoubleOf(a));
    // The runtime wrote its own decimal point; the current number format's goes in its place.
    const struct lconv* lc = std::localeconv();
    const char* runtimePoint = lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
    size_t at = s.find(runtimePoint);
    // No point to replace, as in "%.0f" or an infinity.
    if (at == std::string::npos) {
      m_out += Widen(s);
      return;
    }
    OLECHAR point[16];
    if (!QxCurrentDecimalPoint(point, 16)) {
      point[0] = u'.';
      point[1] = 0;
    }
    // With a comma as the current point, "3.14" is written as "3", "," and "14".
    m_out += Widen(std::string_view(s).substr(0, at));
    m_out += point;
    m_out += Widen(std::string_view(s).substr(at + std::strlen(runtimePoint)));
  }

  void Text(const FormatDirective& directive, const QxFormatArg& a) {
    std::u16string_view text;
    // Declared outside the branches because text views its contents until Pad has copied them.
    CWideString narrow;
    // The argument's kind decides, not the letter, so %s and %S are alike. A length of SIZE_MAX
    // marks null-terminated text; a kind that is not text leaves an empty one, which is still
    // padded.
    if (a.kind == QxFormatArg::Kind::WideText) {
      if (!a.w)
        text = u"(null)";
      else
        text = a.len == SIZE_MAX ? std::u16string_view(a.w) : std::u16string_view(a.w, a.len);
    } else if (a.kind == QxFormatArg::Kind::NarrowText) {
      if (a.n) {
        narrow = a.n;
        text = narrow.Str();
      } else {
        text = u"(null)";
      }
    }
    // Counts UTF-16 units and cuts "(null)" as well: "%.3s" of a null pointer writes "(nu".
    if (directive.precision >= 0 && text.size() > static_cast<size_t>(directive.precision))
      text = text.substr(0, static_cast<size_t>(directive.precision));
    Pad(text, directive);
  }

  // Fills with spaces even under the zero flag and never shortens: "abc" in width 5 gets two
  // spaces.
  void Pad(std::u16string_view text, const FormatDirective& directive) {
    size_t fill = directive.width > 0 && text.size() < static_cast<size_t>(directive.width)
                      ? static_cast<size_t>(directive.width) - text.size()
                      : 0;
    if (!directive.left) m_out.append(fill, u' ');
    m_out.append(text);
    if (directive.left) m_out.append(fill, u' ');
  }

  const QxFormatArg* m_args;
  size_t m_count;
  size_t m_next = 0;
  std::u16string& m_out;
};

}  // namespace

// Builds the result apart and swaps it in last, so arguments may point into this string's own
// text. A null format leaves the string empty.
void CWideString::FormatArgs(const OLECHAR* fmt, const QxFormatArg* args, size_t count) {
  std::u16string out;
  if (fmt) Formatter(args, count, out).Run(fmt);
  m_s.swap(out);
}
