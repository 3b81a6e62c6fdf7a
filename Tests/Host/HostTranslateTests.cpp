// `qxvhost run` of Translate routines: Germany's January 2025 from EUR into
// USD through QX.Trans and QX.DefaultTranslate, with the rates the sample
// data gives (Germany's own AvgRate 1.100, the application's ClosingRate
// 1.088), and the values worked out by hand.
#include <string>

#include "HostTestSupport.h"

namespace {

TEST(HostTranslate, TransAtTheSampleRates) {
  HostRun run = RunSample("sample-translate.vbs", "--entity Germany --value USD");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.err, "");
  ExpectHas(run, run.out,
            {"line 16: QX.GetRate(\"A#AvgRate\") = 1.1\n", "line 17: QX.GetRate(\"A#ClosingRate\") = 1.088\n",
             "line 19: QX.GetRate(\"A#AvgRate.V#GBP\") = 0.8582677165354331\n",  // 1.090 / 1.270
             "SubTranslatePostProcessing: S_OK\n"});
  // Flows x 1.100, Cash x 1.088, Units and Headcount x 1, to the cent; into the data buffer.
  const std::string table =
      "Data buffer: 10 record(s)\n"
      "  View  Account    ICP         Custom1  Custom2  Custom3  Custom4  Value  Status\n"
      "  YTD   OpEx       [ICP None]  Widgets  None     None     None     275\n"
      "  YTD   OpEx       [ICP None]  Gadgets  None     None     None     121\n"
      "  YTD   Sales      [ICP None]  Widgets  None     None     None     2200\n"
      "  YTD   Sales      [ICP None]  Gadgets  None     None     None     990\n"
      "  YTD   COGS       [ICP None]  Widgets  None     None     None     1430\n"
      "  YTD   COGS       [ICP None]  Gadgets  None     None     None     594\n"
      "  YTD   Units      [ICP None]  Widgets  None     None     None     200\n"
      "  YTD   Units      [ICP None]  Gadgets  None     None     None     45\n"
      "  YTD   Headcount  [ICP None]  None     None     None     None     60\n"
      "  YTD   Cash       [ICP None]  None     Closing  None     None     8704\n";
  EXPECT_TRUE(Has(run.out, table)) << run.out;
}

TEST(HostTranslate, DefaultTranslateAndItsRefusals) {
  HostRun run = RunSample("sample-defaulttranslate.vbs", "--entity Germany --value USD");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Balances (Cash, the intercompany balances) x 1.088, flows x 1.1, the rest copied.
  ExpectHas(run, run.out,
            {"  YTD   Sales          [ICP None]  Gadgets  None     None     None     990\n",
             "  YTD   Price          [ICP None]  Gadgets  None     None     None     20\n",
             "  YTD   Cash           [ICP None]  None     Closing  None     None     8704\n",
             "  YTD   ICReceivables  France      None     None     None     None     130.56\n",
             "  YTD   ICPayables     East        None     None     None     None     152.32\n"});
  EXPECT_TRUE(Has(run.out, "Data buffer: 14 record(s)\n")) << run.out;

  // Under Calculate the translation statements are refused, with their code, and the routine stops.
  HostRun refused = RunRules("translate-refused", "Sub Calculate()\n    QX.Trans \"A#Sales\", \"\", \"1\", \"\"\nEnd Sub\n",
                             "--entity Germany --value USD");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_TRUE(Has(refused.err, "line 2: QX.Trans(\"A#Sales\", \"\", \"1\", \"\") failed: QXV_E_WRONG_RULES_FUNCTION (0x80042876)")) << refused.output;
}

}  // namespace
