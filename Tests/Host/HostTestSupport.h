// HostTestSupport.h - running qxvhost as a user does, from a shell command
// line, with its standard output and standard error kept apart: rule files
// written for a run, the sample rule files, and the tables the host prints.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "QxProcessTestSupport.h"
#include "QxTempFileTestSupport.h"
#include "QxTestSupport.h"

using HostRun = QxShellRun;
using HostStdout = QxStdout;

// Runs `sh -c "qxvhost ARGS"`; ARGS is shell text, so labels with blanks or
// brackets are quoted as a user quotes them.
inline HostRun RunHostShell(const std::string& args, HostStdout stdoutMode = HostStdout::kCaptured) {
  return QxRunShell(std::string(QX_HOST_EXE) + " " + args, stdoutMode);
}

inline HostRun RunHost(const std::string& args) { return RunHostShell(args); }

// Where the first line from `from` on that starts with `start` begins, or npos.
inline size_t LineStarting(const std::string& text, const std::string& start, size_t from) {
  for (size_t pos = from; pos < text.size();) {
    if (text.compare(pos, start.size(), start) == 0) return pos;
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return std::string::npos;
}

// The cells of a table line the host prints: two blanks or more part them.
inline std::vector<std::string> TableColumns(const std::string& line) {
  std::vector<std::string> columns;
  for (size_t pos = line.find_first_not_of(' '); pos != std::string::npos;) {
    size_t end = line.find("  ", pos);
    if (end == std::string::npos) end = line.size();
    columns.push_back(line.substr(pos, end - pos));
    pos = line.find_first_not_of(' ', end);
  }
  return columns;
}

// A file of the host tests.
class HostTempFile : public QxTestTempFile {
 public:
  HostTempFile(const std::string& name, const std::string& text) : QxTestTempFile("qxvhost-" + name, text) {}
};

// A rule file of this test process.
class RuleFile : public HostTempFile {
 public:
  RuleFile(const std::string& name, const std::string& text) : HostTempFile("run-" + name + ".vbs", text) {}
};

// What `qxvhost run` prints: the protocol trace (--trace) that most tests
// read, or the default output a rule author reads.
enum class HostOutput { kTrace, kDefault };

inline std::string RunArgs(const std::string& file, const std::string& options, HostOutput output) {
  return "run " + file + (output == HostOutput::kTrace ? " --trace" : "") + (options.empty() ? "" : " " + options);
}

// `qxvhost run` of a rule file, then OPTIONS (shell text; the host takes its options in any order).
inline HostRun RunRules(const HostTempFile& file, const std::string& options = "",
                        HostOutput output = HostOutput::kTrace) {
  return RunHost(RunArgs(file.Path(), options, output));
}

// `qxvhost run` of a rule file written for this one run.
inline HostRun RunRules(const std::string& name, const std::string& text, const std::string& options = "",
                        HostOutput output = HostOutput::kTrace) {
  const RuleFile file(name, text);
  return RunRules(file, options, output);
}

// `qxvhost run` of a rule file of samples/, then OPTIONS.
inline HostRun RunSample(const std::string& sample, const std::string& options = "",
                         HostOutput output = HostOutput::kTrace) {
  return RunHost(RunArgs(std::string(QX_SAMPLES_DIR) + "/" + sample, options, output));
}

// Every text stands in `where` (the run's out, err or output); a missing one
// is named, with the run's whole output.
inline void ExpectHas(const HostRun& run, const std::string& where, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) EXPECT_TRUE(Has(where, text)) << text << "\n" << run.output;
}

// Every line, with its end, stands in the run's standard output.
inline void ExpectLines(const HostRun& run, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) EXPECT_TRUE(Has(run.out, line + "\n")) << line << "\n" << run.output;
}

// The rows of a table the host prints, each cut into its columns: the lines
// after the first heading line that starts with `heading` (looked for from
// the first line that starts with `after`, when given) and start with two
// blanks themselves.
inline std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& heading,
                                                       const std::string& after = "") {
  std::vector<std::vector<std::string>> rows;
  size_t at = after.empty() ? 0 : LineStarting(text, after, 0);
  if (at != std::string::npos) at = LineStarting(text, heading, at);
  if (at == std::string::npos) return rows;
  for (size_t pos = text.find('\n', at); pos != std::string::npos && text.compare(pos + 1, 2, "  ") == 0;) {
    const size_t end = text.find('\n', pos + 1);
    rows.push_back(TableColumns(text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1)));
    pos = end;
  }
  return rows;
}
