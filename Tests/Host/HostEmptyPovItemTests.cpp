// An empty item of a POV means "open": what the README's Limits warn of, run
// as a rule author would write it by mistake.
#include <fstream>
#include <sstream>
#include <string>

#include "HostTestSupport.h"

namespace {

std::string Readme() {
  std::ifstream in(std::string(QX_SAMPLES_DIR) + "/../README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostEmptyPovItem, AnEmptyAccountFloodsAndAnEmptyPovWipesTheDataUnit) {
  // The README's figure is the run's: every base account for every ICP and custom member.
  HostRun run = RunRules("empty-account", "Sub Calculate\n  QX.Exp \"A# = 5\"\nEnd Sub\n", "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Cells the routine wrote or changed: 808 of the data unit's 808\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "  YTD   [PCon]")) << run.out.substr(0, 3000);  // the ownership accounts too
  run = RunRules("empty-pov", "Sub Calculate\n  QX.Clear \"\"\nEnd Sub\n", "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Cells the routine wrote or changed: 14 of the data unit's 14\n")) << run.out;

  const std::string limits = Readme().substr(Readme().find("## Limits"));
  for (const char* text : {"An empty item of a POV means \"open\"", "`QX.Exp \"A# = 5\"` writes every base\n  account",
                           "(808\n  cells in the sample application's first data unit)", "`QX.Clear \"\"` empties every input cell"})
    EXPECT_TRUE(Has(limits, text)) << text;
}

}  // namespace
