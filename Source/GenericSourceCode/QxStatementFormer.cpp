// QxStatementFormer.cpp - forming a rule file's statements from its lines,
// for UTF-16 and UTF-8 text alike.
#include "QxStatementFormer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

template <class Char>
bool IsBlank(Char c) {
  return c == Char(' ') || c == Char('\t');
}
template <class Char>
bool IsLetter(Char c) {
  return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}
// A character of a name; a dot joins a member to its object, so "x.Then"
// holds no keyword.
template <class Char>
bool IsNameChar(Char c) {
  return IsLetter(c) || (c >= Char('0') && c <= Char('9')) || c == Char('_') || c == Char('.');
}

// The first c in s from `from` on, or npos. UTF-16 text is searched four
// units at a time up to the word that holds it (std::char_traits takes one).
template <class Char>
size_t Find(std::basic_string_view<Char> s, Char c, size_t from = 0) {
  if constexpr (sizeof(Char) == 2) {
    const uint64_t ones = 0x0001000100010001u, word = ones * c;
    for (uint64_t w; from + 4 <= s.size(); from += 4) {
      std::memcpy(&w, s.data() + from, sizeof w);
      if (w ^= word; (w - ones) & ~w & (ones << 15)) break;  // a unit of w is c
    }
  }
  return s.find(c, from);
}

// Whether word is keyword (ASCII letters), ignoring ASCII case.
template <class Char>
bool IsWord(std::basic_string_view<Char> word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    Char c = word[i];
    if (c >= Char('a') && c <= Char('z')) c = static_cast<Char>(c - Char('a') + Char('A'));
    char k = keyword[i];
    if (k >= 'a' && k <= 'z') k = static_cast<char>(k - 'a' + 'A');
    if (c != static_cast<Char>(k)) return false;
  }
  return true;
}

// Builds one statement at a time and hands it on when it ends: as its place
// in the text while it stands there as it is, else (joined from continued
// lines) as a copy.
template <class Char>
class StatementBuilder {
 public:
  using View = std::basic_string_view<Char>;
  explicit StatementBuilder(QxStatementSink<Char>& sink) : m_sink(sink) {}
  // The characters s at position pos of the text, on physical line line.
  // Blanks before a statement, and at the start of a continued line, are
  // dropped; a statement's first other character fixes its line.
  void Put(View s, int32_t line, size_t pos) {
    if (m_start < 0 || m_joined) {
      for (; !s.empty() && IsBlank(s[0]); ++pos) s.remove_prefix(1);
      if (s.empty()) return;
      if (m_start < 0) {
        m_start = line;
        m_begin = pos;
        m_inText = true;
      }
      m_joined = false;
    }
    if (pos != m_begin + m_text.size()) m_inText = false;
    m_text.append(s);
  }
  void Put(Char c, int32_t line, size_t pos) { Put(View(&c, 1), line, pos); }
  // Room for `more` characters after those so far, at once: a statement
  // continued over many lines is not grown by doubling to twice its size.
  void Reserve(size_t more) { m_text.reserve(m_text.size() + more); }
  bool AtStart() const { return m_start < 0; }
  // The statement so far begins with If or ElseIf: its Then may be followed by statements.
  bool IsIf() const {
    size_t n = 0;
    while (n < m_text.size() && IsNameChar(m_text[n])) ++n;
    const View word(m_text.data(), n);
    return IsWord(word, "If") || IsWord(word, "ElseIf");
  }
  // The line so far ends in " _" (or is "_"): the statement goes on on the
  // next line, the underscore and the line end taken for one blank.
  bool TakeContinuation() {
    size_t n = m_text.size();
    while (n > 0 && IsBlank(m_text[n - 1])) --n;
    if (n == 0 || m_text[n - 1] != Char('_') || (n > 1 && !IsBlank(m_text[n - 2]))) return false;
    for (--n; n > 0 && IsBlank(m_text[n - 1]);) --n;
    m_text.resize(n);
    if (m_text.empty()) {
      m_start = -1;
    } else {
      m_text += Char(' ');  // no longer the text as it stands: the next Put sees the gap
      m_joined = true;
    }
    return true;
  }
  void End() {
    size_t n = m_text.size();
    while (n > 0 && IsBlank(m_text[n - 1])) --n;
    if (n > 0) {
      if (m_inText)
        m_sink.InText(m_start, m_begin, n);
      else
        m_sink.Joined(m_start, View(m_text).substr(0, n));
    }
    m_text.clear();
    m_start = -1;
    m_joined = false;
  }

 private:
  QxStatementSink<Char>& m_sink;
  std::basic_string<Char> m_text;  // the statement so far; equal to the text from m_begin on while m_inText
  int32_t m_start = -1;
  size_t m_begin = 0;
  bool m_inText = false;
  bool m_joined = false;  // a continued line begins: its blanks are dropped
};

// Where a statement continued onto the line at `from` ends at the latest:
// at a ':' or an apostrophe outside a string, else at the end of the first
// line from `from` on that does not end in '_' (but for blanks and a
// carriage return) outside a string.
template <class Char>
size_t StatementEnd(std::basic_string_view<Char> s, size_t from) {
  while (from < s.size()) {
    bool inQuotes = false;
    size_t last = from;  // after the line's last character other than a blank
    size_t i = from;
    for (; i < s.size() && s[i] != Char('\n'); ++i) {
      const Char c = s[i];
      if (c == Char('"')) inQuotes = !inQuotes;
      if (!inQuotes && (c == Char(':') || c == Char('\''))) return i;
      if (!IsBlank(c) && c != Char('\r')) last = i + 1;
    }
    const size_t next = i < s.size() ? i + 1 : s.size();
    if (inQuotes || last == from || s[last - 1] != Char('_')) return next;
    from = next;
  }
  return s.size();
}

}  // namespace

template <class Char>
bool QxFormStatements(std::basic_string_view<Char> s, QxStatementSink<Char>& sink) {
  using View = std::basic_string_view<Char>;
  StatementBuilder<Char> statement(sink);
  bool inQuotes = false;
  int openIfs = 0;  // one-line Ifs whose Then part is being read
  int32_t lineIndex = 0;
  size_t reserved = 0;  // where the statement the room was last made for ends at the latest
  const size_t nul = Find(s, Char('\0'));  // the first: the forming stops at its line
  for (size_t begin = 0; begin < s.size(); ++lineIndex) {
    size_t end = Find(s, Char('\n'), begin);
    const size_t next = end == View::npos ? s.size() : end + 1;
    if (end == View::npos) end = s.size();
    if (end > begin && s[end - 1] == Char('\r')) --end;
    const View line = s.substr(begin, end - begin);
    const size_t at = begin;  // where the line stands in the text
    begin = next;
    if (nul < end) {
      // What follows a NUL cannot be trusted to be what the script engine
      // compiles: the line is handed on whole for the reader to refuse.
      statement.End();
      statement.Put(line, lineIndex, at);
      statement.End();
      return true;
    }
    bool comment = false;
    for (size_t i = 0; i < line.size() && !comment; ++i) {
      const Char c = line[i];
      if (inQuotes) {
        // To its quote at once; a doubled quote opens the string again.
        const size_t quote = std::min(Find(line, Char('"'), i), line.size() - 1);
        statement.Put(line.substr(i, quote + 1 - i), lineIndex, at + i);
        inQuotes = line[quote] != Char('"');
        i = quote;
        continue;
      }
      if (c == Char('"')) {
        inQuotes = true;
        statement.Put(c, lineIndex, at + i);
      } else if (c == Char('\'')) {
        comment = true;
      } else if (c == Char(':')) {
        statement.End();
      } else if (IsLetter(c) && (i == 0 || !IsNameChar(line[i - 1]))) {
        size_t j = i + 1;
        while (j < line.size() && IsNameChar(line[j])) ++j;
        const View word = line.substr(i, j - i);
        if (statement.AtStart() && IsWord(word, "REM") && (j == line.size() || IsBlank(line[j]))) {
          comment = true;
        } else if (IsWord(word, "Then") && statement.IsIf()) {
          statement.Put(word, lineIndex, at + i);
          statement.End();
          ++openIfs;
        } else if (IsWord(word, "Else") && (openIfs > 0 || statement.AtStart())) {
          // Else ends a one-line If's Then part; at the start of a statement it stands alone.
          statement.End();
          if (openIfs > 0) --openIfs;
        } else {
          statement.Put(word, lineIndex, at + i);
        }
        i = j - 1;
      } else {
        // With the characters after it up to a quote, comment, ':' or letter, at once.
        size_t j = i + 1;
        while (j < line.size() && !IsLetter(line[j]) && line[j] != Char('"') && line[j] != Char('\'') && line[j] != Char(':'))
          ++j;
        statement.Put(line.substr(i, j - i), lineIndex, at + i);
        i = j - 1;
      }
    }
    // A string cannot go on past its line; left open, it is the reader's to refuse.
    if (!inQuotes && !comment && statement.TakeContinuation()) {
      // Room for the rest of the statement, made once: it has been made
      // while the statement has not gone past it.
      if (next >= reserved) {
        reserved = StatementEnd(s, next);
        statement.Reserve(reserved - next);
      }
      continue;
    }
    statement.End();
    inQuotes = false;
    openIfs = 0;
  }
  statement.End();
  return false;
}

template bool QxFormStatements<char>(std::string_view, QxStatementSink<char>&);
template bool QxFormStatements<char16_t>(std::u16string_view, QxStatementSink<char16_t>&);
