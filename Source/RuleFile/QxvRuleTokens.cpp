// QxvRuleTokens.cpp - cutting one line of a rule file into tokens by a
// character-class table, and reading the structure lines among them (routine
// headers and ends, `Option Explicit`).
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "QxAscii.h"
#include "QxvRuleLine.h"

namespace qxv_rule_line {

namespace {

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t SequenceLength(unsigned char b) { return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

}  // namespace

bool SameNoCase(std::string_view a, std::string_view b) { return QxAsciiEqualNoCase(a, b); }

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (SameNoCase(word, w)) return true;
  return false;
}

std::string Describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::kName:
    case TokenKind::kOperator:
    case TokenKind::kNumber: {
      std::string s(t.text.substr(0, 40));
      return "'" + s + (t.text.size() > 40 ? "...'" : "'");
    }
    case TokenKind::kOther: {
      const unsigned char b = static_cast<unsigned char>(t.text[0]);
      if (b < 0x20 || b == 0x7F) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", b);
        return std::string("the control character ") + buf;
      }
      return "the character '" + std::string(t.text) + "'";
    }
    default:
      return kTokenNames[static_cast<size_t>(t.kind)];
  }
}

bool LineReader::Tokenize() {
  const std::string_view s = m_line;
  size_t i = 0;
  auto add = [&](TokenKind kind, size_t begin, size_t end) {
    m_tokens.push_back(Token{kind, s.substr(begin, end - begin), {}});
  };
  while (i < s.size()) {
    const size_t begin = i;
    switch (ClassOf(s[i])) {
      case kSpace:
        ++i;
        break;
      case kApostrophe:
        return true;  // a comment to the end of the line
      case kLetter: {
        while (i < s.size() && (ClassOf(s[i]) == kLetter || ClassOf(s[i]) == kDigit || ClassOf(s[i]) == kUnderscore))
          ++i;
        if (i - begin > kQxvRuleFileMaxNameBytes)
          return Fail("a name is longer than " + std::to_string(kQxvRuleFileMaxNameBytes) + " characters");
        // `Rem` as the first word is a comment.
        if (m_tokens.empty() && SameNoCase(s.substr(begin, i - begin), "Rem")) return true;
        add(TokenKind::kName, begin, i);
        break;
      }
      case kDigit:
        i = ScanNumber(i);
        add(TokenKind::kNumber, begin, i);
        break;
      case kDot:
        // `.5` is a number, unless it follows a name or ')' directly (`QX.Member`).
        if (i + 1 < s.size() && ClassOf(s[i + 1]) == kDigit &&
            (m_tokens.empty() || ClassOf(s[i - 1]) == kSpace ||
             (m_tokens.back().kind != TokenKind::kName && m_tokens.back().kind != TokenKind::kRParen))) {
          i = ScanNumber(i);
          add(TokenKind::kNumber, begin, i);
          break;
        }
        add(TokenKind::kDot, i, i + 1);
        ++i;
        break;
      case kQuote: {
        std::string value;
        ++i;
        for (;;) {
          if (i >= s.size()) return Fail("a string has no closing quote");
          if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
              value += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          value += s[i++];
        }
        add(TokenKind::kString, begin, i);
        m_tokens.back().value = std::move(value);
        break;
      }
      case kLParen: add(TokenKind::kLParen, i, i + 1), ++i; break;
      case kRParen: add(TokenKind::kRParen, i, i + 1), ++i; break;
      case kComma: add(TokenKind::kComma, i, i + 1), ++i; break;
      case kColon: add(TokenKind::kColon, i, i + 1), ++i; break;
      case kOperatorChar:
        // VBScript's hexadecimal and octal literals: &H7FFFFFFF, &O17, with '&' after them for a Long.
        if (const size_t end = ScanRadixNumber(i); end != i) {
          add(TokenKind::kNumber, i, end);
          i = end;
          break;
        }
        add(TokenKind::kOperator, i, i + 1), ++i;
        break;
      case kUnderscore:
        // A continuation ` _` was taken when the statement was formed.
        return Fail("the character '_' is not allowed here");
      default: {
        const size_t n = std::min(SequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
        add(TokenKind::kOther, i, i + n);
        const std::string refusal = Describe(m_tokens.back()) + " is not allowed outside a string";
        // VBScript's date literals (#1/31/2025#) and bracketed names ([My Name]).
        if (s[i] == '#' || s[i] == '[' || s[i] == ']') return Unsupported(refusal + ": " + kOnlyQx);
        return Fail(refusal);
      }
    }
  }
  return true;
}

size_t LineReader::ScanRadixNumber(size_t i) const {
  const std::string_view s = m_line;
  if (s[i] != '&' || i + 2 >= s.size()) return i;
  const char radix = QxAsciiUpper(s[i + 1]);
  auto isDigit = [radix](char c) {
    return radix == 'H' ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '7';
  };
  if ((radix != 'H' && radix != 'O') || !isDigit(s[i + 2])) return i;
  size_t end = i + 2;
  while (end < s.size() && isDigit(s[end])) ++end;
  if (end < s.size() && s[end] == '&') ++end;
  return end;
}

// The end of a number literal: digits [. digits] [e [sign] digits], or . digits [e ...].
size_t LineReader::ScanNumber(size_t i) const {
  const std::string_view s = m_line;
  while (i < s.size() && ClassOf(s[i]) == kDigit) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && ClassOf(s[i]) == kDigit) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && ClassOf(s[j]) == kDigit) {
      i = j;
      while (i < s.size() && ClassOf(s[i]) == kDigit) ++i;
    }
  }
  return i;
}

bool LineReader::IsRoutineHeader(std::string* name, bool* isFunction) {
  size_t i = 0;
  auto word = [&](size_t k) { return k < m_tokens.size() && m_tokens[k].kind == TokenKind::kName; };
  if (word(i) && IsOneOf(m_tokens[i].text, {"Public", "Private"})) ++i;
  if (!word(i) || !IsOneOf(m_tokens[i].text, {"Sub", "Function"})) return false;
  *isFunction = SameNoCase(m_tokens[i].text, "Function");
  const char* keyword = *isFunction ? "Function" : "Sub";
  const std::string shape = std::string(" (it reads '") + keyword + " Name' or '" + keyword + " Name(arguments)')";
  ++i;
  if (!word(i)) return Fail(std::string("the ") + keyword + " line names no routine" + shape);
  *name = std::string(m_tokens[i].text);
  ++i;
  const size_t n = m_tokens.size();
  if (i < n && m_tokens[i].kind == TokenKind::kLParen) {
    ++i;
    if (i < n && m_tokens[i].kind == TokenKind::kRParen) {
      ++i;
    } else {
      auto unexpected = [&] {
        return Fail(Describe(m_tokens[i]) + " does not belong in the argument list of " + keyword + " " + *name +
                    shape);
      };
      for (;;) {
        if (word(i) && IsOneOf(m_tokens[i].text, {"ByVal", "ByRef"}) && word(i + 1)) ++i;
        if (i < n && !word(i)) return unexpected();
        if (i < n) ++i;
        if (i < n && m_tokens[i].kind == TokenKind::kComma) {
          ++i;
          continue;
        }
        if (i < n && m_tokens[i].kind == TokenKind::kRParen) {
          ++i;
          break;
        }
        if (i < n) return unexpected();
        return Fail(std::string("the argument list of ") + keyword + " " + *name + " has no closing ')'");
      }
    }
  }
  if (i != m_tokens.size())
    return Fail(Describe(m_tokens[i]) + " follows " + keyword + " " + *name + ", where the line must end" + shape);
  return true;
}

bool LineReader::IsRoutineEnd(bool* isFunction) const {
  if (m_tokens.size() != 2 || m_tokens[0].kind != TokenKind::kName || m_tokens[1].kind != TokenKind::kName ||
      !SameNoCase(m_tokens[0].text, "End") || !IsOneOf(m_tokens[1].text, {"Sub", "Function"}))
    return false;
  *isFunction = SameNoCase(m_tokens[1].text, "Function");
  return true;
}

bool LineReader::IsOptionExplicit() const {
  return m_tokens.size() == 2 && m_tokens[0].kind == TokenKind::kName && m_tokens[1].kind == TokenKind::kName &&
         SameNoCase(m_tokens[0].text, "Option") && SameNoCase(m_tokens[1].text, "Explicit");
}

}  // namespace qxv_rule_line
