// QxvRuleFile.h - the reader of VBScript rule files, shared by the host and the in-memory member-list service.
//
// A rule file holds routines (`Sub Calculate()` ... `End Sub`); the host runs
// the statements of one of them through the rules object's IDispatch, as a
// script engine would. The host has no script engine, so the reader accepts
// only what it can run without one: each statement is a call chain
// `QX.Member{.Member}` whose links may take an argument list in parentheses,
// the last also VBScript's statement form without them (`QX.Exp "A#X = 1"`),
// and every argument is a literal: a double-quoted string (`""` for a quote),
// a number (an integer or a decimal, with an optional sign and exponent, or
// an integer in VBScript's hexadecimal or octal form, `&H7FFF`, `&O17`),
// `True` or `False`; or `Array(...)` of such literals, which the host passes
// as a script engine passes an array variable; or a chain `QX.Member{.Member}`
// with literal arguments, whose answer the host passes (`QX.AddEntityToList
// "", QX.MemberListEntity`), as VBScript evaluates an argument before the
// call. `Call QX.Member(...)` is the same call. `Set NAME =
// QX.Member(...)` keeps the object a call answers (such as the data unit of
// `QX.OpenDataUnit`) in a variable of the routine, whose members the lines
// after it may call the same way (`NAME.Member ...`); a variable is known
// from its Set line to the end of its routine. Keywords are
// matched ignoring ASCII case; outside routines only `Option Explicit` may
// stand; `Public`/`Private` and `Function` routines are read (a Function is
// never run). Statements are formed as the component's check forms them
// (QxStatementFormer.h): ` _` continues a line, `:` joins statements, `'` and
// `Rem` start comments; a statement keeps the number of the physical line it
// starts on. Anything that would need evaluating (control flow, variables,
// operators outside strings, calls of other routines) is refused with its
// line number and a message that names it, once a line (the middle and end
// lines of a refused block, such as `End If`, are not refused again), so that
// the host runs a routine whole or not at all.
//
// The reader takes outside text: every size is bounded (file, line, name,
// chain, argument list, messages kept), any byte sequence gives a result or
// refusals, never a crash, and what reading a file holds stays within a small
// multiple of its size: a statement is tokenised as it is read, a refusal
// ends its tokenising, and a routine keeps its statements as their text. It
// depends on the standard library only (and on the component's header of
// rules-function constants), so that the fuzz target can compile it on its
// own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QxvRulesFunction.h"

// The file and each physical line (without its end, in UTF-8), for run and
// validate alike; a statement continued over lines with ` _` is bounded by the
// file alone.
inline constexpr size_t kQxvRuleFileMaxBytes = size_t{16} << 20;
inline constexpr size_t kQxvRuleFileMaxLineBytes = 4096;
// Parentheses open at once in a statement: the check says each call nested in
// another's arguments with the text of those inside it, so that deep nesting
// costs the square of its depth.
inline constexpr size_t kQxvRuleFileMaxNesting = 16;
inline constexpr size_t kQxvRuleFileMaxNameBytes = 255;          // an identifier, as VBScript limits them
inline constexpr size_t kQxvRuleFileMaxChain = 8;                // links after `QX`
inline constexpr size_t kQxvRuleFileMaxArgs = 32;                // arguments of one link
inline constexpr size_t kQxvRuleFileMaxArrayElements = 1000;     // literals of one Array(...)
inline constexpr size_t kQxvRuleFileMaxRoutines = 1000;
inline constexpr size_t kQxvRuleFileMaxErrors = 50;              // refusals of a kind kept per list; the rest are counted

enum class QxvRuleArgKind { kString, kInteger, kNumber, kBoolean, kArray, kCall };

struct QxvRuleCall;

struct QxvRuleArg {
  QxvRuleArgKind kind = QxvRuleArgKind::kString;
  // A string's value (UTF-8, quotes undone), or a number's literal as written,
  // sign included; an Array or an inner call as the host prints it, which
  // QxvRuleArrayElements and QxvRuleInnerChain read again: a statement of many
  // of them holds about its own text, not a record for each literal.
  std::string text;
  int32_t integer = 0;  // kInteger: fits 32 bits
  double number = 0.0;  // kNumber: finite
  bool boolean = false;
};

// One link of a chain: a member name and, when it has them, its arguments.
struct QxvRuleCall {
  std::string name;
  bool parenthesized = false;  // written with `(...)`, possibly empty
  std::vector<QxvRuleArg> args;
};

struct QxvRuleStatement {
  int line = 0;                   // 1-based physical line
  // The variable the chain starts from, as written (`DU.GetNumItems`); empty for `QX`.
  std::string object;
  std::vector<QxvRuleCall> chain;  // the links after `QX` (or the variable), at least one
  // `Set NAME = ...`: the variable that keeps the object the chain answers; empty otherwise.
  std::string setVariable;
};

// The literals of an Array argument (kArray), at most
// kQxvRuleFileMaxArrayElements; the links of an inner call (kCall), each with
// literal arguments. Empty for another kind.
std::vector<QxvRuleArg> QxvRuleArrayElements(const QxvRuleArg& array);
std::vector<QxvRuleCall> QxvRuleInnerChain(const QxvRuleArg& call);

// The formed texts of the statements a file's routines keep (QxvRuleFile.cpp).
struct QxvRuleStatementStore;

// The statements of one routine, in order. They are kept as their formed
// texts and read again, one at a time, as they are walked, so that a routine
// holds about the size of its text, not that of the statements it reads as.
// Walking is cheap next to running a statement; each walk reads them anew.
class QxvRuleStatements {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = QxvRuleStatement;
    using difference_type = std::ptrdiff_t;
    using pointer = const QxvRuleStatement*;
    using reference = const QxvRuleStatement&;

    Iterator() = default;
    const QxvRuleStatement& operator*() const { return m_statement; }
    const QxvRuleStatement* operator->() const { return &m_statement; }
    Iterator& operator++() {
      ++m_index;
      Read();
      return *this;
    }
    bool operator==(const Iterator& other) const { return m_index == other.m_index; }

   private:
    friend class QxvRuleStatements;
    Iterator(const QxvRuleStatementStore* store, size_t index, size_t end)
        : m_store(store), m_index(index), m_end(end) {
      Read();
    }
    void Read();  // the statement at m_index, before m_end
    const QxvRuleStatementStore* m_store = nullptr;
    size_t m_index = 0;
    size_t m_end = 0;
    QxvRuleStatement m_statement;
  };

  QxvRuleStatements() = default;
  QxvRuleStatements(std::shared_ptr<const QxvRuleStatementStore> store, size_t first, size_t count)
      : m_store(std::move(store)), m_first(first), m_count(count) {}
  size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  Iterator begin() const { return Iterator(m_store.get(), m_first, m_first + m_count); }
  Iterator end() const { return Iterator(m_store.get(), m_first + m_count, m_first + m_count); }

 private:
  std::shared_ptr<const QxvRuleStatementStore> m_store;  // shared by the routines of one file
  size_t m_first = 0;
  size_t m_count = 0;
};

// A refusal; line 0 is about the file as a whole.
struct QxvRuleError {
  QxvRuleError() = default;
  QxvRuleError(int l, std::string m, bool u = false) : line(l), message(std::move(m)), unsupported(u) {}
  int line = 0;
  std::string message;
  // What a script engine runs and only the host does not (control flow,
  // variables, expressions, calls of other routines, code outside a
  // routine); the other refusals are mistakes in the file itself (its
  // structure, a line or literal that cannot be read, a count beyond its
  // limit), which `validate` reports too.
  bool unsupported = false;
  // A file no command reads at all: beyond a limit, or no text (a NUL, a
  // control character outside a string); `validate` then checks nothing.
  bool limit = false;
  // A statement nested past kQxvRuleFileMaxNesting: `validate` reports it on
  // its line and keeps it from the component's check.
  bool nesting = false;
  // The argument refused, as written, where the refusal is of one argument
  // that the component's check notes as no quoted text (a number out of
  // range, a POV without its quotes): the refusal says more.
  std::string argument;
};

// A list of refusals, at most kQxvRuleFileMaxErrors of each kind kept (so
// that the mistakes of a file full of `If` lines are still said).
struct QxvRuleErrors {
  std::vector<QxvRuleError> kept;
  size_t dropped = 0;             // of either kind
  size_t droppedUnsupported = 0;  // of those, the unsupported ones
  size_t limits = 0;              // of all, kept or dropped, those that keep the file from being read
  bool Empty() const { return kept.empty() && dropped == 0; }
};

struct QxvRuleRoutine {
  std::string name;
  bool isFunction = false;  // `Function`: never run by the host
  int line = 0;             // its header
  QxvRuleStatements statements;
  QxvRuleErrors errors;  // the lines of this routine the host cannot run
};

struct QxvRuleFile {
  std::vector<QxvRuleRoutine> routines;
  QxvRuleErrors errors;  // the file's own: structure, encoding, sizes, text outside routines
};

// One link of a chain of members of QX as a statement writes it: the member's
// name and the number of arguments written for it, -1 where the statement
// does not say (the target of an assignment, `QX.Member = ...`).
struct QxvRuleChainLink {
  std::string_view name;
  int args = 0;
};
// Receives each chain of members of QX that a statement writes, wherever it
// stands (a call, an assignment, a condition, an argument), outside strings
// and comments: the line its statement starts on and its links after `QX`.
// The views live for the call only.
using QxvRuleChainSink = std::function<void(int line, const std::vector<QxvRuleChainLink>& links)>;
// Receives each statement a routine keeps as it is read, in the order of the
// file: what a walk of the routines would read again.
using QxvRuleStatementSink = std::function<void(const QxvRuleStatement& statement)>;

// Reads a whole rule file. Lines end with "\n" or "\r\n"; a UTF-8 byte-order
// mark at the start is skipped; UTF-16 (by its byte-order mark, or without
// one when it starts with an ASCII character in little-endian order) is read
// as its UTF-8, and a file that starts so but is no UTF-16 is refused once,
// as a whole, as is big-endian UTF-16 without a mark (which the component's
// check does not read as UTF-16); a file that is no UTF-8 is read as
// Windows-1252, as the component's check reads it. A line holding a NUL is
// refused, inside a string too. The limits of lines count the UTF-8 bytes.
// What keeps the file from being read at all (its size, a start as UTF-16
// that is no UTF-16, a line too long, a NUL or a control character outside a
// string, which no text holds) is refused with QxvRuleError::limit, counted
// in the file's errors' `limits`, so that `validate` checks nothing of what
// `run` does not read.
// `chains`, when given, receives the chains of QX of every statement the
// reader could cut into tokens, also of those it refuses (QxvRuleChainSink);
// `statements` each statement kept (QxvRuleStatementSink).
QxvRuleFile QxvReadRuleFile(std::string_view text, const QxvRuleChainSink& chains = {},
                            const QxvRuleStatementSink& statements = {});

// The refusal of a file of `size` bytes, more than `limit` (the reader's own by default).
std::string QxvRuleFileTooLarge(uint64_t size, uint64_t limit = kQxvRuleFileMaxBytes);

// The routine of that name (ASCII case ignored), or null.
const QxvRuleRoutine* QxvFindRoutine(const QxvRuleFile& file, std::string_view name);

// A statement as the host prints it: `QX.Name(arg, ...).Name`, strings quoted
// again, numbers as written, arrays as `Array(...)`, inner calls as chains;
// `Set NAME = ` before it, a variable in place of `QX`.
std::string QxvRuleStatementText(const QxvRuleStatement& statement);
std::string QxvRuleChainText(const std::vector<QxvRuleCall>& chain, std::string_view root = "QX");
// A text as a VBScript string literal: in double quotes, each quote doubled.
std::string QxvRuleQuoted(std::string_view text);
// A number as written, as a refusal of it shows it: cut after 40 characters, with "..." then.
std::string QxvRuleNumberShown(std::string_view written);

// Routine names and the rules function each selects.
// ORDER: the help text of `qxvhost run` lists the same names and codes.
struct QxvRulesFunctionName {
  const char* name;
  int code;
};
inline constexpr QxvRulesFunctionName kQxvRulesFunctions[] = {
    {"Calculate", QXV_RF_CALCULATE},
    {"Translate", QXV_RF_TRANSLATE},
    {"Consolidate", QXV_RF_CONSOLIDATE},
    {"NoInput", QXV_RF_NOINPUT},
    {"Allocate", QXV_RF_ALLOCATE},
    {"StatementDataUnit", QXV_RF_STATEMENT_DATAUNIT},
    {"Input", QXV_RF_INPUT},
    {"Dynamic", QXV_RF_DYNAMIC},
    {"Transactions", QXV_RF_TRANSACTIONS},
};
// The rules function a routine name selects (ASCII case ignored), or -1.
int QxvRulesFunctionOf(std::string_view routineName);
// The routine name of a rules function, or null for none of the table.
const char* QxvRoutineOf(int rulesFunction);
// The routine names of the table, "Calculate, Translate, ..., Transactions", for messages.
std::string QxvRulesFunctionNames();
