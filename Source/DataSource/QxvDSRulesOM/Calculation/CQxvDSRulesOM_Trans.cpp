// CQxvDSRulesOM_Trans.cpp - the translation statements QX.Trans and
// QX.TransPeriodic, and their work, TranslateCells.
//
// A statement names a destination in the current data unit, a source (by
// default the destination's own cells in the entity's currency total) and
// two factors, each a number or a POV (a rate account's POV yields a rate,
// any other POV a cell value). Factors are evaluated once per statement; the
// source is loaded into one pooled cache, re-keyed where the destination
// leaves a dimension open, and each item written as v x factor1 - v x factor2
// (periodic values built up on the previous period's under
// QX.TransPeriodic). Everything runs under m_csObject, which the COM method
// holds; the pool is given back on every path.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

#include <algorithm>
#include <string>
#include <vector>

#include "QxStringUtils.h"
#include "QxTokenizer.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT TranslateCells(CQxvDSRulesOM& self, const CWideString& strDestPOV, const CWideString& strSourcePOV,
                       const CWideString& strFactor1, const CWideString& strFactor2, SHORT vbYearToDate);
HRESULT RunTranslationStatement(CQxvDSRulesOM& self, BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1,
                                BSTR bstrFactor2, SHORT vbYearToDate);
DOUBLE EvaluateTransFactor(CQxvDSRulesOM& self, const CWideString& strFactor, bool bSecond);

constexpr LONG kOpen = kQxvAllMembers;
constexpr LONG kViewPeriodic = 1;
constexpr LONG kViewYearToDate = 2;
constexpr LONG kFactorValueMember = 12;  // the entity's currency total, as a relative member
constexpr size_t kNumberChars = 200;  // the scanner's work buffer, at least

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

// m_lValue changed for the length of one read, given back however it ends.
class CValueMemberScope {
 public:
  CValueMemberScope(LONG& lValue, LONG lTemporary) : m_value(lValue), m_saved(lValue) { lValue = lTemporary; }
  ~CValueMemberScope() { m_value = m_saved; }
  CValueMemberScope(const CValueMemberScope&) = delete;
  CValueMemberScope& operator=(const CValueMemberScope&) = delete;

 private:
  LONG& m_value;
  const LONG m_saved;
};

}  // namespace

// ---- previous-period reads, shared with QX.DefaultTranslate ------------------------------

DOUBLE CQxvDSRulesOM::ReadPriorTranslatedValue(LONG lView, const LONG* plDetails) {
  // The host need not give a currency cube; without one there is nothing to build on.
  if (!m_pCurrencyCube) QX_RAISE(QXV_E_UNEXPECTED, u"IQxvDSCurrencyCube2");
  DOUBLE value = 0.0;
  BYTE status = 0;
  Check(m_pCurrencyCube->GetCell(m_lPeriod - 1, lView, m_lValue, plDetails[0], plDetails[1], plDetails[2],
                                 plDetails[3], plDetails[4], plDetails[5], &value, &status));
  return QxvCellHoldsNoData(status, value) ? 0.0 : value;
}

DOUBLE CQxvDSRulesOM::ReadPriorSourceValue(const LONG (&id)[13]) {
  DOUBLE value = 0.0;
  LONG status = 0;
  Check(m_pData->ReadCell(id[0], id[1], id[2] - 1, id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
                          id[12], -1, 0, 0, m_dConsolidationTimestamp, &value, &status));
  return QxvCellHoldsNoData(status, value) ? 0.0 : value;
}

LONG CQxvDSRulesOM::PeriodPosition(LONG lPeriod) {
  LONG frequency = -1, position = -1;
  Check(m_pPeriods->GetPeriodInfo(lPeriod, &frequency, &position));
  return position;
}

HRESULT CQxvDSRulesOM::ParsePOV(CWideString& strPOV, BYTE bInitLHSDims, LONG (&id)[13]) {
  return GetIDsFromPOVString(strPOV, bInitLHSDims, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &id[6], &id[7],
                             &id[8], &id[9], &id[10], &id[11], &id[12], FALSE, FALSE);
}

// ---- factors -------------------------------------------------------------------------

namespace {

// A factor's value: 0.0 for an empty text, a number when the scanner reads
// the whole trimmed text, else a POV: a rate account's rate, or the cell it
// names read with m_lValue 12 (given back after the read). Raises what fails.
DOUBLE EvaluateTransFactor(CQxvDSRulesOM& self, const CWideString& strFactor, bool bSecond) {
  CWideString text(strFactor);
  text.TrimLeft(u" \n\t");
  text.TrimRight();
  text.Remove(u'\t');
  if (text.IsEmpty()) return 0.0;

  // A number only when the scanner read the whole text: "2*A#Sales" is no 2. Its work buffer holds
  // the longest number the text can make (its characters, its one '.' as the locale's point), so
  // that a number is read by its value however long it is written: 0. and 330 zeros and a 1 is 0.
  OLECHAR point[16];
  const size_t pointLength = QxCurrentDecimalPoint(point, 16) ? std::char_traits<OLECHAR>::length(point) : 1;
  std::vector<OLECHAR> number(std::max<size_t>(kNumberChars, text.GetLength() + pointLength + 1));
  BYTE isNumber = FALSE;
  UINT consumed = 0;
  Check(QxScanNumber(text.c_str(), number.data(), static_cast<UINT>(number.size()), &isNumber, TRUE, &consumed));
  if (isNumber && consumed == static_cast<UINT>(text.GetLength())) {
    // The scanner's own text carries the locale's decimal point, so "1,5" reads 1.5 where that is the point.
    return self.ReadNumberLiteral(number.data(), strFactor.c_str());
  }

  LONG id[13];
  Check(self.ParsePOV(text, TRUE, id));
  if (id[kA] == kQxvConstant || id[kA] == kQxvNoMember || id[kA] == kOpen) {
    if (bSecond) QX_RAISE(QXV_E_BAD_OPERAND, u"");
    QX_RAISE(QXV_E_BAD_ACCOUNT, text.c_str());
  }
  if (self.m_lValidationMode != 0) return 0.0;

  SHORT type = -1;
  Check(self.m_pAccounts->GetAccountType(id[kA], &type));
  DOUBLE value = 0.0;
  if (type == kQxvAccountTypeCurrencyRate) {
    Check(self.ComputeRate(id[kS], id[kY], id[kP], id[kE], id[kV], id[kA], &value));
    return value;
  }
  // A factor POV that names no value reads the entity's currency total.
  VARIANT_BOOL noData = VARIANT_FALSE, realData = VARIANT_FALSE;
  HRESULT hr = S_OK;
  {
    CValueMemberScope scope(self.m_lValue, kFactorValueMember);
    hr = self.ReadCell(strFactor, &value, &noData, &realData);
  }
  Check(hr);
  return noData ? 0.0 : value;
}

}  // namespace

// ---- the statement ---------------------------------------------------------------------

namespace {

// The work of QX.Trans (vbYearToDate VARIANT_TRUE) and QX.TransPeriodic
// (0): every source cell times the factors into the current data unit.
// 0x80042876 outside Translate (in every validation mode), 0x80042806 or
// 0x80042804 for a first or second factor POV without an account,
// 0x8004282A for a destination refused or outside the data unit, 0x80042800
// for a periodic translation without a currency cube; a callee's HRESULT
// passed on. Reports what it raises; the pool is free again afterwards;
// cells written before a failure stay. In validation mode it parses and
// checks, reads and writes nothing.
HRESULT TranslateCells(CQxvDSRulesOM& self, const CWideString& strDestPOV, const CWideString& strSourcePOV,
                       const CWideString& strFactor1, const CWideString& strFactor2, SHORT vbYearToDate) {
  if (!self.m_bInitialized) return E_UNEXPECTED;
  const HRESULT result = QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (self.m_lRulesFunction != QXV_RF_TRANSLATE) QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    const DOUBLE factor1 = EvaluateTransFactor(self, strFactor1, false);
    const DOUBLE factor2 = EvaluateTransFactor(self, strFactor2, true);

    LONG d[13];
    CWideString destination(strDestPOV);
    Check(self.ParsePOV(destination, TRUE, d));  // trims the text
    BYTE valid = FALSE;
    const HRESULT checked =
        self.ValidateDestination(d[kE], d[kV], d[kA], d[kI], d[kC1], d[kC1 + 1], d[kC1 + 2], d[kC1 + 3], &valid);
    if (FAILED(checked) || !valid) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, strDestPOV.c_str());

    LONG s[13];
    const auto parseSource = [&]() {
      CWideString source(strSourcePOV);
      source.TrimLeft(u" \n\t");
      source.TrimRight();
      if (source.IsEmpty()) source = destination;
      // The defaults: the current data unit, in the entity's currency total. A
      // rule-file check runs without a data unit and reads nothing.
      s[kS] = self.m_lScenario, s[kY] = self.m_lYear, s[kP] = self.m_lPeriod, s[kW] = -1;
      s[kE] = self.m_lEntity, s[kPar] = self.m_lParent;
      s[kV] = -1;
      if (self.m_lValidationMode == 0 || self.m_lEntity != kQxvNoMember) {
        Check(self.m_pEntities->GetDefaultCurrencyValueID(self.m_lEntity, &s[kV]));
        s[kV] -= 2;
      }
      Check(self.ParsePOV(source, FALSE, s));
    };
    if (self.m_lValidationMode != 0) {
      // Checked: the factors, the destination and the source's syntax; nothing is read or written.
      parseSource();
      return;
    }
    if (!self.IsInCurrentDataUnit(d)) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, strDestPOV.c_str());
    CMDArrayIndex<6> destKey;
    for (USHORT i = 0; i < 6; ++i) destKey.SetAt(i, d[kA + i]);

    LONG slot = -1;
    Check(
        self.AcquireDataCache(self.m_pCurrencyCube.Get(), self.m_pNodeCube.Get(), self.m_pTempCubeCache.Get(), &slot));
    IQxvRulesOMDataCache* cache = nullptr;
    Check(self.GetDataCache(slot, &cache));
    if (!cache) QX_RAISE(QXV_E_UNEXPECTED, u"");
    parseSource();
    LONG sourceKey[6];
    for (int i = 0; i < 6; ++i) sourceKey[i] = s[kA + i] == kOpen ? d[kA + i] : s[kA + i];

    // Periodic values build on the previous period, except in the first of a frequency.
    const LONG view = vbYearToDate || self.PeriodPosition(self.m_lPeriod) == 0 ? kViewYearToDate : kViewPeriodic;
    Check(cache->LoadDataToCache(s[kS], s[kY], s[kP], view, s[kE], s[kPar], s[kV], sourceKey[0], sourceKey[1],
                                 sourceKey[2], sourceKey[3], sourceKey[4], sourceKey[5]));
    Check(self.MatchOperandToDestination(sourceKey, destKey, slot));
    Check(self.GetDataCache(slot, &cache));  // a re-keying puts another cache into the slot
    if (!cache) QX_RAISE(QXV_E_UNEXPECTED, u"");
    LONG count = 0;
    Check(cache->GetNumItemsInCache(&count));
    if (count == 0) return;
    if (view == kViewPeriodic && !self.m_pCurrencyCube) QX_RAISE(QXV_E_UNEXPECTED, u"IQxvDSCurrencyCube2");

    for (LONG i = 0; i < count; ++i) {
      LONG r[13];
      DOUBLE v = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      Check(self.GetCacheRecord(cache, i, r, &v, &noData));
      LONG t[6];
      for (int k = 0; k < 6; ++k) t[k] = d[kA + k] == kOpen ? r[kA + k] : d[kA + k];

      // On the periodic path a cell without data (which the cache answers as
      // 0.0) is a movement of 0.0, so the prior period's amount carries on;
      // year-to-date, no data stays no data (neither a number nor another NaN
      // is made of it).
      const bool keepNoData = noData && view != kViewPeriodic;
      DOUBLE result = QxNoData();
      DOUBLE prior = 0.0;
      if (!keepNoData) {
        SHORT code = -1;
        if (view == kViewPeriodic)
          Check(self.m_pMetadata->GetCellTypeCode(r[kA], r[kC1], r[kC1 + 1], r[kC1 + 2], r[kC1 + 3], &code));
        if (view == kViewPeriodic && code >= 2 && code <= 4) {
          r[kW] = kViewPeriodic;
          const DOUBLE movement = v - self.ReadPriorSourceValue(r);
          result = movement * factor1 - movement * factor2;
          prior = self.ReadPriorTranslatedValue(kViewPeriodic, t);
        } else {
          result = v * factor1 - v * factor2;
          if (view == kViewPeriodic) prior = self.ReadPriorTranslatedValue(kViewYearToDate, t);
        }
      }

      bool differs = t[0] != r[kA];
      for (int k = 2; k < 6; ++k) differs = differs || t[k] != r[kA + k];
      BYTE switches = FALSE;
      if (differs) {
        const LONG fromCustoms[4] = {r[kC1], r[kC1 + 1], r[kC1 + 2], r[kC1 + 3]};
        const LONG toCustoms[4] = {t[2], t[3], t[4], t[5]};
        Check(self.SignSwitchesBetween(r[kA], fromCustoms, t[0], toCustoms, &switches));
        BYTE validCell = TRUE;
        Check(self.CheckDestinationIntersection(t[0], d[kA], d[kI], d[kC1], d[kC1 + 1], d[kC1 + 2], d[kC1 + 3], t[1],
                                                t[2], t[3], t[4], t[5], &validCell));
        if (!validCell) continue;  // skipped without a message
      }
      if (!keepNoData) result = (switches ? -result : result) + prior;  // the sign rule before the prior amount
      Check(self.WriteCell(kViewYearToDate, t[0], t[1], t[2], t[3], t[4], t[5], result, FALSE, kQxvStatusRulesWrite));
    }
  });
  const HRESULT released = self.ReleaseAllDataCaches();  // reports its own failure
  return FAILED(result) ? result : FAILED(released) ? released : result;
}

// QX.Trans and QX.TransPeriodic around TranslateCells: the rules-function
// test outside validation, the destination as the running-call text.
HRESULT RunTranslationStatement(CQxvDSRulesOM& self, BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1,
                                BSTR bstrFactor2, SHORT vbYearToDate) {
  if (!self.m_bInitialized) return E_UNEXPECTED;
  // The destination, held as the running-call text: the message of a report.
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, self.RunningCallContext());
  const HRESULT result = QxRunMethod(self.m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    self.m_strInputParametersForErrorLogging = bstrDestPOV;
    if (self.m_lValidationMode == 0 && self.m_lRulesFunction != QXV_RF_TRANSLATE)
      QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    Check(TranslateCells(self, CWideString(bstrDestPOV), CWideString(bstrSourcePOV), CWideString(bstrFactor1),
                         CWideString(bstrFactor2), vbYearToDate));
  });
  self.m_strInputParametersForErrorLogging.Empty();
  return result;
}

}  // namespace

HRESULT CQxvDSRulesOM::Trans(BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1, BSTR bstrFactor2) {
  QxCriticalSectionLock lock(m_csObject);
  return RunTranslationStatement(*this, bstrDestPOV, bstrSourcePOV, bstrFactor1, bstrFactor2, VARIANT_TRUE);
}

HRESULT CQxvDSRulesOM::TransPeriodic(BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1, BSTR bstrFactor2) {
  QxCriticalSectionLock lock(m_csObject);
  return RunTranslationStatement(*this, bstrDestPOV, bstrSourcePOV, bstrFactor1, bstrFactor2, 0);
}
