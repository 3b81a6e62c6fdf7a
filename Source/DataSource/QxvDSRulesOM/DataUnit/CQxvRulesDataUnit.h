// CQxvRulesDataUnit.h - the data unit that QX.OpenDataUnit creates to loop over a data unit's records.
//
// Initialize loads the records of a POV into a private load cache, keeps
// those that the metadata accepts as valid cells and copies them into a
// second private cache, the item cache; the items never change afterwards.
// GetItem and GetItemIDs2 hand out one item each and make it the rules
// object's consolidation source cell, which the next QX.Con consolidates.
//
// Made through COM creation by QX.OpenDataUnit, whose script holds the only
// reference; the data unit holds the rules object (both its interfaces),
// the metadata interfaces, the item cache and the error handler, each with
// a reference. Every method but GetItemIDs holds m_cs for its whole run,
// calls out included. Initialize calls back GetRulesFunction, and the item
// readers InitConsolSourceMembers, on the rules object while holding m_cs:
// sound because a rules object and its data units are driven by one thread
// at a time and the locks are re-entrant.
#pragma once

#include "Caches/CQxvRulesOMDataCache.h"
#include "QxDispatch.h"
#include "QxvDSMetadata.h"
#include "Module/QxvDSRulesOMDispatchTables.h"
#include "QxvDSRulesOMInterfaces.h"
#include "Module/QxvDSRulesOMModule.h"
#include "QxvRulesOMInterfaces.h"

class CQxvRulesDataUnit : public QxDispatchImpl<IQxvRulesDataUnit>, public ISupportErrorInfo {
 public:
  CQxvRulesDataUnit();
  virtual ~CQxvRulesDataUnit();
  CQxvRulesDataUnit(const CQxvRulesDataUnit&) = delete;
  CQxvRulesDataUnit& operator=(const CQxvRulesDataUnit&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesDataUnit)
  QX_INTERFACE(IQxvRulesDataUnit)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesDataUnit)
  QX_END_INTERFACE_TABLE()

  // S_OK for IQxvRulesDataUnit, S_FALSE for any other interface.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // Drops what an earlier Initialize left, then loads the items: under the
  // Consolidate rules function only the records the source offers as
  // consolidatable. A null rules object, metadata or data component:
  // E_POINTER, unreported, with no items. Any other failure is reported and
  // leaves the object uninitialised with no items.
  HRESULT Initialize(BSTR bstrInputParametersForErrorLogging, IUnknown* pIQxvDSRulesOMUnk, IUnknown* pIMetadataUnk,
                     IUnknown* pIDSDataUnk, LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue,
                     LONG lPeriod, LONG lView, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                     LONG lCustom3, LONG lCustom4, DOUBLE dConsolidationTimestamp, IUnknown* pIQxvDSCurrencyCubeUnk,
                     IUnknown* pIQxvDSNodeCubeUnk, IUnknown* pIUnkQMRErrorHandler) override;
  // E_UNEXPECTED before Initialize, then E_INVALIDARG for a null pointer.
  HRESULT GetNumItems(LONG* plNumItems) override;
  // Always E_NOTIMPL, without a lock or a test.
  HRESULT GetItemIDs(LONG lItem, LONG* plAccount, LONG* plICP, LONG* plCustom1, LONG* plCustom2, LONG* plCustom3,
                     LONG* plCustom4, DOUBLE* pdData) override;
  // Item lItem (0 to GetNumItems - 1) as labels (GetItem, the value zeroed
  // within 1e-10 and rounded to 15 significant digits) or member IDs
  // (GetItemIDs2, the value as stored), made the consolidation source cell.
  // A null pointer: E_POINTER, then E_UNEXPECTED before Initialize; both
  // unreported. Another item number: 0x80042875, reported. After any
  // failure past those tests the seven outputs are empty and, but for a
  // failing hand-over, the source cell is as it was.
  HRESULT GetItem(LONG lItem, VARIANT* pvarbstrAccount, VARIANT* pvarbstICP, VARIANT* pvarbstrCustom1,
                  VARIANT* pvarbstrCustom2, VARIANT* pvarbstrCustom3, VARIANT* pvarbstrCustom4,
                  VARIANT* pvardData) override;
  HRESULT GetItemIDs2(LONG lItem, VARIANT* pvarlAccount, VARIANT* pvarlICP, VARIANT* pvarlCustom1,
                      VARIANT* pvarlCustom2, VARIANT* pvarlCustom3, VARIANT* pvarlCustom4,
                      VARIANT* pvardData) override;

  // Not initialised, no items, nothing held. The caller holds m_cs.
  void Uninitialize() noexcept;

  // ---- state, in field order ----------------------------------------------
  QxComPtr<CQxvObjectNoLock<CQxvRulesOMDataCache>> m_pItemCache;
  BOOL m_bInitialized = 0;
  LONG m_lScenario = -1;
  LONG m_lYear = -1;
  LONG m_lEntity = -1;
  LONG m_lParent = -1;
  LONG m_lValue = -1;
  DOUBLE m_dConsolidationTimestamp = 0.0;
  LONG m_lNumItems = 0;
  QxCriticalSection m_cs{QxLockRank::Object};
  QxComPtr<IQxvDSRulesOM> m_pRulesOM;
  QxComPtr<IQxvDSRulesOMInit> m_pRulesOMInit;
  QxComPtr<IQxvDSMetadata> m_pMetadata;
  QxComPtr<IQxvDSAccounts> m_pAccounts;
  QxComPtr<IQxvDSTreeInfo> m_pAccountsTree;
  QxComPtr<IQxvDSICPs> m_pICPs;
  QxComPtr<IQxvDSTreeInfo> m_pICPsTree;
  QxComPtr<IQxvDSCustom> m_pCustom[4];
  QxComPtr<IQxvDSTreeInfo> m_pCustomTree[4];
  // Held with a reference: a host may release its handler before the
  // script releases the data unit.
  QxComPtr<IUnknown> m_pIUnkErrorHandler;

 private:
  // Steps 1 to 4 of both item readers: the item's thirteen IDs (POV order)
  // and its value, 0.0 without data. Raises what fails.
  void ReadItem(LONG lItem, LONG (&id)[13], DOUBLE* pdValue);
  // Makes the item the rules object's consolidation source cell.
  void HandOver(const LONG (&id)[13], DOUBLE dValue);
  // Whether the metadata accepts a loaded record as a valid cell.
  bool IsValidRecord(const LONG (&id)[13]);
};
