// HostExpressionTokensTests.cpp - the host judges an expression the component
// refused by the operands it reads there (a number beyond range, an embedded
// call, two operands side by side): it must cut them where the component's
// own parser does.
#include <string>
#include <vector>

#include "QxTestSupport.h"
#include "QxTokenizer.h"
#include "QxvHostCauses.h"
#include "WideString.h"

namespace {

// The operands of the component's postfix list, in order; the unary minus it adds as "-1" is none.
std::vector<std::string> ComponentOperands(const std::string& expression) {
  CWideString text{std::u16string_view(QxFromUtf8(expression))};
  CStringArray texts;
  CByteArray kinds;
  EXPECT_EQ(QxParseExpression(text, texts, kinds), S_OK) << expression;
  std::vector<std::string> operands;
  for (size_t i = 0; i < texts.size(); ++i)
    if (kinds[i] != QXV_TOKEN_OPERATOR) operands.push_back(U8(texts[i].Str()));
  return operands;
}

TEST(HostExpressionTokens, TheHostCutsOperandsWhereTheComponentsParserDoes) {
  const char* const expressions[] = {
      "A#Sales",
      "A#Sales * 2",
      "A#Sales.C1#Widgets - A#COGS.C1#Widgets",
      "(A#Sales + A#Rent) / 4",
      "-5 * A#Sales",
      "A#Sales * -5",
      "A#Sales - -5",
      "2.5e3 * A#Sales + .5",
      "A#Sales * 1e309",
      "QX.Entity.NumBase(\"Group\") * A#Sales",
      "A#Sales / QX.Entity.SumFromBase(\"A#Rent\", \"Group\") - 1",
      "qx.period.number() + 1",
      "A#[ICP Entities] + 1",
      "S#Actual.Y#2024.P#Q1.A#Sales * 2",
      "Y#PRIOR-1.A#Sales * 2",
      "Y#CUR-1.P#NEXT+2.A#Sales-5",
      "A#Sales-5",
      "Y#LAST+A#Sales",
      "Cell(1,2) + 1",
      "\tA#Sales\t*\t2 \n",
  };
  for (const char* e : expressions) {
    SCOPED_TRACE(e);
    EXPECT_EQ(QxvHostExpressionOperands(e), ComponentOperands(e));
  }
}

}  // namespace
