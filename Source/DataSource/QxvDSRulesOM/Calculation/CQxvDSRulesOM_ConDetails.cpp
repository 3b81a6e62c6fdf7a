// CQxvDSRulesOM_ConDetails.cpp - the batch of consolidation detail rows that
// QX.Con records and the data component receives.
//
// The rows wait in thirty parallel columns (m_conDetails, then the nature
// texts in m_conDetailNatures), made with room for g_lConDetailBatchSize rows
// when the first row of a batch arrives, so that appending never resizes.
// The batch goes to IQxvDSData2::WriteConsolidationDetails inside the QX.Con
// that fills it and at SubCalculatePostProcessing, lending the columns' own
// arrays; a hand-over or a discard frees them. Everything runs under
// m_csObject, held by the calling method.
#include "RulesObject/CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

constexpr int kIdColumns = 26;      // columns 0 to 25, VT_I4
constexpr int kAmountColumns = 3;   // columns 26 to 28, VT_R8
constexpr int kColumns = 30;        // and the nature texts

void RaiseAccess() { QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u""); }

}  // namespace

HRESULT CQxvDSRulesOM::AppendConDetailRow(const CQxvConDetailRow& row) {
  static_assert(kIdColumns + kAmountColumns == sizeof m_conDetails / sizeof m_conDetails[0]);
  if (m_lNumConDetails == 0) {
    for (int c = 0; c < kIdColumns + kAmountColumns; ++c)
      if (!m_conDetails[c].Create(c < kIdColumns ? VT_I4 : VT_R8, 0, g_lConDetailBatchSize)) RaiseAccess();
    if (!m_conDetailNatures.Create(0, g_lConDetailBatchSize)) RaiseAccess();
  }
  // ORDER: the columns of WriteConsolidationDetails.
  const LONG ids[kIdColumns] = {
      row.lScenario,        row.lYear,          row.lPeriod,          row.lParent,          row.lEntity,
      row.lDestEntity,      row.lDestValue,     row.lDestAccount,     row.lDestICP,         row.lDestCustom[0],
      row.lDestCustom[1],   row.lDestCustom[2], row.lDestCustom[3],   row.lSourceScenario,  row.lSourceYear,
      row.lSourcePeriod,    row.lSourceView,    row.lSourceParent,    row.lSourceEntity,    row.lSourceValue,
      row.lSourceAccount,   row.lSourceICP,     row.lSourceCustom[0], row.lSourceCustom[1], row.lSourceCustom[2],
      row.lSourceCustom[3]};
  const DOUBLE amounts[kAmountColumns] = {row.dAmount, row.dSourceValue, row.dFactor};
  const LONG i = m_lNumConDetails;
  for (int c = 0; c < kIdColumns; ++c)
    if (!m_conDetails[c].SetAtI4(i, ids[c], FALSE)) RaiseAccess();
  for (int c = 0; c < kAmountColumns; ++c)
    if (!m_conDetails[kIdColumns + c].SetAtR8(i, amounts[c], FALSE)) RaiseAccess();
  if (!m_conDetailNatures.SetAt(i, row.strNature)) RaiseAccess();
  ++m_lNumConDetails;
  return m_lNumConDetails == g_lConDetailBatchSize ? FlushConDetails() : S_OK;
}

HRESULT CQxvDSRulesOM::FlushConDetails() {
  const LONG rows = m_lNumConDetails;
  // A full batch fills its columns exactly; a part batch is cut to its rows.
  if (rows != g_lConDetailBatchSize) {
    for (CQxSafeArray& column : m_conDetails)
      if (!column.SetSize(rows)) RaiseAccess();
    if (!m_conDetailNatures.SetSize(rows)) RaiseAccess();
  }
  // The VARIANTs lend the columns' arrays: they are never cleared.
  VARIANT v[kColumns];
  for (VARIANT& var : v) VariantInit(&var);
  for (int c = 0; c < kIdColumns + kAmountColumns; ++c)
    if (!m_conDetails[c].ToVariant(&v[c])) RaiseAccess();
  if (!m_conDetailNatures.ToVariant(&v[kColumns - 1])) RaiseAccess();
  if (!m_pData) QX_RAISE(QXV_E_UNEXPECTED, u"");
  const HRESULT hr = m_pData->WriteConsolidationDetails(
      v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16],
      v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24], v[25], v[26], v[27], v[28], v[29]);
  // Refused rows are dropped, not offered again: the component may have
  // stored part of them, and a batch kept full would fail every later row.
  DiscardConDetails();
  if (FAILED(hr)) QX_PASS_ON(hr);
  return hr;
}

void CQxvDSRulesOM::DiscardConDetails() noexcept {
  for (CQxSafeArray& column : m_conDetails) column.Destroy();
  m_conDetailNatures.Destroy();
  m_lNumConDetails = 0;
}

void CQxvDSRulesOM::DropPendingConDetails() noexcept {
  if (m_lNumConDetails > 0) {
    try {
      CWideString text;
      text.Format(u"%d consolidation detail row(s) dropped unsent: the rules object was reset before "
                  u"SubCalculatePostProcessing handed them to the data component",
                  static_cast<int>(m_lNumConDetails));
      // A warning goes to a new error-handler instance, as the debug texts do.
      ReportToErrorHandler(QX_MSG_WARNING, QXV_E_UNEXPECTED, __LINE__, 1, 1, u"", kQxSourceFile, text.c_str(), u"",
                           nullptr);
    } catch (...) {
    }
  }
  DiscardConDetails();
}
