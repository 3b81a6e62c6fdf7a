// CQxvStatutoryDescendantInfo.h - the statutory descendant information that the host creates for a consolidation.
//
// Registered and creatable; its methods are not built yet and answer
// E_NOTIMPL.
#pragma once

#include "QxDispatch.h"
#include "QxvDSRulesOMDispatchTables.h"
#include "QxvRulesOMInterfaces.h"

// Answers every call of its statutory descendant interface with the same failure code and touches
// none of the arguments. The class declares no data members, so no call affects a later one and no
// order of calls matters. Callers must test the HRESULT before they read an output, because the
// outputs keep whatever they held before the call.
class CQxvStatutoryDescendantInfo : public QxDispatchImpl<IQxvStatutoryDescendantInfo>, public ISupportErrorInfo {
 public:
  // A query for IDispatch is answered through IQxvStatutoryDescendantInfo, so script callers and
  // typed callers reach the same methods.
  QX_BEGIN_INTERFACE_TABLE(CQxvStatutoryDescendantInfo)
  QX_INTERFACE(IQxvStatutoryDescendantInfo)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvStatutoryDescendantInfo)
  QX_END_INTERFACE_TABLE()

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return IsEqualIID(riid, IID_IQxvStatutoryDescendantInfo) ? S_OK : S_FALSE; }

  // None of the four interface pointers is stored or AddRef'd, so the object keeps nothing of the
  // caller's alive and has nothing to release.
  HRESULT Initialize(IUnknown* pIQxvDSMetadataUnk, IUnknown* pIQxvDSDataUnk, IUnknown* pIQxvDSOrgByPeriodUnk, IUnknown* pIUnkQMRErrorHandler, DOUBLE dConsolidationTimestamp) override {
    (void)pIQxvDSMetadataUnk, (void)pIQxvDSDataUnk, (void)pIQxvDSOrgByPeriodUnk, (void)pIUnkQMRErrorHandler, (void)dConsolidationTimestamp;
    return E_NOTIMPL;
  }
  HRESULT InitStatutoryDescendantArray(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent) override {
    (void)lScenario, (void)lYear, (void)lPeriod, (void)lParent;
    return E_NOTIMPL;
  }
  // The output pointer is not dereferenced, so even a null one gives E_NOTIMPL rather than
  // E_POINTER.
  HRESULT GetImmediateChildOfConsolidationParent(LONG lEntity, LONG* plImmediateChildOfConsolidationParent) override {
    (void)lEntity, (void)plImmediateChildOfConsolidationParent;
    return E_NOTIMPL;
  }
  HRESULT GetPConPrior(LONG lEntity, DOUBLE* pdData) override {
    (void)lEntity, (void)pdData;
    return E_NOTIMPL;
  }
  // pvarbFound is left unwritten too: a caller that looks only at the flag would read its own
  // earlier value, not VARIANT_FALSE.
  HRESULT GetPCon(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity, VARIANT_BOOL* pvarbFound, DOUBLE* pdData) override {
    (void)lScenario, (void)lYear, (void)lPeriod, (void)lParent, (void)lEntity, (void)pvarbFound, (void)pdData;
    return E_NOTIMPL;
  }
  HRESULT GetPOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity, VARIANT_BOOL* pvarbFound, DOUBLE* pdData) override {
    (void)lScenario, (void)lYear, (void)lPeriod, (void)lParent, (void)lEntity, (void)pvarbFound, (void)pdData;
    return E_NOTIMPL;
  }
  HRESULT GetPOwnPrior(LONG lEntity, DOUBLE* pdData) override {
    (void)lEntity, (void)pdData;
    return E_NOTIMPL;
  }
  HRESULT GetPDirectOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity, VARIANT_BOOL* pvarbFound, DOUBLE* pdData) override {
    (void)lScenario, (void)lYear, (void)lPeriod, (void)lParent, (void)lEntity, (void)pvarbFound, (void)pdData;
    return E_NOTIMPL;
  }
  HRESULT GetPDirectOwnPrior(LONG lEntity, DOUBLE* pdData) override {
    (void)lEntity, (void)pdData;
    return E_NOTIMPL;
  }
  // E_NOTIMPL is 0x80004001, negative as an HRESULT, so FAILED() is true for it and plMethod must
  // then be ignored.
  HRESULT GetMethod(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity, VARIANT_BOOL* pvarbFound, LONG* plMethod) override {
    (void)lScenario, (void)lYear, (void)lPeriod, (void)lParent, (void)lEntity, (void)pvarbFound, (void)plMethod;
    return E_NOTIMPL;
  }
  HRESULT GetMethodPrior(LONG lEntity, LONG* plMethodPrior) override {
    (void)lEntity, (void)plMethodPrior;
    return E_NOTIMPL;
  }
};
