// CQxvDSRulesOMValidateVBScript.h - the rule-file check: the rule-function
// table, the argument slots, the statement store, the result arrays and the
// free routines of the scanner.
//
// ValidateVBScript (a method of the rules object) decodes a rule file, reads
// its statements as VBScript forms them, finds every QX call of the table in
// each statement from right to left, splits its arguments into slots and
// checks them. Everything here
// runs under the rules object's lock, on the thread of the host's call; the
// table is constant and shared by every rules object.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QxPlatform.h"
#include "SafeArrays.h"
#include "WideString.h"

// Validation modes of the rules object and its dimension objects.
inline constexpr LONG QXV_VALIDATION_OFF = 0;
inline constexpr LONG QXV_VALIDATION_SYNTAX = 1;  // ValidateVBScript
inline constexpr LONG QXV_VALIDATION_RULES = 2;   // a rules validation run

// Argument kinds of the rule-function table. ORDER: the numbers are the
// table's; 24, 25, 27 and 28 are unused and refused by the checks.
enum : LONG {
  QXV_ARG_NONE = 0,            // not examined
  QXV_ARG_POV = 1,             // a POV string
  QXV_ARG_NODE_POV = 2,        // "@POV" or a POV string
  QXV_ARG_UNIT_FREE_POV = 3,   // a POV that names no data-unit dimension
  QXV_ARG_ENTITY = 4,
  QXV_ARG_ACCOUNT = 5,
  QXV_ARG_CUSTOM1 = 6,
  QXV_ARG_CUSTOM2 = 7,
  QXV_ARG_CUSTOM3 = 8,
  QXV_ARG_CUSTOM4 = 9,
  QXV_ARG_SCENARIO = 10,
  QXV_ARG_PERIOD = 11,
  QXV_ARG_YEAR = 12,
  QXV_ARG_ICP = 13,
  QXV_ARG_VALUE = 14,
  QXV_ARG_VIEW = 15,
  QXV_ARG_ANY_MEMBER = 16,     // a label of any dimension
  QXV_ARG_ENTITY_LIST = 17,
  QXV_ARG_ACCOUNT_LIST = 18,
  QXV_ARG_CUSTOM1_LIST = 19,
  QXV_ARG_CUSTOM2_LIST = 20,
  QXV_ARG_CUSTOM3_LIST = 21,
  QXV_ARG_CUSTOM4_LIST = 22,
  QXV_ARG_SCENARIO_LIST = 23,
  QXV_ARG_ICP_LIST = 26,
  QXV_ARG_SCENARIO_TOP = 29,   // the first argument of a List call
  QXV_ARG_ENTITY_TOP = 30,
  QXV_ARG_ACCOUNT_TOP = 31,
  QXV_ARG_ICP_TOP = 32,
  QXV_ARG_CUSTOM1_TOP = 33,
  QXV_ARG_CUSTOM2_TOP = 34,
  QXV_ARG_CUSTOM3_TOP = 35,
  QXV_ARG_CUSTOM4_TOP = 36,
  QXV_ARG_PERIOD_OR_CURRENT = 37,  // empty for the current period, else a period label
  // Kinds of the literal arguments of a checked call that cannot be made.
  QXV_ARG_DISTRIBUTION_ENTITY = 38,  // empty for the current entity, else an entity of the tree
  QXV_ARG_ALLOC_ENTITY_LIST = 39,  // "[Base]" or an entity list of the host's member-list service
  QXV_ARG_EXPRESSION = 40,         // an expression, whose POV operands are checked
  QXV_ARG_ALLOC_FACTOR = 41,       // QX.Alloc's factor: none when blank, else an expression whose numbers are read
  QXV_ARG_ALLOC_SOURCE = 42,       // QX.Alloc's source: refused when blank, else a POV as written
  QXV_ARG_ALLOC_DESTINATION = 43,  // QX.Alloc's destination: refused when blank, else a POV without its tabs
  QXV_ARG_AMOUNT = 44,             // a number passed as a double: refused when it reads beyond the doubles
};

// One row of the rule-function table.
struct RULE_FUNCTION {
  OLECHAR wszName[42];    // the call as written, such as "QX.Exp"
  BOOL bValidateByCall;   // checked by calling the real method; lArgKinds not consulted
  LONG lNumArgs;          // 1 to 5
  LONG lArgKinds[8];      // kinds of arguments 1 to 8; 0 from lNumArgs on
};

inline constexpr LONG kQxvNumRuleFunctions = 171;
// ORDER: the finder takes the first row that matches, so the order is part
// of the rules language; the table test pins it.
extern const RULE_FUNCTION g_ruleFunctions[kQxvNumRuleFunctions];

// One argument of a call found on a line.
struct RULES_ARG {
  LONG lKind = QXV_ARG_NONE;
  CWideString strText;
  // A number literal's value as written, which a parameter of type double
  // receives: the text above holds the engine's 15 digits, which a string
  // parameter receives (1.7976931348623157e308 reads beyond the doubles as
  // 1.79769313486232E+308).
  BOOL bNumber = FALSE;
  DOUBLE dNumber = 0.0;
};
inline constexpr int kQxvNumRulesArgs = 8;

// The statements of one rule file as VBScript forms them, each with the
// index of the physical line it starts on (line number - 1). A statement that
// stands in the text as it is (most do) is kept as its place in the text,
// which the caller keeps alive for as long as the store; one joined from
// continued lines is copied into a buffer of the store. Both grow
// geometrically, so storing stays linear in the file's size. Lives for one
// ValidateVBScript call.
class CRulesLineArray {
 public:
  explicit CRulesLineArray(std::u16string_view source = {}) noexcept : m_source(source) {}
  CRulesLineArray(const CRulesLineArray&) = delete;
  CRulesLineArray& operator=(const CRulesLineArray&) = delete;

  // Stores one statement that starts on physical line lLineIndex: the
  // length characters at offset of the source, or a copy of text. An empty
  // statement is not stored. 0x80040211 when there is no room for it.
  HRESULT AddRulesLine(LONG lLineIndex, size_t offset, size_t length) noexcept;
  HRESULT AddRulesLine(LONG lLineIndex, std::u16string_view text) noexcept;
  ULONG GetCount() const noexcept { return static_cast<ULONG>(m_entries.size()); }
  // Room for this many statements, taken at once; FALSE without the memory.
  BOOL Reserve(size_t count) noexcept;
  // Statement index's text and the physical line it starts on (an index past
  // the end gives an empty text and -1). The view lives as long as the store.
  std::u16string_view GetRulesLine(ULONG index) const noexcept;
  LONG GetLineIndex(ULONG index) const noexcept;

 private:
  // 12 bytes a statement: a text holds at most 2^31 characters (its length is a LONG).
  struct Entry {
    LONG line;
    ULONG offset;
    ULONG length : 31;
    ULONG copied : 1;  // in m_copies, else in m_source
  };
  HRESULT Add(const Entry& entry) noexcept;
  std::u16string_view m_source;
  std::u16string m_copies;
  std::vector<Entry> m_entries;
};

// Reads the text's statements as VBScript forms them (QxStatementFormer.h,
// shared with the host's reader) and stores them in lines, whose source it
// must be. A line that holds a NUL is stored whole as a statement of its own,
// for the check to refuse, and nothing after it is read. 0x80040211 when a
// statement cannot be stored. Reports without a handler.
HRESULT ReadRulesStatements(const CWideString& text, CRulesLineArray& lines) noexcept;

// Finds the rightmost call of the table at or left of position from (outside
// double quotes) and splits its arguments into the eight slots. Outputs:
// the row, the table's name, its argument count, *plCallPos the position of
// the dot after QX (from + 1 when none), *pbFound, and when asked *plCallEnd,
// the position after the call's closing parenthesis or the line's length
// (0 when none). S_OK also when nothing is found. Failures: 0x80042800 (a
// quote left open on the line, a closing parenthesis without an opening one,
// too few arguments, a parenthesis left open at the end), 0x8004282D (too many arguments), 0x80041C80 (nothing
// after the comma before the last argument of a parenthesised call); each is
// reported without a handler.
HRESULT FindRuleFunctionCall(const CWideString* line, LONG from, LONG* plRow, CWideString* name, LONG* plNumArgs,
                             RULES_ARG* args, LONG* plCallPos, BOOL* pbFound,
                             LONG* plCallEnd = nullptr) noexcept;

// Reads an argument as a script engine passes it. A quoted string loses its
// quotes and each doubled quote inside becomes one; an unquoted number
// literal (0.8, -1, 1E3) or True or False becomes the text the engine's
// conversion to a string gives (the current number format's decimal point;
// -1 and 0 for True and False), and a number literal keeps its value in
// bNumber and dNumber. *pbLiteral TRUE then; any other text (a variable, an
// expression) stays and is no literal. S_OK.
HRESULT ReadArgumentLiteral(RULES_ARG& arg, BOOL* pbLiteral) noexcept;

// The five result arrays of a check. Findings are gathered first and written
// into the arrays in one resize each, since growing an array by one element
// copies it whole; the caller sees the same arrays either way.
class CQxvValidationResults {
 public:
  CQxvValidationResults() = default;
  ~CQxvValidationResults() noexcept { Destroy(); }
  CQxvValidationResults(const CQxvValidationResults&) = delete;
  CQxvValidationResults& operator=(const CQxvValidationResults&) = delete;

  // Creates the five arrays empty (two VT_I4, three VT_BSTR, lower bound 0);
  // FALSE when one cannot be made.
  BOOL Create() noexcept;
  // One finding: a line number from 1, the severity, the three texts.
  // FALSE when memory is exhausted.
  BOOL Add(LONG lLineNumber, LONG lSeverity, const CWideString& description, const CWideString& script,
           const CWideString& details) noexcept;
  LONG Count() const noexcept { return static_cast<LONG>(m_findings.size()); }
  // Writes the findings into the arrays and hands each array to its
  // VARIANT, which owns it from then on (the wrappers let go). FALSE when an
  // array cannot be sized or written; the VARIANTs are then untouched.
  BOOL HandOver(VARIANT* pLineNumbers, VARIANT* pSeverities, VARIANT* pDescriptions, VARIANT* pScripts,
                VARIANT* pDetails) noexcept;
  // Destroys whatever the wrappers still hold.
  void Destroy() noexcept;

 private:
  struct Finding {
    LONG line;
    LONG severity;
    CWideString description, script, details;
  };
  std::vector<Finding> m_findings;
  CQxSafeArray m_lineNumbers{VT_ARRAY | VT_I4};
  CQxSafeArray m_severities{VT_ARRAY | VT_I4};
  CQxBSTRArray m_descriptions;
  CQxBSTRArray m_scripts;
  CQxBSTRArray m_details;
};

// The three flags a check sets: errors, warnings, information.
struct QxvValidationFlags {
  VARIANT_BOOL errors = VARIANT_FALSE;
  VARIANT_BOOL warnings = VARIANT_FALSE;
  VARIANT_BOOL info = VARIANT_FALSE;

  void Clear() noexcept { errors = warnings = info = VARIANT_FALSE; }
  // Severity 1 sets errors, 2 warnings, any other information.
  void Raise(LONG lSeverity) noexcept;
  void Merge(const QxvValidationFlags& other) noexcept;
};

// Message IDs of the system-information component.
inline constexpr LONG kQxvMsgFormatError = 4025;
inline constexpr LONG kQxvMsgFormatWarning = 4304;
inline constexpr LONG kQxvMsgFormatInformation = 4305;
inline constexpr LONG kQxvMsgNotLiteral = 4600;
inline constexpr LONG kQxvMsgBadArgument = 4602;
inline constexpr LONG kQxvMsgNamesDataUnit = 4603;
inline constexpr LONG kQxvMsgBadMemberList = 4604;
inline constexpr LONG kQxvMsgCallFailed = 4605;

// A format text filled with the line number and the finding's text: the
// first "%d" takes the number and the first "%s" the text, wherever each
// stands; every other % is kept as it is, so a translated text cannot make
// the formatter read what was never passed.
CWideString QxvFormatFinding(const CWideString& format, LONG lLineNumber, const CWideString& text);
