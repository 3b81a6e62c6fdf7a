// QxvHostOutput.cpp - the host's streams, mistakes and refusals.
#include "QxvHostOutput.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "MemModel.h"
#include "QxvHostCommands.h"
#include "QxvRuleCall.h"

FILE* QxvHostStream(bool failed) {
  if (!failed) return stdout;
  std::fflush(stdout);
  return stderr;
}

int QxvHostUsageError(const std::string& command, const std::string& message) {
  const std::string who = command.empty() ? "qxvhost" : "qxvhost " + command;
  std::fprintf(QxvHostStream(true), "%s: %s; try 'qxvhost --help'\n", who.c_str(), message.c_str());
  return kQxvHostUsage;
}

int QxvHostFail(const std::string& command, const std::string& message, int exitCode) {
  const std::string who = command.empty() ? "qxvhost" : "qxvhost " + command;
  std::fprintf(QxvHostStream(true), "%s: %s\n", who.c_str(), message.c_str());
  return exitCode;
}

int QxvHostFinish(int exitCode) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitCode;
  const int error = errno;
  std::fprintf(stderr, "qxvhost: cannot write to standard output: %s\n",
               error ? std::strerror(error) : "write error");
  return kQxvHostWriteFailed;
}

std::string QxvHostNoMember(const std::string& what, const std::string& label) {
  return "the sample application has no " + what + " '" + label + "'";
}

std::string QxvHostNumber(double d) { return QxvRuleNumberText(d); }

void QxvHostPrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> width;
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) {
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], row[c].size());
    }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += "  ";
      line += row[c];
      if (c + 1 < row.size()) line.append(width[c] - row[c].size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}
