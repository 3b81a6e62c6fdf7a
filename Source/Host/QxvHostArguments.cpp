// QxvHostArguments.cpp - reading a command's options and arguments.
#include "QxvHostCommands.h"
#include "QxvHostOutput.h"

bool QxvHostParseArguments(const std::vector<std::string>& args, const std::vector<QxvHostOption>& options,
                           size_t maxPositional, const char* positionalName, std::vector<std::string>* positional,
                           std::string* error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      const QxvHostOption* option = nullptr;
      for (const QxvHostOption& o : options)
        if (a == o.name) option = &o;
      if (!option) {
        std::vector<std::string> names;
        for (const QxvHostOption& o : options) names.push_back(o.name);
        *error = "unknown option " + a + QxvHostDidYouMean(a, names);
        return false;
      }
      if (option->flag) {
        *option->flag = true;
        continue;
      }
      if (i + 1 == args.size()) {
        *error = a + " needs " + option->valueName;
        return false;
      }
      *option->value = args[++i];
      continue;
    }
    if (positional->size() == maxPositional) {
      *error = maxPositional == 0 ? "takes no arguments, not '" + a + "'"
                                  : std::string("one ") + positionalName + " only, not also '" + a + "'";
      return false;
    }
    positional->push_back(a);
  }
  return true;
}
