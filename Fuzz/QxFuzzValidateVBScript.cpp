// QxFuzzValidateVBScript.cpp - the rule-file check on arbitrary bytes over the
// sample application.
//
// The bytes go to ValidateVBScript as they stand, as the host hands a file
// over. Beyond not crashing or leaking: the check answers S_OK with five
// arrays of one length, or a failure with none; every finding names a line
// of the text with severity 1 or 3 and a description that begins with its
// line; the rules object and its dimension objects are back in mode 0 with
// the host's rules function, and no transaction cell is kept. The statement
// reader is driven on its own as well, over the bytes widened one to one:
// its statements come in the order of their lines, each on a line the text
// holds, trimmed, and together no longer than the text.
#include <algorithm>
#include <cstring>
#include <string>

#include "Validation/CQxvDSRulesOMValidateVBScript.h"
#include "FuzzRulesWorld.h"

namespace {

LONG Count(const VARIANT& v) {
  LONG lower = 0, upper = -1;
  QX_FUZZ_CHECK(SafeArrayGetLBound(v.parray, 1, &lower) == S_OK && lower == 0);
  QX_FUZZ_CHECK(SafeArrayGetUBound(v.parray, 1, &upper) == S_OK);
  return upper + 1;
}

// The statement reader on its own.
void CheckStatements(const uint8_t* data, size_t size) {
  std::u16string wide(data, data + size);
  const size_t physicalLines = static_cast<size_t>(std::count(wide.begin(), wide.end(), u'\n')) + 1;
  const CWideString text(std::move(wide));
  CRulesLineArray lines(text.Str());
  QX_FUZZ_CHECK(ReadRulesStatements(text, lines) == S_OK);
  LONG previous = 0;
  size_t chars = 0;
  for (ULONG i = 0; i < lines.GetCount(); ++i) {
    const std::u16string_view s = lines.GetRulesLine(i);
    const LONG line = lines.GetLineIndex(i);
    QX_FUZZ_CHECK(line >= previous && static_cast<size_t>(line) < physicalLines);
    QX_FUZZ_CHECK(!s.empty() && s.front() != u' ' && s.front() != u'\t' && s.back() != u' ' && s.back() != u'\t');
    previous = line;
    chars += s.size();
  }
  QX_FUZZ_CHECK(chars <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QxFuzzRulesWorld* world = new QxFuzzRulesWorld;  // lives to the end of the run
  CQxvDSRulesOM& rules = *world->rules;
  QxMemClearReports();

  VARIANT file;
  VariantInit(&file);
  if (size > 0) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(size), 0};
    file.vt = VT_ARRAY | VT_UI1;
    file.parray = SafeArrayCreate(VT_UI1, 1, &bound);
    void* bytes = nullptr;
    QX_FUZZ_CHECK(file.parray && SafeArrayAccessData(file.parray, &bytes) == S_OK);
    std::memcpy(bytes, data, size);
    SafeArrayUnaccessData(file.parray);
  }
  VARIANT_BOOL errors = 1, warnings = 1, info = 1;
  VARIANT v[5];
  for (VARIANT& x : v) VariantInit(&x);
  const HRESULT hr = rules.ValidateVBScript(0x0409, file, &errors, &warnings, &info, &v[0], &v[1], &v[2], &v[3], &v[4]);

  QX_FUZZ_CHECK(rules.m_lValidationMode == 0 && rules.m_pEntityObj->m_lValidationMode == 0 &&
                rules.m_pCustomObj[3]->m_lValidationMode == 0 && rules.m_pCurrencyObj->m_lValidationMode == 0);
  LONG rulesFunction = -9;
  QX_FUZZ_CHECK(rules.GetRulesFunction(&rulesFunction) == S_OK && rulesFunction == 0);
  QX_FUZZ_CHECK(warnings == VARIANT_FALSE);
  QX_FUZZ_CHECK(rules.ValidationICTransDetailCellList().IsEmpty());
  if (FAILED(hr) || v[0].vt == VT_EMPTY) {
    for (const VARIANT& x : v) QX_FUZZ_CHECK(x.vt == VT_EMPTY);
    QX_FUZZ_CHECK(SUCCEEDED(hr) ? errors == VARIANT_FALSE && info == VARIANT_FALSE : true);
  } else {
    QX_FUZZ_CHECK(hr == S_OK);
    QX_FUZZ_CHECK(v[0].vt == (VT_ARRAY | VT_I4) && v[1].vt == (VT_ARRAY | VT_I4));
    for (int i = 2; i < 5; ++i) QX_FUZZ_CHECK(v[i].vt == (VT_ARRAY | VT_BSTR));
    const LONG n = Count(v[0]);
    for (const VARIANT& x : v) QX_FUZZ_CHECK(Count(x) == n);
    bool sawError = false, sawInfo = false;
    for (LONG i = 0; i < n; ++i) {
      LONG line = 0, severity = 0;
      BSTR description = nullptr;
      QX_FUZZ_CHECK(SafeArrayGetElement(v[0].parray, &i, &line) == S_OK);
      QX_FUZZ_CHECK(SafeArrayGetElement(v[1].parray, &i, &severity) == S_OK);
      QX_FUZZ_CHECK(SafeArrayGetElement(v[2].parray, &i, &description) == S_OK && description);
      // A line the bytes hold: there are never more lines than bytes.
      QX_FUZZ_CHECK(line >= 1 && static_cast<size_t>(line) <= size);
      QX_FUZZ_CHECK(severity == 1 || severity == 3);
      const std::string start = "Line " + std::to_string(line) + ", ";
      const std::string text = QxToUtf8(description, SysStringLen(description));
      QX_FUZZ_CHECK(text.compare(0, start.size(), start) == 0);
      SysFreeString(description);
      (severity == 1 ? sawError : sawInfo) = true;
    }
    QX_FUZZ_CHECK((errors == VARIANT_TRUE) == sawError && (info == VARIANT_TRUE) == sawInfo);
  }
  for (VARIANT& x : v) VariantClear(&x);
  VariantClear(&file);
  QxMemClearReports();
  CheckStatements(data, size);
  return 0;
}
