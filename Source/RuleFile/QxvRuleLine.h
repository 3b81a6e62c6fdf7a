// QxvRuleLine.h - one statement of a rule file, as the reader's parts share
// it: its tokens (QxvRuleTokens.cpp), its structure and statement
// (QxvRuleTokens.cpp, QxvRuleArguments.cpp), read by QxvReadRuleFile
// (QxvRuleFile.cpp). Internal to the reader.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QxAscii.h"
#include "QxvRuleFile.h"

namespace qxv_rule_line {

enum CharClass : uint8_t {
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

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> c{};
  for (auto& x : c) x = kOtherChar;
  c[' '] = c['\t'] = kSpace;
  for (int ch = 'A'; ch <= 'Z'; ++ch) c[ch] = c[QxAsciiLower(static_cast<char>(ch))] = kLetter;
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
inline constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline uint8_t ClassOf(char ch) { return kClass[static_cast<unsigned char>(ch)]; }

// ORDER: kTokenNames follows TokenKind.
enum class TokenKind : uint8_t { kName, kString, kNumber, kDot, kLParen, kRParen, kComma, kColon, kOperator, kOther };
inline constexpr const char* kTokenNames[] = {"a name",     "a string", "a number", "'.'", "'('", "')'",
                                              "','",        "':'",      "an operator", "a character"};
static_assert(sizeof(kTokenNames) / sizeof(kTokenNames[0]) == static_cast<size_t>(TokenKind::kOther) + 1);

struct Token {
  TokenKind kind;
  std::string_view text;  // into the line, which the reader keeps alive
};

// ASCII case ignored.
inline bool SameNoCase(std::string_view a, std::string_view b) { return QxAsciiEqualNoCase(a, b); }
inline bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [word](std::string_view w) { return SameNoCase(word, w); });
}
// A token as a message names it: names and characters quoted, short.
std::string Describe(const Token& t);
// An argument as the host prints it (see QxvRuleStatementText).
std::string ArgText(const QxvRuleArg& a);

// Where an argument stands, for a refusal to name ("argument 2 of QX.Name, element 0 of Array").
struct Where {
  std::string_view root, name;              // the call's
  size_t argument = 0, element = SIZE_MAX;  // none
  std::string Text() const;
};

// The names that Set lines gave objects, ASCII case ignored. Each is kept
// as written in one buffer and found through a table of offsets, at most
// half full, so that a routine of many variables costs a few bytes more than
// their names and a lookup takes the same time however many there are.
class NameSet {
 public:
  bool Contains(std::string_view name) const;
  void Add(std::string_view name);  // a name not contained yet
  void Clear();

 private:
  // The slot that holds name, or the empty one where it would go.
  size_t Slot(std::string_view name) const;
  std::string m_names;            // each name as its length (one byte) and its letters
  std::vector<uint32_t> m_slots;  // 0 empty, else the offset of a name's letters in m_names
  size_t m_count = 0;
};

inline constexpr const char* kOnlyQx = "the host runs only calls of QX. with literal arguments";

// Reads one formed statement. Tokenize keeps the tokens of a statement of
// up to kKeptTokens of them, which every later reading of it reads again;
// those of a longer one are made anew as each reading asks for them and
// forgotten once read past, so that what a statement's reading holds does not
// grow with the statement: a refusal (an Array's count passed, say) ends the
// tokenising where it stands.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : m_line(line) {}
  // Reads `line` afresh, keeping the room its tokens had: a reader reused
  // for each statement of a file makes no allocation for them.
  LineReader& Reset(std::string_view line);

  // Checks the line's characters up to a comment (a string left open, a
  // character outside a string); false after a refusal. A refusal of a
  // character outranks every other of the line.
  bool Tokenize();
  // The most parentheses open at once in what Tokenize read, and those left
  // open at its end (less than 0 for a ')' too many).
  size_t Nesting() const { return m_deepest; }
  ptrdiff_t OpenAtEnd() const { return m_openAtEnd; }
  bool Empty() { return At(0) == nullptr; }
  // Token k when it is a name, else empty; read before ReadStatement.
  std::string_view Word(size_t k);
  const std::string& Error() const { return m_error; }
  // Whether the refusal is of something a script engine runs (QxvRuleError::unsupported).
  bool ErrorIsUnsupported() const { return m_unsupported; }
  // Whether the refusal is of what no text holds (QxvRuleError::limit).
  bool ErrorIsLimit() const { return m_limit; }
  // The argument the refusal is of (QxvRuleError::argument), or empty.
  const std::string& ErrorArgument() const { return m_argument; }

  // The structure lines. Each answers whether the line is one; a malformed one is refused.
  bool IsRoutineHeader(std::string* name, bool* isFunction);
  bool IsRoutineEnd(bool* isFunction);
  bool IsOptionExplicit();

  // Reads the line as one statement; false after a refusal. `variables` are
  // the names that Set lines before it in the routine gave objects; null
  // when the statement is read again after it was read once with them, so
  // that any name it starts from is one.
  bool ReadStatement(const NameSet* variables, QxvRuleStatement* statement);
  // The line as one argument, Array(...) or QX.Member{.Member}, its elements
  // or links kept: what QxvRuleArrayElements and QxvRuleInnerChain read again.
  bool ReadElements(std::vector<QxvRuleArg>* elements);
  bool ReadChain(std::vector<QxvRuleCall>* chain);
  // Hands `sink` each chain of members of QX that the line, a statement
  // starting on `line`, writes (QxvRuleChainSink), in the order the chains
  // begin: the one reading of a reader just made, or Reset, for a line that
  // was tokenised; its tokens read once, a few at a time.
  void ReportChains(int line, const QxvRuleChainSink& sink);

 private:
  // Where tokenising stands: the next character, the tokens made so far and the kind of the last.
  struct Cursor {
    size_t pos = 0;
    size_t made = 0;
    TokenKind last = TokenKind::kOther;
  };
  enum class Lexed { kToken, kEnd, kRefused };
  // The next token from c; kRefused after Fail.
  Lexed Lex(Cursor& c, Token* t);
  // Every refusal of the line leaves through here: the first one is kept.
  // Fail refuses a mistake, Unsupported what a script engine would run.
  bool Fail(std::string message) {
    if (m_error.empty()) m_error = std::move(message);
    return false;
  }
  bool Unsupported(std::string message) {
    if (m_error.empty()) m_unsupported = true;
    return Fail(std::move(message));
  }
  bool NoText(std::string message) {
    if (m_error.empty()) m_limit = true;
    return Fail(std::move(message));
  }
  bool FailArgument(std::string message, std::string_view argument) {
    if (m_error.empty()) m_argument = std::string(argument);
    return Fail(std::move(message));
  }
  // Token k, made when first asked for; null past the last. A Token& taken
  // before another token is made, or before Forget, can be stale: copy it.
  const Token* At(size_t k) { return !m_kept ? Made(k) : k < m_tokens.size() ? &m_tokens[k] : nullptr; }
  const Token* Made(size_t k);  // At, for tokens not kept
  // Drops the tokens read past, where they are not kept.
  void Forget();
  bool AtEnd() { return At(m_pos) == nullptr; }
  const Token& Peek() { return *At(m_pos); }
  bool PeekIs(TokenKind kind) { return !AtEnd() && Peek().kind == kind; }
  bool PeekIsOperator(char op) { return PeekIs(TokenKind::kOperator) && Peek().text == std::string_view(&op, 1); }
  bool Known(const NameSet* variables, std::string_view name) const {
    return variables ? variables->Contains(name) : !SameNoCase(name, "QX");
  }
  Where ArgumentOf(const QxvRuleCall& call) const { return Where{m_root, call.name, call.args.size() + 1}; }

  size_t ScanNumber(size_t i) const;
  bool ReadArguments(bool parenthesized, QxvRuleCall* call);
  bool ReadArgument(const Where& where, QxvRuleArg* arg);
  // A string, number, True or False (the elements of Array and the arguments of an inner call).
  bool ReadLiteral(const Where& where, QxvRuleArg* arg);
  // Array(...) into arg->text, each element into *elements when given.
  bool ReadArray(const Where& where, QxvRuleArg* arg, std::vector<QxvRuleArg>* elements = nullptr);
  // `QX.Member{.Member}` as an argument, its links with literal arguments
  // only, into arg->text, the links into *chain when given.
  bool ReadInnerCall(const Where& where, QxvRuleArg* arg, std::vector<QxvRuleCall>* chain = nullptr);
  bool ReadNumber(const Where& where, std::string_view sign, std::string_view digits, QxvRuleArg* arg);
  bool ReadRadixNumber(const Where& where, bool negative, std::string_view digits, QxvRuleArg* arg);

  // `Set NAME =` at the start of the statement, read into statement->setVariable; false after a refusal.
  bool ReadSet(QxvRuleStatement* statement);

  static constexpr size_t kKeptTokens = 256;
  std::string_view m_line;
  std::vector<Token> m_tokens;  // those made and not forgotten, from token m_first on
  bool m_kept = false;          // Tokenize kept every token of the line
  size_t m_first = 0;
  Cursor m_cursor;
  size_t m_pos = 0;
  std::string m_error;
  bool m_unsupported = false;
  bool m_limit = false;
  std::string m_argument;
  size_t m_deepest = 0;     // Nesting
  ptrdiff_t m_openAtEnd = 0;
  std::string_view m_root = "QX";  // what the statement's chain starts from, for messages
  bool m_inner = false;       // reading the arguments of a call that is itself an argument
};

}  // namespace qxv_rule_line
