// QxvHostCauses.cpp - the causes of a refused statement, from its text.
#include "QxvHostCauses.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "QxEmbeddedFunctions.h"
#include "QxPlatform.h"
#include "QxvHostOutput.h"
#include "QxvHostReports.h"
#include "QxvRuleFile.h"
#include "QxvRulesFunction.h"

namespace {

bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
  return text.size() - at >= word.size() && QxAsciiEqualNoCase(text.substr(at, word.size()), word);
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }
bool EndsToken(char c) { return IsOperator(c) || c == ')' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An item of an expression as the component's parser reads it: an operand
// (a number, an embedded call, a member token), an operator, or a
// parenthesis.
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
    size_t n = 0;
    if (StartsNoCase(e, i, "QX.")) {
      while (i + n < e.size() && !EndsToken(e[i + n])) ++n;
      if (i + n < e.size() && e[i + n] == ')') ++n;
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
      while (i + n < e.size() && !EndsToken(e[i + n])) ++n;
    }
    std::string text(e.substr(i, n));
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    items.push_back(Item{Item::kOperand, std::move(text)});
    operandExpected = false;
    i += n;
  }
  return items;
}

std::string Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return "";
  return std::string(s.substr(first, s.find_last_not_of(" \t\n") - first + 1));
}

}  // namespace

bool QxvHostStatementOfCall(std::string_view call, std::string* statement) {
  const std::string name = QxAsciiUpper(QxvHostCallName(call));
  if (name != "QX.EXP" && name != "QX.ABSEXP" && name != "QX.DYNAMIC") return false;
  size_t i = call.find('.') + 1;
  while (i < call.size() && call[i] != '"' && call[i] != '(' && !IsBlank(call[i])) ++i;
  while (i < call.size() && (IsBlank(call[i]) || call[i] == '(')) ++i;
  if (i >= call.size() || call[i] != '"') return false;
  statement->clear();
  for (++i; i < call.size(); ++i) {
    if (call[i] != '"') {
      *statement += call[i];
    } else if (i + 1 < call.size() && call[i + 1] == '"') {
      *statement += '"';
      ++i;
    } else {
      return true;
    }
  }
  return false;  // no closing quote
}

std::vector<std::string> QxvHostCallArguments(std::string_view call) {
  std::vector<std::string> args;
  const std::string name = QxvHostCallName(call);
  if (name.empty()) return args;
  size_t i = call.find(name) + name.size();
  while (i < call.size() && IsBlank(call[i])) ++i;
  if (i < call.size() && call[i] == '(') ++i;
  // An argument is a string's value when the string stands alone in it.
  std::string value;
  int strings = 0;
  bool other = false;
  auto next = [&] {
    args.push_back(strings == 1 && !other ? value : "");
    value.clear();
    strings = 0;
    other = false;
  };
  for (int depth = 0; i < call.size(); ++i) {
    const char c = call[i];
    if (c == '"') {
      ++strings;
      for (++i; i < call.size(); ++i) {
        if (call[i] != '"') {
          value += call[i];
        } else if (i + 1 < call.size() && call[i + 1] == '"') {
          value += '"';
          ++i;
        } else {
          break;
        }
      }
    } else if (c == ')' && depth == 0) {
      break;
    } else if (c == ',' && depth == 0) {
      next();
    } else if (!IsBlank(c)) {
      other = true;
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    }
  }
  next();
  return args;
}

namespace {

// The arguments of each method that splits POVs, by position: POVs, factors (a number or a POV),
// and an expression or a whole statement.
struct CallArguments {
  const char* name;
  std::vector<size_t> povs, factors;
  size_t expression = SIZE_MAX, statement = SIZE_MAX;
};
const CallArguments kCallArguments[] = {
    {"QX.Clear", {0}, {}},         {"QX.GetCell", {0}, {}},        {"QX.GetCellNoData", {0}, {}},
    {"QX.SetDataWithPOV", {0}, {}}, {"QX.Con", {0}, {}},           {"QX.GetRate", {0}, {}},
    {"QX.SupportsTran", {0}, {}},  {"QX.Input", {0}, {}},          {"QX.NoInput", {0}, {}},
    {"QX.Trans", {0, 1}, {2, 3}},  {"QX.TransPeriodic", {0, 1}, {2, 3}}, {"QX.Alloc", {0, 1, 4}, {}, 3},
    {"QX.DistributeBase", {1}, {}, 2}, {"QX.Dynamic", {}, {}, SIZE_MAX, 0},
    // The sums add the entity to their POV before they split it, so that a POV of no item reads as an
    // account "Sales.E#East": the POV as written is what is wrong.
    {"QX.Entity.SumFromBase", {0}, {}}, {"QX.Parent.SumFromBase", {0}, {}},
    {"QX.Entity.SumFromList", {0}, {}}, {"QX.Parent.SumFromList", {0}, {}},
};

const CallArguments* ArgumentsOf(const std::string& callName) {
  for (const CallArguments& m : kCallArguments)
    if (QxAsciiEqualNoCase(callName, m.name)) return &m;
  return nullptr;
}

// The first POV argument of a call, or factor that is no number, that does not split; empty when each does.
std::string PovArgumentMistake(const CallArguments& m, const std::vector<std::string>& args) {
  for (const size_t k : m.povs)
    if (k < args.size() && !args[k].empty())
      if (std::string why = QxvHostPovMistake(args[k], E_FAIL, 0); !why.empty()) return why;
  // A factor that is no number is a POV, read trimmed.
  for (const size_t k : m.factors)
    if (k < args.size() && !Trimmed(args[k]).empty() &&
        Trimmed(args[k]).find_first_not_of("0123456789+-.,eE ") != std::string::npos)
      if (std::string why = QxvHostPovMistake(Trimmed(args[k]), E_FAIL, 0); !why.empty()) return why;
  return "";
}

}  // namespace

std::string QxvHostCallArgumentMistake(const std::string& callName, const std::vector<std::string>& args) {
  auto given = [&](size_t k) { return k < args.size() && !Trimmed(args[k]).empty(); };
  const CallArguments* found = ArgumentsOf(callName);
  if (!found) return "";
  const CallArguments& m = *found;
  if (std::string why = PovArgumentMistake(m, args); !why.empty()) return why;
  if (given(m.statement)) return QxvHostStatementMistake(args[m.statement]);
  if (m.expression >= args.size() || args[m.expression].empty()) return "";
  // Its POVs split: the expression is what the parser refused.
  const std::string shown = "the expression \"" + args[m.expression] + "\"";
  if (!given(m.expression)) return shown + " is blank";
  std::string why = QxvHostStatementMistake("A#X = " + args[m.expression]);
  // Where the host cannot tell, what to look for, without the words of a whole statement.
  if (const size_t look = why.find("look for"); why.rfind("the statement is no", 0) == 0 && look != std::string::npos)
    why = why.substr(look);
  return why.rfind("the expression ", 0) == 0 ? shown + why.substr(14) : shown + ": " + why;
}

std::string QxvHostCallPovMistake(const std::string& callName, const std::vector<std::string>& args) {
  const CallArguments* m = ArgumentsOf(callName);
  return m ? PovArgumentMistake(*m, args) : "";
}

namespace {

// The statement a call hands over whole (QX.Exp, QX.ABSExp, QX.Dynamic), else its expression as one
// after '=' (QX.Alloc's factor, QX.DistributeBase's source); empty for another call.
std::string StatementOf(const std::string& callName, const std::vector<std::string>& args) {
  const CallArguments* m = ArgumentsOf(callName);
  const bool statement = QxAsciiEqualNoCase(callName, "QX.Exp") || QxAsciiEqualNoCase(callName, "QX.ABSExp") ||
                         (m && m->statement == 0);
  if (statement) return args.empty() ? "" : args[0];
  if (!m || m->expression >= args.size() || Trimmed(args[m->expression]).empty()) return "";
  return "=" + args[m->expression];
}

// The items the evaluator makes of the text after an embedded function's name: the quotes and
// parentheses left out, each item before a comma and the last when it is not empty, each trimmed.
std::vector<std::string> EmbeddedItems(std::string_view text) {
  std::string list;
  for (const char c : text)
    if (c != '"' && c != '(' && c != ')') list += c;
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
    items.push_back(Trimmed(std::string_view(list).substr(start, comma - start)));
  if (std::string last = Trimmed(std::string_view(list).substr(start)); !last.empty()) items.push_back(std::move(last));
  return items;
}

// The number of arguments the evaluator gives a function of those items: "()" is one empty argument, no
// text none.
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

// The expression of a statement (after its '='), trimmed; empty without an '='.
std::string ExpressionOf(const std::string& statement) {
  const size_t equals = statement.find('=');
  return equals == std::string::npos ? "" : Trimmed(std::string_view(statement).substr(equals + 1));
}

std::string Arguments(size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

}  // namespace

std::string QxvHostCallOperandCountMistake(const std::string& callName, const std::vector<std::string>& args) {
  const std::string statement = StatementOf(callName, args);
  return statement.empty() ? "" : QxvHostOperandCountMistake(statement);
}

std::string QxvHostCallEmbeddedMistake(const std::string& callName, const std::vector<std::string>& args, HRESULT hr) {
  if (hr != QXV_E_UNKNOWN_FUNCTION && hr != QXV_E_ARGUMENT_COUNT) return "";
  const std::string expression = ExpressionOf(StatementOf(callName, args));
  const std::string shown = "the expression \"" + expression + "\"";
  for (const EmbeddedCall& call : EmbeddedCalls(expression)) {
    const QxEmbeddedFunction* f = call.function;
    if (!f && hr == QXV_E_UNKNOWN_FUNCTION) {
      const std::string written = QxvHostCallName(call.text);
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

std::string QxvHostCheckEntityMistake(const std::string& callName, const std::vector<std::string>& args) {
  const std::string expression = ExpressionOf(StatementOf(callName, args));
  for (const EmbeddedCall& call : EmbeddedCalls(expression)) {
    if (!call.function || std::string_view(call.function->shownName) != "QX.Entity.SumFromBase") continue;
    const std::vector<std::string> items = EmbeddedItems(call.arguments);
    if (items.size() <= 1 || (items.size() == 2 && items[1].empty()))
      return "the expression \"" + expression + "\" calls QX.Entity.SumFromBase without an entity, which sums over "
             "the current entity's base entities; the check runs for no data unit and so has no current entity";
  }
  return "";
}

std::string QxvHostCallName(std::string_view text) {
  for (size_t at = 0; at + 3 < text.size(); ++at) {
    if (!StartsNoCase(text, at, "QX.") || (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                                                      text[at - 1] == '.' || text[at - 1] == '_')))
      continue;
    size_t end = at + 3;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                 (text[end] == '.' && end + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[end + 1])))))
      ++end;
    if (end > at + 3) return std::string(text.substr(at, end - at));
  }
  return "";
}

std::string QxvHostOperandCountMistake(const std::string& statement) {
  const size_t equals = statement.find('=');
  if (equals == std::string::npos) return "";
  const std::string expression = Trimmed(std::string_view(statement).substr(equals + 1));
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

std::string QxvHostRulesFunctionMistake(const std::string& callName, const std::string& statement,
                                        std::string* routine) {
  if (routine) routine->clear();
  // The embedded functions that belong to one rules function, then the methods that do.
  static const struct {
    const char* name;
    int rulesFunction;
  } kEmbedded[] = {{"QX.View.PeriodNumber", QXV_RF_DYNAMIC},
                   {"QX.Period.NumPerInGen", QXV_RF_DYNAMIC},
                   {"QX.Entity.Sum", QXV_RF_ALLOCATE}},
    kMethods[] = {{"Con", QXV_RF_CONSOLIDATE},          {"ConsolidationCopyAllData", QXV_RF_CONSOLIDATE},
                  {"Alloc", QXV_RF_ALLOCATE},           {"DistributeBase", QXV_RF_ALLOCATE},
                  {"Trans", QXV_RF_TRANSLATE},          {"TransPeriodic", QXV_RF_TRANSLATE},
                  {"DefaultTranslate", QXV_RF_TRANSLATE}, {"NoInput", QXV_RF_NOINPUT},
                  {"Input", QXV_RF_INPUT},              {"Dynamic", QXV_RF_DYNAMIC},
                  {"SupportsTran", QXV_RF_TRANSACTIONS}};
  auto allowed = [routine](const std::string& what, int rulesFunction) {
    const char* name = QxvRoutineOf(rulesFunction);
    if (name && routine) *routine = name;
    return name ? what + " is allowed only in Sub " + name : std::string();
  };
  const std::string upper = QxAsciiUpper(std::string_view(statement));
  for (const auto& f : kEmbedded)
    for (size_t at = 0; (at = upper.find(QxAsciiUpper(std::string_view(f.name)), at)) != std::string::npos; ++at) {
      // QX.Entity.Sum, not QX.Entity.SumFromBase.
      const size_t end = at + std::string_view(f.name).size();
      if (end == statement.size() || !std::isalnum(static_cast<unsigned char>(statement[end])))
        return allowed(f.name, f.rulesFunction);
    }
  const size_t dot = callName.rfind('.');
  const std::string method = dot == std::string::npos ? callName : callName.substr(dot + 1);
  if (QxAsciiUpper(callName).rfind("QX.", 0) != 0 || callName.find('.', 3) != std::string::npos) return "";
  for (const auto& m : kMethods)
    if (QxAsciiEqualNoCase(method, m.name)) return allowed("QX." + std::string(m.name), m.rulesFunction);
  return "";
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
