// MemMetadata.h - the in-memory metadata object (IQxvDSMetadata).
//
// Each dimension getter makes a new dimension object over the shared model
// (MemDimensions.h), which the caller releases; slot 20 makes the currencies
// object. The application settings, consolidation methods, cell type codes,
// valid intersections and submission groups come from the model. The object
// only reads the model.
#pragma once

#include <memory>

#include "MemFaults.h"
#include "MemModel.h"
#include "QxvDSMetadata.h"

class CMemMetadata : public CMemDual<IQxvDSMetadata> {
 public:
  explicit CMemMetadata(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemMetadata(const CMemMetadata&) = delete;
  CMemMetadata& operator=(const CMemMetadata&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemMetadata)
  QX_INTERFACE(IQxvDSMetadata)
  QX_INTERFACE_VIA(IDispatch, IQxvDSMetadata)
  QX_END_INTERFACE_TABLE()

  HRESULT GetScenarios(IUnknown** ppUnk) override;
  HRESULT GetYears(IUnknown** ppUnk) override;
  HRESULT GetPeriods(IUnknown** ppUnk) override;
  HRESULT GetViews(IUnknown** ppUnk) override;
  HRESULT GetEntities(IUnknown** ppUnk) override;
  HRESULT GetValues(IUnknown** ppUnk) override;
  HRESULT GetAccounts(IUnknown** ppUnk) override;
  HRESULT GetICPs(IUnknown** ppUnk) override;
  HRESULT GetCustom1(IUnknown** ppUnk) override;
  HRESULT GetCustom2(IUnknown** ppUnk) override;
  HRESULT GetCustom3(IUnknown** ppUnk) override;
  HRESULT GetCustom4(IUnknown** ppUnk) override;
  HRESULT GetCurrencies(IUnknown** ppUnk) override;
  HRESULT GetFrequencyLabel(LONG lFrequency, BSTR* pbstrLabel) override;
  HRESULT GetAppCurrency(LONG* plCurrency) override;
  HRESULT GetPVAForFlowAccounts(VARIANT_BOOL* pvbPVA) override;
  HRESULT GetPVAForBalanceAccounts(VARIANT_BOOL* pvbPVA) override;
  HRESULT GetRateForFlowAccounts(LONG* plAccount) override;
  HRESULT GetRateForBalanceAccounts(LONG* plAccount) override;
  HRESULT GetICPEntitiesAggregationWeight(DOUBLE* pdWeight) override;
  HRESULT GetValidationAccount(LONG* plAccount) override;
  HRESULT GetConsolidationMethodIDs(VARIANT* pvarIDs) override;
  HRESULT GetConsolidationMethodInfo(LONG lMethodID, BSTR* pbstrLabel, LONG* plToPercentControl,
                                     LONG* plUsedByCalcRoutine, LONG* plIsHoldingMethod, DOUBLE* pdPercentConsol,
                                     DOUBLE* pdPercentControl, LONG* plControl) override;
  HRESULT GetCellTypeCode(LONG lAccount, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                          SHORT* psCode) override;
  HRESULT IsValidIntersection(LONG lEntity, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                              LONG lCustom3, LONG lCustom4, VARIANT_BOOL* pvbValid) override;
  HRESULT GetValidationAccountForPhase2(LONG* plAccount) override;
  HRESULT GetValidationAccountForPhase3(LONG* plAccount) override;
  HRESULT GetValidationAccountForPhase4(LONG* plAccount) override;
  HRESULT GetValidationAccountForPhase5(LONG* plAccount) override;
  HRESULT GetValidationAccountForPhase6(LONG* plAccount) override;
  HRESULT GetValidationAccountForPhase7(LONG* plAccount) override;
  HRESULT GetValidationAccountForPhase8(LONG* plAccount) override;
  HRESULT GetValidationAccountForPhase9(LONG* plAccount) override;
  HRESULT GetSubmissionGroup(LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lICP, LONG lAccount,
                             LONG* plGroup) override;
  HRESULT IsValidCustomForAccount(LONG lCustomDimID, LONG lMember, LONG lAccount, VARIANT_BOOL* pvbValid) override;
  HRESULT GetOrgByPeriodEnabled(VARIANT_BOOL* pvbEnabled) override;

 private:
  HRESULT Dimension(LONG dim, IUnknown** ppUnk);
  HRESULT PhaseAccount(int phase, LONG* plAccount);
  // Validity of one custom member for an account, the rule of IsValidCustomForAccount
  // (member: the one found in its dimension, null for none).
  bool CustomValid(LONG dim, const CMemMember* member, const CMemMember& account) const;

  std::shared_ptr<CMemApplication> m_app;
};
