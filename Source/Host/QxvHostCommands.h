// QxvHostCommands.h - the commands of the stand-in host, its exit codes and the reading of a command's
// arguments.
//
// A command is one function (QxvHost<Name>) and one row, with its help, of the table in qxvhost.cpp. It
// reads its own arguments with QxvHostParseArguments and says every mistake and refusal through
// QxvHostOutput.h, so that all commands speak alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ORDER: kQxvHostExitCodes describes each code, for --help and the README.
inline constexpr int kQxvHostOk = 0;
inline constexpr int kQxvHostRefused = 1;
inline constexpr int kQxvHostUsage = 2;
inline constexpr int kQxvHostNoComponent = 3;
inline constexpr int kQxvHostWriteFailed = 4;

struct QxvHostExitCode {
  int code;
  const char* meaning;
};
inline constexpr QxvHostExitCode kQxvHostExitCodes[] = {
    {kQxvHostOk, "success"},
    {kQxvHostRefused, "the component refused a call; validate: the rule file has an error"},
    {kQxvHostUsage, "usage mistake, unknown label, or input the host cannot read or run; validate: also a refusal"},
    {kQxvHostNoComponent, "the component library cannot be loaded or registered"},
    {kQxvHostWriteFailed, "the output could not be written (a full disk); a closed pipe keeps the command's own code"},
};

struct QxvHostOptions {
  std::string component;               // the component library's path
  std::string command;                 // the command's name, for messages
  std::vector<std::string> arguments;  // what followed the command, --component taken out
};

int QxvHostInfo(const QxvHostOptions& options);
int QxvHostInit(const QxvHostOptions& options);
int QxvHostPov(const QxvHostOptions& options);
int QxvHostRun(const QxvHostOptions& options);
int QxvHostOwnership(const QxvHostOptions& options);
int QxvHostValidate(const QxvHostOptions& options);
int QxvHostLists(const QxvHostOptions& options);

struct QxvRuleErrors;
// The refusals of a rule file, one line each on stderr as FILE:LINE: error: MESSAGE, as validate prints
// a finding, so that an editor jumps to the line.
void QxvHostPrintRefusals(const std::string& command, const std::string& file, const QxvRuleErrors& errors);

// One option of a command: a flag (`flag` set) or an option with a value (`value` set; `valueName`
// says what it needs: "a label", "a name").
struct QxvHostOption {
  const char* name;
  std::string* value = nullptr;
  bool* flag = nullptr;
  const char* valueName = "a value";
};

// Reads a command's arguments: the options of the table in any order, and at most `maxPositional`
// others (`positionalName` names one in the message for a further one: "POV", "rule file"). "--" ends
// the options. False with a one-line message on a mistake: an unknown option, an option without its
// value, an argument too many.
bool QxvHostParseArguments(const std::vector<std::string>& args, const std::vector<QxvHostOption>& options,
                           size_t maxPositional, const char* positionalName, std::vector<std::string>* positional,
                           std::string* error);
