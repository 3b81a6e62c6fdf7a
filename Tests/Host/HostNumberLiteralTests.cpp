// A number written in a rule file reaches its call as written, through
// `qxvhost run` and `qxvhost validate` alike: validate takes every number that
// a parameter of type double takes, and run writes the double the C runtime
// reads from the same text, to its last bit. A parameter of type string
// receives the script engine's text of the number, 15 significant digits, in
// both commands.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// The largest and the smallest normal doubles of each sign, the smallest subnormal of each sign, a
// number whose 15 digits are 0.3, and one between two doubles (2^53 + 1, which reads as 2^53).
const char* const kLiterals[] = {
    "1.7976931348623157e308",  "-1.7976931348623157e308", "2.2250738585072014e-308", "-2.2250738585072014e-308",
    "4.9406564584124654e-324", "-4.9406564584124654e-324", "0.30000000000000004",    "9007199254740993",
};

double Strtod(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// One double, bit for bit: 0.30000000000000004 is not 0.3.
bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

std::string WithLiteral(std::string text, const std::string& literal) {
  text.replace(text.find('%'), 1, literal);
  return text;
}

void ExpectNoFindings(const RuleFile& file) {
  const HostRun check = RunHost("validate " + file.Path());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_TRUE(Has(check.out, file.Path() + ": no findings\n")) << check.output;
}

TEST(HostNumberLiteral, AnAmountIsTakenByValidateAndWrittenByRunAsTheRuntimeReadsIt) {
  for (const std::string literal : kLiterals) {
    SCOPED_TRACE(literal);
    const RuleFile file("amount", WithLiteral("Sub Calculate\n  QX.SetDataWithPOV "
                                              "\"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", %, False\n"
                                              "End Sub\n",
                                              literal));
    ExpectNoFindings(file);
    const HostRun run = RunRules(file, "", HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto rows = TableRows(run.out, "  View ", "Cells the routine wrote");
    if (rows.size() != 1 || rows[0].size() != 10 || rows[0][1] != "Rent") {
      ADD_FAILURE() << "no one row of Rent:\n" << run.out;
      continue;
    }
    EXPECT_TRUE(Same(Strtod(rows[0][7]), Strtod(literal))) << rows[0][7];
  }
}

TEST(HostNumberLiteral, AConsolidationFactorIsTakenByValidateAndPassedByRunAsTheRuntimeReadsIt) {
  // The detail row the data component receives shows the factor the call was given.
  const std::string source = "110 x ";
  for (const std::string literal : kLiterals) {
    SCOPED_TRACE(literal);
    const RuleFile file("factor", WithLiteral("Sub Consolidate\n  QX.Con \"\", %, \"n\"\nEnd Sub\n", literal));
    ExpectNoFindings(file);
    const HostRun run =
        RunRules(file, "--entity France --parent West --source 'A#ICPayables.I#Germany'", HostOutput::kDefault);
    if (!std::isfinite(110.0 * Strtod(literal))) {
      // The source's share, not the factor, is beyond the doubles: only a run has a source.
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_TRUE(Has(run.err, ":2: error: QX.Con(")) << run.err;
      EXPECT_TRUE(Has(run.err, "the amount to write, or its sum with what the cell holds, is beyond the range")) << run.err;
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t at = run.out.find(source);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no detail row:\n" << run.out;
      continue;
    }
    const size_t from = at + source.size();
    const std::string factor = run.out.substr(from, run.out.find(", \"n\"", from) - from);
    EXPECT_TRUE(Same(Strtod(factor), Strtod(literal))) << factor;
  }
}

// QX.Trans's and QX.Alloc's factors are strings: a number written there reaches them as the engine's
// 15 digits, and the largest doubles' 1.79769313486232E+308 is beyond the doubles. Both commands say so
// in the same words; every other number is taken by both.
TEST(HostNumberLiteral, AFactorOfTypeStringReceivesTheEnginesTextInBothCommands) {
  const struct {
    const char* name;
    const char* text;
    const char* options;
  } calls[] = {
      {"trans", "Sub Translate\n  QX.Trans \"A#Sales\", \"\", %, 1\nEnd Sub\n", "--entity Germany --value USD"},
      {"alloc", "Sub Allocate\n  QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", %, \"A#RentOffset\"\nEnd Sub\n",
       "--entity Corporate"},
  };
  for (const auto& call : calls)
    for (const std::string literal : kLiterals) {
      SCOPED_TRACE(std::string(call.name) + " " + literal);
      const RuleFile file(call.name, WithLiteral(call.text, literal));
      const HostRun run = RunRules(file, call.options, HostOutput::kDefault);
      if (literal.find("1.7976931348623157e308") == std::string::npos) {
        ExpectNoFindings(file);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        continue;
      }
      const HostRun check = RunHost("validate " + file.Path());
      const std::string cause = "the number " + std::string(literal[0] == '-' ? "-" : "") +
                                "1.79769313486232E+308 is beyond the range of an amount (about 1.8E+308 at most)";
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_TRUE(Has(run.err, ":2: error: QX.")) << run.err;
      EXPECT_TRUE(Has(run.err, ") failed: QXV_E_UNEXPECTED (0x80042800): " + cause + "\n")) << run.err;
      EXPECT_EQ(check.exitCode, 1) << check.output;
      EXPECT_TRUE(Has(check.out, file.Path() + ":2: error: " + cause + "\n")) << check.out;
    }
}

// A number beyond the doubles is refused by the host's reader in both commands, which show it cut
// after 40 characters; validate drops the component's note that the argument is no quoted text,
// whose text is the number whole.
TEST(HostNumberLiteral, ANumberBeyondTheDoublesIsRefusedOnceHoweverLongItIsWritten) {
  // The last shown whole is 40 characters long.
  for (const std::string& literal :
       {std::string("1e309"), "1" + std::string(35, '0') + "e309", "-1" + std::string(400, '0')}) {
    SCOPED_TRACE(literal.substr(0, 10));
    const RuleFile file("beyond", WithLiteral("Sub Calculate\n  QX.SetDataWithPOV \"A#Rent\", %, False\nEnd Sub\n", literal));
    const std::string shown = literal.size() > 40 ? literal.substr(0, 40) + "..." : literal;
    const std::string error = file.Path() + ":2: error: argument 2 of QX.SetDataWithPOV: the number " + shown +
                              " is out of range\n";
    const HostRun run = RunRules(file, "", HostOutput::kDefault);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Has(run.err, error)) << run.err;
    const HostRun check = RunHost("validate " + file.Path());
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_TRUE(Has(check.out, error)) << check.out;
    EXPECT_TRUE(Has(check.out, file.Path() + ": 1 finding: 1 error, 0 warnings, 0 information\n")) << check.out;
  }
}

}  // namespace
