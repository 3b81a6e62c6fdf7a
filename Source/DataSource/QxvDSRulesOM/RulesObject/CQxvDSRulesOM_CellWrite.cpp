// CQxvDSRulesOM_CellWrite.cpp - the cell writer and what stands beside it:
// rounding, the destination checks, and the script methods SetData,
// SetDataWithPOV, IsValidDest, Round and NoRound.
//
// Every rules write into the current data unit goes through WriteCell, which
// rounds, picks the status word and hands the cell to the first target the
// host gave: the currency cube, the node cube or the data buffer. The
// routines run under the lock of the method that calls them; the script
// methods take m_csObject for their whole run, calls out included.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

#include <algorithm>
#include <cmath>

#include "Caches/CQxvRulesOMDataCache.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT DestinationRefusal(CQxvDSRulesOM& self, LONG lEntity, LONG& lValue, LONG lAccount, LONG lICP,
                           LONG (&customs)[4]);
bool IsRateCell(CQxvDSRulesOM& self, LONG lAccount, LONG lICP, const LONG (&customs)[4]);
HRESULT IsValidCustomForAccountOnce(CQxvDSRulesOM& self, int nCustom, LONG lMember, LONG lAccount,
                                    VARIANT_BOOL* pvbValid);
HRESULT IsCalculatedOnce(CQxvDSRulesOM& self, int nCustom, LONG lMember, VARIANT_BOOL* pvbCalculated);

constexpr LONG kOpen = kQxvAllMembers;
constexpr LONG kStatusDerived = 0x10;
constexpr LONG kFirstCustomDimension = 8;  // Custom1 to Custom4 are dimensions 8 to 11

bool IsGivenAccount(LONG account) { return account != kOpen && account != 0; }

// Refuses the sum of a cell a cube answered and the amount added to it; a
// cell without data takes the amount as it is.
void RefuseNonFiniteSum(DOUBLE dHeld, LONG lStatus, DOUBLE dAmount) {
  if (!QxvCellHoldsNoData(lStatus, dHeld))
    CQxvDSRulesOM::RefuseNonFiniteAmount(dHeld + dAmount);
}

// The amount the data buffer holds for thirteen IDs; false when it holds none.
bool BufferedAmount(IQxvMDDataBuffer& buffer, const LONG (&id)[13], DOUBLE& dAmount) {
  BOOL held = FALSE;
  const HRESULT hr = QxvFindBufferedAmount(&buffer, id, &dAmount, &held);
  if (FAILED(hr)) QX_PASS_ON(hr);
  return held != FALSE;
}

}  // namespace

void CQxvDSRulesOM::RefuseNonFiniteAmount(DOUBLE dAmount) {
  if (!std::isfinite(dAmount) && !QxIsNoData(dAmount)) QX_RAISE(E_INVALIDARG, u"");
}

void CQxvDSRulesOM::RefuseNonFiniteNodeSum(const LONG (&id)[13], DOUBLE dAmount) {
  if (!QxvCanOverflow(dAmount)) return;
  DOUBLE held = 0.0;
  LONG status = 0;
  ReadNodeCell(m_pNodeCube.Get(), id, &held, &status);
  RefuseNonFiniteSum(held, status, dAmount);
}

bool CQxvDSRulesOM::IsInCurrentDataUnit(const LONG (&id)[13], bool bAnyEntity, bool bAnyPeriod) const noexcept {
  return id[0] == m_lScenario && id[1] == m_lYear && (bAnyPeriod || id[2] == m_lPeriod) &&
         (bAnyEntity || id[4] == m_lEntity) && id[5] == m_lParent && id[6] == m_lValue;
}

// ---- rounding ----------------------------------------------------------------------

HRESULT CQxvDSRulesOM::RoundValue(DOUBLE& dValue) {
  const DOUBLE u = m_dRoundingValue;
  // No data, zero and anything not finite stay as they are: rounding them
  // would only turn them into something else.
  if (u == 0.0 || dValue == 0.0 || !std::isfinite(dValue)) return S_OK;
  const DOUBLE t = dValue > 0 ? dValue + u / 2 : dValue - u / 2;
  // Halves away from zero; trunc cannot overflow as a cast to an integer would.
  const DOUBLE rounded = std::trunc(t / u) * u;
  if (std::isfinite(rounded)) dValue = rounded;
  return S_OK;
}

HRESULT CQxvDSRulesOM::Round(DOUBLE dRoundingValue) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    // A unit that is not finite would make every later write NaN.
    if (!(dRoundingValue >= 0.0) || !std::isfinite(dRoundingValue)) QX_RAISE(QXV_E_ROUND, u"");
    m_dRoundingValue = dRoundingValue;
  });
}

HRESULT CQxvDSRulesOM::NoRound() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  m_dRoundingValue = 0.0;
  return S_OK;
}

// ---- the cell writer -----------------------------------------------------------------

HRESULT CQxvDSRulesOM::WriteCell(LONG lView, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                 LONG lCustom4, DOUBLE dData, BOOL bAddToExistingData, LONG lStatus,
                                 BYTE bDataBufferOnly) {
  if (m_lValidationMode != 0) return S_OK;  // nothing is counted, rounded or written
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& result) {
    ++m_lNumSetDataCalls;
    if ((lStatus & 0xFF) != kQxvStatusNoData) RefuseNonFiniteAmount(dData);
    HRESULT hr = S_OK;
    const LONG customs[4] = {lCustom1, lCustom2, lCustom3, lCustom4};
    if ((lStatus & 0xFF) != kQxvStatusNoData) {
      hr = RoundValue(dData);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }

    if (m_bCheckCalculatedOnWrite && (lStatus & 0xFF) == kQxvStatusRulesWrite) {
      VARIANT_BOOL calculated = VARIANT_FALSE;
      hr = IsCalculatedOnce(*this, -1, lAccount, &calculated);
      if (FAILED(hr)) QX_PASS_ON(hr);
      for (int i = 0; i < 4 && !calculated; ++i) {
        if (customs[i] == 0) continue;
        hr = IsCalculatedOnce(*this, i, customs[i], &calculated);
        if (FAILED(hr)) QX_PASS_ON(hr);
      }
      if (!calculated) lStatus = kStatusDerived;
    }

    // A write that adds is refused when the sum it would store is not finite,
    // before anything is written.
    DOUBLE held = 0.0;
    if (m_pCurrencyCube && !bDataBufferOnly && !(m_lRulesFunction == QXV_RF_TRANSLATE && m_pMDDataBuffer)) {
      if (bAddToExistingData && QxvCanOverflow(dData)) {
        BYTE status = 0;
        hr = m_pCurrencyCube->GetCell(m_lPeriod, lView, m_lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
                                      lCustom4, &held, &status);
        if (FAILED(hr)) QX_PASS_ON(hr);
        RefuseNonFiniteSum(held, status, dData);
      }
      result = m_pCurrencyCube->SetCell(m_lPeriod, lView, m_lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
                                        lCustom4, dData, lStatus, bAddToExistingData);
    } else if (m_pNodeCube && !bDataBufferOnly) {
      if (m_lValue == 8) return;  // value 8 is not kept in the node cube
      if (bAddToExistingData) {
        const LONG id[13] = {m_lScenario, m_lYear,  m_lPeriod, lView,    m_lEntity, m_lParent, m_lValue,
                             lAccount,    lICP,     lCustom1,  lCustom2, lCustom3,  lCustom4};
        RefuseNonFiniteNodeSum(id, dData);
      }
      result = m_pNodeCube->SetCell(m_lPeriod, lView, m_lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
                                    lCustom4, dData, lStatus, bAddToExistingData);
    } else if (m_pMDDataBuffer) {
      const VARIANT_BOOL noData =
          QxIsNoData(dData) || (lStatus & 0xFF) == kQxvStatusNoData ? VARIANT_TRUE : VARIANT_FALSE;
      const VARIANT_BOOL add =
          m_lRulesFunction == QXV_RF_TRANSLATE || bAddToExistingData ? VARIANT_TRUE : VARIANT_FALSE;
      if (add && !noData && QxvCanOverflow(dData)) {
        const LONG id[13] = {m_lScenario, m_lYear,  m_lPeriod, lView,    m_lEntity, m_lParent, m_lValue,
                             lAccount,    lICP,     lCustom1,  lCustom2, lCustom3,  lCustom4};
        if (BufferedAmount(*m_pMDDataBuffer.Get(), id, held)) RefuseNonFiniteAmount(held + dData);
      }
      LONG lRecords = 0;
      result = m_pMDDataBuffer->SetData(m_lScenario, m_lYear, m_lPeriod, lView, m_lEntity, m_lParent, m_lValue,
                                        lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4, dData, noData, add,
                                        &lRecords);
    } else {
      QX_RAISE(QXV_E_BAD_OPERAND, u"");
    }
    if (FAILED(result)) QX_PASS_ON(result);
  });
}

// ---- the answers a statement reuses ------------------------------------------------------

namespace {

// The last answer when it was to the same question; else the metadata's, kept.
template <class Ask>
HRESULT AnswerOnce(bool active, CQxvDSRulesOM::CQxvStatementAnswers::Answer& last, LONG lMember, LONG lAccount,
                   VARIANT_BOOL* pvbAnswer, Ask&& ask) {
  if (active && last.known && last.member == lMember && last.account == lAccount) {
    *pvbAnswer = last.value;
    return S_OK;
  }
  const HRESULT hr = ask(pvbAnswer);
  // A failure is not kept: the next record asks again.
  last.known = active && SUCCEEDED(hr);
  last.member = lMember;
  last.account = lAccount;
  last.value = *pvbAnswer;
  return hr;
}

// IsValidCustomForAccount of Custom1 to Custom4 (nCustom 0 to 3) and the
// calculated flags of an account (nCustom -1) or a custom member, from the
// statement's answers when the same question was the last one asked.
HRESULT IsValidCustomForAccountOnce(CQxvDSRulesOM& self, int nCustom, LONG lMember, LONG lAccount,
                                    VARIANT_BOOL* pvbValid) {
  return AnswerOnce(self.m_statementAnswers.active, self.m_statementAnswers.customForAccount[nCustom], lMember,
                    lAccount, pvbValid, [&](VARIANT_BOOL* answer) {
                      return self.m_pMetadata->IsValidCustomForAccount(kFirstCustomDimension + nCustom, lMember,
                                                                       lAccount, answer);
                    });
}

HRESULT IsCalculatedOnce(CQxvDSRulesOM& self, int nCustom, LONG lMember, VARIANT_BOOL* pvbCalculated) {
  CQxvDSRulesOM::CQxvStatementAnswers::Answer& last =
      nCustom < 0 ? self.m_statementAnswers.accountCalculated : self.m_statementAnswers.customCalculated[nCustom];
  return AnswerOnce(self.m_statementAnswers.active, last, lMember, 0, pvbCalculated, [&](VARIANT_BOOL* answer) {
    return nCustom < 0 ? self.m_pAccounts->GetIsCalculated(lMember, answer)
                       : self.m_pCustom[nCustom]->GetIsCalculated(lMember, answer);
  });
}

}  // namespace

// ---- destination checks -----------------------------------------------------------------

namespace {

// Parts of ValidateDestination; they raise what fails.
// The refusal code of a destination, S_OK for none; may change the value
// and the open customs of a system account as the checks require.
HRESULT DestinationRefusal(CQxvDSRulesOM& self, LONG lEntity, LONG& lValue, LONG lAccount, LONG lICP,
                           LONG (&customs)[4]) {
  HRESULT hr = S_OK;
  VARIANT_BOOL answer = VARIANT_FALSE;
  if (IsGivenAccount(lAccount)) {
    hr = self.m_pAccountsTree->HasChildren(lAccount, &answer);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (answer == VARIANT_TRUE) return QXV_E_BAD_DEST_ACCOUNT;
  }
  if (lICP != kOpen) {
    if (lICP == kQxvICPTop || lICP == kQxvICPEntities) return QXV_E_BAD_ICP;
    if (IsGivenAccount(lAccount)) {
      if (QxvIsSystemAccount(lAccount)) {
        for (LONG& c : customs)
          if (c == kOpen) c = 0;
        if (lValue == -1 || lValue == kOpen) lValue = 0;
      }
      hr = self.m_pMetadata->IsValidIntersection(lEntity, lValue, lAccount, lICP, customs[0], customs[1], customs[2],
                                                 customs[3], &answer);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (answer == VARIANT_FALSE) return QXV_E_BAD_DEST_ACCOUNT;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (customs[i] == kOpen) continue;
    const HRESULT code = QXV_E_BAD_DEST_CUSTOM1 + i;
    hr = self.m_pCustomTree[i]->HasChildren(customs[i], &answer);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (answer == VARIANT_TRUE) return code;
    if (IsGivenAccount(lAccount)) {
      hr = self.m_pMetadata->IsValidCustomForAccount(kFirstCustomDimension + i, customs[i], lAccount, &answer);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (answer == VARIANT_FALSE) return code;
    }
  }
  return S_OK;
}

bool IsRateCell(CQxvDSRulesOM& self, LONG lAccount, LONG lICP, const LONG (&customs)[4]) {
  if (lICP != kQxvICPNone || !QxvIsCurrencyMember(customs[0]) || !QxvIsCurrencyMember(customs[1])) return false;
  for (int i = 2; i < 4; ++i)
    if (customs[i] != kOpen && customs[i] != 0) return false;
  // An account whose type cannot be had is no rate account: the refusal stands.
  SHORT type = -1;
  return SUCCEEDED(self.m_pAccounts->GetAccountType(lAccount, &type)) && type == kQxvAccountTypeCurrencyRate;
}

}  // namespace

HRESULT CQxvDSRulesOM::ValidateDestination(LONG lEntity, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                           LONG lCustom2, LONG lCustom3, LONG lCustom4, BYTE* pbValid) {
  if (!pbValid) return E_INVALIDARG;
  *pbValid = TRUE;
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    LONG customs[4] = {lCustom1, lCustom2, lCustom3, lCustom4};
    // A failing metadata call leaves DestinationRefusal as a failure and is
    // never exempted: only a refusal may be dropped for a rate cell.
    const HRESULT refusal = DestinationRefusal(*this, lEntity, lValue, lAccount, lICP, customs);
    if (refusal == S_OK) return;
    if (IsRateCell(*this, lAccount, lICP, customs)) {
      DiscardErrorInfo();
      return;
    }
    QX_RAISE(refusal, u"");
  });
  if (FAILED(result)) *pbValid = FALSE;
  return result;
}

HRESULT CQxvDSRulesOM::CheckDestinationIntersection(LONG lAccount, LONG lRequestedAccount, LONG lRequestedICP,
                                                    LONG lRequestedCustom1, LONG lRequestedCustom2,
                                                    LONG lRequestedCustom3, LONG lRequestedCustom4, LONG lICP,
                                                    LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                                    BYTE* pbValid) {
  if (!pbValid) return E_INVALIDARG;
  *pbValid = TRUE;
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    const bool accountOpen = lRequestedAccount == kOpen;
    VARIANT_BOOL answer = VARIANT_TRUE;
    if (accountOpen || lRequestedICP == kOpen) {
      HRESULT hr = m_pMetadata->IsValidIntersection(m_lEntity, m_lValue, lAccount, lICP, lCustom1, lCustom2,
                                                    lCustom3, lCustom4, &answer);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (answer == VARIANT_FALSE) {
        *pbValid = FALSE;
        return;
      }
    }
    const LONG requested[4] = {lRequestedCustom1, lRequestedCustom2, lRequestedCustom3, lRequestedCustom4};
    const LONG customs[4] = {lCustom1, lCustom2, lCustom3, lCustom4};
    for (int i = 0; i < 4; ++i) {
      if (!accountOpen && requested[i] != kOpen) continue;
      HRESULT hr = IsValidCustomForAccountOnce(*this, i, customs[i], lAccount, &answer);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (answer == VARIANT_FALSE) {
        *pbValid = FALSE;
        return;
      }
    }
  });
  if (FAILED(result)) *pbValid = FALSE;
  return result;
}

HRESULT CQxvDSRulesOM::CompleteDestinationKey(CMDArrayIndex<6>& key) {
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    const LONG account = key.GetAt(0);
    if (account == -5 || account == kQxvNoMember || account == kOpen) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, u"");
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    HRESULT hr = m_pAccountsTree->HasChildren(account, &hasChildren);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (hasChildren == VARIANT_TRUE) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, u"");

    const LONG icp = key.GetAt(1) == kOpen ? kQxvICPNone : key.GetAt(1);
    LONG customs[4];
    for (USHORT i = 0; i < 4; ++i) customs[i] = key.GetAt(2 + i) == kOpen ? 0 : key.GetAt(2 + i);
    BYTE valid = FALSE;
    hr = CheckDestinationIntersection(account, account, kOpen, kOpen, kOpen, kOpen, kOpen, icp, customs[0],
                                      customs[1], customs[2], customs[3], &valid);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (!valid) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, u"");

    // Only a key that passed is changed.
    key.SetAt(1, icp);
    for (USHORT i = 0; i < 4; ++i) key.SetAt(2 + i, customs[i]);
  });
}

// ---- script methods ----------------------------------------------------------------------

HRESULT CQxvDSRulesOM::SetData(LONG lView, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                               LONG lCustom4, DOUBLE dData, BOOL bAddToExitingDataInCache) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& result) {
    // The members go through as the script gave them: no POV, no destination test.
    result = WriteCell(lView, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4, dData, bAddToExitingDataInCache,
                       kQxvStatusRulesWrite);
    if (FAILED(result)) QX_PASS_ON(result);
  });
}

HRESULT CQxvDSRulesOM::SetDataWithPOV(BSTR bstrPOV, DOUBLE dData, BOOL bAddToExitingDataInCache) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  // The POV, held as the running-call text: the message of a report.
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, RunningCallContext());
  return QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT& result) {
    LONG id[13];
    HRESULT hr = CellPOVToIDs(bstrPOV, id);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (m_lValidationMode == 0 && !IsInCurrentDataUnit(id))
      QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_strInputParametersForErrorLogging.c_str());
    BYTE valid = FALSE;
    hr = ValidateDestination(id[4], id[6], id[7], id[8], id[9], id[10], id[11], id[12], &valid);
    if (FAILED(hr) || !valid) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_strInputParametersForErrorLogging.c_str());
    // The writer takes nothing in validation mode: the amount a run's write
    // would refuse is refused here, so that a rule-file check finds it.
    if (m_lValidationMode != 0) RefuseNonFiniteAmount(dData);
    result = WriteCell(id[3], id[7], id[8], id[9], id[10], id[11], id[12], dData, bAddToExitingDataInCache,
                       kQxvStatusRulesWrite);
    if (FAILED(result)) QX_PASS_ON(result);
    m_strInputParametersForErrorLogging = u"";
  });
}

HRESULT CQxvDSRulesOM::IsValidDest(BSTR bstrPOV, BOOL* pvarbValidDestinationPOV) {
  QxCriticalSectionLock lock(m_csObject);
  if (!pvarbValidDestinationPOV) return E_POINTER;
  *pvarbValidDestinationPOV = VARIANT_FALSE;
  if (!m_bInitialized) return E_UNEXPECTED;
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, RunningCallContext());
  return QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    LONG id[13];
    HRESULT hr = CellPOVToIDs(bstrPOV, id);
    if (SUCCEEDED(hr)) {  // a POV that does not parse is no destination; the parser has reported it
      // Open or unset details take the consolidation source's members under
      // Consolidate, else the members a plain cell has.
      const bool consolidate = m_lRulesFunction == QXV_RF_CONSOLIDATE;
      const LONG source[6] = {ConsolSourceAccount(),  ConsolSourceICP(),     ConsolSourceCustom(1),
                              ConsolSourceCustom(2), ConsolSourceCustom(3), ConsolSourceCustom(4)};
      for (int i = 7; i < 13; ++i) {
        if (id[i] != kQxvNoMember && id[i] != kOpen) continue;
        id[i] = consolidate ? source[i - 7] : i == 8 ? kQxvICPNone : 0;
      }
      BYTE valid = FALSE;
      hr = ValidateDestination(id[4], id[6], id[7], id[8], id[9], id[10], id[11], id[12], &valid);
      // A 32-bit TRUE or FALSE, never a 16-bit one in a wider slot.
      *pvarbValidDestinationPOV = SUCCEEDED(hr) && valid ? BOOL{VARIANT_TRUE} : BOOL{VARIANT_FALSE};
    }
    m_strInputParametersForErrorLogging = u"";
  });
}
