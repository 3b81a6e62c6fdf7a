// CQxvRulesOMDataCache.h - the data cache: a set of cell records loaded from
// the cubes, the temporary cube cache or the data component.
//
// A record is thirteen member IDs in POV order, a value and a no-data flag.
// The records live in a private data buffer (class QxvMDDataBuffer) that the
// cache creates in Initialize; the sources load straight into it. The cache
// counts and enumerates only block 0 of sub-cube 0 of that buffer.
//
// Made only inside the component: the rules object's pool of ten and its
// input caches (CQxvObject, which holds the module), and the two caches of
// each data unit (CQxvObjectNoLock, which does not). The creator calls
// Initialize before anyone else holds the cache; every interface method then
// holds m_cs for its whole run, calls out included. The cache calls nothing
// else of the component, so its lock is always the last one taken. One
// thread uses a cache at a time.
#pragma once

#include "QMRException.h"
#include "QxDispatch.h"
#include "QxPlatform.h"
#include "QxvDSData.h"
#include "QxvDSMetadata.h"
#include "Module/QxvDSRulesOMDispatchTables.h"
#include "QxvRulesOMInterfaces.h"
#include "WideString.h"

// The entity's currency cube in the parent's currency, which node-cube reads
// and loads of the value members 6, 8 and 0x7F000003 pass along: null with
// S_OK for any other value member. A failing GetCurrencyCube of the data
// component or a failing final query answers its own HRESULT, every other
// failure (a null object included) E_FAIL; *ppCube is then null. Reports
// nothing; intermediate objects are released on every path.
HRESULT QxGetCurrencyCube(IQxvDSMetadata* pMetadata, IQxvDSData2* pData, LONG lScenario, LONG lYear, LONG lEntity,
                          LONG lParent, LONG lValue, DOUBLE dConsolidationTimestamp, IQxvDSCurrencyCube2** ppCube);

// The amount a data buffer holds for thirteen IDs in POV order, found by
// walking their block (a buffer looks up no single record): S_OK with *pbHeld
// TRUE and *pdAmount, or *pbHeld FALSE (*pdAmount untouched) when the buffer
// holds no record with data there; a failing buffer call answers its own
// HRESULT. Once the sub-cube is found, the buffer's enumeration is ended on
// every way out. Reports nothing.
HRESULT QxvFindBufferedAmount(IQxvMDDataBuffer* pBuffer, const LONG (&id)[13], DOUBLE* pdAmount, BOOL* pbHeld);

class CQxvRulesOMDataCache : public ISupportErrorInfo, public QxDispatchImpl<IQxvRulesOMDataCache> {
 public:
  CQxvRulesOMDataCache() = default;
  virtual ~CQxvRulesOMDataCache();
  CQxvRulesOMDataCache(const CQxvRulesOMDataCache&) = delete;
  CQxvRulesOMDataCache& operator=(const CQxvRulesOMDataCache&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMDataCache)
  QX_INTERFACE(IQxvRulesOMDataCache)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMDataCache)
  QX_END_INTERFACE_TABLE()

  // S_OK for IQxvRulesOMDataCache, S_FALSE for every other interface.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IQxvRulesOMDataCache. Every method but InitMembers answers E_UNEXPECTED
  // before Initialize. Whatever fails inside ends the method with E_FAIL
  // without a report (the caller reports), except LoadConsolidatableDataToCache,
  // which answers the load's own failure, and SetData, which reports its own:
  // an amount, or a sum that the add flag would store, that is no finite
  // number is refused with E_INVALIDARG, as the rules object's writes refuse
  // it, and the record stays as it was.
  HRESULT LoadDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                          LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                          LONG lCustom4) override;
  HRESULT LoadAllDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                             LONG lValue) override;
  HRESULT LoadAllDataToCacheExceptICPNONE(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                          LONG lParent, LONG lValue) override;
  HRESULT LoadConsolidatableDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                        LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                        LONG lCustom2, LONG lCustom3, LONG lCustom4) override;
  // Re-keys the cache to another data unit; keeps the records. Answers in
  // either state; E_FAIL when a cube argument lacks its interface (the
  // fields set before stay set).
  HRESULT InitMembers(BSTR bstrInputParametersForErrorLogging, LONG lScenario, LONG lYear, LONG lEntity,
                      LONG lParent, LONG lValue, DOUBLE dConsolidationTimestamp, IUnknown* pIUnkCurrencyCube,
                      IUnknown* pIUnkNodeCube, IUnknown* pIUnkQxvDSTempCubeCache) override;
  HRESULT ClearCache() override;
  HRESULT SetData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue,
                  LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dData,
                  BOOL bAddToExitingDataInCache) override;
  // The records of block 0 of sub-cube 0; remembers that block's key for GetCacheItem.
  HRESULT GetNumItemsInCache(LONG* plNumItems) override;
  HRESULT BeginEnumerationOfOneSubCube(LONG* plNumRecords) override;
  // Record lItem of the remembered block. The no-data flag is exactly
  // VARIANT_TRUE or VARIANT_FALSE; a no-data record reads as 0.0.
  HRESULT GetCacheItem(LONG lItem, LONG* plScenario, LONG* plYear, LONG* plPeriod, LONG* plView, LONG* plEntity,
                       LONG* plParent, LONG* plValue, LONG* plAccount, LONG* plICP, LONG* plCustom1,
                       LONG* plCustom2, LONG* plCustom3, LONG* plCustom4, DOUBLE* pdData,
                       VARIANT_BOOL* pbIsNoData) override;
  HRESULT EndEnumerationOfOneSubCube() override;

  // For the component's own code. Called once by the creator on a fresh
  // object, without the lock. E_POINTER (nothing changed) for a null
  // metadata or data component; E_FAIL (the cache left uninitialised) when
  // the buffer or a hierarchy cannot be had. The temporary cube cache is not
  // kept: InitMembers gives one.
  HRESULT Initialize(const OLECHAR* pszInputParametersForErrorLogging, IQxvDSMetadata* pMetadata, IQxvDSData2* pData,
                     LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue,
                     DOUBLE dConsolidationTimestamp, IQxvDSCurrencyCube2* pCurrencyCube, IQxvDSNodeCube2* pNodeCube,
                     IQxvDSTempCubeCache* pTempCubeCache);
  // Releases every interface it holds; swallows every failure. The key, the
  // timestamp and the enumeration key stay.
  void Uninitialize() noexcept;

  // ---- state, in field order ----------------------------------------------
  BOOL m_bInitialized = 0;
  CWideString m_strInputParametersForErrorLogging;
  QxComPtr<IQxvDSMetadata> m_pMetadata;
  QxComPtr<IQxvDSData2> m_pData;
  QxComPtr<IQxvDSTreeInfo> m_pAccountsTree;
  QxComPtr<IQxvDSTreeInfo> m_pICPsTree;
  QxComPtr<IQxvDSTreeInfo> m_pCustomTree[4];
  LONG m_lScenario = -1;
  LONG m_lYear = -1;
  LONG m_lEntity = -1;
  LONG m_lParent = -1;
  LONG m_lValue = -1;
  DOUBLE m_dConsolidationTimestamp = 0.0;
  QxComPtr<IQxvDSCurrencyCube2> m_pCurrencyCube;
  QxComPtr<IQxvDSNodeCube2> m_pNodeCube;
  QxComPtr<IQxvMDDataBuffer> m_pMDDataBuffer;
  QxComPtr<IUnknown> m_pIUnkMDDataBuffer;  // the target of every load
  QxComPtr<IQxvDSTempCubeCache> m_pTempCubeCache;
  LONG m_lEnumScenario = -1;
  LONG m_lEnumYear = -1;
  LONG m_lEnumEntity = -1;
  LONG m_lEnumParent = -1;
  LONG m_lEnumValue = -1;
  LONG m_lEnumPeriod = -1;
  LONG m_lNumRecordsAtLastWarning = 0;
  QxCriticalSection m_cs{QxLockRank::DataCache};  // it calls nothing else of the component: the lowest rank

 private:
  // Which source serves a request of LoadDataToCache and LoadConsolidatableDataToCache.
  enum class Source { CurrencyCube, NodeCube, Elsewhere };
  Source ChooseSource(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue);
  // Whether a load of an empty block is finished as complete (FinishLoad's flag).
  BOOL FinishFlag(LONG lValue, LONG lAccount, LONG lICP, const LONG (&customs)[4]);
  // Whether SetData may store dData at id (with bAdd, over the record held
  // there); raises what fails. The refusal's report and code.
  bool IsStorable(DOUBLE dData, BOOL bAdd, const LONG (&id)[13]);
  static HRESULT RefuseAmount(LONG lLine) noexcept;
  // The large-cube warning and the failed-write message of SetData.
  void WarnLargeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue, LONG lNumRecords);
  void ReportFailedWrite(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue);
  // LoadAllDataToCache and, with bExceptICPNone, LoadAllDataToCacheExceptICPNONE.
  HRESULT LoadAll(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue,
                  bool bExceptICPNone);
  // GetNumItemsInCache (bKeepOpen false) and BeginEnumerationOfOneSubCube (true).
  HRESULT CountBlockZero(LONG* plCount, bool bKeepOpen);
  void ResetEnumKey();
  // What the checked builds assert on entry to each method and after
  // Initialize: the interfaces it holds match m_bInitialized.
  bool HoldsItsState() const noexcept;
};
