// The stand-in host, run as a program.
#include <cstdio>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// Each row is searched for as one piece of text, so the blanks between its columns are checked
// along with the words, while the order of the rows and whatever else is printed are left open.
TEST(Host, InfoListsTheThreeClassesFromTheRegistry) {
  HostRun run = RunHost("info");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* line : {"Tessarin.QxvDSRulesOM.1                  {3F6F7B97-1DDD-11D3-A90B-0060B0FCC166}   Free",
                           "QxvDSRulesOM.QxvRulesDataUnit.1          {2B2F57C7-119F-49D5-B902-DCC680A0199B}   Free",
                           "Tessarin.QxvStatutoryDescendantInfo.1    {806C95C4-DE5C-418E-B967-9DB4B6BE1255}   Free"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

TEST(Host, InitInitialisesAgainstTheSampleApplication) {
  HostRun run = RunHost("init");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Equality, not a search: one more line, such as the S_OK lines looked for under --trace below,
  // would fail here.
  EXPECT_EQ(run.output,
            "The rules object was created through the registry and initialised against the sample application "
            "SAMPLEAPP\n");
  run = RunHost("init --trace");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("CoCreateInstance(Tessarin.QxvDSRulesOM.1): S_OK"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Initialize(SAMPLEAPP): S_OK"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Error handler: no messages"), std::string::npos) << run.output;
}

// What lists, ownership, init and pov print by default is what was asked
// for; the host's calls with their codes and the component's source lines
// are the protocol, which --trace adds, as for run.
TEST(Host, TheProtocolIsPrintedOnlyUnderTrace) {
  // The path is joined from adjacent literals at compile time, so QX_SAMPLES_DIR has to be a
  // string literal.
  const std::string memberLists = QX_SAMPLES_DIR "/sample-memberlists.vbs";
  // The first list name is blank and the second is One, whose routine adds the member Nowhere; the
  // row below expects this to end in exit code 1 and a reported error. The file object stays in
  // scope through the loop because the row keeps only its path.
  const HostTempFile failing("lists-failing.vbs", "Sub EnumMemberLists_Account\n  QX.SetMemberLists Array(\"\", \"One\")\n"
                                                  "End Sub\nSub EnumMembersInList_Account_One\n"
                                                  "  QX.AddMemberToList \"Nowhere\"\nEnd Sub\n");
  // Each row is run twice, as written and with --trace put after it, so its args must end where an
  // option can follow. The exit code has to be the same in both runs. A protocol text that spans
  // several lines, as for ownership, also fixes the order of those lines.
  struct Row {
    std::string args;
    int exitCode;
    std::string asked;                  // in the default output and the trace
    std::vector<std::string> protocol;  // in the trace only
  } rows[] = {
      {"init", 0, "initialised against the sample application SAMPLEAPP",
       {"CoCreateInstance(Tessarin.QxvDSRulesOM.1): S_OK\n", "Initialize(SAMPLEAPP): S_OK\n"}},
      {"pov A#Sales", 0, "  Account          315  Sales\n",
       {"GetIDsFromPOVString2(\"A#Sales\", defaults): S_OK\n", "Error handler: no messages\n"}},
      {"pov A#Germany", 2, "qxvhost pov: the sample application has no account 'Germany'\n",
       {"GetIDsFromPOVString2(\"A#Germany\", defaults): QXV_E_BAD_ACCOUNT", "in CQxvDSRulesOM.cpp line "}},
      {"lists " + memberLists, 0, "  1 Regions: Group.East, Group.West\n",
       {"CoCreateInstance(Tessarin.QxvDSRulesOM.1): S_OK\n", "Initialize(SAMPLEAPP): S_OK\n"}},
      {"lists " + failing.Path(), 1, "error handler: error QXV_E_UNEXPECTED (0x80042800)",
       {"QXV_E_UNEXPECTED (0x80042800) in CQxvDSMemberListScript.cpp line "}},
      {"ownership --parent West", 0, "  France   France           0.8",
       {"CoCreateInstance(Tessarin.QxvStatutoryDescendantInfo.1): S_OK\nInitialize: S_OK\n"
        "InitStatutoryDescendantArray: S_OK\n",
        "Error handler: no messages\n"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const HostRun plain = RunHost(r.args);
    EXPECT_EQ(plain.exitCode, r.exitCode) << plain.output;
    EXPECT_TRUE(Has(plain.output, r.asked)) << plain.output;
    // The search is case-sensitive: the "initialised against" that init prints by default does not
    // match "Initialize". Error codes are not in this list, since the failing lists row expects
    // QXV_E_UNEXPECTED in its default output too.
    for (const char* protocol : {"S_OK", "CoCreateInstance", "Initialize", ".cpp"})
      EXPECT_FALSE(Has(plain.output, protocol)) << protocol << "\n" << plain.output;
    const HostRun trace = RunHost(r.args + " --trace");
    EXPECT_EQ(trace.exitCode, r.exitCode) << trace.output;
    EXPECT_TRUE(Has(trace.output, r.asked)) << trace.output;
    for (const std::string& protocol : r.protocol) EXPECT_TRUE(Has(trace.output, protocol)) << protocol << "\n" << trace.output;
  }
}

// The whole list is compared, so a lost export fails as well as a new one. nm sorts by name unless
// told otherwise, so a new entry belongs at its sorted place in the expected text.
TEST(Host, TheComponentExportsOnlyItsEntryPointsAndSubCubeMembers) {
  FILE* pipe = popen((std::string("nm -D --defined-only ") + QX_COMPONENT_LIBRARY).c_str(), "r");
  // popen succeeds once the shell starts, so a missing nm does not stop the test here; it leaves
  // the list empty, and the comparison at the end fails. A null stream must not reach fgets.
  ASSERT_NE(pipe, nullptr);
  std::string symbols;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::string s(line);
    // Keeps what follows the last blank, with its line end: "0000000000001139 T
    // DllGetClassObject\n" gives "DllGetClassObject\n". When a long line fills the buffer and its
    // next piece holds no blank, rfind gives npos, npos + 1 wraps to 0, and the whole piece is
    // appended to the name begun before it.
    symbols += s.substr(s.rfind(' ') + 1);
  }
  pclose(pipe);
  EXPECT_EQ(symbols,
            "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n"
            "_ZN13CQxvDSSubCube13GetNumRecordsEv\n"
            "_ZN13CQxvDSSubCube26GetRecordAtCurrentPositionERP13CMDArrayIndexILt6EEz\n"
            "_ZN13CQxvDSSubCube32GetStartPositionForEnumFromIndexER13CMDArrayIndexILt6EE\n"
            "_ZN13CQxvDSSubCube8MoveNextEiz\n"
            "_ZN13CQxvDSSubCube9MoveFirstEiz\n"
            "_ZN13CQxvDSSubCubeaSERKS_\n")
      << "the four entry points and the sub-cube members, nothing else";
}

// Code 2 stands for a command line the host cannot use and 3 for a component library it cannot
// load; asking for help counts as success. The options in the last two rows stand before the
// command.
TEST(Host, ExitCodes) {
  struct Row {
    const char* args;
    int exitCode;
    const char* text;
  } rows[] = {
      {"--help", 0, "usage: qxvhost"},
      {"", 2, "no command given"},
      {"frobnicate", 2, "unknown command frobnicate"},
      {"--bogus info", 2, "unknown option --bogus"},
      {"--component /nonexistent/libNothing.so info", 3, "cannot load /nonexistent/libNothing.so"},
  };
  for (const Row& r : rows) {
    HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, r.exitCode) << r.args << "\n" << run.output;
    EXPECT_NE(run.output.find(r.text), std::string::npos) << r.args << "\n" << run.output;
  }
}

// The second row moves on from the defaults seen in the first: Y#CUR+1 turns 2025 into 2026 and
// P#NEXT turns Jan into Feb. Its single quotes keep the shell from reading the brackets as a file
// pattern.
TEST(Host, PovResolvesAgainstADataUnitOfTheSampleApplication) {
  struct Row {
    const char* args;
    int exitCode;
    // An entry may hold several printed lines, as in the first row, where the members' order and
    // alignment are then checked too; separate entries may appear anywhere in the output.
    std::vector<const char*> lines;
  } rows[] = {
      {"pov A#Sales.C1#Widgets", 0,
       {"Data unit: S#Actual.Y#2025.P#Jan.E#East.V#USD\n  Scenario          41  Actual\n  Year              52  2025\n  Period            61  Jan\n"
        "  View               2  YTD\n  Entity           120  East\n  Parent            -1  (none)\n"
        "  Value             17  USD\n  Account          315  Sales\n  ICP       0x7F000000  [ICP None]\n"
        "  Custom1          411  Widgets\n  Custom2           -2  (open)\n"}},
      {"pov --entity Germany --parent West --value '[Proportion]' 'Y#CUR+1.P#NEXT'", 0,
       {"Data unit: S#Actual.Y#2025.P#Jan.E#West.Germany.V#[Proportion]", "  Year              53  2026\n",
        "  Period            62  Feb\n", "  Parent           130  West\n"}},
      {"pov --no-defaults -- 100", 0, {"  Scenario          -1  (none)\n", "  Account           -5  (not applicable)\n"}},
      {"pov --trace A#Germany", 2,
       {"GetIDsFromPOVString2(\"A#Germany\", defaults): QXV_E_BAD_ACCOUNT (0x80042806)", "Error handler: 3 message(s)",
        "parameter \"Germany\"", "message \"A#Germany\""}},
      {"pov --year 1999 A#Sales", 2, {"the sample application has no year '1999'"}},
      {"pov", 2, {"no POV given"}},
  };
  for (const Row& r : rows) {
    HostRun run = RunHost(r.args);
    EXPECT_EQ(run.exitCode, r.exitCode) << r.args << "\n" << run.output;
    for (const char* line : r.lines) EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
}

}  // namespace
