// HostCommandsBench.cpp - how long `qxvhost validate` and `qxvhost run` take,
// and the most memory each holds, on a rule file of 100,000 statements, for
// this build's host and for the hosts of other builds side by side.
//
// The file's Sub Calculate cycles line by line through statements of typical
// shapes over the sample application (QX.Exp copies and products of its
// accounts, QX.SetDataWithPOV of a full POV, QX.Clear, QX.GetCell as a
// statement, QX.LogInfo) with a comment line every ten. validate reads the
// file with a mistake in one statement of 50 (a misspelt account, a method QX
// lacks); run, which stops at a file's first failing line, reads the same
// file without them, so that it runs every statement. The files are the
// yardstick across builds: keep their shapes as they are.
//
// Each host runs each command as a process of its own, its output discarded,
// the hosts taking turns (host1, host2, host1, host2, ...) so that a change in
// the machine's load falls on all of them alike, after one run each that is
// not counted. It prints, for each command and host, the median wall time,
// the fastest and the slowest, the median peak resident memory and the exit
// code, then each host's median time over the first --against host's (and
// that of its fastest run), and the load average before and after.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "QxBenchHostProcess.h"

namespace {

constexpr int kStatements = 100000;
constexpr int kMistakeEvery = 50;
constexpr int kCommentEvery = 10;

// The statements the file cycles through, one a line.
const std::vector<std::string>& Statements() {
  static const std::vector<std::string> statements{
      R"(QX.Exp "A#Forecast = A#Sales * 1.1")",
      R"(QX.SetDataWithPOV "W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", 1500.5, False)",
      R"(QX.Exp "A#RentAlloc = A#Rent * 0.25")",
      R"(QX.GetCell "A#Sales")",
      R"(QX.Exp "A#Forecast = A#Sales - A#COGS")",
      R"(QX.LogInfo "Forecast written from Sales")",
      R"(QX.Exp "A#Forecast = A#Sales")",
      R"(QX.Clear "A#Forecast" ' emptied for the next copy)",
  };
  return statements;
}

// The mistakes that stand, by turns, in place of the last statement of each 50.
const std::vector<std::string>& Mistakes() {
  static const std::vector<std::string> mistakes{
      R"(QX.Exp "A#Forecast = A#Salez * 1.1")",
      R"(QX.Exq "A#Forecast = A#Sales")",
  };
  return mistakes;
}

// Writes the rule file to PATH; its size in bytes, or -1 when it could not be written.
long WriteRuleFile(const std::string& path, bool mistakes) {
  std::ofstream out(path, std::ios::binary);
  out << "' The host commands' benchmark: " << kStatements << " statements"
      << (mistakes ? ", one in 50 a mistake" : "") << ".\nSub Calculate\n";
  for (int i = 0; i < kStatements; ++i) {
    if (i % kCommentEvery == 0) out << "    ' Forecast from Sales, and Rent with its share\n";
    const bool mistake = mistakes && i % kMistakeEvery == kMistakeEvery - 1;
    const std::vector<std::string>& from = mistake ? Mistakes() : Statements();
    out << "    " << from[(mistake ? i / kMistakeEvery : i) % from.size()] << '\n';
  }
  out << "End Sub\n";
  out.flush();
  return out ? static_cast<long>(out.tellp()) : -1;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen + " (1, 5 and 15 minutes)";
}

struct Host {
  std::string label;
  std::string path;
};

// The name each --against host is shown by: its path less what all the
// hosts' paths end with (/plain/Source/Host/qxvhost) and, with two or more,
// less what their paths start with (/work/build-base-), so that builds
// named by their commit are shown by it; the whole path where two would
// look alike.
std::vector<std::string> Labels(const std::string& own, const std::vector<std::string>& against) {
  std::vector<std::string> labels = against;
  if (against.empty()) return labels;
  size_t suffix = 0;  // the common end, cut at a '/'
  for (size_t n = 1;; ++n) {
    bool same = n <= own.size();
    for (const std::string& p : against) same = same && n <= p.size() && p[p.size() - n] == own[own.size() - n];
    if (!same) break;
    if (own[own.size() - n] == '/') suffix = n;
  }
  for (std::string& label : labels) label.resize(label.size() - suffix);
  if (labels.size() >= 2) {
    size_t prefix = 0;  // the common start, cut after a '/' or '-'
    for (size_t n = 0;; ++n) {
      bool same = true;
      for (const std::string& l : labels) same = same && n < l.size() && l[n] == labels[0][n];
      if (!same) break;
      if (labels[0][n] == '/' || labels[0][n] == '-') prefix = n + 1;
    }
    for (std::string& label : labels) label.erase(0, prefix);
  } else {
    labels[0].erase(0, labels[0].rfind('/') + 1);
  }
  const std::set<std::string> distinct(labels.begin(), labels.end());
  if (distinct.size() < labels.size() || distinct.count("") || distinct.count("this build")) return against;
  return labels;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

struct Command {
  const char* name;
  std::string what;  // the file, in words
  std::string path;
};

// Runs the command on every host, by turns, and prints each host's figures and the ratios.
void Measure(const Command& command, const std::vector<Host>& hosts, int repetitions) {
  std::vector<std::vector<QxBenchHostRun>> runs(hosts.size());
  for (const Host& host : hosts) QxBenchRunHost(host.path, {command.name, command.path});
  for (int r = 0; r < repetitions; ++r)
    for (size_t h = 0; h < hosts.size(); ++h)
      runs[h].push_back(QxBenchRunHost(hosts[h].path, {command.name, command.path}));

  std::printf("\n%s of %s, %d time%s each:\n", command.name, command.what.c_str(), repetitions,
              repetitions == 1 ? "" : "s");
  size_t width = 0;
  for (const Host& host : hosts) width = std::max(width, host.label.size());
  std::vector<double> medians, fastest;
  for (size_t h = 0; h < hosts.size(); ++h) {
    std::vector<double> seconds, peaks;
    std::set<int> codes;
    for (const QxBenchHostRun& run : runs[h])
      if (run.exited) {
        seconds.push_back(run.seconds);
        peaks.push_back(static_cast<double>(run.peakKiB));
        codes.insert(run.exitCode);
      }
    medians.push_back(Median(seconds));
    fastest.push_back(seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()));
    std::printf("  %-*s  ", static_cast<int>(width), hosts[h].label.c_str());
    if (seconds.empty()) {
      std::printf("did not run or was killed\n");
      continue;
    }
    std::string exits;
    for (const int code : codes) exits += (exits.empty() ? "" : "/") + std::to_string(code);
    std::printf("%.2f s (%.2f-%.2f)  %.0f MiB  exit %s", medians.back(), fastest.back(),
                *std::max_element(seconds.begin(), seconds.end()), Median(peaks) / 1024, exits.c_str());
    if (seconds.size() < runs[h].size())
      std::printf("  (%zu of %zu runs did not run or were killed)", runs[h].size() - seconds.size(), runs[h].size());
    std::printf("\n");
  }
  // The fastest runs' ratio beside the medians': on a machine busy with other work it moves the least.
  if (hosts.size() < 2 || medians[1] <= 0) return;
  std::string ratios;
  for (size_t h = 0; h < hosts.size(); ++h)
    if (h != 1 && medians[h] > 0) {
      char ratio[64];
      std::snprintf(ratio, sizeof ratio, " %.2f (fastest %.2f)", medians[h] / medians[1], fastest[h] / fastest[1]);
      ratios += (ratios.empty() ? "  " : "; ") + hosts[h].label + " / " + hosts[1].label + ratio;
    }
  std::printf("%s\n", ratios.c_str());
}

int Usage(const char* mistake) {
  if (mistake) {
    std::fprintf(stderr, "QxHostCommandsBench: %s; try 'QxHostCommandsBench --help'\n", mistake);
    return 2;
  }
  std::printf("usage: QxHostCommandsBench [--against PATH]... [--repetitions N] [--keep]\n"
              "\n"
              "Times 'qxvhost validate' and 'qxvhost run' on a rule file of %d statements, and\n"
              "measures their peak resident memory, for this build's host and for each host named\n"
              "with --against, taking turns; prints each one's median time with the fastest and the\n"
              "slowest, its median peak and each median time (and fastest) over the first --against\n"
              "host's.\n"
              "\n"
              "  --against PATH   also the qxvhost at PATH (another build's); the first is the baseline\n"
              "  --repetitions N  runs of each command by each host (default 7)\n"
              "  --keep           leave the rule files in the temporary folder, and say where\n",
              kStatements);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> against;
  int repetitions = 7;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    const size_t equals = arg.find('=');
    const bool joined = arg.rfind("--", 0) == 0 && equals != std::string::npos;
    if (joined) value = arg.substr(equals + 1), arg.resize(equals);
    const bool takesValue = arg == "--against" || arg == "--repetitions";
    if (takesValue && !joined) {
      if (i + 1 >= argc) return Usage((arg + " needs a value").c_str());
      value = argv[++i];
    }
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "--keep" && !joined) {
      keep = true;
    } else if (arg == "--against" && !value.empty()) {
      if (access(value.c_str(), X_OK) != 0) return Usage(("no host to run at " + value).c_str());
      against.push_back(value);
    } else if (arg == "--repetitions" && !value.empty()) {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (*end || n < 1 || n > 1000)
        return Usage(("--repetitions takes a number from 1 to 1000, not '" + value + "'").c_str());
      repetitions = static_cast<int>(n);
    } else {
      return Usage(((takesValue ? "an empty value for " : "unknown argument ") + arg).c_str());
    }
  }

  std::printf("load average at the start: %s\n", LoadAverage().c_str());
  std::vector<Host> hosts{{"this build", QX_HOST_EXE}};
  const std::vector<std::string> labels = Labels(QX_HOST_EXE, against);
  for (size_t i = 0; i < against.size(); ++i) hosts.push_back({labels[i], against[i]});
  for (const Host& host : hosts) std::printf("  %s: %s\n", host.label.c_str(), host.path.c_str());

  const std::string mistakes = QxBenchTempPath("qxhostcommandsbench", "mistakes.vbs");
  const std::string sound = QxBenchTempPath("qxhostcommandsbench", "sound.vbs");
  const long mistakesBytes = WriteRuleFile(mistakes, true), soundBytes = WriteRuleFile(sound, false);
  if (mistakesBytes < 0 || soundBytes < 0) {
    std::fprintf(stderr, "QxHostCommandsBench: the rule files could not be written to %s and %s\n", mistakes.c_str(),
                 sound.c_str());
    return 1;
  }
  auto what = [](const char* which, long bytes) {
    return std::to_string(kStatements) + " statements" + which + " (" + std::to_string(bytes / 1000) + " kB)";
  };
  const std::vector<Command> commands{
      {"validate", what(", one in 50 a mistake", mistakesBytes), mistakes},
      {"run", what(" without mistakes", soundBytes), sound},
  };
  for (const Command& command : commands) Measure(command, hosts, repetitions);

  if (keep)
    std::printf("\nrule files: %s and %s\n", mistakes.c_str(), sound.c_str());
  else
    std::remove(mistakes.c_str()), std::remove(sound.c_str());
  std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
  return 0;
}
