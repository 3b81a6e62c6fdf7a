// QxvHostCauses.h - why the component refused a statement, where its code
// says only what kind of refusal it was: the words `run` and `validate` both
// add to the code's own text, from the statement as the rule file writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QxPlatform.h"

// The statement text a call of QX.Exp, QX.ABSExp or QX.Dynamic hands over, as
// a rule file writes the call (`QX.Exp "A#X = ""Y"""`, with or without
// parentheses): the value of its string; false for another call, or one
// whose argument is no string.
bool QxvHostStatementOfCall(std::string_view call, std::string* statement);
// The arguments of a call as a rule file writes it (`QX.Trans "A#X", "",
// "A#Rate", ""`, with or without parentheses): each string's value, an
// argument that is no string as empty.
std::vector<std::string> QxvHostCallArguments(std::string_view call);
// Why a call that answered E_FAIL alone could not split a POV argument of its
// method (`QX.Trans`'s destination, source and a factor that is no number,
// `QX.Alloc`'s source, destination and plug, ...), or parse its factor or
// source expression (`QX.Alloc`, `QX.DistributeBase`) or its statement
// (`QX.Dynamic`): the first such argument, quoted, with
// the cause (`the POV "Sales" names no item: ...`); empty when the host
// cannot tell.
std::string QxvHostCallArgumentMistake(const std::string& callName, const std::vector<std::string>& args);
// Of QxvHostCallArgumentMistake only the POV arguments and factors that do
// not split, for a call refused with another code than E_FAIL, which
// answered for a POV it changed first (QX.Entity.SumFromBase("Sales", ...)
// refuses the account of "Sales.E#East"); empty when each splits.
std::string QxvHostCallPovMistake(const std::string& callName, const std::vector<std::string>& args);
// Why a call refused with QXV_E_OPERAND_COUNT, which names its destination,
// has operands that do not count (QxvHostOperandCountMistake): the statement
// of QX.Exp, QX.ABSExp and QX.Dynamic, the factor of QX.Alloc, the source of
// QX.DistributeBase; empty for another call.
std::string QxvHostCallOperandCountMistake(const std::string& callName, const std::vector<std::string>& args);
// Why a call refused with QXV_E_UNKNOWN_FUNCTION or QXV_E_ARGUMENT_COUNT
// embeds a function wrongly in its expression (the statement of QX.Exp,
// QX.ABSExp and QX.Dynamic, the factor of QX.Alloc, the source of
// QX.DistributeBase): the expression and the first call in it that is no
// embedded function (with the name meant), or that gives one another number
// of arguments than it takes ("the expression "A#Sales / QX.Entity.NumBase("G",
// "E")" gives QX.Entity.NumBase 2 arguments; it takes 1"); empty for another code
// or call, or when each embedded call is one.
std::string QxvHostCallEmbeddedMistake(const std::string& callName, const std::vector<std::string>& args, HRESULT hr);
// Why the check, which runs for no data unit, refused with QXV_E_BAD_ENTITY
// an expression that a run for an entity computes: it embeds
// QX.Entity.SumFromBase without an entity, which sums over the current
// entity's base entities; empty when it embeds none.
std::string QxvHostCheckEntityMistake(const std::string& callName, const std::vector<std::string>& args);
// The member of QX that a text calls first (`QX.Entity.NumBase` of
// `x = QX.Entity.NumBase("E")`), as written; empty when it calls none.
std::string QxvHostCallName(std::string_view text);

// Why an expression has another number of operands than its operators take
// (QXV_E_OPERAND_COUNT, which names the destination): the expression, and
// where it misses an operand or an operator ("the expression "A#Sales +"
// ends with the operator '+', which has no operand after it"); empty without
// an '='.
std::string QxvHostOperandCountMistake(const std::string& statement);
// Where a call that the component refused under the current rules function
// (QXV_E_WRONG_RULES_FUNCTION) is allowed: the embedded function of the
// statement that belongs to one rules function ("QX.View.PeriodNumber is
// allowed only in Sub Dynamic"), else the method's ("QX.Con is allowed only
// in Sub Consolidate"); empty when the host cannot tell. `*routine`, where
// given, is the routine named ("Consolidate"), else empty.
std::string QxvHostRulesFunctionMistake(const std::string& callName, const std::string& statement,
                                        std::string* routine = nullptr);
// The first number of a statement's expression beyond the range of an amount
// (QxvHostNumberMistake, "the number 1e309 is beyond ..."); empty when none.
std::string QxvHostStatementNumberMistake(const std::string& statement);
