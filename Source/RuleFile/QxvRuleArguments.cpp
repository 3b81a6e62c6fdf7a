// QxvRuleArguments.cpp - reading the tokens of one line as a statement: the
// chain after `QX` (or a variable), `Call` and `Set NAME =`, and each
// argument (literals, Array(...), inner calls of QX.); and printing a
// statement again the way it reads.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "QxDecimalText.h"
#include "QxRadixLiteral.h"
#include "QxvRuleLine.h"

namespace qxv_rule_line {

namespace {

// The words a variable may not be named: VBScript's own and the host's.
bool IsReservedWord(std::string_view word) {
  // ReadSet refuses these names before it stores one. Since `QX` is among them, a Set statement
  // cannot give a variable the name of the root object.
  return IsOneOf(word, {"QX", "If", "Then", "Else", "ElseIf", "End", "Select", "Case", "For", "Each", "Next", "Do",
                        "Loop", "While", "Wend", "Until", "Exit", "With", "On", "GoTo", "Resume", "Stop", "Execute",
                        "ExecuteGlobal", "Class", "Dim", "ReDim", "Set", "Const", "Let", "Erase", "Static", "Public",
                        "Private", "Call", "Sub", "Function", "Option", "Nothing", "Empty", "Null", "True", "False",
                        "Me", "Not", "And", "Or", "Mod", "Is", "New", "Rem"});
}

// A string token's value: its quotes undone, each run up to a quote at once.
std::string StringValue(std::string_view text) {
  // The token still has its outer quotes, so it must hold at least two characters, and a quote
  // inside it must be one of a pair. The token "a""b" loses its ends, then the loop appends a" and
  // skips the second quote, and the last append adds b, giving a"b.
  std::string value;
  text = text.substr(1, text.size() - 2);
  for (size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 2))
    value.append(text.substr(0, quote + 1));  // and the quote it doubles
  return value.append(text);
}

}  // namespace

std::string Where::Text() const {
  // An argument number of 0 means no position, and the text is then empty, as for the Where{} that
  // ReadElements and ReadChain pass. SIZE_MAX as the element means the argument itself is meant.
  // Element numbers start at 0, so the first one reads "argument 2 of QX.Member, element 0 of
  // Array".
  const std::string call =
      argument ? "argument " + std::to_string(argument) + " of " + std::string(root) + "." + std::string(name) : "";
  return element == SIZE_MAX ? call : call + ", element " + std::to_string(element) + " of Array";
}

// Expects m_pos on `Set` and leaves it on the first token after '=', where ReadStatement goes on
// as it would for a line without the prefix. The variable is stored last, so a refused line leaves
// setVariable untouched; later checks take a non-empty setVariable to mean that the answer is
// used.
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

// Takes the line from left to right: an optional `Call` or `Set NAME =`, the root, the chain of
// members, then arguments without parentheses if tokens are left. The statement is filled in along
// the way, so after a false return it may hold a partly read chain and must not be used.
bool LineReader::ReadStatement(const NameSet* variables, QxvRuleStatement* statement) {
  m_pos = 0;
  bool viaCall = false;
  // Only remembered here: viaCall decides after the chain whether several arguments may stand in
  // parentheses and whether arguments may stand without them.
  if (PeekIs(TokenKind::kName) && SameNoCase(Peek().text, "Call")) {
    viaCall = true;
    ++m_pos;
    if (AtEnd()) return Fail("'Call' names nothing to call");
  } else if (PeekIs(TokenKind::kName) && SameNoCase(Peek().text, "Set") && At(2) &&
             At(2)->kind == TokenKind::kOperator && At(2)->text == "=") {
    // The condition above wants '=' as the third token. A line such as `Set x` does not meet it,
    // keeps m_pos at 0 and is refused further down together with Dim and Const.
    if (!ReadSet(statement)) return false;
    // Only an object that a call answers can be kept.
    if (!PeekIs(TokenKind::kName) || !(SameNoCase(Peek().text, "QX") || Known(variables, Peek().text)))
      return Unsupported("'Set' declares or sets a variable: the host sets one only to what a call of QX. (or of a "
                  "variable set before) answers, not " + Describe(Peek()));
  }
  if (!PeekIs(TokenKind::kName)) return Fail("a statement must begin with QX., not " + Describe(Peek()));
  // QX is compared before the known variables, so it means the host object whatever the set
  // contains. For a variable, object keeps the name as this line spells it; for QX it stays empty,
  // which QxvRuleStatementText prints as QX.
  const std::string first(Peek().text);
  if (!SameNoCase(first, "QX") && Known(variables, first)) {
    statement->object = first;
    // m_root takes the text without copying it, and messages and Where use it until the statement
    // ends, so the characters behind a token must outlive the token.
    m_root = Peek().text;
  } else if (!SameNoCase(first, "QX")) {
    // The refusals go from the specific to the general, so that each line gets the message that
    // fits it: control flow, declarations, an assignment such as `x = 5`, and last any other name.
    // The later ones cut the name at 40 characters to keep the message short.
    if (IsOneOf(first, {"If", "Then", "Else", "ElseIf", "End", "Select", "Case", "For", "Each", "Next", "Do", "Loop",
                        "While", "Wend", "Until", "Exit", "With", "On", "GoTo", "Resume", "Stop", "Execute",
                        "ExecuteGlobal", "Class"}))
      return Unsupported("'" + first + "' is control flow: " + kOnlyQx);
    if (IsOneOf(first, {"Dim", "ReDim", "Set", "Const", "Let", "Erase", "Static", "Public", "Private"}))
      return Unsupported("'" + first + "' declares or sets a variable: " + kOnlyQx);
    if (At(m_pos + 1) && At(m_pos + 1)->kind == TokenKind::kOperator && At(m_pos + 1)->text == "=")
      return Unsupported("assigning to the variable '" + first.substr(0, 40) + "' is not supported: " + kOnlyQx);
    return Unsupported("'" + first.substr(0, 40) + "' is not QX: " + kOnlyQx +
                ", not calls of other routines or functions");
  }
  ++m_pos;
  if (!PeekIs(TokenKind::kDot))
    return Fail(std::string(m_root) + " alone calls nothing: a '.' and a member name must follow it");
  while (PeekIs(TokenKind::kDot)) {
    ++m_pos;
    if (!PeekIs(TokenKind::kName))
      return Fail("a member name must follow '.', not " + (AtEnd() ? std::string("the end of the line") : Describe(Peek())));
    // Tested before the link is added, so a chain of exactly the limit passes and the next member
    // is refused.
    if (statement->chain.size() == kQxvRuleFileMaxChain)
      return Fail("a chain of more than " + std::to_string(kQxvRuleFileMaxChain) + " members is not supported");
    // The link starts without parentheses or arguments. ReadArguments sets the flag when a '('
    // follows, which keeps `QX.Member` and `QX.Member()` apart when they are printed.
    statement->chain.push_back(QxvRuleCall{std::string(Peek().text), false, {}});
    ++m_pos;
    if (PeekIs(TokenKind::kLParen)) {
      ++m_pos;
      if (!ReadArguments(true, &statement->chain.back())) return false;
    }
  }
  // The '.' required above means the loop ran at least once, so the chain has a last link. The
  // reference stays valid because no link is added after this point.
  QxvRuleCall& last = statement->chain.back();
  // A call whose answer is not used takes its arguments without parentheses; one
  // argument in them is an expression of its own, and `Call` takes them all.
  if (AtEnd() && last.parenthesized && last.args.size() > 1 && !viaCall && statement->setVariable.empty()) {
    // The path in the message has the member names alone, without the arguments of earlier links,
    // so `QX.A(1).B(2, 3)` is shown as QX.A.B.
    std::string path(m_root);
    for (const QxvRuleCall& link : statement->chain) path += "." + link.name;
    return Fail("Cannot use parentheses when calling a Sub: give " + path + " its " +
                std::to_string(last.args.size()) + " arguments without them, or write Call before it (Call " + path +
                "(...))");
  }
  // Past this point tokens are left over. They are either the arguments of the statement form or
  // an error, and the checks below remove the errors one by one until only that form remains.
  if (AtEnd()) return true;
  auto member = [&] { return std::string(m_root) + "." + last.name; };
  if (PeekIsOperator('='))
    return Unsupported("assigning to " + member() + " is not supported: " + kOnlyQx);
  // A sign may begin the first argument of the statement form (`QX.Round -5`).
  if (PeekIs(TokenKind::kOperator) && (last.parenthesized || (!PeekIsOperator('-') && !PeekIsOperator('+'))))
    return Unsupported("the operator " + Describe(Peek()) + " outside a string is not supported: " + kOnlyQx);
  // `QX.Member(...)(0)` indexes the answer, which a script engine does.
  if (last.parenthesized && PeekIs(TokenKind::kLParen))
    return Unsupported("'(' follows the arguments of " + member() + ": indexing an answer is an expression, which "
                       "the host cannot evaluate: " + kOnlyQx);
  // Operators and '(' were handled above with messages of their own, so this catches the rest,
  // such as a string or a name after the ')'. From here on the last link has no parentheses, which
  // neither `Call` nor `Set` accepts together with arguments.
  if (last.parenthesized)
    return Fail(Describe(Peek()) + " follows the arguments of " + member() + ", where the statement must end");
  if (viaCall) return Fail("'Call' needs the arguments in parentheses: Call " + member() + "(...)");
  if (!statement->setVariable.empty())
    return Fail("'Set' needs the arguments in parentheses: Set " + statement->setVariable + " = " + member() + "(...)");
  return ReadArguments(false, &last);
}

// The arguments of a call, `(` already read when parenthesized; up to the
// closing `)`, else to the end of the line.
bool LineReader::ReadArguments(bool parenthesized, QxvRuleCall* call) {
  // Set before the empty list is tested, so that `()` is remembered although it adds no argument.
  // Without parentheses the caller must make sure that a token is left, because an empty list is
  // refused there as a missing argument.
  call->parenthesized = parenthesized;
  if (parenthesized && PeekIs(TokenKind::kRParen)) {
    ++m_pos;
    return true;
  }
  for (;;) {
    Forget();
    // Another pass starts only after a comma, so a list of exactly the limit is accepted. A comma
    // with nothing behind it, as in `(1, )`, also starts a pass, and ReadLiteral then reports the
    // missing argument.
    if (call->args.size() == kQxvRuleFileMaxArgs)
      return Fail("more than " + std::to_string(kQxvRuleFileMaxArgs) + " arguments are not supported");
    const Where where = ArgumentOf(*call);
    QxvRuleArg arg;
    if (!ReadArgument(where, &arg)) return false;
    call->args.push_back(std::move(arg));
    if (AtEnd()) {
      if (parenthesized) return Fail("the '(' after " + std::string(m_root) + "." + call->name + " has no closing ')'");
      return true;
    }
    if (PeekIs(TokenKind::kComma)) {
      ++m_pos;
      continue;
    }
    if (parenthesized && PeekIs(TokenKind::kRParen)) {
      ++m_pos;
      return true;
    }
    if (PeekIs(TokenKind::kOperator))
      return Unsupported(where.Text() + ": the operator " + Describe(Peek()) + " outside a string is not supported: " + kOnlyQx);
    return Fail(where.Text() + " is followed by " + Describe(Peek()) + ", where ',' or " +
                (parenthesized ? "')'" : "the end of the statement") + " must follow it");
  }
}

// Array and QX are recognized only together with the token that follows them, and only outside
// another Array or inner call. With m_inner set they go to ReadLiteral, which refuses them, so
// nesting stops at one level and the recursion stays shallow.
bool LineReader::ReadArgument(const Where& where, QxvRuleArg* arg) {
  if (PeekIs(TokenKind::kName) && !m_inner) {
    const Token* next = At(m_pos + 1);
    if (SameNoCase(Peek().text, "Array") && next && next->kind == TokenKind::kLParen) return ReadArray(where, arg);
    if (SameNoCase(Peek().text, "QX") && next && next->kind == TokenKind::kDot) return ReadInnerCall(where, arg);
  }
  return ReadLiteral(where, arg);
}

// The caller has checked that `Array` and `(` are the next two tokens. The printed form is rebuilt
// from the elements, so `Array( 1,2 )` becomes `Array(1, 2)`. The elements themselves are handed
// out only when a vector is passed.
bool LineReader::ReadArray(const Where& where, QxvRuleArg* arg, std::vector<QxvRuleArg>* elements) {
  arg->kind = QxvRuleArgKind::kArray;
  m_pos += 2;  // `Array` and `(`
  // Its printed form is all that is kept of it: each element is read, added to it and dropped.
  arg->text = "Array(";
  if (PeekIs(TokenKind::kRParen)) {
    ++m_pos;
    arg->text += ')';
    return true;
  }
  for (size_t count = 0;; ++count) {
    Forget();
    if (count == kQxvRuleFileMaxArrayElements)
      return Fail(where.Text() + ": an Array of more than " + std::to_string(kQxvRuleFileMaxArrayElements) +
                  " elements is not supported");
    const Where element{where.root, where.name, where.argument, count};
    QxvRuleArg item;
    // The old value is put back before the result is looked at, so a failed element does not leave
    // the reader in literal-only mode.
    const bool inner = m_inner;
    m_inner = true;  // elements are literals
    const bool read = ReadArgument(element, &item);
    m_inner = inner;
    if (!read) return false;
    if (count) arg->text += ", ";
    // Has to come before the element is moved into the vector, since the move may leave its text
    // empty.
    arg->text += ArgText(item);
    if (elements) elements->push_back(std::move(item));
    if (PeekIs(TokenKind::kComma)) {
      ++m_pos;
      continue;
    }
    if (PeekIs(TokenKind::kRParen)) {
      ++m_pos;
      arg->text += ')';
      return true;
    }
    if (AtEnd()) return Fail(where.Text() + ": the '(' after Array has no closing ')'");
    return Fail(element.Text() + " is followed by " + Describe(Peek()) + ", where ',' or ')' must follow it");
  }
}

// The caller has checked for `QX` and '.'; only `QX` is skipped, because the loop consumes the dot
// of each link itself. What follows the chain is left for the caller to judge, so in `QX.A(1) + 2`
// ReadArguments refuses the operator.
bool LineReader::ReadInnerCall(const Where& where, QxvRuleArg* arg, std::vector<QxvRuleCall>* chain) {
  arg->kind = QxvRuleArgKind::kCall;
  ++m_pos;  // `QX`
  // Its arguments are named after QX, whatever the statement starts from.
  const std::string_view root = std::exchange(m_root, "QX");
  // Its links are kept while it is read (at most kQxvRuleFileMaxChain of
  // kQxvRuleFileMaxArgs literals), then only its printed form.
  std::vector<QxvRuleCall> links;
  while (PeekIs(TokenKind::kDot)) {
    ++m_pos;
    if (!PeekIs(TokenKind::kName))
      return Fail(where.Text() + ": a member name must follow '.', not " +
                  (AtEnd() ? std::string("the end of the line") : Describe(Peek())));
    if (links.size() == kQxvRuleFileMaxChain)
      return Fail(where.Text() + ": a chain of more than " + std::to_string(kQxvRuleFileMaxChain) +
                  " members is not supported");
    links.push_back(QxvRuleCall{std::string(Peek().text), false, {}});
    ++m_pos;
    if (PeekIs(TokenKind::kLParen)) {
      ++m_pos;
      m_inner = true;  // its arguments are literals
      const bool read = ReadArguments(true, &links.back());
      // Plain false is enough, as ReadArgument comes here only while m_inner is false.
      m_inner = false;
      if (!read) return false;
    }
  }
  // Restored only after success. A failed read leaves QX as the root, which does no harm as long
  // as callers pass the failure on without reading further, as they do here.
  m_root = root;
  // Printed before the links are moved out, because the move empties them.
  arg->text = QxvRuleChainText(links);
  if (chain) *chain = std::move(links);
  return true;
}

// Reads back the text that ReadArray printed, hence the exact spelling of `Array`. It needs a
// fresh reader, as ReadArray counts from m_pos, and the AtEnd at the end refuses any text behind
// the ')'.
bool LineReader::ReadElements(std::vector<QxvRuleArg>* elements) {
  QxvRuleArg array;
  return Tokenize() && Word(0) == "Array" && At(1) && At(1)->kind == TokenKind::kLParen &&
         ReadArray(Where{}, &array, elements) && AtEnd();
}

bool LineReader::ReadChain(std::vector<QxvRuleCall>* chain) {
  QxvRuleArg call;
  return Tokenize() && Word(0) == "QX" && At(1) && At(1)->kind == TokenKind::kDot && ReadInnerCall(Where{}, &call, chain) &&
         AtEnd();
}

bool LineReader::ReadLiteral(const Where& where, QxvRuleArg* arg) {
  if (AtEnd() || PeekIs(TokenKind::kComma) || PeekIs(TokenKind::kRParen))
    return Fail(where.Text() + " is missing: empty arguments are not supported");
  const Token t = Peek();  // a copy: the next token may be made
  switch (t.kind) {
    case TokenKind::kString:
      arg->kind = QxvRuleArgKind::kString;
      arg->text = StringValue(t.text);
      ++m_pos;
      return true;
    case TokenKind::kNumber:
      ++m_pos;
      return ReadNumber(where, {}, t.text, arg);
    case TokenKind::kOperator:
      // The sign and the number are two tokens joined into one literal. Only a number directly
      // after the sign qualifies, so `--5` and `-x` are refused as operators.
      if (const Token* number = At(m_pos + 1);
          (t.text == "-" || t.text == "+") && number && number->kind == TokenKind::kNumber) {
        m_pos += 2;
        return ReadNumber(where, t.text, number->text, arg);
      }
      return Unsupported(where.Text() + ": the operator " + Describe(t) + " outside a string is not supported: " + kOnlyQx);
    case TokenKind::kName:
      if (IsOneOf(t.text, {"True", "False"})) {
        arg->kind = QxvRuleArgKind::kBoolean;
        arg->boolean = SameNoCase(t.text, "True");
        arg->text = arg->boolean ? "True" : "False";
        ++m_pos;
        return true;
      }
      // Tested before the general QX case below, so that the message names the nesting as the
      // reason and suggests literals.
      if (m_inner && IsOneOf(t.text, {"QX", "Array"}))
        return Unsupported(where.Text() + ": " + Describe(t) +
                           " inside an Array or the arguments of an inner call is not supported: use literals there");
      if (SameNoCase(t.text, "QX"))
        return Unsupported(where.Text() +
                           ": a call of QX. inside an argument is an expression, which the host cannot evaluate: " +
                           kOnlyQx);
      return Unsupported(where.Text() + ": " + Describe(t) +
                  " is a variable, constant or function, which the host cannot evaluate: arguments must be strings, "
                  "numbers, True, False, Array(...) of them, or a call of QX.");
    case TokenKind::kLParen:
      return Unsupported(where.Text() + ": parentheses in an argument are an expression, which the host cannot evaluate: " +
                         kOnlyQx);
    default:
      return Fail(where.Text() + ": " + Describe(t) + " cannot begin an argument");
  }
}

bool LineReader::ReadNumber(const Where& where, std::string_view sign, std::string_view digits,
                            QxvRuleArg* arg) {
  // The sign and digits are kept as written, so that `+1.50` is printed again as `+1.50` and not
  // as the value it was read to.
  arg->text = std::string(sign == "-" ? "-" : sign == "+" ? "+" : "") + std::string(digits);
  const bool negative = sign == "-";
  // Must precede the search for '.', 'e' and 'E': in a hexadecimal number such as &HFE the E is a
  // digit, not an exponent.
  if (!digits.empty() && digits[0] == '&') return ReadRadixNumber(where, negative, digits, arg);
  const bool integral = digits.find_first_of(".eE") == std::string_view::npos;
  if (integral) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      // The range is tested after the sign is applied. So -2147483648 is still an integer, while
      // 2147483648 without a sign is one too large and becomes a double. Digits beyond 64 bits
      // fail in from_chars and also go on to the double.
      if (negative) v = -v;
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        arg->kind = QxvRuleArgKind::kInteger;
        arg->integer = static_cast<int32_t>(v);
        return true;
      }
    }
  }
  // Larger integers become doubles, as in VBScript. A number is out of range
  // by its value, however written; one below the doubles reads as the C
  // runtime reads it (0, or a subnormal).
  double d = 0.0;
  // The whole text must be consumed and the result finite, so 1e400 is refused. The message shows
  // a shortened number, while FailArgument also receives the full text.
  if (QxReadDecimal(digits, &d) != digits.size() || !std::isfinite(d))
    return FailArgument(where.Text() + ": the number " + QxvRuleNumberShown(arg->text) + " is out of range", arg->text);
  arg->kind = QxvRuleArgKind::kNumber;
  arg->number = negative ? -d : d;
  return true;
}

bool LineReader::ReadRadixNumber(const Where& where, bool negative, std::string_view digits,
                                 QxvRuleArg* arg) {
  int64_t value = 0;
  if (!QxReadRadixLiteral(digits, &value))
    return FailArgument(where.Text() + ": the number " + QxvRuleNumberShown(arg->text) +
                            " is out of range: a hexadecimal or octal number has 32 bits at most (&HFFFFFFFF)",
                        arg->text);
  // &H80000000 reads as -2147483648, and its negation, 2147483648, is one above the largest 32-bit
  // integer. Computing in 64 bits keeps that value exact until it is stored as a double.
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) {  // -&H80000000
    arg->kind = QxvRuleArgKind::kNumber;
    arg->number = static_cast<double>(value);
    return true;
  }
  arg->kind = QxvRuleArgKind::kInteger;
  arg->integer = static_cast<int32_t>(value);
  return true;
}

// A string's text is its value without quotes, so it is the one kind that must be quoted again;
// the others already hold their printed form.
std::string ArgText(const QxvRuleArg& a) {
  switch (a.kind) {
    case QxvRuleArgKind::kString:
      return QxvRuleQuoted(a.text);
    default:  // numbers as written, arrays and inner calls as printed when read
      return a.text;
  }
}

}  // namespace qxv_rule_line

using namespace qxv_rule_line;

// Each call reads the printed text anew, so keep the result when it is needed more than once.
// Elements read before a failure are dropped. An empty result can mean another kind of argument, a
// failed read or `Array()`.
std::vector<QxvRuleArg> QxvRuleArrayElements(const QxvRuleArg& array) {
  std::vector<QxvRuleArg> elements;
  if (array.kind != QxvRuleArgKind::kArray || !LineReader(array.text).ReadElements(&elements)) elements.clear();
  return elements;
}

std::vector<QxvRuleCall> QxvRuleInnerChain(const QxvRuleArg& call) {
  std::vector<QxvRuleCall> chain;
  if (call.kind != QxvRuleArgKind::kCall || !LineReader(call.text).ReadChain(&chain)) chain.clear();
  return chain;
}

std::string QxvRuleChainText(const std::vector<QxvRuleCall>& chain, std::string_view root) {
  std::string s(root);
  for (const QxvRuleCall& call : chain) {
    s += '.';
    s += call.name;
    // Arguments are printed in parentheses even if the line gave them without, so `QX.Member 1, 2`
    // becomes `QX.Member(1, 2)`. Only a link that had neither stays bare.
    if (!call.parenthesized && call.args.empty()) continue;
    s += '(';
    for (size_t i = 0; i < call.args.size(); ++i) s += (i ? ", " : "") + ArgText(call.args[i]);
    s += ')';
  }
  return s;
}

std::string QxvRuleStatementText(const QxvRuleStatement& statement) {
  // A leading `Call` is not recorded in the statement and so does not appear in the text.
  const std::string set = statement.setVariable.empty() ? "" : "Set " + statement.setVariable + " = ";
  return set + QxvRuleChainText(statement.chain, statement.object.empty() ? "QX" : statement.object);
}

std::string QxvRuleNumberShown(std::string_view written) {
  constexpr size_t kShown = 40;
  // Exactly 40 characters are shown whole; from 41 on the first 40 are followed by three dots.
  return written.size() > kShown ? std::string(written.substr(0, kShown)) + "..." : std::string(written);
}

// The reverse of StringValue: a"b becomes "a""b", which reads back to the same value.
std::string QxvRuleQuoted(std::string_view text) {
  std::string s = "\"";
  for (char ch : text) {
    if (ch == '"') s += '"';
    s += ch;
  }
  return s + "\"";
}
