// QxFuzzParseExpression.cpp - the assignment splitter and the expression parser
// on arbitrary statements.
#include "FuzzSupport.h"
#include "QxTokenizer.h"
#include "WideString.h"

// The first byte sets the number format and encoding; the rest is parsed whole as an expression,
// then again as whatever an assignment split leaves in the statement.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  QxFuzzSetNumberFormat(data[0]);
  const std::u16string text = QxFuzzText(data[0], data + 1, size - 1);

  CWideString expression{std::u16string_view(text)};
  CStringArray texts;
  CByteArray kinds;
  const HRESULT hr = QxParseExpression(expression, texts, kinds);
  QX_FUZZ_CHECK(hr == S_OK || hr == E_FAIL);
  QX_FUZZ_CHECK(texts.size() == kinds.size());
  if (hr == S_OK) {
    // Success means the parser used up its input and gave a token, so empty text must fail.
    QX_FUZZ_CHECK(!texts.empty() && expression.IsEmpty());
    for (size_t i = 0; i < texts.size(); ++i) {
      QX_FUZZ_CHECK(kinds[i] >= QXV_TOKEN_POV && kinds[i] <= QXV_TOKEN_FUNCTION);
      QX_FUZZ_CHECK(!texts[i].IsEmpty());
    }
  }

  // Starts from the text again, since a successful parse empties its argument.
  CWideString statement{std::u16string_view(text)}, destination;
  if (SUCCEEDED(QxSplitAssignment(statement, destination))) {
    texts.clear();
    kinds.clear();
    // Either result is accepted here; even after a failure the two arrays must match in length.
    QxParseExpression(statement, texts, kinds);
    QX_FUZZ_CHECK(texts.size() == kinds.size());
  }
  return 0;
}
