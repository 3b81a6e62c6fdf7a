// `qxvhost run` with a data unit: `Set DU = QX.OpenDataUnit(...)` keeps the
// object a call answers, and the lines after it call its members.
#include <string>

#include "HostTestSupport.h"

namespace {

// Items are counted from 0: the count is 2, GetItem reads item 0 and GetItemIDs2 reads item 1, so
// the two calls together cover both sales records of Germany. Item 2 is therefore the first index
// out of range, which the next test uses.
TEST(HostDataUnit, TheSampleLoopReadsGermanysSalesItems) {
  const HostRun run = RunSample("sample-dataunit.vbs", "--entity Germany");
  // An ASSERT, because the texts checked below mean nothing once the run has failed.
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The calls pass blanks and zeros, and the host prints the arguments again after the call, which
  // shows what the call wrote into them: labels for GetItem, numeric IDs for GetItemIDs2. The ICP
  // ID appears in decimal, 0x7F000000 being 2130706432.
  ExpectHas(
      run, run.out,
      {"line 11: Set DU = QX.OpenDataUnit(\"A#Sales\"): S_OK\n", "line 12: DU.GetNumItems = 2\n",
       "line 13: DU.GetItem(0, \"\", \"\", \"\", \"\", \"\", \"\", 0): S_OK; the arguments afterwards: 0, \"Sales\", "
       "\"[ICP None]\", \"Widgets\", \"None\", \"None\", \"None\", 2000\n",
       // Sales 315, [ICP None] 0x7F000000, Gadgets 412, None 0.
       "line 14: DU.GetItemIDs2(1, 0, 0, 0, 0, 0, 0, 0): S_OK; the arguments afterwards: 1, 315, 2130706432, 412, "
       "0, 0, 0, 900\n",
       "SubCalculatePostProcessing: S_OK\n"});
  EXPECT_TRUE(run.err.empty()) << run.err;
}

// In each row the last statement fails while the routine is running, after the text was accepted
// by the reader. The texts refused before a run are in the next test.
TEST(HostDataUnit, RefusalsOfTheDataUnitStopTheRoutine) {
  struct Row {
    const char* name;
    const char* statements;
    const char* failure;  // of the last line
    const char* handler;  // an error-handler line, or empty
  } rows[] = {
      {"an item beyond the items", "  Set DU = QX.OpenDataUnit(\"A#Sales\")\n  DU.GetItem 2, 0, 0, 0, 0, 0, 0, 0\n",
       "line 3: DU.GetItem(2, 0, 0, 0, 0, 0, 0, 0) failed: QXV_E_BAD_ITEM_INDEX (0x80042875)",
       "error QXV_E_BAD_ITEM_INDEX (0x80042875) in CQxvRulesDataUnit.cpp"},
      {"a POV that does not resolve", "  Set DU = QX.OpenDataUnit(\"A#Nope\")\n",
       "line 2: Set DU = QX.OpenDataUnit(\"A#Nope\") failed: QXV_E_BAD_ACCOUNT (0x80042806)", "A#Nope"},
      {"a member that answers no object", "  Set E = QX.Entity.Member\n",
       "line 2: Set E = QX.Entity.Member failed: QX.Entity.Member answers \"Germany\", not an object to keep", ""},
      {"a member the data unit does not have", "  Set DU = QX.OpenDataUnit(\"\")\n  DU.Nope\n",
       "line 3: DU.Nope failed: DISP_E_UNKNOWNNAME (0x80020006): DU has no property or method Nope", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The entity matters to the third row, whose message quotes the answer "Germany".
    const HostRun run = RunRules("du", std::string("Sub Calculate\n") + r.statements + "End Sub\n", "--entity Germany");
    // Exit code 1 means that the routine started and a statement failed; a text the reader refuses
    // gives 2.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run.err, r.failure)) << run.err;
    EXPECT_TRUE(Has(run.err, r.handler)) << run.err;
    EXPECT_TRUE(Has(run.err, "The routine stops at line")) << run.err;
  }
}

TEST(HostDataUnit, WhatTheReaderRefusesOfVariables) {
  struct Row {
    const char* name;
    const char* text;
    int line;
    const char* message;
  } rows[] = {
      {"arguments without parentheses", "  Set DU = QX.OpenDataUnit \"A#Sales\"\n", 2,
       "'Set' needs the arguments in parentheses: Set DU = QX.OpenDataUnit(...)"},
      {"QX as a variable", "  Set QX = QX.Entity\n", 2, "'QX' cannot be a variable"},
      {"a variable before its Set line", "  DU.GetNumItems\n  Set DU = QX.OpenDataUnit(\"\")\n", 2,
       "'DU' is not QX"},
      {"an argument that is a variable", "  Set DU = QX.OpenDataUnit(\"\")\n  DU.GetItem 0, DU\n", 3,
       "argument 2 of DU.GetItem: 'DU' is a variable"},
      {"a variable alone", "  Set DU = QX.OpenDataUnit(\"\")\n  DU\n", 3, "DU alone calls nothing"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The file is a named object because its path is needed below for the start of the expected
    // message.
    RuleFile file("du-refused", std::string("Sub Calculate\n") + r.text + "End Sub\n");
    const HostRun run = RunRules(file);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    const std::string where = file.Path() + ":" + std::to_string(r.line) + ": error: ";
    EXPECT_TRUE(Has(run.err, where + r.message)) << run.err;
    // No trace of creating the component may appear: the refusal comes from reading the file,
    // before a statement is run.
    EXPECT_FALSE(Has(run.output, "CoCreateInstance")) << run.output;
  }
  // A variable belongs to the routine whose Set line gave it its object.
  RuleFile other("du-other", "Sub Calculate\n  Set DU = QX.OpenDataUnit(\"\")\nEnd Sub\nSub Translate\n"
                             "  DU.GetNumItems\nEnd Sub\n");
  const HostRun refused = RunRules(other, "--routine Translate");
  EXPECT_EQ(refused.exitCode, 2) << refused.output;
  EXPECT_TRUE(Has(refused.err, other.Path() + ":5: error: 'DU' is not QX")) << refused.err;
  // Read back in the canonical form: the variable's name as written, in any case after the Set line.
  RuleFile file("du-check", "Sub Calculate\n  set du = qx.OpenDataUnit(\"A#Sales\")\n  Du.GetNumItems\nEnd Sub\n");
  const HostRun run = RunRules(file, "--check");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // "set" and "qx" come back as "Set" and "QX", while "du" and "Du" each keep the spelling of
  // their own line although they are the same variable.
  EXPECT_TRUE(Has(run.out, "line 2: Set du = QX.OpenDataUnit(\"A#Sales\")\nline 3: Du.GetNumItems\n")) << run.out;
}

}  // namespace
