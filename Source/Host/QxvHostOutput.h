// QxvHostOutput.h - where the host's lines go, and how it reports mistakes.
//
// Results go to standard output, failures to standard error: a call's
// transcript line and the error-handler messages it caused go to the stream
// its outcome picks. Standard output is flushed before anything is written to
// standard error, so that the two keep their order when they share a
// terminal or a file. Every usage mistake leaves through QxvHostUsageError,
// one line; every other refusal of the host itself through QxvHostFail.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "QxPlatform.h"

// The stream for a line about an outcome: stdout for a success, else stderr
// (with stdout flushed first).
FILE* QxvHostStream(bool failed);

// Prints "qxvhost COMMAND: MESSAGE; try 'qxvhost COMMAND --help'" on stderr
// and answers kQxvHostUsage. `command` may be empty (a mistake before the
// command, which points at 'qxvhost --help').
int QxvHostUsageError(const std::string& command, const std::string& message);

// Prints "qxvhost COMMAND: MESSAGE" on stderr and answers `exitCode`.
int QxvHostFail(const std::string& command, const std::string& message, int exitCode);

// Catches SIGPIPE instead of dying of it: a reader that stopped reading
// (`qxvhost --help | head -1`) is no failure of the host.
void QxvHostWatchClosedPipe();
// Flushes standard output; a write error is reported on stderr and answers
// kQxvHostWriteFailed, else `exitCode` stands. A closed pipe is quiet and
// leaves `exitCode` as it is, as it is for git and grep.
int QxvHostFinish(int exitCode);

// Whether the command prints the protocol trace: every host call with its
// code, status numbers, and the source lines of reports. Off unless the
// command's --trace turns it on.
void QxvHostSetTrace(bool trace);
bool QxvHostTracing();
// What the error handler received, at a command's end: every message with
// its source line under the trace, every message on stderr after a failure,
// else the messages, if any, on stdout.
void QxvHostPrintMessages(bool failed);

// A text echoed from input (a statement, a label, a message) with its
// control characters but the tab shown as \xNN (C0, DEL and the C1 controls
// U+0080 to U+009F) and the bidirectional controls U+202A to U+202E and
// U+2066 to U+2069 as \uNNNN, so that a rule file cannot clear the
// terminal, forge a line of the host's own or reorder what a reader sees.
std::string QxvHostShown(const std::string& text);
// A shown text cut after `limit` bytes, between characters and escapes, with
// " ... (N more characters)"; as it is when it is no longer.
std::string QxvHostShortened(const std::string& shown, size_t limit);

// The candidate closest to `word` by edit distance, when it is close enough
// to be a typing mistake and no other is as close; empty otherwise.
std::string QxvHostClosest(const std::string& word, const std::vector<std::string>& candidates);
// " (did you mean 'X'?)" for that candidate, or nothing.
std::string QxvHostDidYouMean(const std::string& word, const std::vector<std::string>& candidates);

// The message for a label the sample application does not have, the same
// for every command: "the sample application has no entity 'Nowhere'", with
// " (did you mean 'Germany'?)" when one of `labels` is close.
std::string QxvHostNoMember(const std::string& what, const std::string& label,
                            const std::vector<std::string>& labels = {});

// A cell's status word as a rule author reads it: "input" (0), "rules"
// (0x10), "rules (calculated)" (0x20), "cleared" (0x02), else its number.
std::string QxvHostStatusWord(LONG status);

// A number as the tables print it: the shortest text that reads back the
// same, "no data" for the no-data value.
std::string QxvHostNumber(double d);
// Prints rows as a table on standard output: each cell padded to its
// column's width, two blanks between columns (so a label with one blank,
// "[ICP None]", stays one column), each line indented by two blanks.
void QxvHostPrintTable(const std::vector<std::vector<std::string>>& rows);
