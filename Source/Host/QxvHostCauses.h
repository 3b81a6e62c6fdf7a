// QxvHostCauses.h - why the component refused a call, where its code says only what kind of refusal it
// was: the one finder `run` and `validate` both ask, with the call as the rule file writes it and the
// code the component answered. Each command puts the cause beside its own line, so that one mistake is
// said alike by both, and a cause added here is said by both.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MemReports.h"
#include "QxPlatform.h"
#include "QxvRuleFile.h"

class CMemApplication;
struct QxvHostDataUnit;

// A call the component refused, as both commands know it.
struct QxvHostRefusal {
  // The member called, up to its first link with arguments (`QX.Exp`, `QX.Entity.SumFromBase`), and that
  // link's arguments as the reader reads them; empty where the refusal is of one argument alone (a POV
  // the check refused), which is `argument` then.
  std::string call;
  std::vector<QxvRuleArg> args;
  std::string argument;
  HRESULT hr = S_OK;
  std::vector<QxMemReport> reports;  // the error handler's reports of the refusal
  // The rule-file check, which runs for no data unit and under no routine's
  // rules function, and whose findings hold the reports that explain them.
  bool check = false;
  // Where a chain's link is no member of its object (run, which has them): the object it starts
  // from, named `rootName` in the text, its links, and the rules object inner calls start from.
  IDispatch* root = nullptr;
  std::string rootName;
  std::vector<QxvRuleCall> chain;
  IDispatch* qx = nullptr;
};

// The refusal of a call as the check's finding writes it (`QX.Trans "A#X", "", "A#Rate", ""`, with or
// without parentheses; `x = QX.Entity.NumBase("E")`): the member of QX it calls first and its arguments,
// a string as its value, another as its text; a text that calls no member is the argument refused.
QxvHostRefusal QxvHostRefusalOf(std::string_view script);
// Whether a statement calls QX.Exp or QX.ABSExp, whose statement text the component parses.
bool QxvHostIsExpCall(const QxvRuleStatement& statement);

struct QxvHostCause {
  enum Kind {
    kNone,
    kChain,      // what a chain gets wrong of its objects' members (QxvHostChainMistake)
    kStatement,  // why QX.Exp or QX.ABSExp cannot parse its statement
    kSyntax,     // a POV of such a statement that cannot be split
    kWhy,        // what the code's meaning leaves open: an expression, the routine a call belongs to, a node
    kArgument,   // what is wrong with an argument, which the code's meaning says only generally
    kNumber,     // a number beyond the range of an amount, which says it all
    kParameter,  // ", parameter "LABEL"" and why, after the code's meaning
  } kind = kNone;
  QxvHostCause() = default;
  QxvHostCause(Kind k, std::string t) : kind(k), text(std::move(t)) {}
  std::string text;
  std::string allowedIn;  // kWhy: the routine the call is allowed in, where it is that
  bool byReport = false;  // told by the reports of the refusal rather than by the call
};

// The cause of a refusal, judged against the application and, where given, the data unit a destination
// must lie in; kNone where the host cannot tell.
QxvHostCause QxvHostCauseOf(const QxvHostRefusal& refusal, const CMemApplication* app,
                            const QxvHostDataUnit* unit = nullptr);

// Why the component refused a POV given on the command line, when it is the user's mistake (exit code
// 2): a POV that does not split, a dimension prefix that is none, or a label the application does not
// have, named from the reports from `firstReport` on, with the closest label of `app` when one is
// close. Empty for any other refusal.
std::string QxvHostPovMistake(const std::string& pov, HRESULT hr, size_t firstReport,
                              const CMemApplication* app = nullptr);
// A code's meaning without the note of what its parameter names ("member list does not exist
// (parameter: list name)" without " (parameter: list name)"), for a text that gives the parameter after it.
std::string QxvHostWithoutParameterNote(std::string meaning);
// The lists the member-list service answers, by dimension, for the list a name means.
void QxvHostSetMemberLists(const std::vector<std::pair<LONG, std::u16string>>& lists);

// ---- the readings of expressions and POVs the finder uses (QxvHostExpressions.cpp) ----

// Why the component cannot split a text as a POV (it answers only E_FAIL then): blank, 4096 characters
// or more, no item, an item without its prefix, an item not ended by '.' before the next, a prefix that
// is none; empty when the text splits.
std::string QxvHostPovSyntaxMistake(const std::string& pov);
// A dimension prefix of a POV that is none, in words ("'X#' is no dimension prefix; ..."); empty when each is one.
std::string QxvHostPrefixMistake(const std::string& pov);
// Why QX.Exp or QX.ABSExp cannot parse a statement text: no '=', nothing after it, a POV of it that does
// not split (*povMistake is set then), a function that is none of QX., a quote where an operand begins,
// an empty "()", a ')' without its '(', parentheses nested 64 deep, a decimal comma, a character that is
// no operator; where the host cannot tell, the parser's other refusals to look for.
std::string QxvHostStatementMistake(const std::string& statement, bool* povMistake = nullptr);
// Where an expression has another number of operands than its operators take ("the expression "A#Sales
// +" ends with the operator '+', which has no operand after it"); empty without an '='.
std::string QxvHostOperandCountMistake(const std::string& statement);
// The first call an expression embeds that is no embedded function (with the name meant), or that gives
// one another number of arguments than it takes, as `hr` (QXV_E_UNKNOWN_FUNCTION, QXV_E_ARGUMENT_COUNT)
// says; empty when none does.
std::string QxvHostEmbeddedMistake(const std::string& expression, HRESULT hr);
// Whether an expression embeds QX.Entity.SumFromBase without its entity.
bool QxvHostSumsOverTheCurrentEntity(const std::string& expression);
// The first number of a statement's expression beyond the range of an amount; empty when none is.
std::string QxvHostStatementNumberMistake(const std::string& statement);
// Why a number text is refused although it reads as a number: beyond the range of a double ("the number
// 1e309 is beyond ..."); empty otherwise.
std::string QxvHostNumberMistake(const std::string& text);
// What a label that is none holds that an expression's operator would be, had the component read it as
// one (A#Sales % 2 reads as the account "Sales % 2"): "; it holds the character '%', ..."; empty for none.
std::string QxvHostOperatorInLabel(const std::string& label);
// A text trimmed of blanks, tabs and line feeds.
std::string QxvHostTrimmed(std::string_view s);
// The operands of an expression, in order, where the finder cuts them: where the component's parser does.
std::vector<std::string> QxvHostExpressionOperands(std::string_view expression);
