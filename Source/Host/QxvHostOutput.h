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

// The stream for a line about an outcome: stdout for a success, else stderr
// (with stdout flushed first).
FILE* QxvHostStream(bool failed);

// Prints "qxvhost COMMAND: MESSAGE; try 'qxvhost --help'" on stderr and
// answers kQxvHostUsage. `command` may be empty (a mistake before the command).
int QxvHostUsageError(const std::string& command, const std::string& message);

// Prints "qxvhost COMMAND: MESSAGE" on stderr and answers `exitCode`.
int QxvHostFail(const std::string& command, const std::string& message, int exitCode);

// Flushes standard output; a write error is reported on stderr and answers
// kQxvHostWriteFailed, else `exitCode` stands.
int QxvHostFinish(int exitCode);

// The message for a label the sample application does not have, the same
// for every command: "the sample application has no entity 'Nowhere'".
std::string QxvHostNoMember(const std::string& what, const std::string& label);

// A number as the tables print it: the shortest text that reads back the
// same, "no data" for the no-data value.
std::string QxvHostNumber(double d);
// Prints rows as a table on standard output: each cell padded to its
// column's width, two blanks between columns (so a label with one blank,
// "[ICP None]", stays one column), each line indented by two blanks.
void QxvHostPrintTable(const std::vector<std::vector<std::string>>& rows);
