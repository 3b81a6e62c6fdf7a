// CQxvDSRulesOM_Rates.cpp - exchange rates: the rate cell, its fixed order of
// fallbacks, and the script methods QX.GetRate, QX.CalculateRate and
// QX.CalculateExchangeRate.
//
// Rates are ordinary cells of currency-rate accounts, stored per pair of
// currencies (from-currency as a Custom1 member, to-currency as a Custom2
// member) at the level of one entity or of the whole application (entity 0,
// value 0). A missing rate is looked for, in this order, at the entity level,
// then at the application level, each direct and then inverted, and last
// through the application currency. Everything here only reads, under the
// lock of the calling method; the three scratch fields of the triangulation
// are object state for that reason.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

bool IsUsableRate(DOUBLE dValue, LONG lStatus) noexcept;
void LookUpRate(CQxvDSRulesOM& self, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lEntityValue,
                LONG lRateAccount, LONG lFromCurrency, LONG lFromCustom1, LONG lToCurrency, LONG lToCustom2,
                LONG lAppCurrencyFlags, DOUBLE* pdRate);

constexpr LONG kRateView = 2;
constexpr LONG kApplicationLevel = 0;  // the entity and the value of an application-level rate cell
constexpr DOUBLE kRateTolerance = 1e-13;

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

// Whether a rate cell's value is a rate: it has data (no status bit 0x02,
// not the no-data value) and lies farther than 1e-13 from zero.
bool IsUsableRate(DOUBLE dValue, LONG lStatus) noexcept {
  // A NaN (the no-data value among them) compares false both ways and is no rate.
  return !QxvCellHoldsNoData(lStatus, dValue) && (dValue > kRateTolerance || dValue < -kRateTolerance);
}

}  // namespace

HRESULT CQxvDSRulesOM::ReadRateCell(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lValue,
                                    LONG lRateAccount, LONG lFromCustom1, LONG lToCustom2, DOUBLE* pdRate,
                                    BYTE* pbFound) {
  if (!pdRate || !pbFound) return E_INVALIDARG;
  *pdRate = 0.0;
  *pbFound = FALSE;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    // The reverse cell exchanges only the two currency members.
    for (const bool inverse : {false, true}) {
      DOUBLE value = 0.0;
      LONG status = 0;
      Check(m_pData->ReadCell(lScenario, lYear, lPeriod, kRateView, lEntity, -1, lValue, lRateAccount,
                              kQxvICPNone, inverse ? lToCustom2 : lFromCustom1,
                              inverse ? lFromCustom1 : lToCustom2, 0, 0, -1, 0, 0, m_dConsolidationTimestamp, &value,
                              &status));
      if (IsUsableRate(value, status)) {
        *pdRate = inverse ? 1.0 / value : value;
        *pbFound = TRUE;
        return;
      }
    }
    *pdRate = 1.0;  // not found; a caller that looks further overwrites it
  });
}

namespace {

// The fallbacks once the currencies are known: the entity level, the
// application level, then both legs through the application currency at
// the application level; 0.0 when none holds. Raises what fails,
// 0x80042836 (no application currency or no custom member for it) with
// lAppCurrencyFlags as both flags.
void LookUpRate(CQxvDSRulesOM& self, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lEntityValue,
                LONG lRateAccount, LONG lFromCurrency, LONG lFromCustom1, LONG lToCurrency, LONG lToCustom2,
                LONG lAppCurrencyFlags, DOUBLE* pdRate) {
  BYTE found = FALSE;
  *pdRate = 0.0;
  Check(self.ReadRateCell(lScenario, lYear, lPeriod, lEntity, lEntityValue, lRateAccount, lFromCustom1, lToCustom2,
                          pdRate, &found));
  if (found) return;
  Check(self.ReadRateCell(lScenario, lYear, lPeriod, kApplicationLevel, kApplicationLevel, lRateAccount, lFromCustom1,
                          lToCustom2, pdRate, &found));
  if (found) return;

  const auto appCurrencyFailure = [&]() {
    QX_RAISE_FLAGS(QXV_E_APP_CURRENCY, lAppCurrencyFlags, lAppCurrencyFlags, u"");
  };
  if (FAILED(self.m_pMetadata->GetAppCurrency(&self.m_lAppCurrency)) || self.m_lAppCurrency < 0) appCurrencyFailure();
  if (FAILED(self.m_pCustom[0]->GetCurrencyMember(self.m_lAppCurrency, &self.m_lAppCurrencyCustom1)) ||
      FAILED(self.m_pCustom[1]->GetCurrencyMember(self.m_lAppCurrency, &self.m_lAppCurrencyCustom2)))
    appCurrencyFailure();

  *pdRate = 0.0;
  if (lFromCurrency == self.m_lAppCurrency || lToCurrency == self.m_lAppCurrency) return;
  // Both legs come from the application level only, each direct, then inverted.
  DOUBLE toApp = 0.0, fromApp = 0.0;
  Check(self.ReadRateCell(lScenario, lYear, lPeriod, kApplicationLevel, kApplicationLevel, lRateAccount, lFromCustom1,
                          self.m_lAppCurrencyCustom2, &toApp, &found));
  if (!found) return;
  Check(self.ReadRateCell(lScenario, lYear, lPeriod, kApplicationLevel, kApplicationLevel, lRateAccount,
                          self.m_lAppCurrencyCustom1, lToCustom2, &fromApp, &found));
  if (found) *pdRate = fromApp * toApp;
}

}  // namespace

HRESULT CQxvDSRulesOM::ComputeRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lValue,
                                   LONG lRateAccount, DOUBLE* pdRate) {
  if (!pdRate) return E_INVALIDARG;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    LONG entityValue = -1, entityCurrency = -1, targetCurrency = -1, fromCustom1 = -1, toCustom2 = -1;
    Check(m_pEntities->GetDefaultCurrencyValueID(lEntity, &entityValue));
    Check(m_pValues->GetCurrencyOfValue(entityValue, &entityCurrency));
    if (entityCurrency < 0) QX_RAISE(QXV_E_VALUE_CURRENCY, u"");
    Check(m_pCustom[0]->GetCurrencyMember(entityCurrency, &fromCustom1));
    Check(m_pValues->GetCurrencyOfValue(lValue, &targetCurrency));
    if (targetCurrency < 0) QX_RAISE(QXV_E_VALUE_CURRENCY, u"");
    if (entityCurrency == targetCurrency) {
      *pdRate = 1.0;
      return;
    }
    Check(m_pCustom[1]->GetCurrencyMember(targetCurrency, &toCustom2));
    LookUpRate(*this, lScenario, lYear, lPeriod, lEntity, entityValue, lRateAccount, entityCurrency, fromCustom1,
               targetCurrency, toCustom2, 1, pdRate);
  });
}

HRESULT CQxvDSRulesOM::ComputeExchangeRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity,
                                           LONG lRateAccount, LONG lFromCurrency, LONG lToCurrency, DOUBLE* pdRate) {
  if (!pdRate) return E_INVALIDARG;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    LONG entityValue = -1, fromCustom1 = -1, toCustom2 = -1;
    Check(m_pEntities->GetDefaultCurrencyValueID(lEntity, &entityValue));
    Check(m_pCustom[0]->GetCurrencyMember(lFromCurrency, &fromCustom1));
    Check(m_pCustom[1]->GetCurrencyMember(lToCurrency, &toCustom2));
    LookUpRate(*this, lScenario, lYear, lPeriod, lEntity, entityValue, lRateAccount, lFromCurrency, fromCustom1,
               lToCurrency, toCustom2, 0, pdRate);
  });
}

// ---- the script methods -------------------------------------------------------------

HRESULT CQxvDSRulesOM::GetRate(BSTR bstrPOV, DOUBLE* pdRate) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pdRate) return E_POINTER;
  *pdRate = 0.0;
  // The POV, held as the running-call text: the message of a report.
  const QxCatchLadder ladder = QX_CATCH_LADDER(true, QXV_E_UNEXPECTED, RunningCallContext());
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    LONG id[13];
    Check(CellPOVToIDs(bstrPOV, id));
    SHORT type = -1;
    Check(m_pAccounts->GetAccountType(id[kA], &type));
    if (type != kQxvAccountTypeCurrencyRate) QX_RAISE(QXV_E_BAD_DEST_ACCOUNT, u"");
    if (m_lValidationMode != 0) return;  // checked; no rate is read
    Check(ComputeRate(id[kS], id[kY], id[kP], id[kE], id[kV], id[kA], pdRate));
  });
  m_strInputParametersForErrorLogging.Empty();
  if (FAILED(result)) *pdRate = 0.0;
  return result;
}

HRESULT CQxvDSRulesOM::CalculateRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lValue,
                                     LONG lRateAccount, DOUBLE* dRate) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!dRate) return E_INVALIDARG;
  *dRate = 0.0;
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    Check(ComputeRate(lScenario, lYear, lPeriod, lEntity, lValue, lRateAccount, dRate));
  });
  if (FAILED(result)) *dRate = 0.0;
  return result;
}

HRESULT CQxvDSRulesOM::CalculateExchangeRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity,
                                             LONG lRateAccount, LONG lFromCurrID, LONG lToCurrID, DOUBLE* dRate) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!dRate) return E_INVALIDARG;
  *dRate = 0.0;
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (lFromCurrID == lToCurrID) {
      *dRate = 1.0;
      return;
    }
    const HRESULT hr =
        ComputeExchangeRate(lScenario, lYear, lPeriod, lEntity, lRateAccount, lFromCurrID, lToCurrID, dRate);
    if (FAILED(hr)) QX_RAISE(hr, u"");
  });
  if (FAILED(result)) *dRate = 0.0;
  return result;
}
