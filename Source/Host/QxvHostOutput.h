// QxvHostOutput.h - where the host's lines go, and how it reports mistakes.
//
// Results go to standard output, failures to standard error: a call's line and the messages it caused
// go to the stream its outcome picks. Standard output is flushed before standard error is written, so
// that the two keep their order in a shared terminal or file. Every usage mistake leaves through
// QxvHostUsageError, one line; every other refusal of the host itself through QxvHostFail.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "QxPlatform.h"

// The stream for a line about an outcome: stdout for a success, else stderr (stdout flushed first).
FILE* QxvHostStream(bool failed);

// Prints "qxvhost COMMAND: MESSAGE; try 'qxvhost COMMAND --help'" on stderr and answers kQxvHostUsage;
// an empty `command` (a mistake before the command) points at 'qxvhost --help'.
int QxvHostUsageError(const std::string& command, const std::string& message);

// Prints "qxvhost COMMAND: MESSAGE" on stderr and answers `exitCode`.
int QxvHostFail(const std::string& command, const std::string& message, int exitCode);

// Catches SIGPIPE instead of dying of it: a reader that stopped reading
// (`qxvhost --help | head -1`) is no failure of the host.
void QxvHostWatchClosedPipe();
// Flushes standard output; a write error is said on stderr and answers kQxvHostWriteFailed. A closed
// pipe is quiet and leaves `exitCode` as it is, as it is for git and grep.
int QxvHostFinish(int exitCode);

// Whether the command prints the protocol trace (its --trace): every host call with its code, status
// numbers, and the source lines of reports.
void QxvHostSetTrace(bool trace);
bool QxvHostTracing();
// What the error handler received, at a command's end: every message with its source line under the
// trace, every message on stderr after a failure, else the messages, if any, on stdout.
void QxvHostPrintMessages(bool failed);

// A text echoed from input (a statement, a label, a message) with its control characters but the tab
// shown as \xNN (C0, DEL and the C1 controls U+0080 to U+009F) and the bidirectional controls U+202A to
// U+202E and U+2066 to U+2069 as \uNNNN, so that a rule file cannot clear the terminal, forge a line of
// the host's own or reorder what a reader sees.
std::string QxvHostShown(const std::string& text);
// A shown text cut after `limit` bytes, between characters and escapes, with
// " ... (N more characters)"; as it is when it is no longer.
std::string QxvHostShortened(const std::string& shown, size_t limit);

// " (did you mean 'X'?)" for the candidate `word` is plainly a mistyping of, or nothing.
std::string QxvHostDidYouMean(const std::string& word, const std::vector<std::string>& candidates);

// The message for a label the sample application does not have, the same for every command: "the
// sample application has no entity 'Nowhere'", with " (did you mean 'Germany'?)" when one is close.
std::string QxvHostNoMember(const std::string& what, const std::string& label,
                            const std::vector<std::string>& labels = {});

// A cell's status word as a rule author reads it: "input" (0), "rules"
// (0x10), "rules (calculated)" (0x20), "cleared" (0x02), else its number.
std::string QxvHostStatusWord(LONG status);

// A number as the tables print it: the shortest text that reads back the same, "no data" for no data.
std::string QxvHostNumber(double d);
// Prints rows as a table on standard output, each line indented by two blanks: each cell padded to its
// column's width, two blanks between columns, so that a label with one blank ("[ICP None]") stays one.
void QxvHostPrintTable(const std::vector<std::vector<std::string>>& rows);
