// CQxvStatutoryDescendantInfo.h - the statutory descendant information that the host creates for a consolidation.
//
// For one consolidation parent in one scenario, year and period (the node)
// the object holds a record per descendant: consolidation percentage,
// ownership, direct ownership and consolidation method for the node's period
// and for the prior period, and the child of the parent through which the
// descendant is reached. Everything is read during a build, from the
// organisation by period and the parent's currency cube; the getters call
// no component.
//
// The host creates the object, initialises it once and builds it per node;
// the rules object and its Node object hold it with references. Free
// threaded: m_lock guards every field. Initialize, the build,
// InterfaceSupportsErrorInfo, construction and destruction hold it for
// writing, every getter for reading, so getters run side by side and never
// see a build half done. The error handler is held without a reference.
#pragma once

#include "ArrayTemplates.h"
#include "QxDispatch.h"
#include "QxRWLock.h"
#include "QxvDSData.h"
#include "QxvDSMetadata.h"
#include "QxvDSOrgByPeriod.h"
#include "Module/QxvDSRulesOMDispatchTables.h"
#include "QxvRulesOMInterfaces.h"

// One descendant. Percentages are fractions (1.0 = 100 %); the methods are
// Custom1 member IDs, -1 for none. A new record stands for 100 % without a method.
struct StatutoryDescendantRecord {
  DOUBLE m_dPCon = 1.0;
  DOUBLE m_dPConPrior = 1.0;
  DOUBLE m_dPOwn = 1.0;
  DOUBLE m_dPOwnPrior = 1.0;
  DOUBLE m_dPDirectOwn = 1.0;
  DOUBLE m_dPDirectOwnPrior = 1.0;
  LONG m_lMethod = -1;
  LONG m_lMethodPrior = -1;
  LONG m_lImmediateChild = -1;
};

class CQxvStatutoryDescendantInfo : public QxDispatchImpl<IQxvStatutoryDescendantInfo>, public ISupportErrorInfo {
 public:
  CQxvStatutoryDescendantInfo();
  virtual ~CQxvStatutoryDescendantInfo();
  CQxvStatutoryDescendantInfo(const CQxvStatutoryDescendantInfo&) = delete;
  CQxvStatutoryDescendantInfo& operator=(const CQxvStatutoryDescendantInfo&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvStatutoryDescendantInfo)
  QX_INTERFACE(IQxvStatutoryDescendantInfo)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvStatutoryDescendantInfo)
  QX_END_INTERFACE_TABLE()

  // S_OK for IQxvStatutoryDescendantInfo, S_FALSE for any other interface.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // Null metadata, data or organisation-by-period pointer: E_INVALIDARG, the
  // object as it was. Otherwise a reset, then the components and the four
  // dimensions of the build; a failure is reported and leaves the object
  // uninitialised.
  HRESULT Initialize(IUnknown* pIQxvDSMetadataUnk, IUnknown* pIQxvDSDataUnk, IUnknown* pIQxvDSOrgByPeriodUnk,
                     IUnknown* pIUnkQMRErrorHandler, DOUBLE dConsolidationTimestamp) override;
  // Builds the records of one node from an empty store. A failure is
  // reported and leaves the store empty and no node (every found flag FALSE).
  HRESULT InitStatutoryDescendantArray(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent) override;

  // The getters: E_UNEXPECTED before Initialize, then E_INVALIDARG for a null
  // out-pointer; otherwise S_OK whether or not anything was found. The node
  // getters answer only for the node's scenario and parent: the current
  // value for the node's period and year, the prior value for the prior
  // period and its year; found is FALSE and the value 0.0 (-1 for a method)
  // otherwise. The prior getters answer for any entity with a record.
  HRESULT GetImmediateChildOfConsolidationParent(LONG lEntity, LONG* plImmediateChildOfConsolidationParent) override;
  HRESULT GetPConPrior(LONG lEntity, DOUBLE* pdData) override;
  HRESULT GetPCon(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity, VARIANT_BOOL* pvarbFound,
                  DOUBLE* pdData) override;
  HRESULT GetPOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity, VARIANT_BOOL* pvarbFound,
                  DOUBLE* pdData) override;
  HRESULT GetPOwnPrior(LONG lEntity, DOUBLE* pdData) override;
  HRESULT GetPDirectOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                        VARIANT_BOOL* pvarbFound, DOUBLE* pdData) override;
  HRESULT GetPDirectOwnPrior(LONG lEntity, DOUBLE* pdData) override;
  HRESULT GetMethod(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity, VARIANT_BOOL* pvarbFound,
                    LONG* plMethod) override;
  HRESULT GetMethodPrior(LONG lEntity, LONG* plMethodPrior) override;

  // The reset: not initialised, no node, nothing held, an empty store. The
  // caller holds the write lock.
  void Uninitialize() noexcept;
  // Fills the current fields of the records (or, with bPrior, the prior
  // ones) from the parent's currency cube through the data buffer; the
  // prior pass also finds the prior period and zeroes the entities that were
  // no descendants then. Reports its own failure and returns it; the buffer
  // is emptied on every path.
  HRESULT LoadOwnershipData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lView, BOOL bPrior,
                            IUnknown* pIUnkDataBuffer);

  // ---- state, in field order ----------------------------------------------
  CQxRWLock m_lock{QxLockRank::StatutoryInfo};
  BOOL m_bInitialized = 0;
  LONG m_lScenario = -1;
  LONG m_lYear = -1;
  LONG m_lPeriod = -1;
  LONG m_lParent = -1;
  LONG m_lPriorPeriod = -1;
  LONG m_lPriorYear = -1;
  DOUBLE m_dConsolidationTimestamp = 0.0;
  CQxSortedArray<StatutoryDescendantRecord> m_descendants;
  QxComPtr<IQxvDSData2> m_pData;
  QxComPtr<IQxvDSMetadata> m_pMetadata;
  QxComPtr<IQxvDSScenarios> m_pScenarios;
  QxComPtr<IQxvDSTreeInfo> m_pScenariosTree;
  QxComPtr<IQxvDSYears> m_pYears;
  QxComPtr<IQxvDSTreeInfo> m_pYearsTree;
  QxComPtr<IQxvDSPeriods> m_pPeriods;
  QxComPtr<IQxvDSTreeInfo> m_pPeriodsTree;
  QxComPtr<IQxvDSEntities> m_pEntities;
  QxComPtr<IQxvDSTreeInfo> m_pEntitiesTree;
  QxComPtr<IQxvDSOrgByPeriod> m_pOrgByPeriod;
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference

 private:
  // The record of an entity, or null; the caller holds the lock.
  const StatutoryDescendantRecord* Find(LONG lEntity) noexcept;
  // The four node getters: one of the record's current/prior field pairs.
  template <class T>
  HRESULT GetNodeValue(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                       VARIANT_BOOL* pvarbFound, T* pValue, T StatutoryDescendantRecord::*current,
                       T StatutoryDescendantRecord::*prior, T none);
  // The prior getters and the immediate child: one field of the record.
  template <class T>
  HRESULT GetRecordValue(LONG lEntity, T* pValue, T StatutoryDescendantRecord::*field, T none);
  // The two passes over the organisation by period.
  void StoreDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent);
  // The prior period of the node, or false when it has none (first period of the first year).
  bool FindPriorPeriod(LONG lYear, LONG lPeriod, LONG lView, LONG* plPriorYear, LONG* plPriorPeriod);
};
