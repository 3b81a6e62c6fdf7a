// CQxvDSRulesOM_Clear.cpp - writing many cells at once: QX.Clear empties the
// stored cells a POV names, ConsolidationCopyAllData copies a source data
// unit times a multiplier into the current one.
//
// Both find their cells by loading them into a data cache (Clear a pooled
// one, the copy a private one) and write each through WriteCell. Cells
// already written when a failure stops them stay written: there is no undo.
// Both run under m_csObject, calls out included.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT CopyAllDataTimes(CQxvDSRulesOM& self, LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                         LONG lParent, LONG lValue, DOUBLE dMultiplier);

// The codes with which the destination checks refuse a destination.
bool IsDestinationRefusal(HRESULT hr) {
  return hr == QXV_E_BAD_ICP || (hr >= QXV_E_BAD_DEST_ACCOUNT && hr <= QXV_E_BAD_DEST_CUSTOM4);
}

}  // namespace

HRESULT CQxvDSRulesOM::Clear(BSTR bstrPOV) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  const LONG saved[6] = {m_lScenario, m_lYear, m_lPeriod, m_lEntity, m_lParent, m_lValue};
  // The POV, held as the running-call text: the message of a report.
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, RunningCallContext());
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    LONG id[13];
    HRESULT hr = CellPOVToIDs(bstrPOV, id);
    if (FAILED(hr)) QX_PASS_ON(hr);

    // Under code 7 the POV names the data unit. The host's cubes hold its
    // own sub-cube only (every period of it), so a clear outside that
    // sub-cube goes to the data buffer, which carries every member of a
    // cell; without one nothing is cleared.
    const bool statementDataUnit = m_lRulesFunction == QXV_RF_STATEMENT_DATAUNIT;
    const bool otherSubCube = statementDataUnit && !IsInCurrentDataUnit(id, false, true);
    if (statementDataUnit) {
      if (m_lValidationMode == 0 && otherSubCube && !m_pMDDataBuffer)
        QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_strInputParametersForErrorLogging.c_str());
      m_lScenario = id[0], m_lYear = id[1], m_lPeriod = id[2], m_lEntity = id[4], m_lParent = id[5];
      m_lValue = id[6];
    } else if (!IsInCurrentDataUnit(id)) {
      QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_strInputParametersForErrorLogging.c_str());
    }

    // A refused destination is reported with its own code and again as
    // 0x8004282A; a failing check is passed on as it came.
    BYTE valid = FALSE;
    hr = ValidateDestination(id[4], id[6], id[7], id[8], id[9], id[10], id[11], id[12], &valid);
    if (FAILED(hr) && !IsDestinationRefusal(hr)) QX_PASS_ON(hr);
    if (FAILED(hr) || !valid) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_strInputParametersForErrorLogging.c_str());

    LONG count = 0;
    IQxvRulesOMDataCache* cache = LoadPooledCache(id, &count);

    for (LONG i = 0; i < count; ++i) {
      LONG r[13];
      DOUBLE value = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      hr = GetCacheRecord(cache, i, r, &value, &noData);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (noData) continue;
      // 0.0 with status 0x02: neither rounded nor tested for calculated members.
      hr = WriteCell(r[3], r[7], r[8], r[9], r[10], r[11], r[12], 0.0, FALSE, kQxvStatusNoData, otherSubCube);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
  });
  m_strInputParametersForErrorLogging = u"";
  m_lScenario = saved[0], m_lYear = saved[1], m_lPeriod = saved[2], m_lEntity = saved[3], m_lParent = saved[4];
  m_lValue = saved[5];
  // A cache that cannot be given back fails the clear, as it fails every statement.
  const HRESULT released = ReleaseAllDataCaches();  // reports its own failure
  return FAILED(result) ? result : FAILED(released) ? released : result;
}

HRESULT CQxvDSRulesOM::ConsolidationCopyAllData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                                LONG lParent, LONG lValue, DOUBLE dMultiplier) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& result) {
    // Checked in validation mode too: outside a Consolidate routine it is always wrong.
    if (m_lRulesFunction != QXV_RF_CONSOLIDATE) QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    result = CopyAllDataTimes(*this, lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, dMultiplier);
    if (FAILED(result)) QX_PASS_ON(result);
  });
}

namespace {

// Copies the consolidatable records of a source data unit, times the
// multiplier, into the current one at lView; what was written before a
// failure stays.
HRESULT CopyAllDataTimes(CQxvDSRulesOM& self, LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                         LONG lParent, LONG lValue, DOUBLE dMultiplier) {
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (lValue < 1 || lValue > 8) lParent = -1;  // only node values have a parent
    QxComPtr<IDispatch> disp;
    HRESULT hr = self.NewDataCache(disp.Put());
    if (FAILED(hr)) QX_PASS_ON(hr);
    QxComPtr<IQxvRulesOMDataCache> cache;
    hr = disp->QueryInterface(IID_IQxvRulesOMDataCache, cache.PutVoid());
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!cache) QX_RAISE(QXV_E_NOINTERFACE, u"IQxvRulesOMDataCache");
    hr = cache->LoadAllDataToCache(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue);
    if (FAILED(hr)) QX_PASS_ON(hr);
    LONG count = 0;
    hr = cache->GetNumItemsInCache(&count);
    if (FAILED(hr)) QX_PASS_ON(hr);

    // Records of one account stand together: its decision is asked once.
    LONG decidedAccount = 0;
    bool decided = false, copy = false;
    for (LONG i = 0; i < count; ++i) {
      LONG r[13];
      DOUBLE value = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      hr = self.GetCacheRecord(cache.Get(), i, r, &value, &noData);
      if (FAILED(hr)) QX_PASS_ON(hr);
      const LONG account = r[7];
      if (!decided || account != decidedAccount) {
        if (QxvIsSystemAccount(account)) {
          copy = false;
        } else if (account == 0) {
          copy = true;
        } else {
          VARIANT_BOOL consolidated = VARIANT_FALSE;
          hr = self.m_pAccounts->GetIsConsolidated(account, &consolidated);
          if (FAILED(hr)) QX_PASS_ON(hr);
          copy = consolidated != VARIANT_FALSE;
        }
        decided = true;
        decidedAccount = account;
      }
      if (!copy) continue;
      hr = self.WriteCell(lView, account, r[8], r[9], r[10], r[11], r[12], noData ? QxNoData() : value * dMultiplier,
                          FALSE, kQxvStatusRulesWrite);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
  });
}

}  // namespace
