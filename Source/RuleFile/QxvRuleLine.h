// QxvRuleLine.h - one statement of a rule file, as the reader's parts share
// it: its tokens (QxvRuleTokens.cpp), its structure and statement
// (QxvRuleTokens.cpp, QxvRuleArguments.cpp), read by QxvReadRuleFile
// (QxvRuleFile.cpp). Internal to the reader.
#pragma once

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
  std::string value;      // a string's value with its quotes undone
};

// ASCII case ignored.
bool SameNoCase(std::string_view a, std::string_view b);
bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words);
// A token as a message names it: names and characters quoted, short.
std::string Describe(const Token& t);
// Whether `name` is one of the variables (the names that Set lines gave objects).
bool Known(const std::vector<std::string>& variables, std::string_view name);
// An argument as the host prints it (see QxvRuleStatementText).
std::string ArgText(const QxvRuleArg& a);

// Hands `sink` each chain of members of QX that the tokens of a statement
// starting on `line` write (QxvRuleChainSink).
void ReportChains(const std::vector<Token>& tokens, int line, const QxvRuleChainSink& sink);

inline constexpr const char* kOnlyQx = "the host runs only calls of QX. with literal arguments";

class LineReader {
 public:
  explicit LineReader(std::string_view line) : m_line(line) {}

  // Cuts the line into tokens up to a comment; false after a refusal.
  bool Tokenize();
  const std::vector<Token>& Tokens() const { return m_tokens; }
  const std::string& Error() const { return m_error; }
  // Whether the refusal is of something a script engine runs (QxvRuleError::unsupported).
  bool ErrorIsUnsupported() const { return m_unsupported; }

  // The structure lines. Each answers whether the line is one; a malformed one is refused.
  bool IsRoutineHeader(std::string* name, bool* isFunction);
  bool IsRoutineEnd(bool* isFunction) const;
  bool IsOptionExplicit() const;

  // Reads the line as one statement; false after a refusal. `variables` are
  // the names that Set lines before it in the routine gave objects.
  bool ReadStatement(const std::vector<std::string>& variables, QxvRuleStatement* statement);

 private:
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
  bool AtEnd() const { return m_pos >= m_tokens.size(); }
  const Token& Peek() const { return m_tokens[m_pos]; }
  bool PeekIs(TokenKind kind) const { return !AtEnd() && Peek().kind == kind; }
  bool PeekIsOperator(char op) const { return PeekIs(TokenKind::kOperator) && Peek().text == std::string_view(&op, 1); }

  size_t ScanNumber(size_t i) const;
  // The end of a hexadecimal or octal literal that starts at i (`&H1F`, `&O17`, `&HFFFF&`), or i.
  size_t ScanRadixNumber(size_t i) const;
  bool ReadArguments(bool parenthesized, QxvRuleCall* call);
  bool ReadArgument(const std::string& where, QxvRuleArg* arg);
  // A string, number, True or False (the elements of Array and the arguments of an inner call).
  bool ReadLiteral(const std::string& where, QxvRuleArg* arg);
  bool ReadArray(const std::string& where, QxvRuleArg* arg);
  // `QX.Member{.Member}` as an argument, its links with literal arguments only.
  bool ReadInnerCall(const std::string& where, QxvRuleArg* arg);
  bool ReadNumber(const std::string& where, std::string_view sign, std::string_view digits, QxvRuleArg* arg);
  bool ReadRadixNumber(const std::string& where, bool negative, std::string_view digits, QxvRuleArg* arg);

  // `Set NAME =` at the start of the statement, read into statement->setVariable; false after a refusal.
  bool ReadSet(QxvRuleStatement* statement);

  std::string_view m_line;
  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  std::string m_error;
  bool m_unsupported = false;
  std::string m_root = "QX";  // what the statement's chain starts from, for messages
  bool m_inner = false;       // reading the arguments of a call that is itself an argument
};

}  // namespace qxv_rule_line
