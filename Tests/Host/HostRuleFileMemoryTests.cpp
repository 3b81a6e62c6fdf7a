// What the rule-file reader holds: reading a file (with the chains of QX
// that validate asks for), the file it gives and a walk over its statements
// each hold a small multiple of the file's size, whatever its statements are
// made of (a statement continued over thousands of lines, many short
// statements, many arrays or variables), and a statement of many tokens is
// read in a few allocations; and the limits that bound it (an Array's count,
// a line's bytes in Windows-1252) hold where they are passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "QxFailingNew.h"
#include "QxvRuleFile.h"

namespace {

constexpr size_t kFileBytes = size_t{1} << 20;

// Lines of `line` (each ending in "\n") after a start, to about kFileBytes, then an end.
std::string Repeated(const std::string& start, const std::string& line, const std::string& end) {
  std::string text = start;
  while (text.size() + line.size() + end.size() <= kFileBytes) text += line;
  return text + end;
}

std::string Literals(const std::string& literal, size_t n, const std::string& separator = ",") {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? separator : "") + literal;
  return s;
}

struct Shape {
  const char* name;
  std::string text;
  size_t statements;     // what its routine keeps
  const char* refusal;   // part of its one refusal, or null
  double readBound = 6;  // the most its reading may hold, in times the file
};

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  // The statement the limits allow to run longest: 1 MiB of an Array continued over 500 lines.
  shapes.push_back({"an Array past its count, continued over every line",
                    Repeated("Sub Calculate\nQX.LogInfo Array(1", "," + Literals("1", 2000) + " _\n", ")\nEnd Sub\n"),
                    0, "an Array of more than 1000 elements is not supported"});
  // Eight links of 32 Arrays of 1000 literals each: the most literals a statement may hold.
  std::string links = "Sub Calculate\nCall QX";
  for (int link = 0; link < 8; ++link) {
    links += ".A( _\n";
    for (int a = 0; a < 32; ++a) links += "Array(" + Literals("1", 1000) + (a < 31 ? "), _\n" : ")) _\n");
  }
  shapes.push_back({"a statement of the most Arrays and literals", links + "\nEnd Sub\n", 1, nullptr});
  shapes.push_back({"short statements joined by ':'",
                    Repeated("Sub Calculate\n", Literals("QX.A", 800, ":") + "\n", "End Sub\n"), 0, nullptr});
  std::string sets = "Sub Calculate\n";
  for (int i = 0; sets.size() < kFileBytes - 100; ++i) sets += "Set V" + std::to_string(i) + " = QX.A()\n";
  shapes.push_back({"a variable for each line", sets + "V0.B\nEnd Sub\n", 0, nullptr});
  shapes.push_back({"inner calls of 32 literals",
                    Repeated("Sub Calculate\n",
                             "Call QX.A(" + Literals("QX.B(" + Literals("1", 32) + ")", 31) + ")\n", "End Sub\n"),
                    0, nullptr});
  // The chains of QX in the arguments of a statement's call, each held until the call's own ends
  // with the statement, some 100 bytes for the 6 of "QX.A, ".
  shapes.push_back({"chains of QX as a call's arguments, continued over every line",
                    Repeated("Sub Calculate\nQX.LogInfo 0", ", " + Literals("QX.A", 400, ", ") + " _\n", "\nEnd Sub\n"), 0,
                    "more than 32 arguments are not supported", 24});
  shapes.push_back({"strings of 4000 characters",
                    Repeated("Sub Calculate\n", "QX.LogInfo \"" + std::string(4000, 'x') + "\"\n", "End Sub\n"), 0,
                    nullptr});
  return shapes;
}

TEST(RuleFileMemory, ReadingAFileAndWalkingItsStatementsHoldASmallMultipleOfItsSize) {
  for (const Shape& shape : Shapes()) {
    const double size = static_cast<double>(shape.text.size());
    QxTestMeasureNewBytes(true);
    double read = 0, held = 0, walk = 0;
    size_t walked = 0;
    {
      // As validate reads it: also the chains of QX of every statement.
      size_t chains = 0;
      const QxvRuleFile file = QxvReadRuleFile(shape.text, [&](int, const std::vector<QxvRuleChainLink>&) { ++chains; });
      read = static_cast<double>(QxTestPeakNewBytes()) / size;
      EXPECT_GT(chains, 0u) << shape.name;
      held = static_cast<double>(QxTestHeldNewBytes()) / size;
      ASSERT_EQ(file.routines.size(), 1u) << shape.name;
      const QxvRuleRoutine& routine = file.routines[0];
      if (shape.refusal) {
        ASSERT_EQ(routine.errors.kept.size(), 1u) << shape.name;
        EXPECT_NE(routine.errors.kept[0].message.find(shape.refusal), std::string::npos)
            << shape.name << ": " << routine.errors.kept[0].message;
      } else {
        EXPECT_TRUE(file.errors.Empty() && routine.errors.Empty()) << shape.name;
      }
      QxTestMeasureNewBytes(true);
      for (const QxvRuleStatement& st : routine.statements) walked += !st.chain.empty();
      walk = static_cast<double>(QxTestPeakNewBytes()) / size;
      if (shape.statements) {
        EXPECT_EQ(routine.statements.size(), shape.statements) << shape.name;
      }
      EXPECT_EQ(walked, routine.statements.size()) << shape.name;
    }
    QxTestMeasureNewBytes(false);
    std::printf("%-52s read %.2f, kept %.2f, walk %.2f times the file\n", shape.name, read, held, walk);
    // Tokenising a statement whole before reading it held 55 to 120 times the file, and keeping
    // every statement read held 10 to 60 times it. (The kept text's room for the whole file counts
    // here once, though a page of it costs memory only once it is filled.)
    EXPECT_LE(read, shape.readBound) << shape.name;
    EXPECT_LE(held, 3.0) << shape.name;
    EXPECT_LE(walk, 3.0) << shape.name;
  }
}

TEST(RuleFileMemory, AStatementOfManyTokensIsReadInAFewAllocations) {
  // The Array continued over every line: some 500,000 tokens, read twice (for its chains, and for its
  // statement until the Array's count is passed), each a few at a time in the same few blocks, where a
  // block for every nine tokens was made and freed, 100,000 of them.
  const Shape shape = Shapes()[0];
  QxTestCountNews(true);
  size_t chains = 0;
  const QxvRuleFile file = QxvReadRuleFile(shape.text, [&](int, const std::vector<QxvRuleChainLink>&) { ++chains; });
  const uint64_t calls = QxTestNewCalls();
  QxTestClearNewFaults();
  EXPECT_EQ(chains, 1u);
  ASSERT_EQ(file.routines.size(), 1u);
  EXPECT_EQ(file.routines[0].errors.kept.size(), 1u);
  EXPECT_LE(calls, 5000u);
}

// Each chain's arguments are counted at its own depth, however the calls nest
// and whatever follows them; the chains come in the order they begin.
TEST(RuleFileMemory, ChainsCountTheirOwnArgumentsInTheOrderTheyBegin) {
  std::vector<std::string> chains;
  QxvReadRuleFile("Sub Calculate\n"
                  "QX.A QX.B(1, QX.C(), (2, 3)), QX.D(QX.E(4).F(5, 6), 7)\n"
                  "x = (QX.G(8)) + QX.H(QX.I(, ), 9).J\n"
                  "Call QX.K(QX.L(QX.M(QX.N(1, 2), 3)), 4, 5)\n"
                  "QX.O(1)(2).P\n"
                  "QX.Q(QX.R(1, 2\n"
                  "End Sub\n",
                  [&](int line, const std::vector<QxvRuleChainLink>& links) {
                    std::string s = std::to_string(line) + ":";
                    for (const QxvRuleChainLink& l : links) s += "." + std::string(l.name) + "/" + std::to_string(l.args);
                    chains.push_back(s);
                  });
  EXPECT_EQ(chains, (std::vector<std::string>{"2:.A/2", "2:.B/3", "2:.C/0", "2:.D/2", "2:.E/1.F/2", "3:.G/1",
                                              "3:.H/2.J/0", "3:.I/2", "4:.K/3", "4:.L/1", "4:.M/2", "4:.N/2", "5:.O/1",
                                              "6:.Q/1", "6:.R/2"}));
}

// A statement's call whose arguments hold 700,000 chains of QX, continued over 4 MiB, is read in a
// few seconds: each token told to every chain that waits behind the call would take some 10^11 steps.
TEST(RuleFileMemory, ChainsWaitingBehindAStatementsCallAreNotToldOfItsTokens) {
  std::string text = "Sub Calculate\nQX.LogInfo 0";
  const std::string line = ", " + Literals("QX.A", 400, ", ") + " _\n";
  size_t lines = 0;
  for (; text.size() < (size_t{4} << 20); ++lines) text += line;
  size_t calls = 0, others = 0;
  QxvReadRuleFile(text + "\nEnd Sub\n", [&](int at, const std::vector<QxvRuleChainLink>& links) {
    ++(at == 2 && links.size() == 1 && links[0].name == "A" && links[0].args == 0 ? calls : others);
  });
  EXPECT_EQ(calls, 400 * lines);
  EXPECT_EQ(others, 1u);  // QX.LogInfo itself
}

TEST(RuleFileMemory, ARoutineKnowsEachOfItsManyVariablesAndNoOther) {
  std::string text = "Sub Calculate\n";
  for (int i = 0; i < 3000; ++i) text += "Set Du" + std::to_string(i) + " = QX.OpenDataUnit(\"\")\n";
  text += "dU0.GetNumItems\nDU2999.GetNumItems\nDu3000.GetNumItems\nEnd Sub\n";
  const QxvRuleFile file = QxvReadRuleFile(text);
  ASSERT_EQ(file.routines.size(), 1u);
  const QxvRuleRoutine& routine = file.routines[0];
  EXPECT_EQ(routine.statements.size(), 3002u);
  ASSERT_EQ(routine.errors.kept.size(), 1u);
  EXPECT_EQ(routine.errors.kept[0].line, 3004);
  EXPECT_EQ(routine.errors.kept[0].message.rfind("'Du3000' is not QX", 0), 0u) << routine.errors.kept[0].message;
  std::vector<std::string> objects;
  for (const QxvRuleStatement& st : routine.statements)
    if (st.setVariable.empty()) objects.push_back(st.object + "." + st.chain[0].name + "@" + std::to_string(st.line));
  EXPECT_EQ(objects, (std::vector<std::string>{"dU0.GetNumItems@3002", "DU2999.GetNumItems@3003"}));
}

TEST(RuleFileMemory, AWindows1252LineCountsTheBytesOfItsUtf8) {
  // 0xE9 (e acute) is two bytes of UTF-8 and 0x80 (the euro sign) three: with the call's 13, a line
  // of 2042 e acutes or 1362 euros is 4097 bytes or more once it is UTF-8, too long, as the text it
  // reads as is; one less is 4096 bytes at most.
  for (const auto& [bytes, refused] : std::vector<std::pair<std::string, bool>>{
           {std::string(2041, '\xE9'), false}, {std::string(2042, '\xE9'), true}, {std::string(1361, '\x80'), false},
           {std::string(1362, '\x80'), true}}) {
    const std::string text = "Sub Calculate\nQX.LogInfo \"" + bytes + "\"\nEnd Sub\n";
    const QxvRuleFile file = QxvReadRuleFile(text);
    const std::string what = std::to_string(bytes.size()) + " of byte " + std::to_string(bytes[0] & 0xFF);
    EXPECT_EQ(file.errors.limits, refused ? 1u : 0u) << what;
    ASSERT_EQ(file.errors.kept.size(), refused ? 1u : 0u) << what;
    if (refused) {
      EXPECT_EQ(file.errors.kept[0].line, 2);
      EXPECT_EQ(file.errors.kept[0].message, "the line is longer than 4096 bytes");
    } else {
      // The statement reads as its UTF-8, whose string is the bytes decoded.
      ASSERT_EQ(file.routines.size(), 1u);
      size_t n = 0;
      for (const QxvRuleStatement& st : file.routines[0].statements) {
        ++n;
        EXPECT_EQ(st.chain[0].args[0].text.size(), bytes[0] == '\x80' ? 3 * bytes.size() : 2 * bytes.size()) << what;
      }
      EXPECT_EQ(n, 1u);
    }
  }
}

}  // namespace
