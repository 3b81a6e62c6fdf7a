// The messages a run lists after its cells, when a routine has many: each
// once, by kind, in the order the routine wrote them, and counted, however
// many statements they came from.
#include <string>

#include "HostTestSupport.h"

namespace {

TEST(HostRunMessages, ARoutineOfManyMessagesListsEachOnceByKindInOrder) {
  std::string text = "Sub Calculate\n";
  std::string warnings, information, traced;
  for (int i = 0; i < 3000; ++i) {
    text += "  QX.LogInfo \"info " + std::to_string(i) + "\"\n";
    information += "  information: \"info " + std::to_string(i) + "\"\n";
    traced += "    \"info " + std::to_string(i) + "\" (";
    if (i % 100 == 0) {
      text += "  QX.LogWarning \"warn " + std::to_string(i) + "\"\n";
      warnings += "  warning: \"warn " + std::to_string(i) + "\"\n";
    }
  }
  text += "  QX.Exp \"A#Forecast = A#Salez\"\nEnd Sub\n";
  const RuleFile file("many-messages", text);

  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The failed statement said its reports; the list holds the routine's own messages.
  EXPECT_TRUE(Has(run.out, "Messages: 3030\n" + warnings + information + "Failed: 3030 statement(s) of Sub Calculate "
                           "ran, then line 3032 failed; 0 cell(s) written or changed; 1 error(s), 30 warning(s), "
                           "3000 information\n"))
      << run.out.substr(run.out.find("Messages:"), 400);

  const HostRun trace = RunRules(file);
  EXPECT_EQ(trace.exitCode, 1);
  const size_t at = trace.out.find("Error handler messages, by kind:\n  errors: 4\n");
  ASSERT_NE(at, std::string::npos) << trace.out.substr(trace.out.size() > 2000 ? trace.out.size() - 2000 : 0);
  EXPECT_TRUE(Has(trace.out.substr(at), "  warnings: 30\n    \"warn 0\" (")) << trace.out.substr(at, 600);
  const size_t info = trace.out.find("  information: 3000\n", at);
  ASSERT_NE(info, std::string::npos);
  // Each information line, in order, up to its source line.
  std::string lines;
  for (size_t pos = trace.out.find('\n', info) + 1; pos < trace.out.size();) {
    const size_t end = trace.out.find('\n', pos);
    const std::string line = trace.out.substr(pos, end - pos);
    lines += line.substr(0, line.find('(') + 1);
    pos = end == std::string::npos ? trace.out.size() : end + 1;
  }
  EXPECT_EQ(lines, traced);
}

}  // namespace
