// QxvHostOutput.cpp - the host's streams, mistakes and refusals.
#include "QxvHostOutput.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "MemModel.h"
#include "MemReports.h"
#include "QxvHostCommands.h"
#include "QxvHostReports.h"
#include "QxvRuleCall.h"

FILE* QxvHostStream(bool failed) {
  if (!failed) return stdout;
  std::fflush(stdout);
  return stderr;
}

int QxvHostUsageError(const std::string& command, const std::string& message) {
  const std::string who = command.empty() ? "qxvhost" : "qxvhost " + command;
  // A mistake inside a command is mended from that command's help, which names its options.
  std::fprintf(QxvHostStream(true), "%s: %s; try '%s --help'\n", who.c_str(), QxvHostShown(message).c_str(),
               who.c_str());
  return kQxvHostUsage;
}

int QxvHostFail(const std::string& command, const std::string& message, int exitCode) {
  const std::string who = command.empty() ? "qxvhost" : "qxvhost " + command;
  std::fprintf(QxvHostStream(true), "%s: %s\n", who.c_str(), QxvHostShown(message).c_str());
  return exitCode;
}

namespace {

volatile std::sig_atomic_t g_pipeClosed = 0;
bool g_trace = false;  // the protocol only when a command's --trace asks for it

extern "C" void NotePipeClosed(int) { g_pipeClosed = 1; }

}  // namespace

void QxvHostWatchClosedPipe() {
  struct sigaction action {};
  action.sa_handler = NotePipeClosed;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

int QxvHostFinish(int exitCode) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (g_pipeClosed || flushed) return exitCode;
  const int error = errno;
  std::fprintf(stderr, "qxvhost: cannot write to standard output: %s\n",
               error ? std::strerror(error) : "write error");
  return kQxvHostWriteFailed;
}

void QxvHostPrintMessages(bool failed) {
  if (failed || g_trace)
    QxvHostPrintReports(QxvHostStream(failed));
  else if (QxMemReportCount() > 0)
    QxvHostPrintReportsByKind(stdout);
}

void QxvHostSetTrace(bool trace) { g_trace = trace; }
bool QxvHostTracing() { return g_trace; }

std::string QxvHostShown(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    char buf[8];
    if ((u < 0x20 && u != '\t') || u == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(u));
      shown += buf;
      continue;
    }
    // In UTF-8 the C1 controls (U+0080 to U+009F, C2 80 to C2 9F) act on a terminal as C0 ones do, and
    // the bidirectional embeddings, overrides and isolates (U+202A to U+202E, E2 80 AA to AE; U+2066 to
    // U+2069, E2 81 A6 to A9) reorder what a reader sees.
    const auto next = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    if (u == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", next(1));
      shown += buf;
      i += 1;
      continue;
    }
    if (u == 0xE2 && ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) ||
                      (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
      std::snprintf(buf, sizeof buf, "\\u%04X", ((next(1) & 0x3Fu) << 6 | (next(2) & 0x3Fu)) | 0x2000u);
      shown += buf;
      i += 2;
      continue;
    }
    shown += text[i];
  }
  return shown;
}

std::string QxvHostShortened(const std::string& shown, size_t limit) {
  if (shown.size() <= limit) return shown;
  // Cut between characters and escapes (\xNN, \uNNNN), never inside one.
  size_t cut = 0, units = 0, kept = 0;
  for (size_t i = 0; i < shown.size(); ++units) {
    size_t n = 1;
    const auto u = static_cast<unsigned char>(shown[i]);
    if (shown[i] == '\\' && i + 1 < shown.size() && (shown[i + 1] == 'x' || shown[i + 1] == 'u'))
      n = shown[i + 1] == 'x' ? 4 : 6;
    else if (u >= 0xC0)
      n = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : 2;
    n = std::min(n, shown.size() - i);
    if (i + n <= limit) {
      cut = i + n;
      kept = units + 1;
    }
    i += n;
  }
  return shown.substr(0, cut) + " ... (" + std::to_string(units - kept) + " more characters)";
}

namespace {

// The edits that turn `a` into `b`, in half edits, ASCII case ignored ("Run" is "run"): a character left
// out, added or changed, or two neighbours swapped ("vaildate"), each one edit; a key struck again in
// place of the next ("Eest" for East) half of one, so that East is nearer to Eest than West is.
constexpr size_t kEdit = 2;
size_t TypingDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) { return QxAsciiLower(x) == QxAsciiLower(y); };
  // a[i] in place of b[j].
  auto change = [&](size_t i, size_t j) -> size_t {
    if (same(a[i], b[j])) return 0;
    return i > 0 && same(a[i], a[i - 1]) ? kEdit / 2 : kEdit;
  };
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j * kEdit;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i * kEdit;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({previous[j] + kEdit, row[j - 1] + kEdit, previous[j - 1] + change(i - 1, j - 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + kEdit);
    }
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[b.size()];
}

// The digits of a word in order, a digit struck twice counted once ("20255" holds 2025): two words whose
// numbers differ name two members, whatever the letters (2023 is not 2024, Region2 not Region1).
std::string Digits(std::string_view word) {
  std::string digits;
  for (size_t i = 0; i < word.size(); ++i)
    if (word[i] >= '0' && word[i] <= '9' && (i == 0 || word[i] != word[i - 1])) digits += word[i];
  return digits;
}

// The edits a word of `length` characters may be off by and still be plainly the same word, in half
// edits: none below three characters, one up to four, two up to eight, three beyond.
size_t AllowedEdits(size_t length) { return kEdit * (length < 3 ? 0 : length <= 4 ? 1 : length <= 8 ? 2 : 3); }

// The candidate that is plainly `word` mistyped, counted by the shorter of the two words: "Rnt" for
// Rent, "Sails" for Sales, but not "Costs" for COGS; empty for none. An option's dashes are no part of
// its word ("--version" is not "--period"), and its beginning is one edit ("--lang" for "--language").
// A name with another number is none, and two names as near as each other ("Mai": Mar and May) would
// be a guess: neither is offered.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates) {
  auto dashless = [](std::string_view s) { return s.substr(std::min(s.find_first_not_of('-'), s.size())); };
  const std::string_view typed = dashless(word);
  const bool option = typed.size() != word.size();
  std::string best;
  size_t bestDistance = SIZE_MAX;
  bool tied = false;
  const std::string number = Digits(typed);
  for (const std::string& candidate : candidates) {
    const std::string_view name = dashless(candidate);
    if (const std::string other = Digits(name); !number.empty() && !other.empty() && other != number) continue;
    size_t distance = TypingDistance(typed, name);
    if (option && typed.size() >= 3 && name.size() > typed.size() && QxAsciiEqualNoCase(name.substr(0, typed.size()), typed))
      distance = std::min(distance, kEdit);
    if (distance > AllowedEdits(std::min(typed.size(), name.size()))) continue;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
      tied = false;
    } else if (distance == bestDistance && !QxAsciiEqualNoCase(dashless(best), name)) {
      tied = true;  // the same label in several dimensions (None) is no second name
    }
  }
  return tied ? "" : best;
}

}  // namespace

std::string QxvHostDidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  const std::string closest = Closest(word, candidates);
  return closest.empty() ? "" : " (did you mean '" + closest + "'?)";
}

std::string QxvHostNoMember(const std::string& what, const std::string& label,
                            const std::vector<std::string>& labels) {
  return "the sample application has no " + what + " '" + label + "'" + QxvHostDidYouMean(label, labels);
}

std::string QxvHostStatusWord(LONG status) {
  switch (status) {
    case 0: return "input";
    case 0x10: return "rules";
    case 0x20: return "rules (calculated)";
    case 0x02: return "cleared";
    default: break;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(status));
  return buf;
}

std::string QxvHostNumber(double d) { return QxvRuleNumberText(d); }

void QxvHostPrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::vector<std::string>> shown;
  std::vector<size_t> width;
  for (const auto& row : rows) {
    shown.emplace_back();
    for (size_t c = 0; c < row.size(); ++c) {
      shown.back().push_back(QxvHostShown(row[c]));
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], shown.back()[c].size());
    }
  }
  for (const auto& row : shown) {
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
