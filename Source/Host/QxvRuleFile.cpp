// QxvRuleFile.cpp - reading the routines and statements of a rule file.
//
// Each physical line is checked (size, UTF-8), cut into tokens by a
// character-class table, and then read as structure (routine headers and
// ends, `Option Explicit`) or as a statement of the open routine. A line's
// first refusal leaves through LineReader::Fail, which keeps what and where;
// the line's tokens are then dropped and reading goes on with the next line,
// so one pass reports every line the host cannot run.
#include "QxvRuleFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

namespace {

// ---- characters and tokens ----------------------------------------------------

enum CharClass : uint8_t {
  // The classes are plain uint8_t values stored in the kClass table. Tokenize switches on them, so
  // a new class needs both an entry in MakeClasses and a case there; a byte without one lands in
  // the default branch and refuses the line.
  kSpace,
  kLetter,
  kDigit,
  kUnderscore,
  kQuote,
  kApostrophe,
  kDot,
  kLParen,
  kRParen,
  kComma,
  kColon,
  kOperatorChar,
  kOtherChar,
};

// Only ASCII bytes get a class of their own. Bytes from 0x80 up stay kOtherChar, so an accented
// letter is refused outside a string, while inside a string or a comment the table is not
// consulted at all.
constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> c{};
  // The value-initialized array holds zeros, and zero is kSpace. Without this fill an unlisted
  // byte such as '#' would be skipped as white space instead of being refused.
  for (auto& x : c) x = kOtherChar;
  c[' '] = c['\t'] = kSpace;
  // In ASCII each small letter lies 32 above its capital, as 'A' is 65 and 'a' is 97, so one loop
  // fills both cases.
  for (int ch = 'A'; ch <= 'Z'; ++ch) c[ch] = c[ch + 32] = kLetter;
  for (int ch = '0'; ch <= '9'; ++ch) c[ch] = kDigit;
  c['_'] = kUnderscore;
  c['"'] = kQuote;
  c['\''] = kApostrophe;
  c['.'] = kDot;
  c['('] = kLParen;
  c[')'] = kRParen;
  c[','] = kComma;
  c[':'] = kColon;
  for (unsigned char ch : std::string_view("=+-*/\\&^<>")) c[ch] = kOperatorChar;
  return c;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be a negative index
// into the table.
inline uint8_t ClassOf(char ch) { return kClass[static_cast<unsigned char>(ch)]; }

// ORDER: kTokenNames follows TokenKind.
enum class TokenKind : uint8_t { kName, kString, kNumber, kDot, kLParen, kRParen, kComma, kColon, kOperator, kOther };
// Describe indexes this by the numeric value of the kind, for kinds whose text adds nothing to a
// message.
constexpr const char* kTokenNames[] = {"a name", "a string", "a number", "'.'", "'('", "')'", "','", "':'",
                                       "an operator", "a character"};
// kOther has to stay the last enumerator, because the expected length is taken from it. The check
// catches a missing or extra name, but not two names in the wrong order.
static_assert(sizeof(kTokenNames) / sizeof(kTokenNames[0]) == static_cast<size_t>(TokenKind::kOther) + 1);

// `text` is the token as written, so for a string it still includes the outer quotes and any
// doubled ones; `value` is filled for strings and left empty for the other kinds.
struct Token {
  TokenKind kind;
  std::string_view text;  // into the line, which the reader keeps alive
  std::string value;      // a string's value with its quotes undone
};

// An argument as the host prints it (see QxvRuleStatementText).
std::string ArgText(const QxvRuleArg& a);

// Compares without regard to ASCII case, which is how VBScript treats its keywords and names. Only
// a to z are folded, so the result does not depend on the locale, and other bytes must match
// exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Matches the whole word, not a prefix: "Ending" is not "End".
bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (SameNoCase(word, w)) return true;
  return false;
}

// Bytes 0x80 and up form valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // `n` counts the continuation bytes still to come and `cp` gathers the code point. For E2 82
    // AC, n is 2 and cp goes 0x2, 0x82, 0x20AC. Lead bytes C0, C1 and F5 up, as well as a stray
    // continuation byte, fall to the last branch.
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, cp = b & 0x07;
    } else {
      return false;
    }
    // The sequence needs n + 1 bytes, lead included. With E2 82 at the end of the line, 2 bytes
    // remain and n is 2, so it is refused before the loop could read past the view.
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Two-byte forms need no check here, since starting at C2 already rules out their overlong
    // forms. E0 80 80 gives cp 0, below 0x800, and is refused as overlong.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
size_t SequenceLength(unsigned char b) { return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

// A token as a message names it: names and characters quoted, short.
std::string Describe(const Token& t) {
  // Long names and numbers are cut at 40 bytes so that a message stays readable. Names and numbers
  // hold only ASCII, so the cut cannot split a UTF-8 sequence.
  switch (t.kind) {
    case TokenKind::kName:
    case TokenKind::kOperator:
    case TokenKind::kNumber: {
      std::string s(t.text.substr(0, 40));
      return "'" + s + (t.text.size() > 40 ? "...'" : "'");
    }
    case TokenKind::kOther: {
      const unsigned char b = static_cast<unsigned char>(t.text[0]);
      // Control characters would be invisible or upset the output if quoted, so they are spelled
      // by code: byte 0x07 becomes "the control character U+0007".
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

// ---- one line -------------------------------------------------------------------

constexpr const char* kOnlyQx = "the host runs only calls of QX. with literal arguments";
constexpr const char* kOneStatement = "':' joins statements, which is not supported: write one statement per line";

// Reads a single line and is then thrown away. Tokenize must run first and succeed; the structure
// questions then look at the tokens by index, and ReadStatement walks them with m_pos. The line
// and the tokens are views, so the text handed to the constructor has to outlive the reader.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : m_line(line) {}

  // Cuts the line into tokens up to a comment; false after a refusal.
  bool Tokenize();
  const std::vector<Token>& Tokens() const { return m_tokens; }
  // Empty as long as nothing was refused. QxvReadRuleFile relies on that to tell a malformed
  // routine header from a line that is no header, since IsRoutineHeader answers false for both.
  const std::string& Error() const { return m_error; }

  // The structure lines. Each answers whether the line is one; a malformed one is refused.
  bool IsRoutineHeader(std::string* name, bool* isFunction);
  bool IsRoutineEnd(bool* isFunction) const;
  bool IsOptionExplicit() const;

  // Reads the line as one statement; false after a refusal. `variables` are
  // the names that Set lines before it in the routine gave objects.
  bool ReadStatement(const std::vector<std::string>& variables, QxvRuleStatement* statement);

 private:
  // Every refusal of the line leaves through here: the first one is kept.
  bool Fail(std::string message) {
    // Keeping the first message leaves the cause nearest to the problem, even if a caller further
    // up refuses as well. The constant false lets callers write `return Fail(...)`.
    if (m_error.empty()) m_error = std::move(message);
    return false;
  }
  bool AtEnd() const { return m_pos >= m_tokens.size(); }
  // Must not be called at the end of the tokens. PeekIs checks that itself and answers false
  // there; other callers have to establish it first.
  const Token& Peek() const { return m_tokens[m_pos]; }
  bool PeekIs(TokenKind kind) const { return !AtEnd() && Peek().kind == kind; }
  // Operators are cut one character at a time, so a single char is enough to compare; `<>` arrives
  // as two tokens.
  bool PeekIsOperator(char op) const { return PeekIs(TokenKind::kOperator) && Peek().text == std::string_view(&op, 1); }

  size_t ScanNumber(size_t i) const;
  bool ReadArguments(bool parenthesized, QxvRuleCall* call);
  bool ReadArgument(const std::string& where, QxvRuleArg* arg);
  // A string, number, True or False (the elements of Array and the arguments of an inner call).
  bool ReadLiteral(const std::string& where, QxvRuleArg* arg);
  bool ReadArray(const std::string& where, QxvRuleArg* arg);
  // `QX.Member{.Member}` as an argument, its links with literal arguments only.
  bool ReadInnerCall(const std::string& where, QxvRuleArg* arg);
  bool ReadNumber(const std::string& where, std::string_view sign, std::string_view digits, QxvRuleArg* arg);

  // `Set NAME =` at the start of the statement, read into statement->setVariable; false after a refusal.
  bool ReadSet(QxvRuleStatement* statement);

  std::string_view m_line;
  std::vector<Token> m_tokens;
  // Used by ReadStatement and the readers below it. The header and end checks keep their own index
  // and leave it alone.
  size_t m_pos = 0;
  std::string m_error;
  std::string m_root = "QX";  // what the statement's chain starts from, for messages
  bool m_inner = false;       // reading the arguments of a call that is itself an argument
};

// The words a variable may not be named: VBScript's own and the host's.
bool IsReservedWord(std::string_view word) {
  // ReadSet refuses these as variable names. QX has to be among them: a variable of that name
  // would make the start of a chain ambiguous between the host and the kept object.
  return IsOneOf(word, {"QX", "If", "Then", "Else", "ElseIf", "End", "Select", "Case", "For", "Each", "Next", "Do",
                        "Loop", "While", "Wend", "Until", "Exit", "With", "On", "GoTo", "Resume", "Stop", "Execute",
                        "ExecuteGlobal", "Class", "Dim", "ReDim", "Set", "Const", "Let", "Erase", "Static", "Public",
                        "Private", "Call", "Sub", "Function", "Option", "Nothing", "Empty", "Null", "True", "False",
                        "Me", "Not", "And", "Or", "Mod", "Is", "New", "Rem"});
}

// A linear search that ignores case, so `Set Item = ...` followed by `item.Member` refers to the
// same variable.
bool Known(const std::vector<std::string>& variables, std::string_view name) {
  for (const std::string& v : variables)
    if (SameNoCase(v, name)) return true;
  return false;
}

// Spaces yield no token, so the parser cannot tell `QX.Member (1)` from `QX.Member(1)`. A line
// that holds only spaces or a comment succeeds with no tokens. After a refusal the tokens cut so
// far remain, but they cover just part of the line.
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
        // Digits and underscores are taken only after a first letter, so `a_1` is one name while
        // `_a` ends up in the kUnderscore case and is refused.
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
        // The loop swallows everything up to the closing quote, so an apostrophe, colon or
        // underscore in a string has no special meaning. Two quotes in a row stand for one:
        // `"a""b"` gives the value a"b, and `""` gives an empty one.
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
      case kOperatorChar: add(TokenKind::kOperator, i, i + 1), ++i; break;
      case kUnderscore: {
        // ` _` at the end of a line continues the statement on the next one.
        size_t j = i + 1;
        while (j < s.size() && ClassOf(s[j]) == kSpace) ++j;
        // Trailing blanks after the underscore still count as a continuation. The two cases differ
        // only in their message; both refuse the line.
        if (j == s.size() && (i == 0 || ClassOf(s[i - 1]) == kSpace))
          return Fail("line continuation ' _' is not supported: write the statement on one line");
        return Fail("the character '_' is not allowed here");
      }
      default: {
        // Takes the whole UTF-8 sequence, so the message shows a complete character rather than
        // its first byte. The minimum keeps the token inside the line.
        const size_t n = std::min(SequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
        add(TokenKind::kOther, i, i + n);
        return Fail(Describe(m_tokens.back()) + " is not allowed outside a string");
      }
    }
  }
  return true;
}

// The end of a number literal: digits [. digits] [e [sign] digits], or . digits [e ...].
size_t LineReader::ScanNumber(size_t i) const {
  const std::string_view s = m_line;
  while (i < s.size() && ClassOf(s[i]) == kDigit) ++i;
  // The dot is taken even without digits after it, so `5.` is one number. For a literal such as
  // `.5` the first loop takes nothing and the scan starts here.
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && ClassOf(s[i]) == kDigit) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is looked at through `j` and accepted only when a digit follows. In `1e+5` all
    // four characters belong to the number; in `1ex` the scan stops after 1 and `ex` becomes a
    // name, which the parser then refuses.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && ClassOf(s[j]) == kDigit) {
      i = j;
      while (i < s.size() && ClassOf(s[i]) == kDigit) ++i;
    }
  }
  return i;
}

// Accepts `[Public|Private] Sub|Function Name [(parameters)]`. False with an empty Error() means
// the line is something else, such as `Private x`. The outputs may be partly written before a
// refusal, so they count only when the answer is true. Parameter names are checked for shape and
// then dropped.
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
      // `i` is captured by reference, so the message names the token reached at the time of the
      // call. It must be called only while i is below n.
      auto unexpected = [&] {
        return Fail("unexpected " + Describe(m_tokens[i]) + " in the argument list of " + keyword + " " + *name +
                    shape);
      };
      for (;;) {
        // The modifier is skipped only when another name follows. In `(ByVal x)` the parameter is
        // x; in `(ByVal)` the word itself is taken as the name.
        if (word(i) && IsOneOf(m_tokens[i].text, {"ByVal", "ByRef"}) && word(i + 1)) ++i;
        // Each pass needs a name, then a comma or ')'. `(a,)` is refused here on the second pass,
        // because ')' stands where a name must be. Running out of tokens falls through to the
        // message about the missing ')'.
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
  // Nothing may follow the header, so `Sub A : QX.Member` is refused. A comment after it is fine,
  // since Tokenize has already dropped it.
  if (i != m_tokens.size()) return Fail("unexpected " + Describe(m_tokens[i]) + " after " + keyword + " " + *name + shape);
  return true;
}

// Exactly two tokens are required. `End If` or `End Sub : QX.Member` is therefore no routine end;
// the line is read as a statement and refused there, and the routine stays open.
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

// Called with m_pos on `Set`. On success m_pos is on the first token after '=', and one is sure to
// exist, so the caller may Peek.
bool LineReader::ReadSet(QxvRuleStatement* statement) {
  ++m_pos;  // `Set`
  const std::string shape = ": it reads 'Set NAME = QX.Member(...)'";
  if (!PeekIs(TokenKind::kName))
    return Fail("'Set' names no variable" + shape);
  const std::string_view name = Peek().text;
  if (IsReservedWord(name)) return Fail("'" + std::string(name) + "' cannot be a variable" + shape);
  ++m_pos;
  if (!PeekIsOperator('=')) return Fail("'Set " + std::string(name) + "' needs '='" + shape);
  ++m_pos;
  if (AtEnd()) return Fail("'Set " + std::string(name) + " =' sets nothing" + shape);
  statement->setVariable = std::string(name);
  return true;
}

// Reads `[Call] chain [arguments]` or `Set NAME = chain`. The line must have at least one token,
// because the first check may describe Peek(). `statement` should arrive empty: links are appended
// to its chain, and after a refusal it may be half filled.
bool LineReader::ReadStatement(const std::vector<std::string>& variables, QxvRuleStatement* statement) {
  m_pos = 0;
  bool viaCall = false;
  if (PeekIs(TokenKind::kName) && SameNoCase(Peek().text, "Call")) {
    viaCall = true;
    ++m_pos;
    if (AtEnd()) return Fail("'Call' names nothing to call");
  } else if (PeekIs(TokenKind::kName) && SameNoCase(Peek().text, "Set") && m_tokens.size() > 2 &&
             m_tokens[2].kind == TokenKind::kOperator && m_tokens[2].text == "=") {
    // Only a `Set` with '=' as its third token gets here. Any other, such as `Set x`, goes on to
    // the keyword checks below and is refused as a declaration.
    if (!ReadSet(statement)) return false;
    // Only an object that a call answers can be kept.
    if (!PeekIs(TokenKind::kName) || !(SameNoCase(Peek().text, "QX") || Known(variables, Peek().text)))
      return Fail("'Set' declares or sets a variable: the host sets one only to what a call of QX. (or of a "
                  "variable set before) answers, not " + Describe(Peek()));
  }
  if (!PeekIs(TokenKind::kName)) return Fail("a statement must begin with QX., not " + Describe(Peek()));
  const std::string first(Peek().text);
  if (!SameNoCase(first, "QX") && Known(variables, first)) {
    // The name is kept as this line spells it, and m_root follows so that messages say `x.Member`
    // rather than `QX.Member`. An empty `object` means the chain starts at QX.
    statement->object = first;
    m_root = first;
  } else if (!SameNoCase(first, "QX")) {
    // Keywords are tested before the assignment check, so `Const X = 1` is reported as a
    // declaration. The order of these tests decides only the wording, as every path in this branch
    // refuses.
    if (IsOneOf(first, {"If", "Then", "Else", "ElseIf", "End", "Select", "Case", "For", "Each", "Next", "Do", "Loop",
                        "While", "Wend", "Until", "Exit", "With", "On", "GoTo", "Resume", "Stop", "Execute",
                        "ExecuteGlobal", "Class"}))
      return Fail("'" + first + "' is control flow: " + kOnlyQx);
    if (IsOneOf(first, {"Dim", "ReDim", "Set", "Const", "Let", "Erase", "Static", "Public", "Private"}))
      return Fail("'" + first + "' declares or sets a variable: " + kOnlyQx);
    if (m_pos + 1 < m_tokens.size() && m_tokens[m_pos + 1].kind == TokenKind::kOperator &&
        m_tokens[m_pos + 1].text == "=")
      return Fail("assigning to the variable '" + first.substr(0, 40) + "' is not supported: " + kOnlyQx);
    return Fail("'" + first.substr(0, 40) + "' is not QX: " + kOnlyQx +
                ", not calls of other routines or functions");
  }
  ++m_pos;
  if (!PeekIs(TokenKind::kDot))
    return Fail(m_root + " alone calls nothing: a '.' and a member name must follow it");
  while (PeekIs(TokenKind::kDot)) {
    ++m_pos;
    if (!PeekIs(TokenKind::kName))
      return Fail("a member name must follow '.', not " + (AtEnd() ? std::string("the end of the line") : Describe(Peek())));
    // Checked before the push, so a chain of exactly kQxvRuleFileMaxChain links is accepted and
    // the next link is refused.
    if (statement->chain.size() == kQxvRuleFileMaxChain)
      return Fail("a chain of more than " + std::to_string(kQxvRuleFileMaxChain) + " members is not supported");
    statement->chain.push_back(QxvRuleCall{std::string(Peek().text), false, {}});
    ++m_pos;
    if (PeekIs(TokenKind::kLParen)) {
      ++m_pos;
      if (!ReadArguments(true, &statement->chain.back())) return false;
    }
  }
  // A call without arguments may omit the parentheses in every form, including `Call QX.Member`
  // and `Set x = QX.Member`.
  if (AtEnd()) return true;
  // Something follows the chain. The checks down to the last line single out what cannot be an
  // argument list, each with its own message; what is left is the form without parentheses. In
  // `QX.A(1).B 2` the 2 belongs to B, the last link.
  QxvRuleCall& last = statement->chain.back();
  const std::string member = m_root + "." + last.name;
  if (PeekIs(TokenKind::kColon))
    return Fail(kOneStatement);
  if (PeekIsOperator('='))
    return Fail("assigning to " + member + " is not supported: " + kOnlyQx);
  // A sign may begin the first argument of the statement form (`QX.Round -5`).
  if (PeekIs(TokenKind::kOperator) && (last.parenthesized || (!PeekIsOperator('-') && !PeekIsOperator('+'))))
    return Fail("the operator " + Describe(Peek()) + " outside a string is not supported: " + kOnlyQx);
  if (last.parenthesized)
    return Fail("unexpected " + Describe(Peek()) + " after the arguments of " + member);
  if (viaCall) return Fail("'Call' needs the arguments in parentheses: Call " + member + "(...)");
  if (!statement->setVariable.empty())
    return Fail("'Set' needs the arguments in parentheses: Set " + statement->setVariable + " = " + member + "(...)");
  return ReadArguments(false, &last);
}

// The arguments of a call, `(` already read when parenthesized; up to the
// closing `)`, else to the end of the line.
bool LineReader::ReadArguments(bool parenthesized, QxvRuleCall* call) {
  // The flag is kept even when no argument follows, so that `QX.Member()` can be printed back with
  // its parentheses.
  call->parenthesized = parenthesized;
  if (parenthesized && PeekIs(TokenKind::kRParen)) {
    ++m_pos;
    return true;
  }
  for (;;) {
    // Tested before the next argument is read, so the list may hold exactly kQxvRuleFileMaxArgs
    // entries and a comma after the last of them leads to this refusal.
    if (call->args.size() == kQxvRuleFileMaxArgs)
      return Fail("more than " + std::to_string(kQxvRuleFileMaxArgs) + " arguments are not supported");
    // Arguments are counted from 1 in messages, so the first one reads `argument 1 of QX.Member`.
    const std::string where = "argument " + std::to_string(call->args.size() + 1) + " of " + m_root + "." + call->name;
    QxvRuleArg arg;
    if (!ReadArgument(where, &arg)) return false;
    call->args.push_back(std::move(arg));
    if (AtEnd()) {
      if (parenthesized) return Fail("the '(' after " + m_root + "." + call->name + " has no closing ')'");
      return true;
    }
    if (PeekIs(TokenKind::kComma)) {
      // After a comma the loop must find another argument. A trailing comma, as in `(1,)`, is
      // refused by ReadLiteral as a missing one.
      ++m_pos;
      continue;
    }
    if (parenthesized && PeekIs(TokenKind::kRParen)) {
      ++m_pos;
      return true;
    }
    if (PeekIs(TokenKind::kOperator))
      return Fail(where + ": the operator " + Describe(Peek()) + " outside a string is not supported: " + kOnlyQx);
    if (PeekIs(TokenKind::kColon))
      return Fail(kOneStatement);
    return Fail(where + ": unexpected " + Describe(Peek()) + " after it");
  }
}

bool LineReader::ReadArgument(const std::string& where, QxvRuleArg* arg) {
  // While m_inner is set, Array and QX skip these branches and ReadLiteral refuses them. Nesting
  // thus stops after one level, which also bounds the recursion whatever the line holds.
  if (PeekIs(TokenKind::kName) && !m_inner) {
    const bool nextIs = m_pos + 1 < m_tokens.size();
    if (SameNoCase(Peek().text, "Array") && nextIs && m_tokens[m_pos + 1].kind == TokenKind::kLParen)
      return ReadArray(where, arg);
    if (SameNoCase(Peek().text, "QX") && nextIs && m_tokens[m_pos + 1].kind == TokenKind::kDot)
      return ReadInnerCall(where, arg);
  }
  return ReadLiteral(where, arg);
}

bool LineReader::ReadArray(const std::string& where, QxvRuleArg* arg) {
  arg->kind = QxvRuleArgKind::kArray;
  // ReadArgument has already seen both tokens, so the step cannot run past the end.
  m_pos += 2;  // `Array` and `(`
  if (PeekIs(TokenKind::kRParen)) {
    ++m_pos;
    arg->text = ArgText(*arg);
    return true;
  }
  for (;;) {
    if (arg->elements.size() == kQxvRuleFileMaxArrayElements)
      return Fail(where + ": an Array of more than " + std::to_string(kQxvRuleFileMaxArrayElements) +
                  " elements is not supported");
    // Elements are counted from 0, as VBScript indexes an array, while arguments count from 1:
    // `argument 2 of QX.Member, element 0 of Array`.
    const std::string element = where + ", element " + std::to_string(arg->elements.size()) + " of Array";
    QxvRuleArg item;
    const bool inner = m_inner;
    m_inner = true;  // elements are literals
    const bool read = ReadArgument(element, &item);
    m_inner = inner;
    if (!read) return false;
    arg->elements.push_back(std::move(item));
    if (PeekIs(TokenKind::kComma)) {
      ++m_pos;
      continue;
    }
    if (PeekIs(TokenKind::kRParen)) {
      ++m_pos;
      // The printed form can be built only now, since ArgText walks the finished elements.
      arg->text = ArgText(*arg);
      return true;
    }
    if (AtEnd()) return Fail(where + ": the '(' after Array has no closing ')'");
    return Fail(element + ": unexpected " + Describe(Peek()) + " after it");
  }
}

bool LineReader::ReadInnerCall(const std::string& where, QxvRuleArg* arg) {
  arg->kind = QxvRuleArgKind::kCall;
  ++m_pos;  // `QX`
  // Its arguments are named after QX, whatever the statement starts from.
  const std::string root = std::exchange(m_root, "QX");
  while (PeekIs(TokenKind::kDot)) {
    ++m_pos;
    if (!PeekIs(TokenKind::kName))
      return Fail(where + ": a member name must follow '.', not " +
                  (AtEnd() ? std::string("the end of the line") : Describe(Peek())));
    if (arg->chain.size() == kQxvRuleFileMaxChain)
      return Fail(where + ": a chain of more than " + std::to_string(kQxvRuleFileMaxChain) +
                  " members is not supported");
    arg->chain.push_back(QxvRuleCall{std::string(Peek().text), false, {}});
    ++m_pos;
    if (PeekIs(TokenKind::kLParen)) {
      ++m_pos;
      // Resetting to false afterwards is right because ReadArgument comes here only while m_inner
      // is false.
      m_inner = true;  // its arguments are literals
      const bool read = ReadArguments(true, &arg->chain.back());
      m_inner = false;
      if (!read) return false;
    }
  }
  m_root = root;
  arg->text = ArgText(*arg);
  return true;
}

bool LineReader::ReadLiteral(const std::string& where, QxvRuleArg* arg) {
  // Covers `(1,,2)`, `(,1)`, `(1,)` and a line that ends after a comma. It must come before Peek,
  // which needs a token.
  if (AtEnd() || PeekIs(TokenKind::kComma) || PeekIs(TokenKind::kRParen))
    return Fail(where + " is missing: empty arguments are not supported");
  const Token& t = Peek();
  switch (t.kind) {
    case TokenKind::kString:
      arg->kind = QxvRuleArgKind::kString;
      // For a string `text` is the bare value; ArgText puts the quotes back. For the other kinds
      // `text` is already the printed form.
      arg->text = t.value;
      ++m_pos;
      return true;
    case TokenKind::kNumber:
      ++m_pos;
      return ReadNumber(where, {}, t.text, arg);
    case TokenKind::kOperator:
      // One sign directly before a number token is part of the literal. Spaces are gone by now, so
      // `- 5` reads as -5, while `--5` and `-x` are refused as expressions.
      if ((t.text == "-" || t.text == "+") && m_pos + 1 < m_tokens.size() &&
          m_tokens[m_pos + 1].kind == TokenKind::kNumber) {
        m_pos += 2;
        return ReadNumber(where, t.text, m_tokens[m_pos - 1].text, arg);
      }
      return Fail(where + ": the operator " + Describe(t) + " outside a string is not supported: " + kOnlyQx);
    case TokenKind::kName:
      if (IsOneOf(t.text, {"True", "False"})) {
        arg->kind = QxvRuleArgKind::kBoolean;
        arg->boolean = SameNoCase(t.text, "True");
        arg->text = arg->boolean ? "True" : "False";
        ++m_pos;
        return true;
      }
      // Has to precede the general QX test below, otherwise a nested call would get the message
      // meant for the outer level.
      if (m_inner && IsOneOf(t.text, {"QX", "Array"}))
        return Fail(where + ": " + Describe(t) +
                    " inside an Array or the arguments of an inner call is not supported: use literals there");
      // Outside nested arguments, a QX followed by '.' was taken by ReadInnerCall, so this is
      // reached for QX without a dot after it.
      if (SameNoCase(t.text, "QX"))
        return Fail(where + ": a call of QX. inside an argument is an expression, which the host cannot evaluate: " +
                    kOnlyQx);
      return Fail(where + ": " + Describe(t) +
                  " is a variable, constant or function, which the host cannot evaluate: arguments must be strings, "
                  "numbers, True, False, Array(...) of them, or a call of QX.");
    case TokenKind::kLParen:
      return Fail(where + ": parentheses in an argument are an expression, which the host cannot evaluate: " +
                  kOnlyQx);
    default:
      return Fail(where + ": unexpected " + Describe(t));
  }
}

bool LineReader::ReadNumber(const std::string& where, std::string_view sign, std::string_view digits,
                            QxvRuleArg* arg) {
  // Keeps the literal as written, sign included, so `+1.50` is printed back unchanged rather than
  // reformatted from the parsed value.
  arg->text = std::string(sign == "-" ? "-" : sign == "+" ? "+" : "") + std::string(digits);
  const bool negative = sign == "-";
  const bool integral = digits.find_first_of(".eE") == std::string_view::npos;
  // The digits are parsed without their sign into 64 bits and negated before the range test, so
  // the lowest 32-bit value fits: -2147483648 is an integer, while 2147483648 goes on to become a
  // double. Negating cannot overflow, as v is not negative.
  if (integral) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      if (negative) v = -v;
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        arg->kind = QxvRuleArgKind::kInteger;
        arg->integer = static_cast<int32_t>(v);
        return true;
      }
    }
  }
  // Larger integers become doubles, as in VBScript.
  double d = 0.0;
  // std::from_chars takes no leading '+', one more reason the sign travels apart from the digits.
  // It also ignores the locale, so '.' is the decimal point everywhere. A literal such as 1e999 is
  // reported as out of range.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(d))
    return Fail(where + ": the number " + arg->text.substr(0, 40) + (arg->text.size() > 40 ? "..." : "") +
                " is out of range");
  arg->kind = QxvRuleArgKind::kNumber;
  arg->number = negative ? -d : d;
  return true;
}

// Beyond kQxvRuleFileMaxErrors only a count is kept, so a file with errors on every line cannot
// grow the list without bound, and the caller can still say how many were left out.
void AddError(QxvRuleErrors* errors, int line, std::string message) {
  if (errors->kept.size() < kQxvRuleFileMaxErrors)
    errors->kept.push_back(QxvRuleError{line, std::move(message)});
  else
    ++errors->dropped;
}

std::string KeywordOf(bool isFunction) { return isFunction ? "Function" : "Sub"; }

}  // namespace

// Walks the text line by line, with `open` and its companions as the only state carried between
// lines. Problems do not stop the walk, apart from a file that is too large. A routine can
// therefore be present in the result and still carry errors, so a caller has to look at both error
// lists.
QxvRuleFile QxvReadRuleFile(std::string_view text) {
  QxvRuleFile file;
  if (text.size() > kQxvRuleFileMaxBytes) {
    AddError(&file.errors, 0, QxvRuleFileTooLarge(text.size()));
    return file;
  }
  // Editors on the home platform save UTF-8 with a byte-order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // The routine whose End has not come yet: its index in file.routines, or
  // none when it could not be kept (too many routines).
  bool open = false;
  size_t openIndex = SIZE_MAX;
  bool openIsFunction = false;
  std::string openName;
  int openLine = 0;
  bool tooMany = false;
  std::vector<std::string> variables;  // those the open routine's Set lines gave objects so far

  int lineNumber = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For "A\nB" the lines are [0,1) and [2,3), and pos ends at 4, past the size of 3, which ends
    // the loop. A final newline adds no empty extra line.
    pos = end + 1;
    ++lineNumber;
    // Removes the CR of a CRLF ending. A CR elsewhere in the line stays and, outside strings and
    // comments, is refused as a control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Refusals of statements go to the routine that holds them, and to the file when no kept
    // routine is open. The pointer is taken anew for each line because adding a routine may move
    // the vector's elements.
    QxvRuleErrors* errors = open && openIndex != SIZE_MAX ? &file.routines[openIndex].errors : &file.errors;
    if (line.size() > kQxvRuleFileMaxLineBytes) {
      AddError(&file.errors, lineNumber,
               "the line is longer than " + std::to_string(kQxvRuleFileMaxLineBytes) + " bytes");
      continue;
    }
    // A NUL would cut the text short wherever it becomes a C string (a BSTR
    // handed to a method), so that a string would not say what it shows.
    if (line.find('\0') != std::string_view::npos) {
      AddError(&file.errors, lineNumber, "the line holds a NUL byte (U+0000), which a rule file may not hold");
      continue;
    }
    if (!ValidUtf8(line)) {
      AddError(&file.errors, lineNumber, "the line is not valid UTF-8 text");
      continue;
    }
    LineReader reader(line);
    if (!reader.Tokenize()) {
      AddError(errors, lineNumber, reader.Error());
      continue;
    }
    if (reader.Tokens().empty()) continue;

    std::string name;
    bool isFunction = false;
    // Headers are tested first, also while a routine is open, so that a forgotten End does not
    // swallow the next routine.
    if (reader.IsRoutineHeader(&name, &isFunction)) {
      if (open) {
        AddError(&file.errors, lineNumber,
                 KeywordOf(isFunction) + " " + name + " begins inside " + KeywordOf(openIsFunction) + " " +
                     openName + " (line " + std::to_string(openLine) + "), which has no End " +
                     KeywordOf(openIsFunction) + " before it");
      }
      // A header always starts a new routine, even after the complaint above; the earlier one
      // keeps the statements read so far. Variables do not carry over.
      open = true;
      variables.clear();
      openIsFunction = isFunction;
      openName = name;
      openLine = lineNumber;
      // Stays at this value for a duplicate or surplus routine. Its body is still read and
      // checked, but its statements are not kept and its errors go to the file.
      openIndex = SIZE_MAX;
      // Names are compared without case and Sub and Function share them, so `Function run` after
      // `Sub Run` is a duplicate. The first definition stays.
      if (const QxvRuleRoutine* same = QxvFindRoutine(file, name)) {
        AddError(&file.errors, lineNumber,
                 "a routine named " + name + " is already defined at line " + std::to_string(same->line));
      } else if (file.routines.size() == kQxvRuleFileMaxRoutines) {
        // Reported once, at the first routine over the limit, so the surplus ones do not fill the
        // error list.
        if (!tooMany)
          AddError(&file.errors, lineNumber,
                   "the file has more than " + std::to_string(kQxvRuleFileMaxRoutines) + " routines");
        tooMany = true;
      } else {
        openIndex = file.routines.size();
        file.routines.push_back(QxvRuleRoutine{name, isFunction, lineNumber, {}, {}});
      }
      continue;
    }
    // Must come before the checks below: the reader already holds a refusal, and reading the line
    // as a statement would only repeat it.
    if (!reader.Error().empty()) {  // a malformed header
      AddError(&file.errors, lineNumber, reader.Error());
      continue;
    }
    if (reader.IsRoutineEnd(&isFunction)) {
      if (!open)
        AddError(&file.errors, lineNumber, "End " + KeywordOf(isFunction) + " without a " + KeywordOf(isFunction));
      else if (isFunction != openIsFunction)
        AddError(&file.errors, lineNumber,
                 "End " + KeywordOf(isFunction) + " closes " + KeywordOf(openIsFunction) + " " + openName + " (line " +
                     std::to_string(openLine) + ")");
      // Any End closes the open routine, even one of the wrong kind, so a single mismatch does not
      // make the following lines look misplaced.
      open = false;
      continue;
    }
    if (!open) {
      // `Option Explicit` is accepted without effect anywhere outside a routine. Inside one it is
      // read as a statement and refused, as it does not begin with QX.
      if (!reader.IsOptionExplicit())
        AddError(&file.errors, lineNumber, "statements outside a Sub routine are not supported");
      continue;
    }
    QxvRuleStatement statement;
    statement.line = lineNumber;
    if (reader.ReadStatement(variables, &statement)) {
      // Added only after the line was read, so `Set x = x.Member()` is refused unless an earlier
      // line set x. It has to precede the move below, which empties the statement.
      if (!statement.setVariable.empty() && !Known(variables, statement.setVariable))
        variables.push_back(statement.setVariable);
      if (openIndex != SIZE_MAX) file.routines[openIndex].statements.push_back(std::move(statement));
    } else {
      AddError(errors, lineNumber, reader.Error());
    }
  }
  // Reported at the header's line, since the end of the file would not show which routine is
  // meant. The routine itself stays in the result.
  if (open)
    AddError(&file.errors, openLine,
             KeywordOf(openIsFunction) + " " + openName + " has no End " + KeywordOf(openIsFunction));
  return file;
}

std::string QxvRuleFileTooLarge(uint64_t size, uint64_t limit) {
  return "the file has " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
         " the host reads";
}

// The pointer leads into file.routines, so it is valid only until that vector changes or the file
// goes away. Answers null when no routine has the name.
const QxvRuleRoutine* QxvFindRoutine(const QxvRuleFile& file, std::string_view name) {
  for (const QxvRuleRoutine& r : file.routines)
    if (SameNoCase(r.name, name)) return &r;
  return nullptr;
}

namespace {

// Calls itself for array elements and QxvRuleChainText for calls, which comes back here for its
// arguments. Integers, numbers and booleans are printed from `text`, as the reader stored it.
std::string ArgText(const QxvRuleArg& a) {
  switch (a.kind) {
    case QxvRuleArgKind::kString:
      return QxvRuleQuoted(a.text);
    case QxvRuleArgKind::kArray: {
      std::string s = "Array(";
      for (size_t i = 0; i < a.elements.size(); ++i) s += (i ? ", " : "") + ArgText(a.elements[i]);
      return s + ")";
    }
    case QxvRuleArgKind::kCall:
      return QxvRuleChainText(a.chain);
    default:
      return a.text;
  }
}

}  // namespace

std::string QxvRuleChainText(const std::vector<QxvRuleCall>& chain, std::string_view root) {
  std::string s(root);
  for (const QxvRuleCall& call : chain) {
    s += '.';
    s += call.name;
    // Parentheses are left out only when none were written and there are no arguments. The form
    // `QX.Round -5` is therefore printed as `QX.Round(-5)`, while `QX.Member` and `QX.Member()`
    // each keep their shape.
    if (!call.parenthesized && call.args.empty()) continue;
    s += '(';
    for (size_t i = 0; i < call.args.size(); ++i) s += (i ? ", " : "") + ArgText(call.args[i]);
    s += ')';
  }
  return s;
}

// Rebuilds the statement from what was read, so spacing, comments and a leading `Call` are not in
// it.
std::string QxvRuleStatementText(const QxvRuleStatement& statement) {
  const std::string set = statement.setVariable.empty() ? "" : "Set " + statement.setVariable + " = ";
  return set + QxvRuleChainText(statement.chain, statement.object.empty() ? "QX" : statement.object);
}

// The reverse of what Tokenize does with a string: the value say "hi" becomes `"say ""hi"""`,
// which reads back to the same value.
std::string QxvRuleQuoted(std::string_view text) {
  std::string s = "\"";
  for (char ch : text) {
    if (ch == '"') s += '"';
    s += ch;
  }
  return s + "\"";
}

// Ignores case like the other name lookups. A result of -1 means the name is not in
// kQxvRulesFunctions, so callers must test for it before using the code.
int QxvRulesFunctionOf(std::string_view routineName) {
  for (const QxvRulesFunctionName& f : kQxvRulesFunctions)
    if (SameNoCase(routineName, f.name)) return f.code;
  return -1;
}

std::string QxvRulesFunctionNames() {
  std::string names;
  // The separator goes before each name but the first, so the list has no trailing comma; it
  // follows the order of the table.
  for (const QxvRulesFunctionName& f : kQxvRulesFunctions) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}
