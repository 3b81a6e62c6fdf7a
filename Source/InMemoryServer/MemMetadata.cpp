// MemMetadata.cpp - the in-memory metadata object.
#include "MemMetadata.h"

#include <algorithm>

#include "MemDimensions.h"
#include "MemSupport.h"

// Answers metadata questions from the in-memory application m_app, which the methods here read and
// do not change. The interface methods keep one order: preset the outputs, pass the fault hook,
// check the pointers, then do the work. The presets come first because QX_MEM_OP returns from
// inside the macro when a failure is armed, and the caller must then find defined outputs.
// Dimension getters meet in this helper and validation accounts in PhaseAccount, which make the
// pointer check for them; the two custom validity questions share CustomValid.
HRESULT CMemMetadata::Dimension(LONG dim, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  return QxMemMakeDimensionObject(m_app, dim, ppUnk);
}

// A null ppUnk is refused only in Dimension, after the hook: the call is counted all the same, and
// an armed failure wins over E_POINTER. The getters down to GetCustom4 behave alike.
HRESULT CMemMetadata::GetScenarios(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetScenarios");
  return Dimension(kMemDimScenario, ppUnk);
}

HRESULT CMemMetadata::GetYears(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetYears");
  return Dimension(kMemDimYear, ppUnk);
}

HRESULT CMemMetadata::GetPeriods(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetPeriods");
  return Dimension(kMemDimPeriod, ppUnk);
}

HRESULT CMemMetadata::GetViews(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetViews");
  return Dimension(kMemDimView, ppUnk);
}

HRESULT CMemMetadata::GetEntities(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetEntities");
  return Dimension(kMemDimEntity, ppUnk);
}

HRESULT CMemMetadata::GetValues(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetValues");
  return Dimension(kMemDimValue, ppUnk);
}

HRESULT CMemMetadata::GetAccounts(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetAccounts");
  return Dimension(kMemDimAccount, ppUnk);
}

HRESULT CMemMetadata::GetICPs(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetICPs");
  return Dimension(kMemDimICP, ppUnk);
}

// Each custom dimension has an operation name of its own here, so a failure armed for this one
// leaves the other three working.
HRESULT CMemMetadata::GetCustom1(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetCustom1");
  return Dimension(kMemDimCustom1, ppUnk);
}

HRESULT CMemMetadata::GetCustom2(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetCustom2");
  return Dimension(kMemDimCustom2, ppUnk);
}

HRESULT CMemMetadata::GetCustom3(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetCustom3");
  return Dimension(kMemDimCustom3, ppUnk);
}

HRESULT CMemMetadata::GetCustom4(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetCustom4");
  return Dimension(kMemDimCustom4, ppUnk);
}

// Currencies are not reached through Dimension, so the null check stands here. The new object is
// handed out by QueryInterface for IID_IUnknown, so a failure armed for that interface shows up in
// this call too.
HRESULT CMemMetadata::GetCurrencies(IUnknown** ppUnk) {
  QxMemPreset(ppUnk, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetCurrencies");
  if (!ppUnk) return E_POINTER;
  return QxMemMakeUnknown<CMemCurrencies>(ppUnk, m_app);
}

HRESULT CMemMetadata::GetFrequencyLabel(LONG lFrequency, BSTR* pbstrLabel) {
  QxMemPreset(pbstrLabel, nullptr);
  QX_MEM_OP("IQxvDSMetadata::GetFrequencyLabel");
  if (!pbstrLabel) return E_POINTER;
  const CMemFrequency* f = m_app->Frequency(lFrequency);
  // An unknown frequency leaves the label null from the preset.
  if (!f) return E_INVALIDARG;
  return QxMemPutBstr(f->label, pbstrLabel);
}

// The preset is -1, not 0, so a failure armed with a success code makes this answer -1.
HRESULT CMemMetadata::GetAppCurrency(LONG* plCurrency) {
  QxMemPreset(plCurrency, -1);
  QX_MEM_OP("IQxvDSMetadata::GetAppCurrency");
  if (!plCurrency) return E_POINTER;
  *plCurrency = m_app->Settings().appCurrency;
  return S_OK;
}

// The flag goes through QxMemBool because VARIANT_TRUE is -1: a plain 1 would not compare equal to
// it.
HRESULT CMemMetadata::GetPVAForFlowAccounts(VARIANT_BOOL* pvbPVA) {
  QxMemPreset(pvbPVA, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSMetadata::GetPVAForFlowAccounts");
  if (!pvbPVA) return E_POINTER;
  *pvbPVA = QxMemBool(m_app->Settings().pvaForFlow);
  return S_OK;
}

HRESULT CMemMetadata::GetPVAForBalanceAccounts(VARIANT_BOOL* pvbPVA) {
  QxMemPreset(pvbPVA, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSMetadata::GetPVAForBalanceAccounts");
  if (!pvbPVA) return E_POINTER;
  *pvbPVA = QxMemBool(m_app->Settings().pvaForBalance);
  return S_OK;
}

HRESULT CMemMetadata::GetRateForFlowAccounts(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetRateForFlowAccounts");
  if (!plAccount) return E_POINTER;
  *plAccount = m_app->Settings().rateForFlow;
  return S_OK;
}

HRESULT CMemMetadata::GetRateForBalanceAccounts(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetRateForBalanceAccounts");
  if (!plAccount) return E_POINTER;
  *plAccount = m_app->Settings().rateForBalance;
  return S_OK;
}

HRESULT CMemMetadata::GetICPEntitiesAggregationWeight(DOUBLE* pdWeight) {
  QxMemPreset(pdWeight, 0.0);
  QX_MEM_OP("IQxvDSMetadata::GetICPEntitiesAggregationWeight");
  if (!pdWeight) return E_POINTER;
  *pdWeight = m_app->Settings().icpWeight;
  return S_OK;
}

// The phase counts from 1 and the array from 0: phase 9 reads index 8. There is no range check, so
// callers must pass 1 to 9; a phase of 0 would become a huge index through the cast to size_t.
HRESULT CMemMetadata::PhaseAccount(int phase, LONG* plAccount) {
  if (!plAccount) return E_POINTER;
  *plAccount = m_app->Settings().validationAccount[static_cast<size_t>(phase - 1)];
  return S_OK;
}

// Phase 1 is the one without a number in its operation name; a failure for it must be armed under
// this plain name.
HRESULT CMemMetadata::GetValidationAccount(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccount");
  return PhaseAccount(1, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase2(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase2");
  return PhaseAccount(2, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase3(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase3");
  return PhaseAccount(3, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase4(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase4");
  return PhaseAccount(4, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase5(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase5");
  return PhaseAccount(5, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase6(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase6");
  return PhaseAccount(6, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase7(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase7");
  return PhaseAccount(7, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase8(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase8");
  return PhaseAccount(8, plAccount);
}

HRESULT CMemMetadata::GetValidationAccountForPhase9(LONG* plAccount) {
  QxMemPreset(plAccount, -1);
  QX_MEM_OP("IQxvDSMetadata::GetValidationAccountForPhase9");
  return PhaseAccount(9, plAccount);
}

// The IDs come in the order in which the application holds its methods, and they are the values
// GetConsolidationMethodInfo looks up.
HRESULT CMemMetadata::GetConsolidationMethodIDs(VARIANT* pvarIDs) {
  QxMemPresetVariant(pvarIDs);
  QX_MEM_OP("IQxvDSMetadata::GetConsolidationMethodIDs");
  if (!pvarIDs) return E_POINTER;
  std::vector<LONG> ids;
  for (const CMemConsolMethod& m : m_app->ConsolMethods()) ids.push_back(m.id);
  return QxMemPutIds(ids, pvarIDs);
}

HRESULT CMemMetadata::GetConsolidationMethodInfo(LONG lMethodID, BSTR* pbstrLabel, LONG* plToPercentControl,
                                                 LONG* plUsedByCalcRoutine, LONG* plIsHoldingMethod,
                                                 DOUBLE* pdPercentConsol, DOUBLE* pdPercentControl, LONG* plControl) {
  // All seven outputs are preset before the hook, so a refused call leaves no stale value in any
  // of them.
  QxMemPreset(pbstrLabel, nullptr);
  QxMemPreset(plToPercentControl, 0);
  QxMemPreset(plUsedByCalcRoutine, 0);
  QxMemPreset(plIsHoldingMethod, 0);
  QxMemPreset(pdPercentConsol, 0.0);
  QxMemPreset(pdPercentControl, 0.0);
  QxMemPreset(plControl, 0);
  QX_MEM_OP("IQxvDSMetadata::GetConsolidationMethodInfo");
  // No output is optional: one null pointer refuses the call, even for a caller who wants only the
  // label.
  if (!pbstrLabel || !plToPercentControl || !plUsedByCalcRoutine || !plIsHoldingMethod || !pdPercentConsol ||
      !pdPercentControl || !plControl)
    return E_POINTER;
  // A linear search in which the first method with the ID wins.
  for (const CMemConsolMethod& m : m_app->ConsolMethods()) {
    if (m.id != lMethodID) continue;
    *plToPercentControl = m.toPercentControl;
    *plUsedByCalcRoutine = m.usedByCalcRoutine;
    *plIsHoldingMethod = m.isHoldingMethod;
    *pdPercentConsol = m.percentConsol;
    *pdPercentControl = m.percentControl;
    *plControl = m.control;
    // The label comes last because it is the step that can fail; the numbers are already written
    // by then.
    return QxMemPutBstr(m.label, pbstrLabel);
  }
  return E_INVALIDARG;
}

HRESULT CMemMetadata::GetCellTypeCode(LONG lAccount, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                      SHORT* psCode) {
  QxMemPreset(psCode, 0);
  QX_MEM_OP("IQxvDSMetadata::GetCellTypeCode");
  if (!psCode) return E_POINTER;
  // The code stays 0 from the preset, and the customs are not looked at.
  if (lAccount == 0) return S_OK;  // an open account
  const CMemMember* a = m_app->Member(kMemDimAccount, lAccount);
  if (!a) return E_INVALIDARG;
  // The account's type, with balance and flow swapped by every custom member that switches the type.
  SHORT code = a->account.type;
  const LONG customs[4] = {lCustom1, lCustom2, lCustom3, lCustom4};
  for (int i = 0; i < 4; ++i) {
    // Adding i relies on the four custom dimensions being numbered in sequence. A custom that
    // names no member is passed over, not refused.
    const CMemMember* c = m_app->Member(kMemDimCustom1 + i, customs[i]);
    if (!c || !c->custom.switchType) continue;
    // Working on the running code lets two switching members cancel out: +2 for the first, -2 for
    // the second, and the account has its own type again. This holds only while flow and balance
    // types are numbered two apart; a type in neither pair passes unchanged.
    if (code == kMemAccountRevenue || code == kMemAccountExpense)
      code = static_cast<SHORT>(code + 2);
    else if (code == kMemAccountAsset || code == kMemAccountLiability)
      code = static_cast<SHORT>(code - 2);
  }
  *psCode = code;
  return S_OK;
}

// The dimension must be one of the four customs, since it indexes the account's tops: Custom3
// gives index 2. The member may be null, as IsValidIntersection passes custom 0 on even when the
// lookup finds nothing.
bool CMemMetadata::CustomValid(LONG dim, const CMemMember* member, const CMemMember& account) const {
  return QxMemIsValidBelowTop(m_app->Dim(dim), account.account.customTop[static_cast<size_t>(dim - kMemDimCustom1)],
                              member);
}

// Two kinds of "no" are kept apart: a number that names nothing is E_INVALIDARG, while known
// members that do not go together are S_OK with VARIANT_FALSE.
HRESULT CMemMetadata::IsValidIntersection(LONG lEntity, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                          LONG lCustom2, LONG lCustom3, LONG lCustom4, VARIANT_BOOL* pvbValid) {
  QxMemPreset(pvbValid, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSMetadata::IsValidIntersection");
  if (!pvbValid) return E_POINTER;
  const CMemMember* account = m_app->Member(kMemDimAccount, lAccount);
  const LONG customs[4] = {lCustom1, lCustom2, lCustom3, lCustom4};
  // Entity and value -1: no data unit (a rule-file check); the intersection is judged without them.
  // A system account's cells are asked with a value member: the component passes 0 where it has none.
  bool known = account && (lEntity == 0 || lEntity == -1 || m_app->Member(kMemDimEntity, lEntity)) &&
               ((lValue == -1 && !QxvIsSystemAccount(lAccount)) || m_app->Member(kMemDimValue, lValue)) &&
               (m_app->Member(kMemDimICP, lICP) || m_app->Member(kMemDimEntity, lICP));
  // Custom member 0 stands for "None" (system accounts are asked with 0 for an open custom); an open custom
  // (-2, a destination that leaves it open) is not tested. Each member is looked up once, for both tests.
  const CMemMember* custom[4] = {};
  // With customs {-2, 0, 7, -2}, places 0 and 3 are skipped and keep a null member, 0 counts as
  // known whatever the lookup finds, and 7 must exist. The first unknown member ends the loop.
  for (int i = 0; i < 4 && known; ++i) {
    if (customs[i] == kMemOpen) continue;
    custom[i] = m_app->Member(kMemDimCustom1 + i, customs[i]);
    known = customs[i] == 0 || custom[i];
  }
  if (!known) return E_INVALIDARG;
  bool valid = true;
  // For a system account the intersection is valid once its numbers are known; neither the
  // account's custom tops nor its intercompany setting is consulted.
  if (!QxvIsSystemAccount(lAccount)) {
    // The open test comes before CustomValid, so the null member kept for an open custom never
    // reaches it.
    for (int i = 0; i < 4 && valid; ++i)
      valid = customs[i] == kMemOpen || CustomValid(kMemDimCustom1 + i, custom[i], *account);
    // An account without intercompany detail holds only "[ICP None]"; a partner does not trade with itself.
    if (valid) valid = account->account.isICP ? lICP != lEntity : lICP == kQxvICPNone;
  }
  *pvbValid = QxMemBool(valid);
  return S_OK;
}

HRESULT CMemMetadata::GetSubmissionGroup(LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lICP,
                                         LONG lAccount, LONG* plGroup) {
  QxMemPreset(plGroup, 0);
  QX_MEM_OP("IQxvDSMetadata::GetSubmissionGroup");
  if (!plGroup) return E_POINTER;
  // The helper takes account, partner and customs, the reverse of this method's parameter order;
  // the arguments are all LONG, so the compiler would not notice a swap.
  const LONG group = m_app->SubmissionGroupOf(lAccount, lICP, {lCustom1, lCustom2, lCustom3, lCustom4});
  // The helper's -1 for no group is not passed on: the caller gets the error and the preset 0.
  if (group == -1) return E_INVALIDARG;
  *plGroup = group;
  return S_OK;
}

HRESULT CMemMetadata::IsValidCustomForAccount(LONG lCustomDimID, LONG lMember, LONG lAccount, VARIANT_BOOL* pvbValid) {
  QxMemPreset(pvbValid, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSMetadata::IsValidCustomForAccount");
  if (!pvbValid) return E_POINTER;
  const CMemMember* account = m_app->Member(kMemDimAccount, lAccount);
  // The range test must precede CustomValid, which indexes an array by this dimension, and the
  // account is dereferenced there as well.
  if (lCustomDimID < kMemDimCustom1 || lCustomDimID > kMemDimCustom4 || !account) return E_INVALIDARG;
  const CMemMember* member = m_app->Member(lCustomDimID, lMember);
  // Stricter than IsValidIntersection: 0 and -2 get no special treatment and must name a member
  // like any other number. System accounts are not exempt from the test below either.
  if (!member) return E_INVALIDARG;
  *pvbValid = QxMemBool(CustomValid(lCustomDimID, member, *account));
  return S_OK;
}

HRESULT CMemMetadata::GetOrgByPeriodEnabled(VARIANT_BOOL* pvbEnabled) {
  QxMemPreset(pvbEnabled, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSMetadata::GetOrgByPeriodEnabled");
  if (!pvbEnabled) return E_POINTER;
  *pvbEnabled = QxMemBool(m_app->Settings().orgByPeriodEnabled);
  return S_OK;
}
