// CQxvDSRulesOM_CellRead.cpp - reading single cells: the direct reader
// ReadCell, the script methods GetCell, GetCellNoData and GetCellRealData,
// and the tolerance tests IsZero and IsAlmostEqual.
//
// ReadCell asks the fastest source that holds a cell: the cubes of the
// current data unit, then the temporary cube cache, then the data component.
// GetCell reads through a pooled data cache, so that a POV naming more than
// one stored record is caught, and gives every pooled cache back on every
// path. Everything runs under m_csObject, calls out included.
#include "RulesObject/CQxvDSRulesOM.h"

#include <algorithm>

#include "Caches/CQxvRulesOMDataCache.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

void DefaultReadMembers(CQxvDSRulesOM& self, LONG* id, const CWideString& strPOV);
HRESULT ReadFlaggedCell(CQxvDSRulesOM& self, BSTR bstrPOV, VARIANT* pvarbFlag, DOUBLE* pdData, bool bRealData);

constexpr LONG kOpen = kQxvAllMembers;
constexpr LONG kYearOutsideApplication = -5;
constexpr LONG kFirstCurrencyValue = 15;
constexpr SHORT kAccountTypeReadDirect = 12;  // read with ReadCell, not through a data cache

// A read's defaults for thirteen IDs in POV order: ICP 0x7F000001, each
// open custom the account's top member.
void DefaultReadMembers(CQxvDSRulesOM& self, LONG* id, const CWideString& strPOV) {
  if (id[kA] == kOpen) QX_RAISE(QXV_E_BAD_ACCOUNT, strPOV.c_str());
  if (id[kI] == kOpen) id[kI] = kQxvICPTop;
  IQxvDSAccounts& accounts = *self.m_pAccounts.Get();
  for (int i = 0; i < 4; ++i) {
    if (id[kC1 + i] != kOpen) continue;
    LONG* const custom = &id[kC1 + i];
    const HRESULT hr = i == 0   ? accounts.GetCustom1TopMember(id[kA], custom)
                       : i == 1 ? accounts.GetCustom2TopMember(id[kA], custom)
                       : i == 2 ? accounts.GetCustom3TopMember(id[kA], custom)
                                : accounts.GetCustom4TopMember(id[kA], custom);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (id[kC1 + i] == kOpen) QX_RAISE(QXV_E_BAD_DEST_CUSTOM1 + i, u"");
  }
}

}  // namespace

void CQxvDSRulesOM::ReadNodeCell(IQxvDSNodeCube2* pCube, const LONG* id, DOUBLE* pdValue, LONG* plStatus) {
  // Values 6 and 8 read through the entity's cube in the parent's currency.
  QxComPtr<IQxvDSCurrencyCube2> companion;
  HRESULT hr = QxGetCurrencyCube(m_pMetadata.Get(), m_pData.Get(), id[kS], id[kY], id[kE], id[kPar], id[kV],
                                 m_dConsolidationTimestamp, companion.Put());
  if (FAILED(hr)) QX_PASS_ON(hr);
  BYTE status = 0;
  hr = pCube->GetCell(companion.Get(), 0, id[kP], id[kW], id[kV], id[kA], id[kI], id[kC1], id[kC1 + 1], id[kC1 + 2],
                      id[kC1 + 3], pdValue, &status);
  if (FAILED(hr)) QX_PASS_ON(hr);
  *plStatus = status;
}


HRESULT CQxvDSRulesOM::ReadCell(const CWideString& strPOV, DOUBLE* pdData, VARIANT_BOOL* pvbNoData,
                                VARIANT_BOOL* pvbRealData, const LONG (*pResolved)[13]) {
  if (!pdData || !pvbNoData || !pvbRealData) return E_INVALIDARG;
  *pdData = 0.0;
  *pvbNoData = *pvbRealData = VARIANT_FALSE;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(true), [&](HRESULT&) {
    LONG id[13];
    HRESULT hr = S_OK;
    if (pResolved) {
      // The caller resolved this POV within the same call: the metadata has
      // not changed since, so the lookups would answer the same.
      std::copy(*pResolved, *pResolved + 13, id);
    } else {
      LONG* const out[13] = {&id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &id[6],
                             &id[7], &id[8], &id[9], &id[10], &id[11], &id[12]};
      hr = GetIDsFromPOVText(strPOV.Str(), TRUE, out, FALSE, FALSE, nullptr);
      if (FAILED(hr)) QX_RAISE(hr, u"");
    }
    if (m_lValidationMode != 0) return;
    DefaultReadMembers(*this, id, strPOV);
    if (id[kY] == kYearOutsideApplication) return;

    const LONG v = id[kV];
    DOUBLE value = 0.0;
    LONG status = 0;
    const bool currentEntity = id[kS] == m_lScenario && id[kY] == m_lYear && id[kE] == m_lEntity;
    if (m_pCurrencyCube && currentEntity && v >= kFirstCurrencyValue && m_lValue - 2 <= v && v <= m_lValue) {
      BYTE cubeStatus = 0;
      hr = m_pCurrencyCube->GetCell(id[kP], id[kW], v, id[kA], id[kI], id[kC1], id[kC1 + 1], id[kC1 + 2],
                                    id[kC1 + 3], &value, &cubeStatus);
      if (FAILED(hr)) QX_PASS_ON(hr);
      status = cubeStatus;
    } else if (m_pNodeCube && currentEntity && id[kPar] == m_lParent && QxvIsNodeValue(v) && QxvIsNodeValue(m_lValue)) {
      ReadNodeCell(m_pNodeCube.Get(), id, &value, &status);
    } else {
      bool read = false;
      if (m_pTempCubeCache) {
        // Cubes of the temporary cube cache are borrowed: the cache keeps them alive.
        LONG r1 = 0, r2 = 0, r3 = 0;
        if (QxvIsNodeValue(v)) {
          IQxvDSNodeCube2* cube = nullptr;
          hr = m_pTempCubeCache->GetNodeCube(id[kS], id[kY], id[kE], id[kPar], &cube, &r1, &r2, &r3);
          if (FAILED(hr)) QX_PASS_ON(hr);
          if (cube) ReadNodeCell(cube, id, &value, &status), read = true;
        } else {
          IQxvDSCurrencyCube2* cube = nullptr;
          hr = m_pTempCubeCache->GetCurrencyCube(id[kS], id[kY], id[kE], v, &cube, &r1, &r2, &r3);
          if (FAILED(hr)) QX_PASS_ON(hr);
          if (cube) {
            BYTE cubeStatus = 0;
            hr = cube->GetCell(id[kP], id[kW], v, id[kA], id[kI], id[kC1], id[kC1 + 1], id[kC1 + 2], id[kC1 + 3],
                               &value, &cubeStatus);
            if (FAILED(hr)) QX_PASS_ON(hr);
            status = cubeStatus;
            read = true;
          }
        }
      }
      if (!read) {
        hr = m_pData->ReadCell(id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                               id[12], -1, 0, 0, m_dConsolidationTimestamp, &value, &status);
        if (FAILED(hr)) QX_PASS_ON(hr);
      }
    }

    if (QxvCellHoldsNoData(status, value)) {
      *pvbNoData = VARIANT_TRUE;
      return;
    }
    *pdData = value;
    // 0x80: a cube's "not real data"; 0x10: the data component's.
    *pvbRealData = (status & 0x80) || (status & 0x10) ? VARIANT_FALSE : VARIANT_TRUE;
  });
}

HRESULT CQxvDSRulesOM::GetCell(BSTR bstrPOV, DOUBLE* pdData) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pdData) return E_POINTER;
  *pdData = 0.0;
  // The POV, held as the running-call text: the message of a report.
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, RunningCallContext());
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    LONG id[13];
    HRESULT hr = CellPOVToIDs(bstrPOV, id);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (m_lValidationMode == 0) {
      if (id[kA] == kOpen) QX_RAISE(QXV_E_BAD_ACCOUNT, m_strInputParametersForErrorLogging.c_str());
      SHORT type = -1;
      hr = m_pAccounts->GetAccountType(id[kA], &type);
      if (FAILED(hr)) QX_PASS_ON(hr);
      const bool readDirect =
          id[kA] == kQxvAccountSharesPctOwned || id[kA] == kQxvAccountVotingPctOwned || type == kAccountTypeReadDirect;
      if (readDirect) {
        VARIANT_BOOL noData = VARIANT_FALSE, realData = VARIANT_FALSE;
        const LONG(&resolved)[13] = id;
        hr = ReadCell(m_strInputParametersForErrorLogging, pdData, &noData, &realData, &resolved);
        if (FAILED(hr)) QX_PASS_ON(hr);
      } else {
        DefaultReadMembers(*this, id, m_strInputParametersForErrorLogging);
        if (id[kY] != kYearOutsideApplication) {
          LONG count = 0;
          IQxvRulesOMDataCache* cache = LoadPooledCache(id, &count);
          if (count > 1) QX_RAISE(QXV_E_MULTIPLE_CELLS, u"");
          if (count == 1) {
            LONG item[13];
            DOUBLE value = 0.0;
            VARIANT_BOOL noData = VARIANT_FALSE;
            hr = GetCacheRecord(cache, 0, item, &value, &noData);
            if (FAILED(hr)) QX_PASS_ON(hr);
            *pdData = value;
          }
        }
      }
    }
    m_strInputParametersForErrorLogging = u"";
  });
  // A cache that cannot be given back fails the read, as it fails every statement.
  const HRESULT released = ReleaseAllDataCaches();  // reports its own failure
  if (SUCCEEDED(result) && FAILED(released)) result = released;
  if (FAILED(result)) *pdData = 0.0;
  return result;
}

namespace {

// GetCellNoData (bRealData false) and GetCellRealData.
HRESULT ReadFlaggedCell(CQxvDSRulesOM& self, BSTR bstrPOV, VARIANT* pvarbFlag, DOUBLE* pdData, bool bRealData) {
  QxCriticalSectionLock lock(self.m_csObject);
  if (!self.m_bInitialized) return E_UNEXPECTED;
  if (!pvarbFlag || !pdData) return E_POINTER;
  VariantClear(pvarbFlag);
  *pdData = 0.0;
  VARIANT_BOOL noData = VARIANT_FALSE, realData = VARIANT_FALSE;
  CWideString pov;
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, &pov.Str());  // the POV: the message of a report
  HRESULT result = QxRunMethod(self.m_pIUnkErrorHandler, ladder, [&](HRESULT& result) {
    pov = bstrPOV;
    if (bRealData) self.m_strInputParametersForErrorLogging = pov;
    result = self.ReadCell(pov, pdData, &noData, &realData);
    if (FAILED(result)) QX_PASS_ON(result);
    if (bRealData) self.m_strInputParametersForErrorLogging = u"";
  });
  if (FAILED(result)) {
    *pdData = 0.0;
    noData = VARIANT_TRUE;
    realData = VARIANT_FALSE;
  }
  // VT_I2, as scripts have always received it, holding -1 or 0.
  pvarbFlag->vt = VT_I2;
  pvarbFlag->iVal = (bRealData ? realData : noData) ? SHORT{-1} : SHORT{0};
  return result;
}

}  // namespace

HRESULT CQxvDSRulesOM::GetCellNoData(BSTR bstrPOV, VARIANT* pvarbIsNoData, DOUBLE* pdData) {
  return ReadFlaggedCell(*this, bstrPOV, pvarbIsNoData, pdData, false);
}

HRESULT CQxvDSRulesOM::GetCellRealData(BSTR bstrPOV, VARIANT* pvarbIsRealData, DOUBLE* pdData) {
  return ReadFlaggedCell(*this, bstrPOV, pvarbIsRealData, pdData, true);
}

HRESULT CQxvDSRulesOM::IsZero(DOUBLE dValue, BOOL* pvbIsZero) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvbIsZero) return E_POINTER;
  *pvbIsZero = VARIANT_FALSE;
  if (!m_bInitialized) return E_UNEXPECTED;
  // Both bounds belong to zero; a NaN compares false and is not zero.
  *pvbIsZero = dValue >= -1e-10 && dValue <= 1e-10 ? BOOL{VARIANT_TRUE} : BOOL{VARIANT_FALSE};
  return S_OK;
}

HRESULT CQxvDSRulesOM::IsAlmostEqual(DOUBLE dValue1, DOUBLE dValue2, BOOL* pvbIsEqual) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvbIsEqual) return E_POINTER;
  *pvbIsEqual = VARIANT_FALSE;
  if (!m_bInitialized) return E_UNEXPECTED;
  const DOUBLE difference = dValue1 - dValue2;
  *pvbIsEqual = difference >= -1e-13 && difference <= 1e-13 ? BOOL{VARIANT_TRUE} : BOOL{VARIANT_FALSE};
  return S_OK;
}
