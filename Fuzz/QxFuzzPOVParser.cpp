// QxFuzzPOVParser.cpp - the POV parser, and the splitter of embedded-function
// argument lists, on arbitrary text over the sample application.
//
// The first byte, beyond FuzzSupport's bits 0-2: bit 3 defaults, bit 4 keeps
// relative keywords, bit 5 uses the POV cache, bit 6 runs in validation
// mode 1, bit 7 feeds the text to the argument-list splitter instead.
// Properties: a parse succeeds or fails with a code and leaves nothing
// behind; a cached answer equals a new parse; a split gives trimmed items
// without quotes, parentheses or commas.
#include <memory>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "FuzzRulesWorld.h"

namespace {

using namespace qx_sample;

// The POV cache, made before the rules object.
struct POVCache {
  POVCache() { CreatePOVParseCache(); }
};

// One rules object on Germany, December 2025, kept for the whole run.
struct World : POVCache, QxFuzzRulesWorld {
  World() {
    HRESULT hr = rules->InitMembers(nullptr, kActual, k2025, kDec, kGermany, -1, kValueEUR, 0.0, nullptr, nullptr,
                                    nullptr, nullptr, server.ErrorHandler());
    QX_FUZZ_CHECK(hr == S_OK);
  }
};

struct Parse {
  HRESULT hr;
  LONG ids[13];
};

Parse Run(CQxvDSRulesOM& rules, const std::u16string& text, uint8_t mode, BYTE useCache) {
  Parse p{};
  for (LONG& id : p.ids) id = -9;
  CWideString pov{std::u16string_view(text)};
  LONG* o = p.ids;
  p.hr = rules.GetIDsFromPOVString(pov, (mode >> 3) & 1, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7],
                                   &o[8], &o[9], &o[10], &o[11], &o[12], (mode >> 4) & 1, useCache);
  return p;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t'; }

void SplitList(CQxvDSRulesOM& rules, const std::u16string& text) {
  VARIANT v;
  VariantInit(&v);
  const HRESULT hr = rules.SplitListToSafeArray(text.c_str(), &v);
  QX_FUZZ_CHECK(hr == S_OK);
  if (text.empty() || text[0] == 0) {
    QX_FUZZ_CHECK(v.vt == VT_EMPTY);
    return;
  }
  QX_FUZZ_CHECK(v.vt == (VT_ARRAY | VT_BSTR));
  CQxBSTRArray array;
  LONG lower = -1, upper = -1, count = -1;
  QX_FUZZ_CHECK(array.Attach(v, lower, upper, count) && lower == 0);
  for (LONG i = 0; i < count; ++i) {
    CWideString item;
    QX_FUZZ_CHECK(array.GetAt(i, item));
    const std::u16string& s = item.Str();
    QX_FUZZ_CHECK(s.find_first_of(u"\"(),") == std::u16string::npos);
    QX_FUZZ_CHECK(s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back())));
  }
  array.Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;  // lives to the end of the run
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  QxFuzzSetNumberFormat(mode);
  const std::u16string text = QxFuzzText(mode, data + 1, size - 1);
  CQxvDSRulesOM& rules = *world->rules;
  QxCriticalSectionLock lock(rules.m_csObject);
  QxMemClearReports();

  if (mode & 0x80) {
    SplitList(rules, text);
    return 0;
  }
  rules.m_lValidationMode = (mode & 0x40) ? 1 : 0;
  const Parse fresh = Run(rules, text, mode, FALSE);
  QX_FUZZ_CHECK(SUCCEEDED(fresh.hr) ? fresh.hr == S_OK : !QxMemReports().empty());
  if (fresh.hr == S_OK) {
    for (int i = 7; i < 13; ++i) QX_FUZZ_CHECK(fresh.ids[i] != -9 && fresh.ids[i] != -1);
  }
  if (mode & 0x20) {
    // The second call may be answered by the cache: it must give what a new parse gives.
    const Parse first = Run(rules, text, mode, TRUE);
    const Parse second = Run(rules, text, mode, TRUE);
    QX_FUZZ_CHECK(first.hr == fresh.hr && second.hr == fresh.hr);
    for (int i = 0; i < 13; ++i) QX_FUZZ_CHECK(first.ids[i] == fresh.ids[i] && second.ids[i] == fresh.ids[i]);
  }
  rules.m_lValidationMode = 0;
  QxMemClearReports();
  return 0;
}
