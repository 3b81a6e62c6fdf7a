// CQxvDSRulesOM_Con.cpp - QX.Con, the statement of the Consolidate routine.
//
// One call takes the value of the consolidation source cell (the record that
// InitConsolSourceMembers made current), switches its sign when the
// destination lies in the other sign class, multiplies it by the factor,
// rounds it and adds it to the node cube of the current data unit, or hands
// an elimination that belongs to another entity to the elimination
// component; with a nature text it appends a detail row to the batch. The
// whole call runs under m_csObject, the calls out included.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

#include <cmath>

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

constexpr LONG kValueElimination = 4;
constexpr BOOL kAddAllBits = -1;    // the add flag TRUE with all bits set

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

}  // namespace

HRESULT CQxvDSRulesOM::Con(BSTR bstrDestinationPOV, DOUBLE dFactor, BSTR bstrNature) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;

  std::u16string context;  // the destination as passed: the message of every report
  // A failing call takes back only the row it appended itself; the rows of
  // earlier calls that succeeded stay pending.
  const LONG lPendingBefore = m_lNumConDetails;
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, &context);
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT& hrResult) {
    // Copied under the catch ladder: the copy may fail.
    if (bstrDestinationPOV) context.assign(bstrDestinationPOV, SysStringLen(bstrDestinationPOV));
    if (m_lValidationMode == 0 && m_lRulesFunction != QXV_RF_CONSOLIDATE)
      QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    // The whole text, a zero inside included: the parser refuses it rather
    // than consolidating into the cell named before the zero.
    m_strInputParametersForErrorLogging = CWideString(context);
    ++m_lNumConCalls;
    const CWideString nature(bstrNature ? bstrNature : u"");  // up to its first zero
    const DOUBLE dSource = m_dConsolSourceData;

    LONG d[13];
    Check(BuildConDestination(CWideString(context), &d[kS], &d[kY], &d[kP], &d[kW], &d[kE], &d[kPar], &d[kV],
                              &d[kA], &d[kI], &d[kC1], &d[kC1 + 1], &d[kC1 + 2], &d[kC1 + 3]));
    // A check consolidates no source (it is cleared): the factor that a run
    // would refuse with any source is refused here.
    if (m_lValidationMode != 0 && !std::isfinite(dFactor)) QX_RAISE(E_INVALIDARG, u"");
    // Exact tests: a tiny amount is still consolidated.
    if (dSource == 0.0 || dFactor == 0.0) return;

    const LONG sourceCustoms[4] = {ConsolSourceCustom(1), ConsolSourceCustom(2), ConsolSourceCustom(3),
                                   ConsolSourceCustom(4)};
    const LONG destCustoms[4] = {d[kC1], d[kC1 + 1], d[kC1 + 2], d[kC1 + 3]};
    BYTE bSwitch = FALSE;
    Check(SignSwitchesBetween(ConsolSourceAccount(), sourceCustoms, d[kA], destCustoms, &bSwitch));
    DOUBLE dAmount = bSwitch ? -dSource : dSource;
    dAmount *= dFactor;
    // A factor or source that is not a finite number would leave a NaN or an
    // infinity in the node cube, where every total over it would take it on.
    if (!std::isfinite(dAmount)) QX_RAISE(E_INVALIDARG, u"");
    Check(RoundValue(dAmount));

    // A validation run has built and checked the destination and the sign; it writes nothing.
    if (m_lValidationMode != 0) return;
    if (d[kV] == kValueElimination && d[kE] != m_lEntity) {
      if (!m_pPElims) QX_RAISE(QXV_E_UNEXPECTED, u"");
      const HRESULT hr = m_pPElims->AddElimination(m_lEntity, d[kE], d[kA], d[kI], d[kC1], d[kC1 + 1], d[kC1 + 2],
                                                   d[kC1 + 3], dAmount, -1, 0);
      Check(hr);
      hrResult = hr;
    } else {
      if (!m_pNodeCube) QX_RAISE(QXV_E_UNEXPECTED, u"");
      // The node cube adds: a sum that is not finite is refused as the amount would be, before the write.
      RefuseNonFiniteNodeSum(d, dAmount);
      ++m_lNumEliminationTransactions;  // before the write: a refused write counts too
      const HRESULT hr = m_pNodeCube->SetCell(d[kP], d[kW], d[kV], d[kA], d[kI], d[kC1], d[kC1 + 1], d[kC1 + 2],
                                              d[kC1 + 3], dAmount, kQxvStatusRulesWrite, kAddAllBits);
      Check(hr);
      hrResult = hr;
    }

    if (nature.IsEmpty()) return;
    ++m_lNumReportingTransactions;  // before the append: a failed append counts too
    CQxvConDetailRow row;
    row.lScenario = m_lScenario;
    row.lYear = m_lYear;
    row.lPeriod = m_lPeriod;
    row.lParent = m_lParent;
    row.lEntity = m_lEntity;
    row.lDestEntity = d[kE];
    row.lDestValue = d[kV];
    row.lDestAccount = d[kA];
    row.lDestICP = d[kI];
    for (int i = 0; i < 4; ++i) row.lDestCustom[i] = destCustoms[i];
    row.lSourceScenario = ConsolSourceScenario();
    row.lSourceYear = ConsolSourceYear();
    row.lSourcePeriod = ConsolSourcePeriod();
    row.lSourceView = ConsolSourceView();
    row.lSourceParent = ConsolSourceParent();
    row.lSourceEntity = ConsolSourceEntity();
    row.lSourceValue = ConsolSourceValue();
    row.lSourceAccount = ConsolSourceAccount();
    row.lSourceICP = ConsolSourceICP();
    for (int i = 0; i < 4; ++i) row.lSourceCustom[i] = sourceCustoms[i];
    row.dAmount = dAmount;
    row.dSourceValue = dSource;
    row.dFactor = dFactor;
    row.strNature = nature;
    const HRESULT hr = AppendConDetailRow(row);
    if (hr != S_OK) hrResult = hr;  // the data component's success code of a hand-over
  });

  m_strInputParametersForErrorLogging.Empty();
  if (FAILED(result)) {
    if (lPendingBefore == 0)
      DiscardConDetails();  // the columns this call may have made go with its row
    else if (m_lNumConDetails > lPendingBefore)
      m_lNumConDetails = lPendingBefore;  // the next row overwrites this call's
  }
  return result;
}
