// QxvHostExpressions.cpp - the readings of statements, expressions and POVs that the causes of a refusal
// judge by: the component's own rules of them, where it says only that it could not read one.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "QxDecimalText.h"
#include "QxEmbeddedFunctions.h"
#include "QxvHostCauses.h"
#include "QxvHostOutput.h"

namespace {

bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
  return text.size() - at >= word.size() && QxAsciiEqualNoCase(text.substr(at, word.size()), word);
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
bool EndsToken(char c) { return IsOperator(c) || c == ')' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Whether a token so far ends with a relative keyword after its '#' (Y#PRIOR).
bool AfterRelativeKeyword(std::string_view token) {
  for (const std::string_view k : {"FIRST", "LAST", "CUR", "PRIOR", "NEXT"})
    if (token.size() > k.size() && token[token.size() - k.size() - 1] == '#' &&
        QxAsciiEqualNoCase(token.substr(token.size() - k.size()), k))
      return true;
  return false;
}

// An item of an expression as the component's parser reads it: an operand (a number, an embedded call,
// a member token), an operator, or a parenthesis.
struct Item {
  enum Kind { kOperand, kOperator, kOpen, kClose } kind;
  std::string text;
};

// The longest number at `at` (digits, a point, an exponent), as strtod reads one; 0 for none.
size_t NumberLength(std::string_view e, size_t at) {
  size_t i = at;
  if (i < e.size() && (e[i] == '+' || e[i] == '-')) ++i;
  const size_t digits = i;
  while (i < e.size() && IsDigit(e[i])) ++i;
  if (i < e.size() && e[i] == '.') ++i;
  while (i < e.size() && IsDigit(e[i])) ++i;
  if (i == digits || (i == digits + 1 && e[digits] == '.')) return 0;
  if (i < e.size() && (e[i] == 'e' || e[i] == 'E')) {
    size_t j = i + 1;
    if (j < e.size() && (e[j] == '+' || e[j] == '-')) ++j;
    if (j < e.size() && IsDigit(e[j])) {
      i = j;
      while (i < e.size() && IsDigit(e[i])) ++i;
    }
  }
  return i - at;
}

// The length of a function token at `at`, as the component's reader takes one: "QX." up to an
// operator, ')' or a line feed, its ')' included; "Row(", "Col(", "Cell(" or "String(" up to its ')'.
size_t FunctionLength(std::string_view e, size_t at) {
  size_t n = 0;
  if (StartsNoCase(e, at, "QX.")) {
    while (at + n < e.size() && !EndsToken(e[at + n])) ++n;
    return at + n < e.size() && e[at + n] == ')' ? n + 1 : n;
  }
  for (const std::string_view f : {"Row(", "Col(", "Cell(", "String("})
    if (StartsNoCase(e, at, f)) return std::min(e.find(')', at), e.size() - 1) + 1 - at;
  return 0;
}

// The length of a member token at `at`: up to an operator, ')' or a line feed, where a sign before
// a digit that follows a relative keyword (Y#PRIOR-1, P#NEXT+2) is its offset and stays in it.
size_t MemberLength(std::string_view e, size_t at) {
  size_t i = at;
  for (; i < e.size(); ++i) {
    const bool offset = (e[i] == '+' || e[i] == '-') && i + 1 < e.size() && IsDigit(e[i + 1]) &&
                        AfterRelativeKeyword(e.substr(at, i - at));
    if (EndsToken(e[i]) && !offset) break;
  }
  return i - at;
}

// The items of an expression; a sign where an operand is expected belongs to its number.
std::vector<Item> Items(std::string_view e) {
  std::vector<Item> items;
  bool operandExpected = true;
  for (size_t i = 0; i < e.size();) {
    const char c = e[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    size_t n = FunctionLength(e, i);
    if (n) {
    } else if (size_t number = NumberLength(e, i); number && (operandExpected || (c != '+' && c != '-'))) {
      n = number;
    } else if (c == '(' || c == ')') {
      items.push_back(Item{c == '(' ? Item::kOpen : Item::kClose, std::string(1, c)});
      operandExpected = c == '(';
      ++i;
      continue;
    } else if (IsOperator(c)) {
      items.push_back(Item{Item::kOperator, std::string(1, c)});
      operandExpected = true;
      ++i;
      continue;
    } else {
      n = MemberLength(e, i);
    }
    std::string text(e.substr(i, n));
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    items.push_back(Item{Item::kOperand, std::move(text)});
    operandExpected = false;
    i += n;
  }
  return items;
}

// The name a call is written with, up to its arguments (`QX.Entity.NumBse` of `QX.Entity.NumBse("G")`).
std::string NameOf(std::string_view call) {
  size_t end = 0;
  while (end < call.size() && (std::isalnum(static_cast<unsigned char>(call[end])) || call[end] == '_' ||
                               (call[end] == '.' && end + 1 < call.size() && std::isalpha(static_cast<unsigned char>(call[end + 1])))))
    ++end;
  return std::string(call.substr(0, end));
}

std::string Arguments(size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// The items the evaluator makes of the text after an embedded function's name: the quotes and
// parentheses left out, each item before a comma and the last when it is not empty, each trimmed.
std::vector<std::string> EmbeddedItems(std::string_view text) {
  std::string list;
  for (const char c : text)
    if (c != '"' && c != '(' && c != ')') list += c;
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
    items.push_back(QxvHostTrimmed(std::string_view(list).substr(start, comma - start)));
  if (std::string last = QxvHostTrimmed(std::string_view(list).substr(start)); !last.empty())
    items.push_back(std::move(last));
  return items;
}

// How many arguments the evaluator gives a function of those items: "()" is one empty argument, no text none.
size_t EmbeddedArgumentCount(std::string_view text) {
  if (text.empty()) return 0;
  const size_t count = EmbeddedItems(text).size();
  return count == 0 ? 1 : count;
}

// The embedded calls of the expression a call hands over (StatementOf), with the entry each matches
// (null for none), as the evaluator matches them: the first name that begins the call.
struct EmbeddedCall {
  const QxEmbeddedFunction* function;
  std::string text, arguments;  // the whole call; the text after the function's name
};
std::vector<EmbeddedCall> EmbeddedCalls(const std::string& expression) {
  std::vector<EmbeddedCall> calls;
  for (const Item& item : Items(expression)) {
    if (item.kind != Item::kOperand || !StartsNoCase(item.text, 0, "QX.")) continue;
    EmbeddedCall call{nullptr, item.text, ""};
    for (const QxEmbeddedFunction& e : kQxEmbeddedFunctions) {
      const size_t length = std::char_traits<char16_t>::length(e.name);
      if (StartsNoCase(item.text, 0, QxToUtf8(e.name, length))) {
        call.function = &e;
        call.arguments = item.text.substr(length);
        break;
      }
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

// A dimension prefix of a POV that is none ("X" of "A#Sales.X#Foo"), or empty.
std::string BadPrefix(const std::string& pov) {
  static const char* const kPrefixes[] = {"S", "Y", "P", "W", "E", "V", "A", "I", "C1", "C2", "C3", "C4"};
  for (size_t hash = pov.find('#'); hash != std::string::npos; hash = pov.find('#', hash + 1)) {
    const size_t dot = pov.rfind('.', hash);
    std::string prefix = pov.substr(dot == std::string::npos ? 0 : dot + 1);
    prefix.resize(prefix.find('#'));
    const std::string upper = QxAsciiUpper(std::string_view(prefix).substr(std::min(prefix.find_first_not_of(' '), prefix.size())));
    bool known = false;
    for (const char* p : kPrefixes) known = known || upper == p;
    if (!known) return prefix;
  }
  return "";
}

std::string PrefixMistake(const std::string& prefix) {
  return "'" + prefix + "#' is no dimension prefix; the prefixes are S# Y# P# W# E# V# A# I# C1# C2# C3# C4#";
}

// The first POV of a statement (its destination, or an operand that names an item) that does not split.
std::string StatementPovMistake(const std::string& statement) {
  const size_t equals = statement.find('=');
  if (equals == std::string::npos) return "";
  // The destination, then the operands between the operators and parentheses. A label that holds
  // one ([A-B]) is cut too: its first piece still splits, and the rest holds no '#' to judge.
  std::vector<std::string> pieces{statement.substr(0, equals)};
  std::string piece;
  for (const char c : statement.substr(equals + 1)) {
    if (std::string_view("+-*/()").find(c) != std::string_view::npos) {
      pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(std::move(piece));
  for (std::string& p : pieces) {
    const size_t first = p.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    p = p.substr(first, p.find_last_not_of(" \t") - first + 1);
    // A number, an embedded call or a word is no POV; a text of dots is one that names nothing.
    if (p.find('#') == std::string::npos && p.find_first_not_of('.') != std::string::npos) continue;
    const std::string why = QxvHostPovSyntaxMistake(p);
    if (!why.empty()) return why;
  }
  return "";
}

// A character an expression's reader takes for no operator, and what its operators are.
std::string NoOperator(char c) {
  return "the character '" + std::string(1, c) + "', which is no operator of an expression: its operators are + - * /";
}

}  // namespace

std::string QxvHostPrefixMistake(const std::string& pov) {
  const std::string prefix = BadPrefix(pov);
  return prefix.empty() ? "" : PrefixMistake(prefix);
}

std::string QxvHostOperatorInLabel(const std::string& label) {
  const size_t at = label.find_first_of("%^\\&=<>");
  return at == std::string::npos ? "" : "; it holds " + NoOperator(label[at]);
}

std::string QxvHostTrimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return "";
  return std::string(s.substr(first, s.find_last_not_of(" \t\n") - first + 1));
}

std::string QxvHostEmbeddedMistake(const std::string& expression, HRESULT hr) {
  if (hr != QXV_E_UNKNOWN_FUNCTION && hr != QXV_E_ARGUMENT_COUNT) return "";
  const std::string shown = "the expression \"" + expression + "\"";
  for (const EmbeddedCall& call : EmbeddedCalls(expression)) {
    const QxEmbeddedFunction* f = call.function;
    if (!f && hr == QXV_E_UNKNOWN_FUNCTION) {
      const std::string written = NameOf(call.text);
      std::vector<std::string> names;
      for (const QxEmbeddedFunction& e : kQxEmbeddedFunctions) names.push_back(e.shownName);
      return shown + " calls " + written + QxvHostDidYouMean(written, names);
    }
    if (!f || hr != QXV_E_ARGUMENT_COUNT) continue;
    const size_t count = EmbeddedArgumentCount(call.arguments);
    if (count >= f->minArgs && count <= f->maxArgs) continue;
    const std::string takes = f->minArgs == f->maxArgs ? Arguments(f->minArgs)
                                                       : std::to_string(f->minArgs) + " or " + Arguments(f->maxArgs);
    return shown + " gives " + f->shownName + " " + Arguments(count) + "; it takes " + takes;
  }
  return "";
}

bool QxvHostSumsOverTheCurrentEntity(const std::string& expression) {
  for (const EmbeddedCall& call : EmbeddedCalls(expression)) {
    if (!call.function || std::string_view(call.function->shownName) != "QX.Entity.SumFromBase") continue;
    const std::vector<std::string> items = EmbeddedItems(call.arguments);
    if (items.size() <= 1 || (items.size() == 2 && items[1].empty())) return true;
  }
  return false;
}

std::string QxvHostOperandCountMistake(const std::string& statement) {
  const size_t equals = statement.find('=');
  if (equals == std::string::npos) return "";
  const std::string expression = QxvHostTrimmed(std::string_view(statement).substr(equals + 1));
  const std::string shown = "the expression \"" + expression + "\"";
  const std::vector<Item> items = Items(expression);
  const Item* last = nullptr;  // the last operand or operator
  size_t operands = 0, operators = 0;
  for (const Item& item : items) {
    if (item.kind == Item::kOpen || item.kind == Item::kClose) continue;
    if (last && item.kind == Item::kOperand && last->kind == Item::kOperand)
      return shown + " has the operands " + last->text + " and " + item.text +
             " side by side, with no operator between them";
    if (last && item.kind == Item::kOperator && last->kind == Item::kOperator)
      return shown + " has the operators '" + last->text + "' and '" + item.text +
             "' side by side, with no operand between them";
    (item.kind == Item::kOperand ? operands : operators) += 1;
    last = &item;
  }
  if (last && last->kind == Item::kOperator)
    return shown + " ends with the operator '" + last->text + "', which has no operand after it";
  if (!items.empty() && items.front().kind == Item::kOperator)
    return shown + " begins with the operator '" + items.front().text + "', which has no operand before it";
  return shown + " has " + std::to_string(operands) + " operand(s) and " + std::to_string(operators) +
         " operator(s)";
}

std::string QxvHostPovSyntaxMistake(const std::string& pov) {
  // The splitter's own rules: it trims blanks, works in 4096-character buffers, needs a '#' after a
  // prefix, takes the one character before each '#' as the prefix and ends every item but the last at a '.'.
  const std::u16string wide = QxFromUtf8(pov);
  const size_t first = wide.find_first_not_of(u" \n\t");
  if (first == std::u16string::npos)
    return "the POV \"" + QxvHostShown(pov) + "\" is blank: a POV names cells by items such as A#Sales.C1#Widgets";
  const std::u16string t = wide.substr(first, wide.find_last_not_of(u" \n\t") - first + 1);
  if (t.size() >= 4096) return "the POV has " + std::to_string(t.size()) + " characters; a POV holds at most 4095";
  const std::string shown = "the POV \"" + QxvHostShown(pov) + "\"";
  const size_t hash = t.find(u'#');
  if (hash == std::u16string::npos)
    return shown + " names no item: each item is a dimension prefix, '#' and a label (A#Sales), items joined by '.'";
  if (hash == 0) return shown + " starts with '#': an item needs its dimension prefix before the '#' (A#Sales)";
  // The text of an item from the '.' before its '#' up to `end`.
  auto item = [&t](size_t h, size_t end) {
    const size_t dot = t.rfind(u'.', h);
    const size_t start = dot == std::u16string::npos ? 0 : dot + 1;
    return QxvHostShown(QxToUtf8(t.data() + start, end - start));
  };
  for (size_t h = hash; h != std::u16string::npos;) {
    const size_t next = t.find(u'#', h + 1);
    if (std::u16string_view(u"SsYyPpWwEeVvAaIi1234").find(t[h - 1]) == std::u16string_view::npos)
      return PrefixMistake(item(h, h));
    if (next != std::u16string::npos && t.find(u'.', h + 1) == std::u16string::npos)
      return shown + ": the item '" + item(h, next) +
             "' runs into the next '#': items are joined by '.' (A#Sales.C1#Widgets)";
    h = next;
  }
  return "";
}

std::string QxvHostStatementMistake(const std::string& statement, bool* povMistake) {
  if (povMistake) *povMistake = false;
  // The component's reading: it splits at the first '=' and reads the right side as operands (a member
  // token runs to + - * / ')' or a line feed; an embedded call's token takes the ')' that ends it),
  // operators and parentheses nested fewer than 64 deep. (A statement of 4096 characters or more, which
  // it refuses too, needs a longer line than a rule file holds.)
  const size_t equals = statement.find('=');
  if (equals == std::string::npos) return "the statement has no '=': it reads DESTINATION = EXPRESSION";
  if (std::string pov = StatementPovMistake(statement); !pov.empty()) {
    if (povMistake) *povMistake = true;
    return pov;
  }
  const std::string_view e = std::string_view(statement).substr(equals + 1);
  if (e.find_first_not_of(" \t\n") == std::string_view::npos) return "the statement has no expression after the '='";
  size_t depth = 0, deepest = 0;
  for (size_t i = 0; i < e.size();) {
    const char c = e[i];
    if (const size_t n = FunctionLength(e, i)) {
      i += n;
      continue;
    }
    // A name and '(' call a function, which only QX. has: ABS(A#Sales) is no operand.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t end = i;
      while (end < e.size() && (std::isalnum(static_cast<unsigned char>(e[end])) || e[end] == '_')) ++end;
      const size_t open = e.find_first_not_of(" \t", end);
      if (open != std::string_view::npos && e[open] == '(')
        return "the expression calls " + std::string(e.substr(i, end - i)) +
               "(...), a function the component does not know: an expression calls only functions of QX. "
               "(such as QX.Entity.NumBase)";
    }
    if (std::string_view("SsYyPpWwEeVvAaIiCc").find(c) != std::string_view::npos) {
      while (i < e.size() && !EndsToken(e[i])) ++i;
      continue;
    }
    // A character that begins no operand and is no operator: a decimal comma (1,5), a '%'.
    if (std::string_view(",%^\\&=<>;").find(c) != std::string_view::npos) {
      const bool digits = c == ',' && i > 0 && IsDigit(e[i - 1]) && i + 1 < e.size() && IsDigit(e[i + 1]);
      if (digits) {
        size_t from = i, to = i + 1;
        while (from > 0 && (IsDigit(e[from - 1]) || e[from - 1] == '.')) --from;
        while (to < e.size() && IsDigit(e[to])) ++to;
        std::string number(e.substr(from, to - from)), pointed = number;
        pointed[i - from] = '.';
        return "the expression writes the number " + number + " with a comma: a number's decimal point is '.' (" +
               pointed + ")";
      }
      return "the expression holds " + NoOperator(c);
    }
    if (c == '"')
      return "a '\"' (a doubled quote in the rule file's string) stands where an operand of the expression begins; "
             "a quote belongs only in a label or in the arguments of an embedded QX. call";
    if (c == '(') {
      deepest = std::max(deepest, ++depth);
      const size_t next = e.find_first_not_of(" \t\n", i + 1);
      if (next != std::string_view::npos && e[next] == ')') return "the expression has an empty \"()\"";
    }
    if (c == ')' && depth == 0) return "the expression has a ')' without its '('";
    if (c == ')') --depth;
    ++i;
  }
  if (deepest >= 64)
    return "the expression nests parentheses " + std::to_string(deepest) + " deep; the component reads 63 at most";
  // What the host does not judge: the parser's other refusals.
  return "the statement is no \"DESTINATION = EXPRESSION\" the component reads: look for an operator where an "
         "operand belongs (a '*' or '/' first), or a character that begins no operand";
}

std::string QxvHostNumberMistake(const std::string& text) {
  // The number as the component read it: blanks around it, a sign, decimal digits; beyond the doubles
  // by its value, however long it is written.
  std::string_view number(text);
  while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
  while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) number.remove_suffix(1);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double d = 0.0;
  if (number.empty() || QxReadDecimal(number, &d) != number.size() || std::isfinite(d)) return "";
  constexpr size_t kShown = 40;
  const std::string shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
  return "the number " + QxvHostShown(shown) + " is beyond the range of an amount (about 1.8E+308 at most)";
}

std::vector<std::string> QxvHostExpressionOperands(std::string_view expression) {
  std::vector<std::string> operands;
  for (Item& item : Items(expression))
    if (item.kind == Item::kOperand) operands.push_back(std::move(item.text));
  return operands;
}

std::string QxvHostStatementNumberMistake(const std::string& statement) {
  const size_t equals = statement.find('=');
  if (equals == std::string::npos) return "";
  for (const Item& item : Items(std::string_view(statement).substr(equals + 1))) {
    if (item.kind != Item::kOperand || item.text.empty() ||
        !(IsDigit(item.text[0]) || item.text[0] == '.' || item.text[0] == '-' || item.text[0] == '+'))
      continue;
    if (std::string why = QxvHostNumberMistake(item.text); !why.empty()) return why;
  }
  return "";
}
