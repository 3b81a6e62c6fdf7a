// QxvRuleTokens.cpp - cutting one line of a rule file into tokens by a
// character-class table, and reading the structure lines among them (routine
// headers and ends, `Option Explicit`).
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "QxAscii.h"
#include "QxRadixLiteral.h"
#include "QxvRuleLine.h"

namespace qxv_rule_line {

namespace {

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t SequenceLength(unsigned char b) { return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

}  // namespace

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

LineReader::Lexed LineReader::Lex(Cursor& c, Token* t) {
  const std::string_view s = m_line;
  size_t& i = c.pos;
  auto make = [&](TokenKind kind, size_t begin, size_t end) {
    t->kind = kind;
    t->text = s.substr(begin, end - begin);
    ++c.made;
    c.last = kind;
    return Lexed::kToken;
  };
  while (i < s.size() && ClassOf(s[i]) == kSpace) ++i;
  if (i >= s.size()) return Lexed::kEnd;
  const size_t begin = i;
  switch (ClassOf(s[i])) {
    case kApostrophe:
      i = s.size();
      return Lexed::kEnd;  // a comment to the end of the line
    case kLetter: {
      while (i < s.size() && (ClassOf(s[i]) == kLetter || ClassOf(s[i]) == kDigit || ClassOf(s[i]) == kUnderscore))
        ++i;
      if (i - begin > kQxvRuleFileMaxNameBytes) {
        Fail("a name is longer than " + std::to_string(kQxvRuleFileMaxNameBytes) + " characters");
        return Lexed::kRefused;
      }
      // `Rem` as the first word is a comment.
      if (c.made == 0 && SameNoCase(s.substr(begin, i - begin), "Rem")) {
        i = s.size();
        return Lexed::kEnd;
      }
      return make(TokenKind::kName, begin, i);
    }
    case kDigit:
      i = ScanNumber(i);
      return make(TokenKind::kNumber, begin, i);
    case kDot:
      // `.5` is a number, unless it follows a name or ')' directly (`QX.Member`).
      if (i + 1 < s.size() && ClassOf(s[i + 1]) == kDigit &&
          (c.made == 0 || ClassOf(s[i - 1]) == kSpace ||
           (c.last != TokenKind::kName && c.last != TokenKind::kRParen))) {
        i = ScanNumber(i);
        return make(TokenKind::kNumber, begin, i);
      }
      ++i;
      return make(TokenKind::kDot, begin, i);
    case kQuote:
      // To the quote that is not doubled: its value is read from its text (StringValue).
      for (++i;; i += 2) {
        i = s.find('"', i);
        if (i == std::string_view::npos) {
          Fail("a string has no closing quote");
          return Lexed::kRefused;
        }
        if (i + 1 >= s.size() || s[i + 1] != '"') break;
      }
      return make(TokenKind::kString, begin, ++i);
    case kLParen: return make(TokenKind::kLParen, begin, ++i);
    case kRParen: return make(TokenKind::kRParen, begin, ++i);
    case kComma: return make(TokenKind::kComma, begin, ++i);
    case kColon: return make(TokenKind::kColon, begin, ++i);
    case kOperatorChar:
      // VBScript's hexadecimal and octal literals: &H7FFFFFFF, &O17, with '&' after them for a Long.
      if (const size_t n = QxRadixLiteralLength(s.substr(i)); n) {
        i += n;
        return make(TokenKind::kNumber, begin, i);
      }
      return make(TokenKind::kOperator, begin, ++i);
    case kUnderscore:
      // A continuation ` _` was taken when the statement was formed.
      Fail("the character '_' is not allowed here");
      return Lexed::kRefused;
    default: {
      const size_t n = std::min(SequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
      const TokenKind before = c.last;
      make(TokenKind::kOther, begin, i + n);
      const std::string refusal = Describe(*t) + " is not allowed outside a string";
      const unsigned char b = static_cast<unsigned char>(s[i]);
      if (b < 0x20 || b == 0x7F) {
        NoText(refusal);
      } else if (s[i] == '#' && before == TokenKind::kName && i > 0 && ClassOf(s[i - 1]) != kSpace) {
        // A POV written without its quotes (QX.Clear A#Forecast), which no script engine reads.
        auto ends = [](char ch) { return ClassOf(ch) == kSpace || std::string_view(",():'\"").find(ch) != std::string_view::npos; };
        size_t from = i, to = i;
        while (from > 0 && !ends(s[from - 1])) --from;
        while (to < s.size() && !ends(s[to])) ++to;
        const std::string_view pov = s.substr(from, to - from);
        FailArgument(refusal + ": a POV is a string, written in quotes (\"" + std::string(pov.substr(0, 60)) +
                         (pov.size() > 60 ? "..." : "") + "\")",
                     pov);
      } else if (s[i] == '#' || s[i] == '[' || s[i] == ']') {
        // VBScript's date literals (#1/31/2025#) and bracketed names ([My Name]).
        Unsupported(refusal + ": " + kOnlyQx);
      } else {
        Fail(refusal);
      }
      return Lexed::kRefused;
    }
  }
}

LineReader& LineReader::Reset(std::string_view line) {
  std::vector<Token> tokens = std::exchange(m_tokens, {});
  *this = LineReader(line);
  (m_tokens = std::move(tokens)).clear();
  return *this;
}

bool LineReader::Tokenize() {
  Cursor c;
  Token t;
  ptrdiff_t depth = 0;
  m_tokens.reserve(16);  // once, for most statements, where the reader is not reused
  for (m_kept = true;;) {
    // After a refusal, the tokens before it are the line's, as they would be made.
    if (const Lexed lexed = Lex(c, &t); lexed != Lexed::kToken) {
      m_openAtEnd = depth;
      if (!m_kept) m_tokens.clear();  // made again as the reading asks for them
      return lexed == Lexed::kEnd;
    }
    m_kept = m_kept && m_tokens.size() < kKeptTokens;
    if (m_kept) m_tokens.push_back(t);
    if (t.kind == TokenKind::kLParen && ++depth > static_cast<ptrdiff_t>(m_deepest)) m_deepest = static_cast<size_t>(depth);
    if (t.kind == TokenKind::kRParen) --depth;
  }
}

const Token* LineReader::Made(size_t k) {
  while (m_first + m_tokens.size() <= k) {
    Token t;
    // Tokenize passed the line, so tokens end only where it does.
    if (Lex(m_cursor, &t) != Lexed::kToken) return nullptr;
    m_tokens.push_back(t);
  }
  return k < m_first ? nullptr : &m_tokens[k - m_first];
}

void LineReader::Forget() {
  const size_t n = m_kept || m_pos <= m_first ? 0 : std::min(m_pos - m_first, m_tokens.size());
  m_tokens.erase(m_tokens.begin(), m_tokens.begin() + static_cast<ptrdiff_t>(n));
  m_first += n;
}

std::string_view LineReader::Word(size_t k) {
  const Token* t = At(k);
  return t && t->kind == TokenKind::kName ? t->text : std::string_view();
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
  auto word = [&](size_t k) { return !Word(k).empty(); };
  if (word(i) && IsOneOf(Word(i), {"Public", "Private"})) ++i;
  if (!word(i) || !IsOneOf(Word(i), {"Sub", "Function"})) return false;
  *isFunction = SameNoCase(Word(i), "Function");
  const char* keyword = *isFunction ? "Function" : "Sub";
  const std::string shape = std::string(" (it reads '") + keyword + " Name' or '" + keyword + " Name(arguments)')";
  ++i;
  if (!word(i)) return Fail(std::string("the ") + keyword + " line names no routine" + shape);
  *name = std::string(Word(i));
  ++i;
  // The argument list is read once, from left to right: its tokens are forgotten as it goes.
  auto is = [&](size_t k, TokenKind kind) {
    const Token* t = At(k);
    return t && t->kind == kind;
  };
  if (is(i, TokenKind::kLParen)) {
    ++i;
    if (is(i, TokenKind::kRParen)) {
      ++i;
    } else {
      auto unexpected = [&] {
        return Fail(Describe(*At(i)) + " does not belong in the argument list of " + keyword + " " + *name + shape);
      };
      for (;;) {
        m_pos = i;
        Forget();
        if (word(i) && IsOneOf(Word(i), {"ByVal", "ByRef"}) && word(i + 1)) ++i;
        if (At(i) && !word(i)) return unexpected();
        if (At(i)) ++i;
        if (is(i, TokenKind::kComma)) {
          ++i;
          continue;
        }
        if (is(i, TokenKind::kRParen)) {
          ++i;
          break;
        }
        if (At(i)) return unexpected();
        return Fail(std::string("the argument list of ") + keyword + " " + *name + " has no closing ')'");
      }
    }
  }
  if (At(i))
    return Fail(Describe(*At(i)) + " follows " + keyword + " " + *name + ", where the line must end" + shape);
  return true;
}

bool LineReader::IsRoutineEnd(bool* isFunction) {
  if (At(2) || !SameNoCase(Word(0), "End") || !IsOneOf(Word(1), {"Sub", "Function"})) return false;
  *isFunction = SameNoCase(Word(1), "Function");
  return true;
}

bool LineReader::IsOptionExplicit() {
  return !At(2) && SameNoCase(Word(0), "Option") && SameNoCase(Word(1), "Explicit");
}

namespace {

uint64_t NameHash(std::string_view name) {
  uint64_t h = 1469598103934665603ull;
  for (const char ch : name) h = (h ^ static_cast<unsigned char>(QxAsciiUpper(ch))) * 1099511628211ull;
  return h;
}

}  // namespace

size_t NameSet::Slot(std::string_view name) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t s = NameHash(name) & mask;; s = (s + 1) & mask) {
    const uint32_t at = m_slots[s];
    if (at == 0) return s;
    const size_t length = static_cast<unsigned char>(m_names[at - 1]);
    if (SameNoCase(std::string_view(m_names).substr(at, length), name)) return s;
  }
}

bool NameSet::Contains(std::string_view name) const { return m_count && m_slots[Slot(name)] != 0; }

void NameSet::Add(std::string_view name) {
  if (2 * (m_count + 1) > m_slots.size()) {
    const std::vector<uint32_t> old = std::exchange(m_slots, std::vector<uint32_t>(std::max<size_t>(16, 2 * m_slots.size())));
    for (const uint32_t at : old)
      if (at) {
        const size_t length = static_cast<unsigned char>(m_names[at - 1]);
        m_slots[Slot(std::string_view(m_names).substr(at, length))] = at;
      }
  }
  // A name has at most kQxvRuleFileMaxNameBytes (255) characters: its length is one byte.
  m_names += static_cast<char>(static_cast<unsigned char>(name.size()));
  const size_t at = m_names.size();
  m_names.append(name);
  m_slots[Slot(name)] = static_cast<uint32_t>(at);
  ++m_count;
}

void NameSet::Clear() {
  m_names.clear();
  m_slots.clear();
  m_count = 0;
}

}  // namespace qxv_rule_line
