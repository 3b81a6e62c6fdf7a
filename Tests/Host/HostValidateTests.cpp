// `qxvhost validate`: checking a rule file without running it, as a user does.
#include <algorithm>
#include <string>

#include "HostTestSupport.h"

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Repeated(const std::string& text, size_t times) {
  std::string out;
  while (times--) out += text;
  return out;
}

std::string Sample(const char* name) { return std::string(QX_SAMPLES_DIR) + "/" + name; }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The findings of samples/validate-mistakes.vbs, F standing for the file's name. An error's cause, with the
// label the component named, stands first, where an editor's list of errors shows it.
const std::string kMistakes =
      "F:11: error: Destination missing, refused or outside the current data unit, parameter \"A#GrossMargin\"; GrossMargin is a parent account, the sum of its children: rules write only base members\n"
      "    finding: Line 11, Error: The function failed.\n"
      "    script: QX.Dynamic \"A#GrossMargin = A#Sales - A#COGS\"\n"
      "F:16: error: Account label not in the dimension, or the account is missing or open, parameter \"Sale\" (did you mean 'Sales'?)\n"
      "    finding: Line 16, Error: The point of view or member is not valid.\n"
      "    script: A#Sale.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\n"
      "F:18: error: Account label not in the dimension, or the account is missing or open, parameter \"Sale\" (did you mean 'Sales'?)\n"
      "    script: Sale\n"
      // A label of another dimension is said to be one, not offered back.
      "F:20: error: Custom label not in the dimension, parameter \"Opening\"; Opening is a Custom2 member\n"
      "    script: Opening\n"
      "F:22: information: The argument is not a quoted text; it was not checked.\n"
      "    script: sPOV\n"
      "    details: sPOV\n"
      "F:24: error: The member list does not exist, parameter \"Region\" (did you mean 'Regions'?)\n"
      "    script: Region\n"
      "F:26: error: QX.GetCell takes 1 argument, not 2\n"
      "    finding: Line 26, Error: The function is given another number of arguments than it takes.\n"
      "    script: x = QX.GetCell(\"A#Sales\", \"A#Units\")\n"
      "F:27: error: QX.GetCellNoData takes 2 arguments, not 1\n"
      "    finding: Line 27, Error: The call could not be checked: an argument is missing, a quote or parenthesis is left open, or the operation failed unexpectedly.\n"
      "    script: x = QX.GetCellNoData(\"A#Sales\")\n"
      "F:28: error: a string has no closing quote\n"
      "    finding: Line 28, Error: The call could not be checked: an argument is missing, a quote or parenthesis is left open, or the operation failed unexpectedly.\n"
      "    script: x = QX.GetCell(\"A#Sales)\n"
      "F:30: error: Destination missing, refused or outside the current data unit, parameter \"A#GrossMargin.I#[ICP None].C1#None.C2#None.C3#None.C4#None\"; GrossMargin is a parent account, the sum of its children: rules write only base members\n"
      "    finding: Line 30, Error: The function failed.\n"
      "    script: QX.SetDataWithPOV \"A#GrossMargin.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", \"1\", \"False\"\n"
      "F:32: error: Account label not in the dimension, or the account is missing or open, parameter \"Rnet\" (did you mean 'Rent'?)\n"
      "    finding: Line 32, Error: The function failed.\n"
      "    script: QX.SetDataWithPOV \"W#YTD.A#Rnet.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 1500.5, False\n"
      "F:34: information: The argument is not a quoted text; it was not checked.\n"
      "    script: dRent\n"
      "    details: dRent\n"
      "F:34: error: Account label not in the dimension, or the account is missing or open, parameter \"Rnet\" (did you mean 'Rent'?)\n"
      "    finding: Line 34, Error: The function failed.\n"
      "    script: QX.SetDataWithPOV \"W#YTD.A#Rnet.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", dRent, False\n"
      "F:36: error: Destination missing, refused or outside the current data unit, parameter \"A#GrossMargin\"; GrossMargin is a parent account, the sum of its children: rules write only base members\n"
      "    finding: Line 36, Error: The function failed.\n"
      "    script: QX.Exp \"A#GrossMargin = 5\"\n"
      "F:38: error: Account label not in the dimension, or the account is missing or open, parameter \"Sale\" (did you mean 'Sales'?)\n"
      "    finding: Line 38, Error: The point of view or member is not valid.\n"
      "    script: A#Sale.C1#Widgets\n"
      "F:41: error: Account label not in the dimension, or the account is missing or open, parameter \"Forcast\" (did you mean 'Forecast'?)\n"
      "    finding: Line 41, Error: The point of view or member is not valid.\n"
      "    script: A#Forcast\n"
      "F:42: error: Account label not in the dimension, or the account is missing or open, parameter \"Forcast\" (did you mean 'Forecast'?)\n"
      "    finding: Line 42, Error: The point of view or member is not valid.\n"
      "    script: A#Forcast\n"
      "F:44: error: Account label not in the dimension, or the account is missing or open, parameter \"Remainder\"\n"
      "    finding: Line 44, Error: The point of view or member is not valid.\n"
      "    script: A#Remainder\n"
      "F:46: error: The member list does not exist, parameter \"Regions\"; Regions is a member list of Entity\n"
      "    script: Regions\n"
      "F:48: error: The number of operands is not the number of operators plus one: the expression \"A#Sales *\" ends with the operator '*', which has no operand after it\n"
      "    finding: Line 48, Error: The function failed.\n"
      "    script: QX.Exp \"A#Forecast = A#Sales * \"\n"
      "F:50: error: Function not allowed under the current rules function: QX.View.PeriodNumber is allowed only in Sub Dynamic\n"
      "    finding: Line 50, Error: The function failed.\n"
      "    script: QX.Exp \"A#Forecast = A#Sales * QX.View.PeriodNumber()\"\n"
      "F:55: error: Account label not in the dimension, or the account is missing or open, parameter \"AvgRat\" (did you mean 'AvgRate'?)\n"
      "    finding: Line 55, Error: The function failed.\n"
      "    script: QX.Trans \"A#Sales.C1#Widgets\", \"\", \"A#AvgRat\", \"\"\n"
      "F:56: error: Account not a base member, invalid intersection, or not a rate account.\n"
      "    finding: Line 56, Error: The function failed.\n"
      "    script: QX.GetRate(\"A#Sales\")\n"
      "F:61: error: Entity or parent label not in the dimension, parameter \"Nowhere\"\n"
      "    finding: Line 61, Error: The function failed.\n"
      "    script: QX.DistributeBase \"Nowhere\", \"A#Forecast\", \"A#Sales\"\n"
      "F:62: error: Destination missing, refused or outside the current data unit, parameter \"A#GrossMargin\"; GrossMargin is a parent account, the sum of its children: rules write only base members\n"
      "    finding: Line 62, Error: The function failed.\n"
      "    script: QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"0.5\", \"A#GrossMargin\"\n"
      "F:67: error: Consolidation destination: Custom1 not a base member or not valid, parameter \"A#Sales.C1#TotalProducts\"\n"
      "    finding: Line 67, Error: The function failed.\n"
      "    script: QX.Con \"A#Sales.C1#TotalProducts\", \"1\", \"\"\n"
      "F:69: error: Account label not in the dimension, or the account is missing or open, parameter \"Nowhere\"\n"
      "    finding: Line 69, Error: The function failed.\n"
      "    script: QX.Con \"A#Nowhere\", 0.8, \"\"\n"
      "F:73: error: Period label not in the dimension, or a relative period cannot be resolved, parameter \"Nope\"\n"
      "    finding: Line 73, Error: The function failed.\n"
      "    script: QX.NoInput \"P#Nope\"\n"
      "F:78: error: SupportsTran: the entity is not a base member.\n"
      "    finding: Line 78, Error: The function failed.\n"
      "    script: QX.SupportsTran \"E#Group.A#ICReceivables\"\n"
      "F:83: error: The operation failed: the expression nests parentheses 64 deep; the component reads 63 at most\n"
      "    finding: Line 83, Error: The function failed.\n"
      "    script: QX.Exp \"A#Forecast = " + std::string(64, '(') + "A#Sales" + std::string(64, ')') + "\"\n"
      // A label with a doubled quote is named as the component took it.
      "F:85: error: Account label not in the dimension, or the account is missing or open, parameter \"\"Forecast\"\" (did you mean 'Forecast'?)\n"
      "    finding: Line 85, Error: The function failed.\n"
      "    script: QX.Exp \"A#\"\"Forecast\"\" = 5\"\n"
      "F:86: error: The operation failed: a '\"' (a doubled quote in the rule file's string) stands where an operand of the expression begins; a quote belongs only in a label or in the arguments of an embedded QX. call\n"
      "    finding: Line 86, Error: The function failed.\n"
      "    script: QX.Exp \"A#Forecast = \"\"A#Sales\"\" * 2\"\n"
      "F:88: error: The operation failed: the POV \"A#Sales A#COGS\": the item 'A#Sales A' runs into the next '#': items are joined by '.' (A#Sales.C1#Widgets)\n"
      "    finding: Line 88, Error: The point of view or member is not valid.\n"
      "    script: A#Sales A#COGS\n"
      "F:89: error: The operation failed: the expression calls ABS(...), a function the component does not know: an expression calls only functions of QX. (such as QX.Entity.NumBase)\n"
      "    finding: Line 89, Error: The function failed.\n"
      "    script: QX.Exp \"A#Forecast = ABS(A#Sales)\"\n"
      // What the host's reading refuses, as `run` refuses it.
      "F:90: error: the number 1e309 is beyond the range of an amount (about 1.8E+308 at most)\n"
      "F:92: error: QX has no property or method Exq (did you mean 'Exp'?)\n"
      "F: 36 findings: 34 errors, 0 warnings, 2 information\n";

TEST(HostValidate, PrintsEachFindingWithItsLineThenACount) {
  const std::string path = Sample("validate-mistakes.vbs");
  const HostRun run = RunHost("validate " + path);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, ReplaceAll(kMistakes, "F:", path + ":"));
  EXPECT_EQ(run.err, "");

  const std::string clean = Sample("validate-clean.vbs");
  const HostRun ok = RunHost("validate " + clean);
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, clean + ": no findings\n");
}

TEST(HostValidate, TakesTheBytesAsTheyAreInEveryEncoding) {
  // The same file saved as UTF-16 with a mark, with CR LF: the same findings.
  std::string utf16 = "\xFF\xFE";
  for (char c : ReplaceAll(ReadBytes(Sample("validate-mistakes.vbs")), "\n", "\r\n")) {
    utf16 += c;  // the sample is ASCII
    utf16 += '\0';
  }
  const HostTempFile file("validate-utf16.vbs", utf16);
  const HostRun run = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, ReplaceAll(kMistakes, "F:", file.Path() + ":"));

  // A NUL, which no text holds, keeps the file from being checked, as from being run; it is never printed raw.
  const HostTempFile nul("validate-nul.vbs", std::string("x = 1\ny = QX.GetCell(\"A#Sales\")\0 z\n", 35));
  const HostRun refused = RunHost("validate " + nul.Path());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, nul.Path() + ":2: error: the line holds a NUL byte (U+0000), which a rule file may not hold\n"
                         "qxvhost validate: " + nul.Path() + ": the host cannot check this file; nothing was checked\n");

  const HostTempFile empty("validate-empty.vbs", "");
  const HostRun none = RunHost("validate " + empty.Path());
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, empty.Path() + ": no findings\n");
}

TEST(HostValidate, ChecksAFileAtTheSizeLimitWhole) {
  // 16 MiB of blank lines and short statements joined by ":", a mistake on
  // the last line: found on its line, in time linear in the file's size.
  std::string text;
  while (text.size() < (size_t{16} << 20) - 64) text += "x = 1 : y = 2 : z = 3\n\n";
  const size_t lastLine = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  text += "w = QX.GetCell(\"A#Nope\")";
  const HostTempFile big("validate-big.vbs", text);
  const HostRun run = RunHost("validate " + big.Path());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Has(run.out, big.Path() + ":" + std::to_string(lastLine) + ": error: ")) << run.out.substr(0, 400);
  EXPECT_TRUE(Has(run.out, big.Path() + ": 1 finding: 1 error, 0 warnings, 0 information\n")) << run.out.substr(0, 400);
}

// Each line of `findings` (as kMistakes is written, F its file) said of `path`, its line numbers `shift` on.
std::string Shifted(const std::string& findings, const std::string& path, size_t shift) {
  // The line with the number at `at` shifted, and what stands before it said as `before`.
  auto shifted = [shift](const std::string& line, size_t at, const std::string& before) {
    const size_t end = line.find_first_not_of("0123456789", at);
    return before + std::to_string(std::stoul(line.substr(at, end - at)) + shift) + line.substr(end);
  };
  std::string out;
  for (size_t pos = 0; pos < findings.size();) {
    const size_t eol = findings.find('\n', pos);
    std::string line = findings.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.compare(0, 2, "F:") == 0) line = shifted(line, 2, path + ":");
    if (const size_t at = line.find("Line "); at != std::string::npos && std::isdigit(line[at + 5]))
      line = shifted(line, at + 5, line.substr(0, at + 5));
    out += line + "\n";
  }
  return out;
}

TEST(HostValidate, ChecksALongFileInPiecesAsItChecksItWhole) {
  // A file checked a few thousand bytes at a time gives the findings of the
  // whole, on the file's lines: each copy of the block below gives those of
  // its own lines. A statement continued over more than a piece stays whole,
  // and no piece of 8-bit text begins with the bytes of a byte-order mark.
  const std::string mistakes = ReadBytes(Sample("validate-mistakes.vbs"));
  const size_t mistakeLines = static_cast<size_t>(std::count(mistakes.begin(), mistakes.end(), '\n'));
  const std::string longStatement = "x = QX.GetCell(\"A#Sales\") + _\n" + Repeated("  QX.GetCell(\"A#Sales\") + _\n", 150) +
                                    "  QX.GetCell(\"A#Nope\")\n";
  const std::string longFinding = "F:" + std::to_string(mistakeLines + 2) +
                                  ": error: Account label not in the dimension, or the account is missing or open, "
                                  "parameter \"Nope\"\n"
                                  "    finding: Line " + std::to_string(mistakeLines + 2) +
                                  ", Error: The point of view or member is not valid.\n"
                                  "    script: A#Nope\n";
  // Lines that begin with the bytes of UTF-16's byte-order mark, which the host cannot read.
  constexpr size_t kMarked = 45;
  const std::string marks = Repeated("\xFF\xFE = 1 '" + std::string(90, '-') + "\n", kMarked);
  // The copies, their routines named apart.
  constexpr size_t kCopies = 4;
  auto copies = [&](bool marked) {
    std::string text;
    for (size_t k = 0; k < kCopies; ++k)
      text += ReplaceAll(mistakes + "Sub Long()\n" + longStatement + "End Sub\n" +
                             (marked ? "Sub Marks()\n" + marks + "End Sub\n" : std::string()),
                         "()\n", std::to_string(k) + "()\n");
    return text;
  };
  auto utf16 = [](const std::string& text, bool bigEndian, bool mark) {
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  const std::string marked = copies(true), plain = copies(false);
  const struct {
    const char* name;
    std::string bytes;
    bool marked;  // the copies hold the lines of the mark, which only 8-bit text could take for one
  } files[] = {
      {"8-bit", marked, true},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + plain, false},
      {"UTF-16 with its mark", utf16(plain, false, true), false},
      {"UTF-16 without", utf16(plain, false, false), false},
      {"UTF-16 big-endian", utf16(plain, true, true), false},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::string findings = kMistakes.substr(0, kMistakes.rfind("F: ")) + longFinding;
    for (size_t k = 1; f.marked && k <= kMarked; ++k)
      findings += "F:" + std::to_string(mistakeLines + 155 + k) +
                  ": error: the character '\u00FF' is not allowed outside a string\n";
    const size_t copyLines = mistakeLines + 154 + (f.marked ? kMarked + 2 : 0);
    const size_t many = f.marked ? kMarked : 0;
    const HostTempFile file("validate-pieces.vbs", f.bytes);
    std::string expected;
    for (size_t k = 0; k < kCopies; ++k) expected += Shifted(findings, file.Path(), k * copyLines);
    expected += file.Path() + ": " + std::to_string(kCopies * (37 + many)) + " findings: " +
                std::to_string(kCopies * (35 + many)) + " errors, 0 warnings, " + std::to_string(kCopies * 2) +
                " information\n";
    const HostRun run = RunHost("validate " + file.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, expected);
  }
  // A NUL in a piece beyond the first keeps the whole file from being checked, on the file's own line.
  const size_t first = plain.size() / kCopies;
  const HostTempFile nul("validate-pieces-nul.vbs",
                         utf16(plain.substr(0, first) + std::string("y = 1\0\n", 7) + plain.substr(first), false, true));
  const HostRun run = RunHost("validate " + nul.Path());
  EXPECT_EQ(run.exitCode, 2) << run.err;
  const std::string at = std::to_string(mistakeLines + 154 + 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind(nul.Path() + ":" + at + ": error: the line holds a NUL byte (U+0000), which a rule file may "
                          "not hold\n", 0), 0u) << run.err;
}

// A statement continued with " _" over lines that end in CR LF, longer than
// several pieces, is handed to the check whole: the mistake near its end is
// found on the line it begins, and the line after it keeps its own number,
// in 8-bit text and in UTF-16 alike.
TEST(HostValidate, NeverCutsAStatementContinuedOverCrLfLines) {
  const std::string text = "Sub Calculate()\r\n"
                           "    x = QX.GetCell(\"A#Sales\") + _\r\n" +
                           Repeated("  QX.GetCell(\"A#Sales\") + _\r\n", 400) +
                           "  QX.GetCell(\"A#Nope\")\r\n"  // 403
                           "    y = QX.GetCell(\"A#Nop\")\r\n"  // 404
                           "End Sub\r\n";
  std::string utf16 = "\xFF\xFE";
  for (const char c : text) utf16 += std::string{c, '\0'};
  for (const std::string& bytes : {text, utf16}) {
    const HostTempFile file("validate-crlf.vbs", bytes);
    const HostRun run = RunHost("validate " + file.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, file.Path() + ":2: error: Account label not in the dimension, or the account is missing or "
                                     "open, parameter \"Nope\"\n"
                                     "    finding: Line 2, Error: The point of view or member is not valid.\n"
                                     "    script: A#Nope\n" +
                           file.Path() + ":404: error: Account label not in the dimension, or the account is missing "
                                         "or open, parameter \"Nop\"\n"
                                         "    finding: Line 404, Error: The point of view or member is not valid.\n"
                                         "    script: A#Nop\n" +
                           file.Path() + ": 2 findings: 2 errors, 0 warnings, 0 information\n");
  }
}

// Every chain of QX the file writes is held against the members QX and its
// objects have, and against what each member answers (a member of a text is
// none), wherever it stands and however its arguments are written; a count
// is judged only where the statement writes one.
TEST(HostValidate, HoldsEveryChainOfQXAgainstTheMembersItCalls) {
  const HostTempFile file("validate-chains.vbs",
                          "Sub Calculate()\n"
                          "    Call QX.Exp(\"A#Forecast.C1#Widgets = 5\")\n"
                          "    x = QX.Entity.List(\"\", \"[Base]\")(0)\n"
                          "    QX.AddEntityToList \"\", QX.MemberListEntity\n"
                          "    If QX.Entity.IsBase(\"\", \"East\") Then QX.Clear \"A#Forecast\"\n"
                          "    y = QX.Entity.Member\n"
                          "    QX.Entity.Member = \"East\"\n"
                          "    z = QX.Entity.IsBase(\"East\")\n"
                          "    QX.Exp (\"A#Forecast.C1#Widgets = 6\")\n"
                          "    w = QX.Entity.Member.Foo\n"
                          "    v = QX.GetCell(\"A#Sales\") + QX.GetCel(\"A#COGS\")\n"
                          "End Sub\n");
  const HostRun run = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.out, file.Path() + ":8: error: QX.Entity.IsBase takes 2 arguments, not 1\n"
                     "    finding: Line 8, Error: The call could not be checked: an argument is missing, a quote or "
                     "parenthesis is left open, or the operation failed unexpectedly.\n"
                     "    script: z = QX.Entity.IsBase(\"East\")\n" +
                     file.Path() + ":10: error: QX.Entity.Member answers a text, not an object with members\n" +
                     file.Path() + ":11: error: QX has no property or method GetCel (did you mean 'GetCell'?)\n" +
                     file.Path() + ": 3 findings: 3 errors, 0 warnings, 0 information\n");
}

// A literal that the check refuses beside a variable because its number is
// beyond the range of an amount says so, as run says it of a call it makes.
TEST(HostValidate, ANumberBeyondAnAmountBesideAVariableIsTheCause) {
  const HostTempFile file("validate-beyond.vbs",
                          "Sub Consolidate()\n"
                          "    QX.Con sDest, \"1e395\", \"\"\n"
                          "    QX.Alloc \"A#Rent\", sDest, \"[Base]\", \"A#Headcount * -2e308\", \"\"\n"
                          "End Sub\n");
  const HostRun run = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.out, file.Path() + ":2: error: the number 1e395 is beyond the range of an amount (about "
                                         "1.8E+308 at most)\n    finding: Line 2, Error: The point of view or member "
                                         "is not valid.\n    script: 1e395\n"))
      << run.out;
  EXPECT_TRUE(Has(run.out, file.Path() + ":3: error: the number -2e308 is beyond the range of an amount")) << run.out;
}

// A QX.Trans whose factor is a variable is still called with the literals
// beside it: a misspelt member of its destination, or a source that does
// not split, is an error of its line, after the note of the variable; with
// those sound, the note alone.
TEST(HostValidate, ATransWithAVariableFactorHasItsOtherArgumentsChecked) {
  const HostTempFile file("validate-trans-variable.vbs",
                          "Sub Translate()\n"
                          "    QX.Trans \"A#Sales.C1#Widgetz\", \"\", dRate, \"\"\n"
                          "    QX.Trans \"A#Sales\", \"Sales\", \"\", dRate\n"
                          "    QX.Trans \"A#Sales.C1#Widgets\", \"\", dRate, \"\"\n"
                          "End Sub\n");
  const HostRun run = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string note = ": information: The argument is not a quoted text; it was not checked.\n"
                           "    script: dRate\n"
                           "    details: dRate\n";
  EXPECT_EQ(run.out, file.Path() + ":2" + note + file.Path() +
                         ":2: error: Custom label not in the dimension, parameter \"Widgetz\" (did you mean "
                         "'Widgets'?)\n"
                         "    finding: Line 2, Error: The function failed.\n"
                         "    script: QX.Trans \"A#Sales.C1#Widgetz\", \"\", dRate, \"\"\n" +
                         file.Path() + ":3" + note + file.Path() +
                         ":3: error: The operation failed: the POV \"Sales\" names no item: each item is a dimension "
                         "prefix, '#' and a label (A#Sales), items joined by '.'\n"
                         "    finding: Line 3, Error: The function failed.\n"
                         "    script: QX.Trans \"A#Sales\", \"Sales\", \"\", dRate\n" +
                         file.Path() + ":4" + note + file.Path() +
                         ": 5 findings: 2 errors, 0 warnings, 3 information\n");
}

// A label that a call's lookup refuses without a report of its own (a period's, which leaves the
// relative keywords to try) is the finding's script text; a finding whose details name the POV that
// holds such a label does not take the whole POV for it.
TEST(HostValidate, APovIsNoLabelOfAFindingWhoseDetailsNameIt) {
  const HostTempFile file("validate-period-label.vbs",
                          "Sub Calculate()\n"
                          "    x = QX.Period.NumBase(\"Jna\")\n"
                          "    QX.GetCell \"A#Sales.P#Jna\"\n"
                          "End Sub\n");
  const HostRun run = RunHost("validate " + file.Path());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Has(run.out, ":2: error: Period label not in the dimension, or a relative period cannot be resolved, "
                           "parameter \"Jna\" (did you mean 'Jan'?)\n"))
      << run.out;
  EXPECT_FALSE(Has(run.out, "parameter \"A#Sales.P#Jna\"")) << run.out;
}

TEST(HostValidate, RefusesUsageMistakesAndUnreadableFiles) {
  struct Row {
    const char* name;
    std::string args;
    std::string err;
  } rows[] = {
      {"no file", "validate", "qxvhost validate: no rule file given; try 'qxvhost validate --help'\n"},
      {"two files", "validate a.vbs b.vbs", "qxvhost validate: one rule file only, not also 'b.vbs'; try 'qxvhost validate --help'\n"},
      {"a bad language", "validate --language english a.vbs",
       "qxvhost validate: --language needs a language ID such as 1033 or 0x0409, not 'english'; try 'qxvhost "
       "validate --help'\n"},
      {"a missing file", "validate /nonexistent/rules.vbs",
       "qxvhost validate: cannot open /nonexistent/rules.vbs: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HostRun run = RunHost(row.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
  // A language of the system-information component's own choosing is accepted.
  const HostRun other = RunHost("validate --language 0x0407 " + Sample("validate-clean.vbs"));
  EXPECT_EQ(other.exitCode, 0) << other.err;
}

}  // namespace
