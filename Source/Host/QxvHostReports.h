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
