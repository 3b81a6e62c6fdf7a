// QxTokenizer.h - the tokenizer of rule statements and POV strings: the
// assignment splitter, the expression parser (postfix tokens with kinds), the
// POV splitter, the number scanner and the two token readers.
//
// Nothing here looks a label up: the POV parser resolves the member texts,
// the expression engine evaluates the postfix list, the parse caches keep
// the results. Every routine is a free function of its arguments alone (the
// number scanner reads the C runtime's current number format), so any thread
// may call any of them. Each answers S_OK or E_FAIL and lets no exception
// out; a failure leaves its outputs partly written, and callers that keep
// results (the parse caches) keep only those of a success.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "QxPlatform.h"
#include "WideString.h"

// A token list is two parallel arrays filled together, in postfix order.
using CStringArray = std::vector<CWideString>;
using CByteArray = std::vector<BYTE>;

// ORDER: QxTokenKindName's table in QxTokenizer.cpp.
enum QxvTokenKind : BYTE {
  QXV_TOKEN_POV = 1,       // a POV operand
  QXV_TOKEN_NUMBER = 2,    // a number in the current number format
  QXV_TOKEN_OPERATOR = 3,  // + - * /
  QXV_TOKEN_FUNCTION = 4,  // an embedded QX. call, or Row( Col( Cell( String(
  QXV_TOKEN_RESULT = 5,    // 5 + n: the intermediate result in data-cache pool slot n (the engine's own)
};

// The kind's name ("POV", "NUMBER", ..., "RESULT+n" as "RESULT"), for messages and tests.
const char* QxTokenKindName(BYTE kind) noexcept;

// Texts of this many characters or more are refused; every work buffer holds one such text.
inline constexpr UINT kQxMaxTokenizerText = 4096;
// Parenthesis nesting at which the expression parser gives up.
inline constexpr UINT kQxMaxExpressionDepth = 64;

// Removes the leading and trailing runs of blanks (space, line feed, tab).
void QxTrimBlanks(CWideString& text) noexcept;

// Splits "destination = expression". The statement must have 1 to 4095
// characters and an "="; the destination is the text before the first "="
// trimmed at both ends, and the statement becomes the text after it without
// its leading blanks. E_FAIL for a refused statement (outputs unchanged).
HRESULT QxSplitAssignment(CWideString& statement, CWideString& destination) noexcept;

// Appends the tokens of an expression to the two arrays (callers empty them
// first) in postfix order: * and / bind tighter than + and -, equal ones
// apply left to right, a unary minus becomes "-1" "*" after its operand, a
// number after a sign-allowed position keeps its sign. Tabs are removed and
// blanks separate tokens. operatorStack, signAllowed and negate are the
// state of a level: outside callers pass null, TRUE and FALSE. On return
// the expression holds what was not read (nothing after a success).
// The expression holds the text to parse and is consumed: pass a copy when
// the text is still needed. E_FAIL: 4096 characters or more, no token at all
// (an empty or blank text, "()"), an operator where an operand belongs (one
// unary minus apart), a character that starts no token, a ")" without its
// "(", nesting of kQxMaxExpressionDepth or more, missing locale data, a
// failure inside.
HRESULT QxParseExpression(CWideString& expression, CStringArray& tokenTexts, CByteArray& tokenKinds,
                          CStringArray* operatorStack = nullptr, BYTE signAllowed = TRUE,
                          BYTE negate = FALSE) noexcept;

// Splits a POV string (trimmed in place) into its thirteen member texts in
// POV order; items are a dimension character, "#" and a label, joined by
// ".". An entity value "parent.entity" names both; a later item of a
// dimension replaces an earlier one; absent dimensions stay empty. E_FAIL:
// empty or 4096 characters or more after trimming, no "#" or "#" first, a
// non-last item without a "." after its "#", an unknown dimension character.
HRESULT QxSplitPOV(CWideString& pov, CWideString& scenario, CWideString& year, CWideString& period,
                   CWideString& view, CWideString& entity, CWideString& parent, CWideString& value,
                   CWideString& account, CWideString& icp, CWideString& custom1, CWideString& custom2,
                   CWideString& custom3, CWideString& custom4) noexcept;

// The thirteen member texts of a POV string in POV order, as views.
using QxPOVItemViews = std::array<std::u16string_view, 13>;
// QxSplitPOV without copies: pov is taken trimmed, and the items are views
// into it, valid while its text is. On failure the items met before it are
// set, as QxSplitPOV leaves them.
HRESULT QxSplitPOVViews(std::u16string_view pov, QxPOVItemViews& items) noexcept;

// Whether text starts with a number in the C runtime's current number format
// (a digit, ".", the decimal point, or with signAllowed a sign before a digit
// or the decimal point), and that number's text: thousands separators
// removed, "." read as the decimal point, an exponent allowed; no
// hexadecimal, infinity or NaN. numberText receives the text and a zero;
// numberChars is its size. S_OK with *isNumber FALSE when the text starts no
// number. E_FAIL: null arguments, missing locale data, a number that does
// not fit numberChars. *consumedChars (when given) receives how many
// characters of text the number took up, 0 when it starts none.
HRESULT QxScanNumber(const OLECHAR* text, OLECHAR* numberText, UINT numberChars, BYTE* isNumber,
                     BYTE signAllowed, UINT* consumedChars = nullptr) noexcept;

// An embedded call at the position: "QX." (ASCII case ignored) up to the
// first of "+-*/)" or a line feed, a ")" included; or "Row(", "Col(",
// "Cell(", "String(" (case ignored in the system language) up to the first
// ")", included. token receives it and a zero (tokenChars is its size);
// *found tells whether there was one. E_FAIL: null arguments, a token that
// does not fit.
HRESULT QxReadFunctionToken(const OLECHAR* position, OLECHAR* token, UINT tokenChars, BYTE* found) noexcept;

// A member token at the position: it starts with a dimension letter and runs
// to the first of "+-*/)" or a line feed, except that a "+" or "-" before a
// digit that follows "#" and a relative keyword (FIRST LAST CUR PRIOR NEXT)
// is an offset and stays in the token. token, tokenChars, found and the
// failures as for QxReadFunctionToken.
HRESULT QxReadMemberToken(const OLECHAR* position, OLECHAR* token, UINT tokenChars, BYTE* found) noexcept;
