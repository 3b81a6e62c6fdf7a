// `qxvhost run` of a rule file saved as UTF-16, as an editor of the home
// platform saves "Unicode" text: it runs as its UTF-8 does, and a file that
// is not quite UTF-16 is refused once, naming the encoding, by `run` and
// `validate` alike. `run` reads a file as `validate` does where the encoding
// decides what a line holds.
#include <string>

#include "HostTestSupport.h"

namespace {

// The file's text in UTF-16, each unit as two bytes in the order asked.
std::string Utf16(const std::u16string& text, bool bigEndian, bool byteOrderMark) {
  std::string bytes;
  auto put = [&](char16_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  };
  if (byteOrderMark) put(u'\uFEFF');
  for (char16_t u : text) put(u);
  return bytes;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// An accent and a character beyond the first plane (a surrogate pair in UTF-16).
const char kUtf8Text[] = "Option Explicit\r\nSub Calculate\r\n  QX.LogInfo \"Caf\xC3\xA9 \xF0\x9F\x98\x80\"\r\nEnd Sub\r\n";
const char16_t kUtf16Text[] = u"Option Explicit\r\nSub Calculate\r\n  QX.LogInfo \"Caf\u00E9 \U0001F600\"\r\nEnd Sub\r\n";

TEST(HostRuleFileEncoding, AUtf16FileRunsAsItsUtf8Does) {
  RuleFile utf8("utf8", kUtf8Text);
  const HostRun expected = RunRules(utf8);
  ASSERT_EQ(expected.exitCode, 0) << expected.output;
  ASSERT_TRUE(Has(expected.out, "Caf\xC3\xA9 \xF0\x9F\x98\x80")) << expected.out;
  struct Row {
    const char* name;
    bool bigEndian;
    bool byteOrderMark;
  } rows[] = {{"le-bom", false, true}, {"be-bom", true, true}, {"le", false, false}};
  for (const Row& r : rows) {
    RuleFile file(std::string("utf16-") + r.name, Utf16(kUtf16Text, r.bigEndian, r.byteOrderMark));
    const HostRun run = RunRules(file);
    EXPECT_EQ(run.exitCode, 0) << r.name << "\n" << run.output;
    EXPECT_EQ(Replace(run.out, file.Path(), utf8.Path()), expected.out) << r.name;
    EXPECT_EQ(run.err, expected.err) << r.name;
  }
}

TEST(HostRuleFileEncoding, AFileThatIsNoUtf16IsRefusedOnceNamingTheEncoding) {
  const std::string whole = Utf16(kUtf16Text, false, true);
  std::u16string lone = u"Sub Calculate\n  QX.LogInfo \"x\"\nEnd Sub\n";
  lone[lone.find(u'x')] = char16_t(0xD800);
  struct Row {
    const char* name;
    std::string bytes;
    const char* message;
  } rows[] = {
      {"odd", whole.substr(0, whole.size() - 1),
       "the file is UTF-16 text (little-endian, by its byte-order mark) of an odd number of bytes"},
      {"lone-surrogate", Utf16(lone, false, false),
       "the file is UTF-16 text (little-endian) with a lone surrogate at byte 56"},
  };
  // validate refuses it in the same words, before the component reads it as something else.
  for (const Row& r : rows) {
    RuleFile file(r.name, r.bytes);
    for (const char* command : {"run", "validate"}) {
      SCOPED_TRACE(std::string(command) + " " + r.name);
      const HostRun run = RunHost(std::string(command) + " " + file.Path());
      EXPECT_EQ(run.exitCode, 2) << run.output;
      EXPECT_EQ(run.err.rfind(file.Path() + ": error: " + r.message, 0), 0u) << run.err;
      EXPECT_EQ(Count(run.err, "UTF-16"), 1u) << run.err;
      EXPECT_FALSE(Has(run.err, "NUL")) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

// Big-endian UTF-16 without a byte-order mark is no text the component's
// check reads as UTF-16: both commands refuse it, naming the encoding.
TEST(HostRuleFileEncoding, BigEndianUtf16WithoutAMarkIsRefusedByBothCommands) {
  RuleFile file("utf16-be", Utf16(kUtf16Text, true, false));
  for (const char* command : {"run", "validate"}) {
    const HostRun run = RunHost(std::string(command) + " " + file.Path());
    EXPECT_EQ(run.exitCode, 2) << command << "\n" << run.output;
    EXPECT_TRUE(Has(run.err, file.Path() + ": error: the file is UTF-16 big-endian text without a byte-order mark"))
        << command << "\n" << run.err;
    EXPECT_EQ(run.out, "") << command;
  }
}

// A file that is no UTF-8 is Windows-1252 to both commands: a byte of it in a
// comment passes, and in a string it is the character the check read.
TEST(HostRuleFileEncoding, AWindows1252FileRunsAsValidateReadsIt) {
  RuleFile file("cp1252",
                "' \x93quoted\x94 \x80 note\r\nSub Calculate\r\n  QX.LogInfo \"Caf\xE9 \x80\"\r\nEnd Sub\r\n");
  const HostRun run = RunRules(file, "", HostOutput::kDefault);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Has(run.out, "Caf\xC3\xA9 \xE2\x82\xAC")) << run.out;
  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_TRUE(Has(check.out, file.Path() + ": no findings")) << check.output;
}

// Its one byte beyond ASCII makes a file Windows-1252 wherever it stands among the ASCII bytes before it.
TEST(HostRuleFileEncoding, AByteBeyondAsciiAnywhereMakesAFileWindows1252) {
  for (size_t pad = 0; pad < 8; ++pad) {
    const std::string x(pad, 'x');
    RuleFile file("cp1252-" + std::to_string(pad), "Sub Calculate\r\n  QX.LogInfo \"" + x + "Caf\xE9\"\r\nEnd Sub\r\n");
    const HostRun run = RunRules(file, "", HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 0) << pad << "\n" << run.output;
    EXPECT_TRUE(Has(run.out, x + "Caf\xC3\xA9")) << pad << "\n" << run.out;
  }
}

}  // namespace

namespace {

// validate keeps a statement nested past the limit from the check whole, in
// each encoding: its continued lines over CR LF and its UTF-16 text of
// either byte order are blanked, so that the check finds nothing in them.
TEST(HostRuleFileEncoding, AStatementNestedPastTheLimitIsKeptFromTheCheckInEachEncoding) {
  std::string nested = "QX.LogInfo _\r\n        ";
  for (int i = 0; i < 17; ++i) nested += "QX.Entity.NumBase(";
  nested += "\"Nowhere\"" + std::string(17, ')');
  const std::string text = "Sub Calculate()\r\n    " + nested + "\r\nEnd Sub\r\n";
  const std::u16string wide(text.begin(), text.end());
  const struct {
    const char* name;
    std::string bytes;
  } rows[] = {{"utf8", text}, {"le", Utf16(wide, false, true)}, {"be", Utf16(wide, true, true)}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RuleFile file(std::string("deep-") + r.name, r.bytes);
    const HostRun check = RunHost("validate " + file.Path());
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_EQ(check.out, file.Path() + ":2: error: the statement nests parentheses 17 deep, more than the 16 the host "
                                       "reads\n" +
                             file.Path() + ": 1 finding: 1 error, 0 warnings, 0 information\n");
  }
}

}  // namespace
