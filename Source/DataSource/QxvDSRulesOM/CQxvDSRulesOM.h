// CQxvDSRulesOM.h - the rules object: the COM class that the host wires to the
// server's components and hands to rule scripts as QX.
//
// Its state is read and written directly by the Parts of the component that
// build on it (host set-up, POV parser, cell reader and writer, data-cache
// pool, calculation functions, validator); every method takes m_csObject for
// its whole run. One thread drives a rules object at a time.
// The methods are spread over several files by concern: this class's
// construction, Initialize and reset live in CQxvDSRulesOM.cpp.
#pragma once

#include <vector>

#include "QMRException.h"
#include "QxDispatch.h"
#include "QxvDSRulesOMDispatchTables.h"
#include "QxPlatform.h"
#include "QxvDSCalcStatus.h"
#include "QxvDSData.h"
#include "QxvDSMetadata.h"
#include "QxvDSOrgByPeriod.h"
#include "QxvDSPElims.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvDSSQL.h"
#include "QxvDSSystemInfo.h"
#include "QxvRulesOMInterfaces.h"
#include "QxxDSSecurity.h"
#include "CQxvRulesOMAccounts.h"
#include "CQxvRulesOMApplication.h"
#include "CQxvRulesOMCurrencies.h"
#include "CQxvRulesOMCustom.h"
#include "CQxvRulesOMEntities.h"
#include "CQxvRulesOMICPs.h"
#include "CQxvRulesOMNodes.h"
#include "CQxvRulesOMPeriods.h"
#include "CQxvRulesOMScenarios.h"
#include "CQxvRulesOMValues.h"
#include "CQxvRulesOMViews.h"
#include "CQxvRulesOMYears.h"
#include "SafeArrays.h"
#include "QxvDSRulesOMModule.h"
#include "WideString.h"

// The expression engine's work area: token kinds and texts in postfix order
// and eight work texts, emptied at the end of every evaluation.
class CQxvParsedExpression {
 public:
  void ClearStrings();

  std::vector<BYTE> m_tokenKinds;
  std::vector<CWideString> m_tokenTexts;
  CWideString m_strExpression;
  CWideString m_strOperator;
  CWideString m_strLeftOperand;
  CWideString m_strRightOperand;
  CWideString m_strDestination;
  CWideString m_strStatement;
  CWideString m_strRightSide;
  CWideString m_strEmbeddedCall;
};

// The source of localized message texts: the system-information component.
class CQxvMessageTextSource {
 public:
  void SetSource(IQxvDSSystemInfo* pSystemInfo) { m_pSystemInfo = QxComPtr<IQxvDSSystemInfo>::Share(pSystemInfo); }
  IQxvDSSystemInfo* Source() const { return m_pSystemInfo.Get(); }

 private:
  QxComPtr<IQxvDSSystemInfo> m_pSystemInfo;
};

// An object of the component, one counted reference.
template <class T>
using QxvObjectPtr = QxComPtr<CQxvObject<T>>;

// Number of dimensions with a metadata interface and a tree (dimension IDs 0 to 11).
inline constexpr int kQxvNumDimensions = 12;

class CQxvDSRulesOM : public QxDispatchImpl<IQxvDSRulesOMInit>,
                      public QxDispatchImpl<IQxvDSRulesOM>,
                      public QxDispatchImpl<IQxvDSRulesOMValidate>,
                      public ISupportErrorInfo {
 public:
  CQxvDSRulesOM();
  virtual ~CQxvDSRulesOM();
  CQxvDSRulesOM(const CQxvDSRulesOM&) = delete;
  CQxvDSRulesOM& operator=(const CQxvDSRulesOM&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvDSRulesOM)
  QX_INTERFACE(IQxvDSRulesOMInit)
  QX_INTERFACE(IQxvDSRulesOM)
  QX_INTERFACE(IQxvDSRulesOMValidate)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSRulesOM)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IQxvDSRulesOMInit
  HRESULT Initialize(BSTR bstrAppName, IUnknown* pIQxvDSMemberListUnk, IUnknown* pIQxvDSMetadataUnk, IUnknown* pIQxvDSDataUnk, IUnknown* pIQxvDSCalcStatusUnk, IUnknown* pIQxvDSSystemInfoUnk, IUnknown* pIQxvDSSQLUnk, IUnknown* pIQxvDSOrgByPeriodUnk, IUnknown* pIQxxDSSecurityUnk) override;
  HRESULT SetRulesFunction(LONG lRulesFunction) override;
  HRESULT GetRulesFunction(LONG* plRulesFunction) override;
  HRESULT InitMembers(BSTR bstrUser, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue, DOUBLE dConsolidationTimestamp, IUnknown* pIUnkCurrencyCube, IUnknown* pIUnkNodeCube, IUnknown* pIUnkMDDataBuffer, IUnknown* pIUnkTempCubeCache, IUnknown* pIUnkQMRErrorHandler) override;
  HRESULT SubCalculatePostProcessing() override;
  HRESULT SubTranslatePostProcessing() override;
  HRESULT SubConsolidatePostProcessing() override;
  HRESULT GetCalculatedCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralPeriod, VARIANT* pvaralEntity, VARIANT* pvaralParent, VARIANT* pvaralValue, VARIANT* pvaralAccount, VARIANT* pvaralICP, VARIANT* pvaralCustom1, VARIANT* pvaralCustom2, VARIANT* pvaralCustom3, VARIANT* pvaralCustom4) override;
  HRESULT ClearVariablesForEnumCalculatedCells() override;
  HRESULT ValidateVBScript(LONG lResourceLanguageID, VARIANT varabRules, VARIANT_BOOL* pvbErrorsWereFound, VARIANT_BOOL* pvbWarningsWereFound, VARIANT_BOOL* pvbInfoWasProvided, VARIANT* pvaralErrorLineNumbers, VARIANT* pvaralErrorSeverity, VARIANT* pvarabstrErrorDescriptions, VARIANT* pvarabstrErrorVBScript, VARIANT* pvarabstrErrorDetails) override;
  HRESULT InitStatutoryMembers(IUnknown* pIUnkPElims, IUnknown* pIUnkReportTransactions, IUnknown* pIUnkQxvStatutoryDescendantInfo) override;
  HRESULT GetIDsFromPOVString2(BSTR bstrPOV, BOOL varbInitLHSDims, LONG* plScenario, LONG* plYear, LONG* plPeriod, LONG* plView, LONG* plEntity, LONG* plParent, LONG* plValue, LONG* plAccount, LONG* plICP, LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4) override;
  HRESULT InitConsolSourceMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dData) override;
  HRESULT GetInputCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralPeriod, VARIANT* pvaralEntity, VARIANT* pvaralParent, VARIANT* pvaralValue, VARIANT* pvaralAccount, VARIANT* pvaralICP, VARIANT* pvaralCustom1, VARIANT* pvaralCustom2, VARIANT* pvaralCustom3, VARIANT* pvaralCustom4) override;
  HRESULT ClearVariablesForEnumInputCells() override;
  HRESULT SetDimensionID(LONG lDimID) override;
  HRESULT SetMemberListIDAndDynamicPOV(LONG lMemberListID, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity) override;
  HRESULT GetMemberLists(VARIANT* pvarabstrListNames) override;
  HRESULT GetMembersInList(VARIANT* pvaralMemberIDs, VARIANT* pvaralParentIDs) override;
  HRESULT ClearMemberListVariables() override;
  HRESULT ClearVariablesForEnumDynamicCells() override;
  HRESULT GetDynamicCells(VARIANT* pvaralView, VARIANT* pvaralAccount, VARIANT* pvarabstrExp) override;
  HRESULT ClearVariablesForEnumICTransDetailCells() override;
  HRESULT GetICTransDetailCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralEntity, VARIANT* pvaralAccount, VARIANT* pvaralCustom1, VARIANT* pvaralCustom2, VARIANT* pvaralCustom3, VARIANT* pvaralCustom4) override;
  // IQxvDSRulesOM
  HRESULT get_Scenario(IDispatch** ppQxvRulesOMScenariosDisp) override;
  HRESULT get_Year(IDispatch** ppQxvRulesOMYearsDisp) override;
  HRESULT get_Period(IDispatch** ppQxvRulesOMPeriodsDisp) override;
  HRESULT get_View(IDispatch** ppQxvRulesOMViewsDisp) override;
  HRESULT get_Entity(IDispatch** ppQxvRulesOMEntitiesDisp) override;
  HRESULT get_Value(IDispatch** ppQxvRulesOMValuesDisp) override;
  HRESULT get_Account(IDispatch** ppQxvRulesOMAccountsDisp) override;
  HRESULT get_ICP(IDispatch** ppQxvRulesOMICPsDisp) override;
  HRESULT get_Custom1(IDispatch** ppQxvRulesOMCustom1Disp) override;
  HRESULT get_Custom2(IDispatch** ppQxvRulesOMCustom2Disp) override;
  HRESULT get_Custom3(IDispatch** ppQxvRulesOMCustom3Disp) override;
  HRESULT get_Custom4(IDispatch** ppQxvRulesOMCustom4Disp) override;
  HRESULT get_Parent(IDispatch** ppQxvRulesOMParentDisp) override;
  HRESULT get_AppSettings(IDispatch** ppQxvRulesOMApplicationDisp) override;
  HRESULT get_Node(IDispatch** ppQxvRulesOMNodesDisp) override;
  HRESULT CreateInputCache(IDispatch** ppIDispCache) override;
  HRESULT SetData(LONG lView, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dData, BOOL bAddToExitingDataInCache) override;
  HRESULT GetCell(BSTR bstrPOV, DOUBLE* pdData) override;
  HRESULT Clear(BSTR bstrPOV) override;
  HRESULT ConsolidationCopyAllData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent, LONG lValue, DOUBLE dMultiplier) override;
  HRESULT Exp(BSTR bstrExpression) override;
  HRESULT Round(DOUBLE dRoundingValue) override;
  HRESULT NoRound() override;
  HRESULT DefaultTranslate(DOUBLE dRateForBalanceAccounts, DOUBLE dRateForFlowAccounts, VARIANT_BOOL varbUsePVAForFlowAccounts, VARIANT_BOOL varbUsePVAForBalanceAccounts) override;
  HRESULT TransPeriodic(BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1, BSTR bstrFactor2) override;
  HRESULT Trans(BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1, BSTR bstrFactor2) override;
  HRESULT NoInput(BSTR bstrPOV) override;
  HRESULT DistributeBase(BSTR bstrEntity, BSTR bstrDestination, BSTR bstrSourceExpression) override;
  HRESULT Alloc(BSTR bstrSourcePOV, BSTR bstrDestinationPOV, BSTR bstrEntityList, BSTR bstrAllocExp, BSTR bstrPlugPOV) override;
  HRESULT CalculateRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lValue, LONG lRateAccount, DOUBLE* dRate) override;
  HRESULT OpenDataUnit(BSTR bstrSourcePOV, IDispatch** ppQxvRulesOMDataUnitDisp) override;
  HRESULT Con(BSTR bstrDestinationPOV, DOUBLE dFactor, BSTR bstrNature) override;
  HRESULT GetCellNoData(BSTR bstrPOV, VARIANT* pvarbIsNoData, DOUBLE* pdData) override;
  HRESULT GetCellType(BSTR bstrPOV, BSTR* pbstrCellType) override;
  HRESULT CalcStatus(BSTR bstrPOV, BSTR* pbstrCalcStatus) override;
  HRESULT ReviewStatus(BSTR bstrPOV, BSTR* pbstrReviewStatus) override;
  HRESULT ReviewStatusUsingPhaseID(BSTR bstrPOV, LONG lPhaseID, BSTR* pbstrCalcStatus) override;
  HRESULT GetRate(BSTR bstrPOV, DOUBLE* pdRate) override;
  HRESULT ABSExp(BSTR bstrExpression) override;
  HRESULT GetUser(BSTR* pbstrUser) override;
  HRESULT GetTask(BSTR* pbstrTask) override;
  HRESULT Input(BSTR bstrPOV) override;
  HRESULT get_Dimension(BSTR* pbstrDimension) override;
  HRESULT get_DimensionID(LONG* plDimensionID) override;
  HRESULT get_MemberListID(LONG* plMemberListID) override;
  HRESULT get_MemberListScenario(BSTR* pbstrMemberListScenario) override;
  HRESULT get_MemberListScenarioID(LONG* plMemberListScenarioID) override;
  HRESULT get_MemberListYear(BSTR* pbstrMemberListYear) override;
  HRESULT get_MemberListYearID(LONG* plMemberListYearID) override;
  HRESULT get_MemberListPeriod(BSTR* pbstrMemberListPeriod) override;
  HRESULT get_MemberListPeriodID(LONG* plMemberListPeriodID) override;
  HRESULT get_MemberListEntity(BSTR* pbstrMemberListEntity) override;
  HRESULT get_MemberListEntityID(LONG* plMemberListEntityID) override;
  HRESULT SetMemberLists(VARIANT varabstrListNames) override;
  HRESULT AddMemberToList(BSTR bstrLabel) override;
  HRESULT AddMemberToListUsingIDs(LONG lMemberID) override;
  HRESULT AddMembersToListUsingIDs(VARIANT varalMemberIDs) override;
  HRESULT AddEntityToList(BSTR bstrParent, BSTR bstrEntity) override;
  HRESULT AddEntityToListUsingIDs(LONG lParentID, LONG lEntityID) override;
  HRESULT AddEntitiesToListUsingIDs(VARIANT varalEntityIDs, VARIANT varalParentIDs) override;
  HRESULT ImpactStatus(BSTR bstrPOV) override;
  HRESULT get_Currency(IDispatch** ppQxvRulesOMCurrenciesDisp) override;
  HRESULT GetCellRealData(BSTR bstrPOV, VARIANT* pvarbIsRealData, DOUBLE* pdData) override;
  HRESULT Dynamic(BSTR bstrPOV) override;
  HRESULT ContainsCellText(BSTR bstrPOV, VARIANT_BOOL* pvarbContainsCellText) override;
  HRESULT SetDataWithPOV(BSTR bstrPOV, DOUBLE dData, BOOL bAddToExitingDataInCache) override;
  HRESULT IsValidDest(BSTR bstrPOV, BOOL* pvarbValidDestinationPOV) override;
  HRESULT GetNumLID(BSTR bstrPOV, LONG* plNumLID) override;
  HRESULT LogDebugInfo() override;
  HRESULT LogDebugInfoForExp() override;
  HRESULT LogError(BSTR bstrMsg) override;
  HRESULT LogWarning(BSTR bstrMsg) override;
  HRESULT LogInfo(BSTR bstrMsg) override;
  HRESULT SupportsTran(BSTR bstrPOV) override;
  HRESULT CalculateExchangeRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lRateAccount, LONG lFromCurrID, LONG lToCurrID, DOUBLE* dRate) override;
  HRESULT GetCellText(BSTR bstrPOV, BSTR* pbstrCellText) override;
  HRESULT GetLID(BSTR bstrPOV, VARIANT* pvarabstrDetails, VARIANT* pvaradData) override;
  HRESULT IsZero(DOUBLE dValue, BOOL* pvbIsZero) override;
  HRESULT IsAlmostEqual(DOUBLE dValue1, DOUBLE dValue2, BOOL* pvbIsEqual) override;
  HRESULT GetSubmissionPhase(BSTR bstrPOV, LONG* plPhaseNumber) override;
  HRESULT GetSubmissionGroup(BSTR bstrPOV, LONG* plGroupNumber) override;
  // IQxvDSRulesOMValidate
  HRESULT BeginRulesValidation() override;
  HRESULT EndRulesValidation(IUnknown** ppIUnkQMRRulesInfo) override;
  HRESULT CancelRulesValidation() override;
  HRESULT IsValidating(VARIANT_BOOL* pvbIsValidating) override;

  // The reset: releases what Initialize acquired and empties the process-wide
  // parse caches. The caller holds m_csObject. Never fails outwardly.
  void Uninitialize();

  // ---- host set-up ----
  // Clears the two debug flags and the seven debug counters.
  void ResetDebugInfoCounters();
  // Whether a write's status is lowered to 0x10 in the current data unit.
  BOOL ComputeCheckCalculatedOnWrite();

  // ---- data-cache pool ----
  // Run under the calling method's lock. All but MakeDataCachePool and
  // NewDataCache report what they raise (to m_pIUnkErrorHandler) and return
  // its HRESULT; anything else is reported and returned as 0x80042800. A
  // null out-pointer is E_INVALIDARG, unreported.
  // Builds the pool of ten free caches over no cubes (Initialize, once the
  // object is marked initialised). Raises a CQMRException: 0x80040210 when a
  // vector cannot be made, 0x80040211 when a slot cannot be written, a failing
  // CreateDataCache's HRESULT passed on (0, 0); before it raises it clears
  // m_bInitialized. What it built stays until the next reset.
  void MakeDataCachePool();
  // A new cache keyed for the current data unit over the given cubes (each
  // may be null); *ppIDispCache holds its only reference. E_UNEXPECTED before
  // Initialize.
  HRESULT CreateDataCache(IDispatch** ppIDispCache, IUnknown* pIUnkCurrencyCube, IUnknown* pIUnkNodeCube,
                          IUnknown* pIUnkTempCubeCache);
  // Lends the lowest free slot, keyed for the current data unit; 0x80042800
  // when all ten are lent. After a failure the slot stays free.
  HRESULT AcquireDataCache(IUnknown* pIUnkCurrencyCube, IUnknown* pIUnkNodeCube, IUnknown* pIUnkTempCubeCache,
                           LONG* plSlot);
  // The cache of a lent slot, without a reference of its own (the pool keeps
  // it alive); null with S_OK for slot -1 or a free slot.
  HRESULT GetDataCache(LONG lSlot, IQxvRulesOMDataCache** ppCache);
  // Empties a lent slot's cache, keys it to nothing and frees the slot; S_OK for a free slot.
  HRESULT ReleaseDataCache(LONG lSlot);
  // Gives back every lent slot; tries them all and returns the first failure.
  HRESULT ReleaseAllDataCaches();
  // CreateDataCache over the current cubes; the caller owns the reference.
  HRESULT NewDataCache(IDispatch** ppIDispCache);

  // ---- state, in field order ----------------------------------------------
  CQxvParsedExpression m_expr;
  BOOL m_bEnableRulesCaching = 0;
  CQxvMessageTextSource m_messageTexts;
  BOOL m_bInitialized = 0;
  BOOL m_bCheckCalculatedOnWrite = 0;
  CWideString m_strAppName;
  LONG m_lValidationMode = 0;
  LONG m_lResourceLanguageID = 0;
  IUnknown* m_pIUnkMemberList = nullptr;  // no reference
  QxComPtr<IQxvDSMetadata> m_pMetadata;
  QxComPtr<IQxvDSScenarios> m_pScenarios;
  QxComPtr<IQxvDSTreeInfo> m_pScenariosTree;
  QxComPtr<IQxvDSYears> m_pYears;
  QxComPtr<IQxvDSTreeInfo> m_pYearsTree;
  QxComPtr<IQxvDSPeriods> m_pPeriods;
  QxComPtr<IQxvDSTreeInfo> m_pPeriodsTree;
  QxComPtr<IQxvDSViews> m_pViews;
  QxComPtr<IQxvDSTreeInfo> m_pViewsTree;
  QxComPtr<IQxvDSEntities> m_pEntities;
  QxComPtr<IQxvDSTreeInfo> m_pEntitiesTree;
  QxComPtr<IQxvDSValues> m_pValues;
  QxComPtr<IQxvDSTreeInfo> m_pValuesTree;
  QxComPtr<IQxvDSAccounts> m_pAccounts;
  QxComPtr<IQxvDSTreeInfo> m_pAccountsTree;
  QxComPtr<IQxvDSICPs> m_pICPs;
  QxComPtr<IQxvDSTreeInfo> m_pICPsTree;
  QxComPtr<IQxvDSCustom> m_pCustom[4];
  QxComPtr<IQxvDSTreeInfo> m_pCustomTree[4];
  QxComPtr<IQxvDSCurrencies> m_pCurrencies;
  QxComPtr<IQxxDSSecurity> m_pSecurity;
  QxComPtr<IQxvDSData2> m_pData;
  QxComPtr<IQxvDSSystemInfo> m_pSystemInfo;
  QxComPtr<IQxvDSSQL> m_pSQL;
  QxComPtr<IQxvDSOrgByPeriod> m_pOrgByPeriod;
  QxComPtr<IQxvDSCalcStatus> m_pCalcStatus;
  QxComPtr<IQxvDSCurrencyCube2> m_pCurrencyCube;
  QxComPtr<IQxvDSNodeCube2> m_pNodeCube;
  QxComPtr<IQxvMDDataBuffer> m_pMDDataBuffer;
  QxComPtr<IQxvDSTempCubeCache> m_pTempCubeCache;
  // The sixteen dimension objects, one reference each; they point back without one.
  QxvObjectPtr<CQxvRulesOMScenarios> m_pScenarioObj;
  QxvObjectPtr<CQxvRulesOMYears> m_pYearObj;
  QxvObjectPtr<CQxvRulesOMPeriods> m_pPeriodObj;
  QxvObjectPtr<CQxvRulesOMViews> m_pViewObj;
  QxvObjectPtr<CQxvRulesOMEntities> m_pEntityObj;
  QxvObjectPtr<CQxvRulesOMEntities> m_pParentObj;
  QxvObjectPtr<CQxvRulesOMValues> m_pValueObj;
  QxvObjectPtr<CQxvRulesOMAccounts> m_pAccountObj;
  QxvObjectPtr<CQxvRulesOMICPs> m_pICPObj;
  QxvObjectPtr<CQxvRulesOMCustom> m_pCustomObj[4];
  QxvObjectPtr<CQxvRulesOMApplication> m_pAppSettingsObj;
  QxvObjectPtr<CQxvRulesOMNodes> m_pNodeObj;
  QxvObjectPtr<CQxvRulesOMCurrencies> m_pCurrencyObj;
  CWideString m_strInputParametersForErrorLogging;
  LONG m_lRulesFunction = -1;
  DOUBLE m_dConsolidationTimestamp = 0.0;
  LONG m_lScenario = -1;
  LONG m_lYear = -1;
  LONG m_lPeriod = -1;
  LONG m_lEntity = -1;
  LONG m_lParent = -1;
  LONG m_lValue = -1;
  LONG m_lDefaultView = -1;
  BSTR m_bstrAllocEntityLabel = nullptr;
  BSTR m_bstrAllocEntityList = nullptr;
  BSTR m_bstrUser = nullptr;
  QxComPtr<IQxvDSPElims> m_pPElims;
  QxComPtr<IQxvStatutoryDescendantInfo> m_pStatutoryDescendantInfo;
  // Element order: scenario, year, period, entity, parent, value, view,
  // account, ICP, Custom1 to Custom4.
  LONG m_lConsolSource[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  DOUBLE m_dConsolSourceData = 0.0;
  DOUBLE m_dRoundingValue = 0.0;
  LONG m_lAppCurrency = -1;
  LONG m_lAppCurrencyCustom1 = -1;
  LONG m_lAppCurrencyCustom2 = -1;
  LONG m_lNumDataCaches = 10;
  CQxSafeArray m_dataCaches;
  CQxSafeArray m_dataCacheInUse;
  CQxSafeArray m_calculatedCells[12];
  CQxSafeArray m_inputCells[12];
  CQxSafeArray m_dynamicViews;
  CQxSafeArray m_dynamicAccounts;
  CQxBSTRArray m_dynamicExpressions;
  CQxSafeArray m_icTransDetailCells[8];
  QxCriticalSection m_csObject;
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
  LONG m_lMemberListDimID = -1;
  CWideString m_strMemberListDimension;
  LONG m_lMemberListID = -1;
  LONG m_lMemberListScenario = -1;
  CWideString m_strMemberListScenario;
  LONG m_lMemberListYear = -1;
  CWideString m_strMemberListYear;
  LONG m_lMemberListPeriod = -1;
  CWideString m_strMemberListPeriod;
  LONG m_lMemberListEntity = -1;
  CWideString m_strMemberListEntity;
  CQxBSTRArray m_memberListNames;
  CQxSafeArray m_memberListIDs;
  CQxSafeArray m_memberListParentIDs;
  VARIANT_BOOL m_vbLogDebugInfo = 0;
  LONG m_lSubCubeSizeBefore = 0;
  LONG m_lSubCubeSizeAfter = 0;
  LONG m_lNumExpCalls = 0;
  LONG m_lNumConCalls = 0;
  LONG m_lNumSetDataCalls = 0;
  LONG m_lNumEliminationTransactions = 0;
  LONG m_lNumReportingTransactions = 0;
  DOUBLE m_dtStart = 0.0;
  BOOL m_bStartValid = TRUE;
  VARIANT_BOOL m_vbLogDebugInfoForExp = 0;
  CQxSafeArray m_conDetails[29];
  CQxBSTRArray m_conDetailNatures;  // the 30th column of the Con batch
  LONG m_lNumConDetails = 0;
  CQxSafeArray m_validationICTransDetailCells[8];
};
