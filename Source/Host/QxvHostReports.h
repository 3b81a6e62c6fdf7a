// QxvHostReports.h - printing what the error handler received.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QxPlatform.h"
#include "QxvRuleCall.h"  // QxvHostHrText, QxvHostRefusalText

struct QxMemReport;
class CMemApplication;
struct QxvHostDataUnit;
// One message as "error QXV_E_... (0x...) in FILE line N", with the flags when
// asked, and the parameter and message text when it has them. Without the
// trace: an error without its source line (with the code's meaning when
// asked), a warning or information as its text alone.
std::string QxvHostReportText(const QxMemReport& report, bool withFlags, bool withMeaning = false);
// Every message the error handler has received, one line each, or a line saying there was none.
void QxvHostPrintReports(FILE* out);
// The group of a message: 0 an error (of either error kind), 1 a warning, 2 information.
int QxvHostReportGroup(const QxMemReport& report);
// The messages the error handler has received, after the cells of a run:
// grouped by kind (errors of both error kinds, warnings, information), each
// group with its count and one line a message, its text first.
// Without the trace the reports in the ranges [first, end) of `folded` are
// left out: a failed statement has said them.
void QxvHostPrintReportsByKind(FILE* out, const std::vector<std::pair<size_t, size_t>>& folded = {});
// The same messages, gathered as a run goes: once the run has said what it
// says of the reports so far (a statement ran or failed), Take moves them
// out of the error handler's record and writes each as the line that lists
// it to a temporary file of its group (into memory when there is none), so
// that a routine of many messages holds none of them, and looking at a
// statement's reports reads those of the statement alone.
class QxvHostMessages {
 public:
  QxvHostMessages() = default;
  ~QxvHostMessages();
  QxvHostMessages(const QxvHostMessages&) = delete;
  QxvHostMessages& operator=(const QxvHostMessages&) = delete;
  // Takes every report recorded so far, those in the ranges of `folded` as
  // QxvHostPrintReportsByKind leaves them out; the record is then empty, and
  // report indexes start again from 0.
  void Take(const std::vector<std::pair<size_t, size_t>>& folded);
  // The messages of one group taken so far (QxvHostReportGroup).
  size_t Count(int group) const { return m_counts[group]; }
  // As QxvHostPrintReportsByKind prints them.
  void Print(FILE* out);

 private:
  friend void QxvHostPrintReportsByKind(FILE*, const std::vector<std::pair<size_t, size_t>>&);
  void Add(const std::vector<QxMemReport>& reports, const std::vector<std::pair<size_t, size_t>>& folded);
  void Write(int group, const std::string& line);
  void Copy(int group, FILE* out);  // the lines of a group, once
  FILE* m_files[3] = {};   // by group, made with the first line
  std::string m_lines[3];  // by group, where no file could be made
  size_t m_counts[3] = {};
};
// Whether report `index` lies in one of the ranges of `folded`.
bool QxvHostIsFolded(size_t index, const std::vector<std::pair<size_t, size_t>>& folded);
// The messages from `first` on, indented below the call that caused them;
// answers the number of messages now, the next call's `first`.
size_t QxvHostPrintReportsFrom(size_t first, FILE* out);
// One host call and its outcome on the stream the outcome picks, with what
// the error handler received meanwhile; true for a success.
bool QxvHostReportCall(const std::string& call, HRESULT hr, size_t* reportsSeen);

// Why the component refused a POV given on the command line, when it is the
// user's mistake (exit code 2): a dimension prefix that is none ("'X#' is no
// dimension prefix; the prefixes are S# Y# ..."), or a label the application
// does not have, named from the reports from `firstReport` on, with the
// closest label of `app` when one is close. Empty for any other refusal.
std::string QxvHostPovMistake(const std::string& pov, HRESULT hr, size_t firstReport,
                              const CMemApplication* app = nullptr);

// Why the component cannot split a text as a POV (it answers only E_FAIL
// then): blank, 4096 characters or more, no item, an item without its
// prefix, an item not ended by '.' before the next; empty when the text
// splits.
std::string QxvHostPovSyntaxMistake(const std::string& pov);
// Whether a statement calls QX.Exp or QX.ABSExp: those answer E_FAIL for a
// statement text they cannot parse, and for little else.
bool QxvHostIsExpCall(const QxvRuleStatement& statement);
// Why QX.Exp or QX.ABSExp cannot parse a statement text (it answers only
// E_FAIL then), in run and validate alike: no '=', nothing after it, a POV of it (its
// destination, or an operand that names an item) that does not split
// (QxvHostPovSyntaxMistake; *povMistake is set then), a quote where an
// operand begins, an empty "()", a ')' without its '(', or parentheses
// nested 64 deep; where the host cannot tell, the parser's other refusals to
// look for.
std::string QxvHostStatementMistake(const std::string& statement, bool* povMistake = nullptr);
// Why a destination refused with QXV_E_OUTSIDE_DATAUNIT is none, where the
// sample application tells: it names a parent account or custom member, or a
// custom member the account does not take, or (given the data unit, where
// the statement may not name its own) a scenario, year, period, entity or
// value other than the data unit's; empty otherwise.
std::string QxvHostDestinationCause(const std::string& pov, const CMemApplication& app,
                                    const QxvHostDataUnit* unit = nullptr);
// Why a number text is refused although it reads as a number: beyond the
// range of a double ("1e309"); empty otherwise.
std::string QxvHostNumberMistake(const std::string& text);
// What a failed statement's reports add to its code: the first parameter
// the component named (`, parameter "Salez"`, with " (did you mean 'Sales'?)"
// from `app` for an unknown label), or the reason a POV or number it named
// is wrong, or that an amount or sum to write is beyond the range of an
// amount, and why a destination is refused (QxvHostDestinationCause, which
// `unit` goes to); empty when they add nothing.
std::string QxvHostFailureCause(HRESULT hr, size_t firstReport, size_t endReport,
                                const CMemApplication* app = nullptr, const QxvHostDataUnit* unit = nullptr);
// A code's meaning without the note of what its parameter names ("member
// list does not exist (parameter: list name)" without " (parameter: list
// name)"), for a text that gives the parameter itself after it.
std::string QxvHostWithoutParameterNote(std::string meaning);
// What a report of `hr` naming `param` adds to the code's text, in run and
// validate alike: `, parameter "Salez"`, with " (did you mean 'Sales'?)"
// from `app` for a label it does not have, and why a destination is refused
// (QxvHostDestinationCause, judged against `unit`).
// A year, view or value label is said to be that of the dimension whose
// object refused it, by the report's `reportFile`; a member list that does not
// exist gets the closest of the lists and keywords (QxvHostSetMemberLists).
std::string QxvHostLabelCause(HRESULT hr, const std::string& param, const CMemApplication* app,
                              const QxvHostDataUnit* unit = nullptr, std::u16string_view reportFile = {});
// The names of the lists the member-list service answers, for QxvHostLabelCause.
void QxvHostSetMemberLists(const std::vector<std::pair<LONG, std::u16string>>& lists);
