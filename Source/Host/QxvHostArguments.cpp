// QxvHostArguments.cpp - reading a command's options and arguments.
#include "QxvHostCommands.h"
#include "QxvHostOutput.h"

// Sorts a command's arguments into options, stored through the pointers in the option table, and
// positional ones, appended to *positional. One pass runs left to right and stops at the first
// mistake with false and *error set; what was stored before it stays stored. An option with a flag
// pointer takes no value; any other must have a value pointer. *positional should start empty,
// since its whole size is held against maxPositional.
bool QxvHostParseArguments(const std::vector<std::string>& args, const std::vector<QxvHostOption>& options,
                           size_t maxPositional, const char* positionalName, std::vector<std::string>* positional,
                           std::string* error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the first "--" is dropped; a later one is positional.
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is positional.
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      // "--entity=West" is "--entity West", as in most command-line tools.
      const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
      // Without '=' equals is npos, and substr takes the whole argument.
      const std::string name = a.substr(0, equals);
      const QxvHostOption* option = nullptr;
      for (const QxvHostOption& o : options)
        if (name == o.name) option = &o;
      if (!option) {
        std::vector<std::string> names;
        for (const QxvHostOption& o : options) names.push_back(o.name);
        *error = "unknown option " + name + QxvHostDidYouMean(name, names);
        return false;
      }
      if (option->flag) {
        if (equals != std::string::npos) {
          *error = name + " takes no value, not '" + a.substr(equals + 1) + "'";
          return false;
        }
        *option->flag = true;
        continue;
      }
      if (equals == std::string::npos && i + 1 == args.size()) {
        *error = name + " needs " + option->valueName;
        return false;
      }
      // The next argument is taken even if it begins with '-'.
      const std::string value = equals == std::string::npos ? args[++i] : a.substr(equals + 1);
      // An empty value names nothing; taking it as "not given" would quietly run the default.
      if (value.empty()) {
        *error = name + " needs " + option->valueName + ", not an empty text";
        return false;
      }
      *option->value = value;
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
