// CQxvDSRulesOM_Logging.cpp - what scripts learn and say about their own run:
// QX.GetUser and QX.GetTask, their own messages (QX.LogError, QX.LogWarning,
// QX.LogInfo), and the debug information (QX.LogDebugInfo,
// QX.LogDebugInfoForExp, the per-statement line and the routine summary).
//
// Script messages and debug texts go to a new error-handler instance each,
// never to the handler the host gave InitMembers: they are the script's
// messages, not failures of a call. Everything runs under m_csObject.
#include "RulesObject/CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

void ReadSubCubeSize(CQxvDSRulesOM& self, LONG* plCount);
CWideString CurrentPOVLabels(CQxvDSRulesOM& self);
HRESULT LogScriptMessage(CQxvDSRulesOM& self, LONG lKind, BSTR bstrMsg);

// A moment as OLE Automation writes it for the system's locale; raises what fails.
CWideString DateText(DATE dt, BOOL valid) {
  if (!valid) throw LONG(0);
  // Freed also when the copy cannot be made.
  CQxScopedBSTR text;
  const HRESULT hr = VarBstrFromDate(dt, LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, text.Put());
  if (FAILED(hr)) throw LONG(hr);
  return CWideString(text.Get(), SysStringLen(text.Get()));
}

CWideString Number(LONG n) {
  CWideString s;
  s.Format(u"%d", n);
  return s;
}

void SendDebugText(LONG kind, const CWideString& text) {
  ReportToErrorHandler(kind, QXV_E_UNEXPECTED, __LINE__, 1, 1, u"", kQxSourceFile, text.c_str(), u"", nullptr);
}

// Task names of the host tasks, by rules-function code 8 to 16.
constexpr const char16_t* kTaskNames[] = {u"Dataload",   u"Consolidated", u"PM Start",
                                          u"PM Promote", u"PM Submit",    u"PM Approve",
                                          u"PM Publish", u"PM Reject",    u"PM SignOff"};
constexpr LONG kFirstTask = 8;

// The shape of GetUser and GetTask: both guards, the out-pointer nulled before
// any other work, a result already made freed after a failure.
template <class Body>
HRESULT RunTextGetter(CQxvDSRulesOM& rules, BSTR* pbstrOut, Body&& body) {
  QxCriticalSectionLock lock(rules.m_csObject);
  if (!rules.m_bInitialized) return E_UNEXPECTED;
  if (!pbstrOut) return E_POINTER;
  if (!rules.m_bInitialized) return E_UNEXPECTED;
  *pbstrOut = nullptr;
  const HRESULT hr = QxRunMethod(rules.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    const OLECHAR* text = body();
    if (!text) return;
    *pbstrOut = SysAllocString(text);
    if (!*pbstrOut) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
  });
  if (FAILED(hr)) {
    SysFreeString(*pbstrOut);
    *pbstrOut = nullptr;
  }
  return hr;
}

}  // namespace

// ---- user and task -----------------------------------------------------------

HRESULT CQxvDSRulesOM::GetUser(BSTR* pbstrUser) {
  return RunTextGetter(*this, pbstrUser, [&]() -> const OLECHAR* { return m_bstrUser; });
}

HRESULT CQxvDSRulesOM::GetTask(BSTR* pbstrTask) {
  return RunTextGetter(*this, pbstrTask, [&]() -> const OLECHAR* {
    // Compared before the subtraction, which would overflow for the lowest codes.
    constexpr LONG kLastTask = kFirstTask + static_cast<LONG>(std::size(kTaskNames)) - 1;
    if (m_lRulesFunction < kFirstTask || m_lRulesFunction > kLastTask) return nullptr;
    return kTaskNames[m_lRulesFunction - kFirstTask];
  });
}

// ---- the script's own messages ---------------------------------------------------

namespace {

// A script's message (kind 0, 2 or 3) to a new error-handler instance.
HRESULT LogScriptMessage(CQxvDSRulesOM& self, LONG lKind, BSTR bstrMsg) {
  QxCriticalSectionLock lock(self.m_csObject);
  if (!self.m_bInitialized) return E_UNEXPECTED;
  if (bstrMsg)
    ReportToErrorHandler(lKind, QXV_E_UNEXPECTED, __LINE__, 1, 1, u"", kQxSourceFile, bstrMsg, u"", nullptr);
  return S_OK;
}

}  // namespace

HRESULT CQxvDSRulesOM::LogError(BSTR bstrMsg) { return LogScriptMessage(*this, QX_MSG_ERROR, bstrMsg); }
HRESULT CQxvDSRulesOM::LogWarning(BSTR bstrMsg) { return LogScriptMessage(*this, QX_MSG_WARNING, bstrMsg); }
HRESULT CQxvDSRulesOM::LogInfo(BSTR bstrMsg) { return LogScriptMessage(*this, QX_MSG_INFORMATION, bstrMsg); }

// ---- debug information ----------------------------------------------------------

DATE CQxvDSRulesOM::DebugInfoNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  DATE dt = 0.0;
  SystemTimeToVariantTime(&now, &dt);
  return dt;
}

void CQxvDSRulesOM::ResetDebugInfoCounters() {
  m_vbLogDebugInfo = 0;
  m_vbLogDebugInfoForExp = 0;
  m_lSubCubeSizeBefore = m_lSubCubeSizeAfter = 0;
  m_lNumExpCalls = m_lNumConCalls = m_lNumSetDataCalls = 0;
  m_lNumEliminationTransactions = m_lNumReportingTransactions = 0;
}

namespace {

// Writes the record count of the current node cube (value 1 to 8) or
// currency cube (any other value from 0) into *plCount; nothing without
// the cube or for a value below 0. Raises a failing count (0, 0).
void ReadSubCubeSize(CQxvDSRulesOM& self, LONG* plCount) {
  if (self.m_lValue < 0) return;
  HRESULT hr = S_OK;
  if (QxvIsNodeValue(self.m_lValue)) {
    if (self.m_pNodeCube) hr = self.m_pNodeCube->GetNumRecords(plCount);
  } else if (self.m_pCurrencyCube) {
    hr = self.m_pCurrencyCube->GetNumRecords(plCount);
  }
  if (FAILED(hr)) QX_PASS_ON(hr);
}

// The labels of the current scenario, year, period, entity, parent and
// value joined by ", " (a label not answered is empty).
CWideString CurrentPOVLabels(CQxvDSRulesOM& self) {
  IQxvRulesOMScenarios* scenario = self.m_pScenarioObj.Get();
  IQxvRulesOMYears* year = self.m_pYearObj.Get();
  IQxvRulesOMPeriods* period = self.m_pPeriodObj.Get();
  IQxvRulesOMEntities* entity = self.m_pEntityObj.Get();
  IQxvRulesOMEntities* parent = self.m_pParentObj.Get();
  IQxvRulesOMValues* value = self.m_pValueObj.Get();
  // Freed also when a copy cannot be made.
  CQxScopedBSTR labels[6];
  scenario->Member(labels[0].Put());
  year->Member(labels[1].Put());
  period->Member(labels[2].Put());
  entity->Member(labels[3].Put());
  parent->Member(labels[4].Put());
  value->Member(labels[5].Put());
  CWideString text;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) text += u", ";
    text += CWideString(labels[i].Get(), SysStringLen(labels[i].Get()));
  }
  return text;
}

}  // namespace

HRESULT CQxvDSRulesOM::LogDebugInfo() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_vbLogDebugInfo = VARIANT_TRUE;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    m_bStartValid = SystemTimeToVariantTime(&now, &m_dtStart) ? TRUE : FALSE;
    m_lSubCubeSizeBefore = 0;
    ReadSubCubeSize(*this, &m_lSubCubeSizeBefore);
  });
}

HRESULT CQxvDSRulesOM::LogDebugInfoForExp() {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  m_vbLogDebugInfoForExp = VARIANT_TRUE;
  return S_OK;
}

void CQxvDSRulesOM::WriteExpDebugInfo(const CWideString& strStatement, LONG lCellsWritten, DATE dtStart,
                                      DATE dtEnd) {
  if (!m_vbLogDebugInfo) return;
  try {
    CWideString text(u"QX.Exp \"");
    text += strStatement;
    text += u"\"; Start Time = ";
    text += DateText(dtStart, TRUE);
    text += u"; End Time = ";
    text += DateText(dtEnd, TRUE);
    text += u"; Current POV = ";
    text += CurrentPOVLabels(*this);
    text += u"; Number of calls to SetData = ";
    text += Number(lCellsWritten);
    text += u"; ";
    const LONG kind = lCellsWritten >= 100000  ? QX_MSG_ERROR
                      : lCellsWritten >= 50000 ? QX_MSG_WARNING
                                               : QX_MSG_INFORMATION;
    SendDebugText(kind, text);
  } catch (...) {
  }
}

void CQxvDSRulesOM::WriteSubDebugInfo() {
  if (!m_vbLogDebugInfo) return;
  try {
    CWideString text(m_lRulesFunction == QXV_RF_CALCULATE     ? u"Sub Calculate; "
                     : m_lRulesFunction == QXV_RF_TRANSLATE   ? u"Sub Translate; "
                     : m_lRulesFunction == QXV_RF_CONSOLIDATE ? u"Sub Consolidate; "
                                                              : u"Debug Info; ");
    text += u"Start Time = ";
    text += DateText(m_dtStart, m_bStartValid);
    text += u"; End Time = ";
    text += DateText(DebugInfoNow(), TRUE);
    text += u"; Current POV = ";
    text += CurrentPOVLabels(*this);
    text += u"; Number of calls to QX.Exp = ";
    text += Number(m_lNumExpCalls);
    text += u"; ";
    if (m_lRulesFunction == QXV_RF_CONSOLIDATE) {
      text += u"Number of calls to QX.Con = ";
      text += Number(m_lNumConCalls);
      text += u"; Number of Elimination Transactions = ";
      text += Number(m_lNumEliminationTransactions);
      text += u"; Number of Reporting Transactions = ";
      text += Number(m_lNumReportingTransactions);
      text += u"; ";
    }
    text += u"Total number of calls to SetData = ";
    text += Number(m_lNumSetDataCalls);
    text += u"; ";
    m_lSubCubeSizeAfter = 0;
    ReadSubCubeSize(*this, &m_lSubCubeSizeAfter);
    text += u"Sub-cube size before = ";
    text += Number(m_lSubCubeSizeBefore);
    text += u"; Sub-cube size after = ";
    text += Number(m_lSubCubeSizeAfter);
    text += u"; ";
    SendDebugText(QX_MSG_INFORMATION, text);
  } catch (...) {
  }
}
