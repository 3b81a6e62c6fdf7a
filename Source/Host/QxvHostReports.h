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

// Every message the error handler has received, one line each, or a line saying there was none.
void QxvHostPrintReports(FILE* out);
// The messages after the cells of a run, by group (errors of either kind, warnings, information), each
// group with its count and one line a message, its text first. Without the trace the reports in the
// ranges [first, end) of `folded` are left out: a failed statement has said them.
void QxvHostPrintReportsByKind(FILE* out, const std::vector<std::pair<size_t, size_t>>& folded = {});
// The same messages, gathered as a run goes: after each statement Take moves the reports so far out of
// the error handler's record, as the lines that list them, into a temporary file of their group (memory
// where none can be made), so that a routine of many messages holds none of them and a statement's
// reports are its own.
class QxvHostMessages {
 public:
  QxvHostMessages() = default;
  ~QxvHostMessages();
  QxvHostMessages(const QxvHostMessages&) = delete;
  QxvHostMessages& operator=(const QxvHostMessages&) = delete;
  // Takes every report recorded so far, leaving out those of `folded` as QxvHostPrintReportsByKind does;
  // the record is then empty, and report indexes start again from 0.
  void Take(const std::vector<std::pair<size_t, size_t>>& folded);
  // The messages of one group taken so far: 0 errors, 1 warnings, 2 information.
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
// The messages from `first` on, indented below the call that caused them; answers the next `first`.
size_t QxvHostPrintReportsFrom(size_t first, FILE* out);
// A host call and its outcome on the stream the outcome picks, with the messages it caused; true for a success.
bool QxvHostReportCall(const std::string& call, HRESULT hr, size_t* reportsSeen);
