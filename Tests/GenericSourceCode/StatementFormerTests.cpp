// The statement former that the component's rule-file check and the host's
// reader share: one table of texts, formed as UTF-8 and as UTF-16 alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QxStatementFormer.h"

namespace {

// "LINE:TEXT" for a statement that stands in the text, "LINE+TEXT" for one joined from lines.
template <class Char>
class Recorder final : public QxStatementSink<Char> {
 public:
  explicit Recorder(std::basic_string_view<Char> text) : m_text(text) {}
  // Line indexes come from the former counted from 0, while the expected texts count from 1, hence
  // the + 1. The offset and length are positions in m_text, so the recorder must be built on the
  // same text that is given to the former.
  void InText(int32_t lineIndex, size_t offset, size_t length) override {
    got.push_back(std::to_string(lineIndex + 1) + ":" + Narrow(m_text.substr(offset, length)));
  }
  void Joined(int32_t lineIndex, std::basic_string_view<Char> text) override {
    got.push_back(std::to_string(lineIndex + 1) + "+" + Narrow(text));
  }
  std::vector<std::string> got;

 private:
  // A NUL is recorded as the digit 0, so the statement x NUL y can be written as x0y in the table;
  // a real NUL would cut the expected literal short.
  static std::string Narrow(std::basic_string_view<Char> s) {
    std::string out;
    for (Char c : s) out += c == Char(0) ? '0' : static_cast<char>(c);  // the table is ASCII
    return out;
  }
  // Only a view: the characters belong to the local string in Form, which has to outlive the
  // recorder.
  std::basic_string_view<Char> m_text;
};

// Runs one text through the former in the width of Char. The text is widened one char at a time,
// which is right only because the table is ASCII; a multi-byte UTF-8 character would turn into
// several wrong UTF-16 units.
template <class Char>
std::vector<std::string> Form(const std::string& text, bool* stoppedAtNul) {
  const std::basic_string<Char> wide(text.begin(), text.end());
  Recorder<Char> recorder{std::basic_string_view<Char>(wide)};
  *stoppedAtNul = QxFormStatements(std::basic_string_view<Char>(wide), recorder);
  return recorder.got;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> statements;
  // False unless a row says otherwise, so only the row with the NUL has to give it.
  bool stoppedAtNul = false;
};

TEST(StatementFormer, FormsStatementsAsVBScriptDoesInEitherWidth) {
  static const char kNul[] = "QX.A\n  QX.B \"x\0y\" ' c\nQX.C\n";
  // sizeof counts the terminating NUL of the literal, so one is taken off. The length has to be
  // passed: built from the pointer alone, the string would end at the NUL after x and the last row
  // would test nothing.
  const std::string kNulText(kNul, sizeof kNul - 1);
  const Case cases[] = {
      {"one a line, blanks dropped, CRLF", "  QX.Exp \"A#X = 1\"  \r\n\r\n\tQX.Clear \"A#Y\"\n",
       {"1:QX.Exp \"A#X = 1\"", "3:QX.Clear \"A#Y\""}},
      {"a colon outside a string joins statements; inside one it is text",
       "QX.Exp \"A#X = 1\" : QX.Exp \"P#Q:R\":QX.Clear \"\"\"a:b\"\"\"",
       {"1:QX.Exp \"A#X = 1\"", "1:QX.Exp \"P#Q:R\"", "1:QX.Clear \"\"\"a:b\"\"\""}},
      {"a continuation joins lines; the statement keeps its first line",
       "x\nQX.Exp _\n   \"A#X = 1\", _\t\n  2\nQX.Y", {"1:x", "2+QX.Exp \"A#X = 1\", 2", "5:QX.Y"}},
      {"an underscore that is part of a name or a string does not continue",
       "QX.A_ \"x _\"\nQX.B \"_\" _x\nQX.C \"y _\n\"z\"",
       {"1:QX.A_ \"x _\"", "2:QX.B \"_\" _x", "3:QX.C \"y _", "4:\"z\""}},
      {"a continuation alone on a line, and a continued statement that starts there",
       " _\nQX.A\nQX.B _\n\nQX.C", {"2:QX.A", "3:QX.B", "5:QX.C"}},
      {"comments: an apostrophe outside a string, REM that begins a statement",
       "QX.A \"it's\" ' note : QX.Hidden\nREM QX.Hidden\nrem\tQX.Hidden\nQX.B : Rem QX.Hidden\nQX.Rem \"x\"\nx = REMx",
       {"1:QX.A \"it's\"", "4:QX.B", "5:QX.Rem \"x\"", "6:x = REMx"}},
      {"a comment ends a continued statement; a continuation inside a comment does not continue",
       "QX.A _\n  ' gone _\nQX.B", {"1:QX.A", "3:QX.B"}},
      {"a one-line If gives its condition and both parts",
       "If a = 1 Then QX.A : QX.B Else QX.C\nIf b Then\n  QX.D\nElse\n  QX.E\nEnd If",
       {"1:If a = 1 Then", "1:QX.A", "1:QX.B", "1:QX.C", "2:If b Then", "3:QX.D", "5:QX.E", "6:End If"}},
      {"Then and Else as members or inside names are text",
       "x.Then = QX.Else\nIf x.Then Then y\nElseIf z Then QX.W Else QX.V",
       {"1:x.Then = QX.Else", "2:If x.Then Then", "2:y", "3:ElseIf z Then", "3:QX.W", "3:QX.V"}},
      {"a NUL: its line is handed on whole and nothing after it is read",
       kNulText, {"1:QX.A", "2:QX.B \"x0y\" ' c"}, true},
  };
  for (const Case& c : cases) {
    bool nul8 = false, nul16 = false;
    // Both widths are held against the same expected list, so a difference between the two
    // instantiations fails here with the name of the row.
    EXPECT_EQ(Form<char>(c.text, &nul8), c.statements) << c.name;
    EXPECT_EQ(Form<char16_t>(c.text, &nul16), c.statements) << c.name;
    EXPECT_EQ(nul8, c.stoppedAtNul) << c.name;
    EXPECT_EQ(nul16, c.stoppedAtNul) << c.name;
  }
}

// A sink that throws ends the forming with its exception; nothing else is handed on.
TEST(StatementFormer, ASinkThatThrowsEndsTheForming) {
  struct Throwing final : QxStatementSink<char> {
    int calls = 0;
    void InText(int32_t, size_t, size_t) override {
      // Counted before the throw, so the call that throws is in the total. A total of 1 then shows
      // that QX.B reached neither method.
      ++calls;
      throw 7;
    }
    void Joined(int32_t, std::string_view) override { ++calls; }
  } sink;
  EXPECT_THROW(QxFormStatements(std::string_view("QX.A\nQX.B\n"), sink), int);
  EXPECT_EQ(sink.calls, 1);
}

}  // namespace
