// CQxvDSRulesOM_DefaultTranslate.cpp - QX.DefaultTranslate: a whole data
// unit translated in one statement.
//
// Every cell of the current entity and period in its currency total is
// written into the current data unit at the balance or the flow rate, by the
// kind of its account (turned round by each custom member that switches the
// type); other accounts are copied. With the periodic value add of a kind,
// after the first period of a frequency, the period's movement is translated
// and added to the previous period's translated value. Runs under
// m_csObject; the pool is given back on every path.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

constexpr LONG kOpen = kQxvAllMembers;
constexpr LONG kViewYearToDate = 2;

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

}  // namespace

HRESULT CQxvDSRulesOM::DefaultTranslate(DOUBLE dRateForBalanceAccounts, DOUBLE dRateForFlowAccounts,
                                        VARIANT_BOOL varbUsePVAForFlowAccounts,
                                        VARIANT_BOOL varbUsePVAForBalanceAccounts) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (m_lValidationMode != 0) return;  // nothing to check; nothing is read or written
    if (m_lRulesFunction != QXV_RF_TRANSLATE) QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    LONG sourceValue = -1;
    Check(m_pEntities->GetDefaultCurrencyValueID(m_lEntity, &sourceValue));
    sourceValue -= 2;

    LONG slot = -1;
    Check(AcquireDataCache(m_pCurrencyCube.Get(), m_pNodeCube.Get(), m_pTempCubeCache.Get(), &slot));
    IQxvRulesOMDataCache* cache = nullptr;
    Check(GetDataCache(slot, &cache));
    if (!cache) QX_RAISE(QXV_E_UNEXPECTED, u"");
    Check(cache->LoadDataToCache(m_lScenario, m_lYear, m_lPeriod, kViewYearToDate, m_lEntity, -1, sourceValue, kOpen,
                                 kOpen, kOpen, kOpen, kOpen, kOpen));
    LONG count = 0;
    Check(cache->GetNumItemsInCache(&count));

    // Only VARIANT_TRUE itself sets a flag; 1 does not.
    const bool laterPeriod = PeriodPosition(m_lPeriod) > 0;
    const bool balancePVA = laterPeriod && varbUsePVAForBalanceAccounts == VARIANT_TRUE;
    const bool flowPVA = laterPeriod && varbUsePVAForFlowAccounts == VARIANT_TRUE;
    if (count > 0 && (balancePVA || flowPVA) && !m_pCurrencyCube) QX_RAISE(QXV_E_UNEXPECTED, u"IQxvDSCurrencyCube2");

    for (LONG i = 0; i < count; ++i) {
      LONG r[13];
      DOUBLE v = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      Check(GetCacheRecord(cache, i, r, &v, &noData));
      SHORT type = -1;
      Check(m_pAccounts->GetAccountType(r[kA], &type));
      DOUBLE translated = v;  // any other type is copied
      bool periodic = false;
      if (type >= 0 && type <= 3) {
        bool balance = type >= 2;
        for (int c = 0; c < 4; ++c) {
          VARIANT_BOOL switches = VARIANT_FALSE;
          Check(m_pCustom[c]->GetSwitchType(r[kC1 + c], &switches));
          if (switches == VARIANT_TRUE) balance = !balance;
        }
        const DOUBLE rate = balance ? dRateForBalanceAccounts : dRateForFlowAccounts;
        if (!(balance ? balancePVA : flowPVA)) {
          translated = rate * v;
        } else {
          // A cell without data (which the cache answers as 0.0) is a
          // movement from the prior period's amount to 0.0: the prior
          // translated amount carries on.
          periodic = true;
          const DOUBLE prior = ReadPriorTranslatedValue(kViewYearToDate, &r[kA]);
          r[kW] = kViewYearToDate;
          r[kPar] = -1;
          translated = (v - ReadPriorSourceValue(r)) * rate + prior;
        }
      }
      // Year-to-date, no data stays no data: neither a number nor another NaN is made of it.
      if (noData && !periodic) translated = QxNoData();
      Check(WriteCell(r[kW], r[kA], r[kI], r[kC1], r[kC1 + 1], r[kC1 + 2], r[kC1 + 3], translated, FALSE,
                      kQxvStatusRulesWrite));
    }
  });
  const HRESULT released = ReleaseAllDataCaches();  // reports its own failure
  return FAILED(result) ? result : FAILED(released) ? released : result;
}
