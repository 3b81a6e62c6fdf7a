// CQxvRulesDataUnit.h - the data unit that QX.OpenDataUnit creates to loop over a data unit's records.
//
// Registered and creatable; its methods are not built yet and answer
// E_NOTIMPL.
#pragma once

#include "QxDispatch.h"
#include "QxvDSRulesOMDispatchTables.h"
#include "QxvRulesOMInterfaces.h"

// Pairs a setup call with a way to ask for a count of items and then for one item by number, as
// plain IDs or through VARIANTs. Each of these methods answers E_NOTIMPL at once, keeps no
// argument and leaves its out-parameters unwritten, so a caller has to test the HRESULT before
// reading a result. The class adds no data members of its own, so no call depends on an earlier
// one. Rich error information is claimed for IQxvRulesDataUnit alone.
class CQxvRulesDataUnit : public QxDispatchImpl<IQxvRulesDataUnit>, public ISupportErrorInfo {
 public:
  // IDispatch is answered through IQxvRulesDataUnit, so a late-bound script reaches the same
  // methods as a typed caller. ISupportErrorInfo needs its own entry because it is a separate base
  // that does not derive from IDispatch.
  QX_BEGIN_INTERFACE_TABLE(CQxvRulesDataUnit)
  QX_INTERFACE(IQxvRulesDataUnit)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesDataUnit)
  QX_END_INTERFACE_TABLE()

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return IsEqualIID(riid, IID_IQxvRulesDataUnit) ? S_OK : S_FALSE; }

  // The casts to void only mark the parameters as unused. No interface pointer is stored or
  // AddRef'ed here, so ownership stays wholly with the caller.
  HRESULT Initialize(BSTR bstrInputParametersForErrorLogging, IUnknown* pIQxvDSRulesOMUnk, IUnknown* pIMetadataUnk, IUnknown* pIDSDataUnk, LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue, LONG lPeriod, LONG lView, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dConsolidationTimestamp, IUnknown* pIQxvDSCurrencyCubeUnk, IUnknown* pIQxvDSNodeCubeUnk, IUnknown* pIUnkQMRErrorHandler) override {
    (void)bstrInputParametersForErrorLogging, (void)pIQxvDSRulesOMUnk, (void)pIMetadataUnk, (void)pIDSDataUnk, (void)lScenario, (void)lYear, (void)lEntity, (void)lParent, (void)lValue, (void)lPeriod, (void)lView, (void)lAccount, (void)lICP, (void)lCustom1, (void)lCustom2, (void)lCustom3, (void)lCustom4, (void)dConsolidationTimestamp, (void)pIQxvDSCurrencyCubeUnk, (void)pIQxvDSNodeCubeUnk, (void)pIUnkQMRErrorHandler;
    return E_NOTIMPL;
  }
  HRESULT GetNumItems(LONG* plNumItems) override {
    (void)plNumItems;
    return E_NOTIMPL;
  }
  HRESULT GetItemIDs(LONG lItem, LONG* plAccount, LONG* plICP, LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4, DOUBLE* pdData) override {
    (void)lItem, (void)plAccount, (void)plICP, (void)plCustom1, (void)plCustom2, (void)plCustom3, (void)plCustom4, (void)pdData;
    return E_NOTIMPL;
  }
  HRESULT GetItem(LONG lItem, VARIANT* pvarbstrAccount, VARIANT* pvarbstICP, VARIANT* pvarbstrCustom1, VARIANT* pvarbstrCustom2, VARIANT* pvarbstrCustom3, VARIANT* pvarbstrCustom4, VARIANT* pvardData) override {
    (void)lItem, (void)pvarbstrAccount, (void)pvarbstICP, (void)pvarbstrCustom1, (void)pvarbstrCustom2, (void)pvarbstrCustom3, (void)pvarbstrCustom4, (void)pvardData;
    return E_NOTIMPL;
  }
  HRESULT GetItemIDs2(LONG lItem, VARIANT* pvarlAccount, VARIANT* pvarlICP, VARIANT* pvarlCustom1, VARIANT* pvarlCustom2, VARIANT* pvarlCustom3, VARIANT* pvarlCustom4, VARIANT* pvardData) override {
    (void)lItem, (void)pvarlAccount, (void)pvarlICP, (void)pvarlCustom1, (void)pvarlCustom2, (void)pvarlCustom3, (void)pvarlCustom4, (void)pvardData;
    return E_NOTIMPL;
  }
};
