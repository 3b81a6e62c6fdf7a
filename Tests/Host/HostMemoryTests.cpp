// What `run` and `validate` hold at their peak: within a small multiple of
// the rule file's size above what the host holds for a file of no
// statements, for the shapes that once held hundreds of times the file: one
// statement continued over thousands of lines (an Array past its count,
// tokenised whole before the count was checked), a statement of a
// message on each line and a call on each line of a member QX lacks, which
// validate finds before it checks a piece of the file. One statement of
// calls continued over every line is the exception in validate, whose check
// hands over all of a statement's findings at once: it is held to what the
// host adds to the component's own.
#include <string>

#include "HostTestSupport.h"

namespace {

constexpr size_t kFileBytes = size_t{4} << 20;
constexpr long kTimesTheFile = 8;
// Validate of one statement of as many calls as a file holds, a finding each:
// the component holds some 37 times the file at its peak, the host's
// findings beside its arrays at most a few times more.
constexpr long kTimesTheFileForOneStatementOfCalls = 45;

// Lines of `line` after a start, to about kFileBytes, then an end.
std::string Repeated(const std::string& start, const std::string& line, const std::string& end) {
  std::string text = start;
  while (text.size() + line.size() + end.size() <= kFileBytes) text += line;
  return text + end;
}

TEST(HostMemory, RunAndValidatePeakWithinASmallMultipleOfTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps freed memory aside and pads each block";
#endif
  std::string ones = "1";
  for (int i = 0; i < 2000; ++i) ones += ",1";
  const struct {
    const char* name;
    HostTempFile file;
    long timesInValidate = kTimesTheFile;
  } shapes[] = {
      {"an Array continued over every line",
       {"memory-array.vbs", Repeated("Sub Calculate\nQX.LogInfo Array(1", "," + ones + " _\n", ")\nEnd Sub\n")}},
      {"a message on each line",
       {"memory-messages.vbs", Repeated("Sub Calculate\n", "QX.LogInfo \"a message of its own line\"\n", "End Sub\n")}},
      {"a member QX lacks on each line", {"memory-members.vbs", Repeated("Sub Calculate\n", "QX.A\n", "End Sub\n")}},
      {"one statement of a call with a variable for its argument continued over every line",
       {"memory-calls.vbs", Repeated("Sub Calculate\nx = 0 + _\n", "QX.GetCell(a) + QX.GetCell(a) + _\n", "0\nEnd Sub\n")},
       kTimesTheFileForOneStatementOfCalls},
      // A finding of the host's own for each call, which it held whole, findings and all, for each of
      // them and merged with the component's in the square of their count.
      {"one statement of a member QX lacks continued over every line",
       {"memory-statement-members.vbs", Repeated("Sub Calculate\nx = 0 + _\n", "QX.A + QX.A + QX.A + _\n", "0\nEnd Sub\n")},
       kTimesTheFileForOneStatementOfCalls},
  };
  const HostTempFile none("memory-none.vbs", "Sub Calculate\nEnd Sub\n");
  // What a command started from this process holds at least: this process's memory.
  const long self = QxRunShell("true").peakKiB;
  for (const char* command : {"run", "validate"}) {
    const HostRun start = RunHost(std::string(command) + " " + none.Path());
    ASSERT_EQ(start.exitCode, 0) << start.err;
    if (start.peakKiB <= self) GTEST_SKIP() << "this process holds more than the host starts with";
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(command) + ", " + shape.name);
      const HostRun run = RunHost(std::string(command) + " " + shape.file.Path());
      EXPECT_NE(run.exitCode, -1) << run.err;
      const long aboveKiB = run.peakKiB - start.peakKiB;
      const long times = std::string(command) == "validate" ? shape.timesInValidate : kTimesTheFile;
      EXPECT_LE(aboveKiB, times * static_cast<long>(kFileBytes >> 10))
          << aboveKiB << " KiB above the host's start of " << start.peakKiB << " KiB";
    }
  }
}

}  // namespace
