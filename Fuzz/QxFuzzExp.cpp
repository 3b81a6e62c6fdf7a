// QxFuzzExp.cpp - rule statements through QX.Exp and QX.ABSExp, end to end,
// over the sample application: cleaning, the parse caches, the destination,
// the operands and the write-back into East's data unit of January 2025.
//
// The first byte, beyond FuzzSupport's bits 0-2: bit 3 ABSExp, bit 4 rules
// function 7 (each statement names its data unit), bit 5 a validation run
// (mode 2), bit 6 rules caching off. Properties: every statement succeeds or
// fails with a report; afterwards the data unit, the error context and the
// work texts are as before and all ten pool caches free; a validation run
// writes nothing; a second run of the same text (a statement-cache hit when
// caching is on) answers as the first; every cell of the application and every
// record of the data buffer holds a finite amount, or no data (the no-data
// pattern in a cell, the no-data flag in a record).
#include <cmath>
#include <memory>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "FuzzRulesWorld.h"

namespace {

using namespace qx_sample;

// One rules object on East, January 2025, in USD, with its cube and data buffer, kept for the whole run.
// The three parse caches, made before the rules object.
struct ParseCaches {
  ParseCaches() {
    CreateStatementParseCache();
    CreateExpressionParseCache();
    CreatePOVParseCache();
  }
};

struct World : ParseCaches, QxFuzzRulesWorld {
  World() { unit = server.MakeDataUnit(kActual, k2025, kEast, -1, kValueUSD); }
  void SetUp(LONG rulesFunction) {
    QX_FUZZ_CHECK(unit.buffer->Clear() == S_OK);  // what rules function 7 wrote last time
    QX_FUZZ_CHECK(rules->SetRulesFunction(rulesFunction) == S_OK);
    const HRESULT hr = rules->InitMembers(nullptr, kActual, k2025, kJan, kEast, -1, kValueUSD, 0.0,
                                          unit.currencyCube.Get(), nullptr, unit.dataBuffer.Get(),
                                          unit.tempCubeCache.Get(), server.ErrorHandler());
    QX_FUZZ_CHECK(hr == S_OK);
  }
  QxMemDataUnit unit;
};

size_t Written(World& w) {
  return w.server.App()->CountCells([](const qx_mem::SubCubeKey&) { return true; }) + w.unit.buffer->Records().size();
}

// A statement may write nothing that is no number: no infinity, no NaN but the no-data pattern.
void CheckEveryAmountFinite(World& w) {
  CMemCellKey all;
  all.fill(kMemOpen);
  for (const auto& [key, cell] : w.server.App()->FindCells(all, nullptr))
    QX_FUZZ_CHECK(std::isfinite(cell.value) || QxIsNoData(cell.value));
  for (const auto& [ids, record] : w.unit.buffer->Records()) QX_FUZZ_CHECK(record.noData || std::isfinite(record.value));
}

void CheckLeftAsBefore(const CQxvDSRulesOM& q) {
  QX_FUZZ_CHECK(q.m_lScenario == kActual && q.m_lYear == k2025 && q.m_lPeriod == kJan && q.m_lEntity == kEast &&
                q.m_lParent == -1 && q.m_lValue == kValueUSD);
  QX_FUZZ_CHECK(q.m_strInputParametersForErrorLogging.IsEmpty());
  const CQxvParsedExpression& x = q.m_expr;
  for (const CWideString* s : {&x.m_strExpression, &x.m_strOperator, &x.m_strLeftOperand, &x.m_strRightOperand,
                               &x.m_strDestination, &x.m_strStatement, &x.m_strRightSide, &x.m_strEmbeddedCall})
    QX_FUZZ_CHECK(s->IsEmpty());
  CQxSafeArray& inUse = const_cast<CQxSafeArray&>(q.m_dataCacheInUse);
  for (LONG i = 0; i < 10; ++i) {
    BYTE lent = 1;
    QX_FUZZ_CHECK(inUse.GetAtUI1(i, &lent) && lent == 0);
  }
}

HRESULT Run(World& w, bool absolute, const std::u16string& text) {
  BSTR statement = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  QxMemClearReports();
  const HRESULT hr = absolute ? w.rules->ABSExp(statement) : w.rules->Exp(statement);
  SysFreeString(statement);
  QX_FUZZ_CHECK(SUCCEEDED(hr) ? hr == S_OK : !QxMemReports().empty());
  CheckLeftAsBefore(*w.rules);
  CheckEveryAmountFinite(w);
  return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;  // lives to the end of the run
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  QxFuzzSetNumberFormat(mode);
  const std::u16string text = QxFuzzText(mode, data + 1, size - 1);
  World& w = *world;
  w.SetUp((mode & 0x10) ? 7 : 0);
  w.rules->m_lValidationMode = (mode & 0x20) ? 2 : 0;
  w.rules->m_bEnableRulesCaching = (mode & 0x40) ? FALSE : TRUE;
  const bool absolute = (mode & 0x08) != 0;

  const size_t before = Written(w);
  const HRESULT first = Run(w, absolute, text);
  if (w.rules->m_lValidationMode != 0) QX_FUZZ_CHECK(Written(w) == before);
  const HRESULT second = Run(w, absolute, text);
  QX_FUZZ_CHECK(second == first);

  w.rules->m_lValidationMode = 0;
  w.rules->m_bEnableRulesCaching = TRUE;
  QxMemClearReports();
  return 0;
}
