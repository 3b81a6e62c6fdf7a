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
#include "QxFunctionRef.h"
#include "Module/QxvDSRulesOMDispatchTables.h"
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
#include "Dimensions/CQxvRulesOMAccounts.h"
#include "Dimensions/CQxvRulesOMApplication.h"
#include "Dimensions/CQxvRulesOMCurrencies.h"
#include "Dimensions/CQxvRulesOMCustom.h"
#include "Dimensions/CQxvRulesOMEntities.h"
#include "Dimensions/CQxvRulesOMICPs.h"
#include "Dimensions/CQxvRulesOMNodes.h"
#include "Dimensions/CQxvRulesOMPeriods.h"
#include "Dimensions/CQxvRulesOMScenarios.h"
#include "Dimensions/CQxvRulesOMValues.h"
#include "Dimensions/CQxvRulesOMViews.h"
#include "Dimensions/CQxvRulesOMYears.h"
#include "SafeArrays.h"
#include "Module/QxvDSRulesOMModule.h"
#include "WideString.h"
#include "Caches/CMDArrayIndex.h"
#include "RulesObject/CQxvMessageTextSource.h"
#include "Calculation/CQxvDeclaredCellList.h"
#include "QxvRulesFunction.h"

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

struct RULES_ARG;
struct QxvValidationFlags;
class CRulesLineArray;
class CQxvValidationResults;

// The text of a calculation-status word ("OK", "CH ND", "NODATA" ...); the
// caller frees it. S_OK; E_POINTER, E_OUTOFMEMORY.
HRESULT QxCalcStatusText(LONG lStatus, BSTR* pbstrText);
// The text of a review level 0 to 15 ("Not Supported" to "Published"); the
// caller frees it. E_INVALIDARG (a null text) for any other level.
HRESULT QxReviewStatusText(SHORT sLevel, BSTR* pbstrText);
// The impact flag of a value member for QX.ImpactStatus; 0 for none.
LONG QxImpactFlagOfValue(LONG lValue);

// An object of the component, one counted reference.
template <class T>
using QxvObjectPtr = QxComPtr<CQxvObject<T>>;

// Number of dimensions with a metadata interface and a tree (dimension IDs 0 to 11).
inline constexpr int kQxvNumDimensions = 12;

// The element order of the consolidation source cell m_lConsolSource, which
// is not the POV order in which InitConsolSourceMembers takes the members.
// Read the cell through the rules object's ConsolSource accessors, by name.
enum QxvConsolSourceElement : int {
  kQxvConsolSourceScenario = 0,
  kQxvConsolSourceYear,
  kQxvConsolSourcePeriod,
  kQxvConsolSourceEntity,
  kQxvConsolSourceParent,
  kQxvConsolSourceValue,
  kQxvConsolSourceView,
  kQxvConsolSourceAccount,
  kQxvConsolSourceICP,
  kQxvConsolSourceCustom1,  // Custom2 to Custom4 follow
  kQxvConsolSourceElements = kQxvConsolSourceCustom1 + 4,
};

// Rows of the QX.Con detail batch: the room each column is made with, and the
// count at which the batch goes to the data component.
inline constexpr LONG g_lConDetailBatchSize = 1000;

// One consolidation detail row; the members stand in the batch's column order
// (0 to 4 the current data unit, 5 to 12 the destination, 13 to 25 the source
// cell, 26 to 28 the amounts, 29 the nature).
struct CQxvConDetailRow {
  LONG lScenario = -1, lYear = -1, lPeriod = -1, lParent = -1, lEntity = -1;
  LONG lDestEntity = -1, lDestValue = -1, lDestAccount = -1, lDestICP = -1;
  LONG lDestCustom[4] = {-1, -1, -1, -1};
  LONG lSourceScenario = -1, lSourceYear = -1, lSourcePeriod = -1, lSourceView = -1, lSourceParent = -1,
       lSourceEntity = -1, lSourceValue = -1, lSourceAccount = -1, lSourceICP = -1;
  LONG lSourceCustom[4] = {-1, -1, -1, -1};
  DOUBLE dAmount = 0.0;       // what was written: after the sign rule, the factor and rounding
  DOUBLE dSourceValue = 0.0;  // the source cell's value as stored
  DOUBLE dFactor = 0.0;
  CWideString strNature;      // never empty
};

// The list names of a script's array (a VARIANT by reference to a VARIANT
// holding by reference a one-dimensional array of VARIANTs from 0 or 1) as a
// VT_ARRAY|VT_BSTR from 1: name k is element k, element 0 is no name, an
// empty element an empty name. An upper bound below 1 declares no lists:
// S_OK with *pvarOut VT_EMPTY. Any other shape or element type gives E_FAIL,
// a null out-pointer E_POINTER; *pvarOut is then VT_EMPTY. Reports nothing.
HRESULT QxUnpackMemberLists(VARIANT varNames, VARIANT* pvarOut);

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
  HRESULT ContainsCellText(BSTR bstrPOV, BOOL* pvarbContainsCellText) override;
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

  // ---- POV parser ----
  // Run under m_csObject; the dimension objects are called without their locks.
  // Turns a POV text into thirteen member IDs in POV order. The six detail
  // IDs are always written (-2 open or "ALL", -5 for a numeric constant); the
  // seven data-unit and view IDs only with bInitLHSDims (the current data
  // unit and default view, view -1 in validation) or where the text names
  // them. bKeepRelativeKeywords leaves a year or period that is exactly a
  // relative keyword unresolved; bUsePOVCache == 1 (with rules caching on)
  // answers from the POV cache and adds a POV that names no data-unit or view
  // item. strPOV is trimmed in place. Every failure is reported here and its
  // HRESULT returned (a dimension's own lookup has reported a bad label
  // already): the dimension's code with the item's text, 0x8004282F for an
  // ICP on an account that is no ICP account, a callee's HRESULT passed on,
  // 0x80042800 for anything else. The outputs keep what was written before
  // the failure. Null outputs: E_INVALIDARG; before Initialize: E_UNEXPECTED
  // (both unreported).
  HRESULT GetIDsFromPOVString(CWideString& strPOV, BYTE bInitLHSDims, LONG* plScenario, LONG* plYear,
                              LONG* plPeriod, LONG* plView, LONG* plEntity, LONG* plParent, LONG* plValue,
                              LONG* plAccount, LONG* plICP, LONG* plCustom1, LONG* plCustom2, LONG* plCustom3,
                              LONG* plCustom4, BYTE bKeepRelativeKeywords, BYTE bUsePOVCache);
  // GetIDsFromPOVString over a text it reads in place (nothing is trimmed);
  // *pbSplit (when given) tells whether the splitter ran. out in POV order.
  HRESULT GetIDsFromPOVText(std::u16string_view pov, BYTE bInitLHSDims, LONG* const (&out)[13],
                            BYTE bKeepRelativeKeywords, BYTE bUsePOVCache, bool* pbSplit);
  // A cell method's POV: made the running-call text (kept for the error log
  // and, until the call succeeds, the context of its reports), then resolved
  // into the thirteen IDs in POV order, with the current data unit and
  // default view unless bInitLHSDims is FALSE.
  HRESULT CellPOVToIDs(BSTR bstrPOV, LONG (&id)[13], BYTE bInitLHSDims = TRUE);
  // The running-call text as a method shape's context.
  const std::u16string* RunningCallContext() const noexcept { return &m_strInputParametersForErrorLogging.Str(); }
  // Splits an embedded function's argument text ("(\"E#A\", \"[Base]\")")
  // into a VT_ARRAY|VT_BSTR from 0: quotes and parentheses removed, cut at
  // commas, items trimmed and kept whole (an empty item before a comma is an
  // empty element, an empty rest after the last one is none). An empty text
  // gives S_OK and VT_EMPTY. An array failure is reported and returned
  // (0x80040210 making, 0x80040211 filling), the result then VT_EMPTY.
  HRESULT SplitListToSafeArray(const OLECHAR* pszList, VARIANT* pvarResult);

  // ---- cells ----
  // Run under the calling method's lock. Each routine that returns an
  // HRESULT reports what it raises (to m_pIUnkErrorHandler) and returns its
  // HRESULT; anything else is reported and returned as 0x80042800. A caller
  // that raises the failure again reports it a second time. A null
  // out-pointer is E_INVALIDARG, unreported.
  // Raises E_INVALIDARG (flags 1, 1) for an amount that is neither a finite
  // number nor the no-data value: an infinity or another NaN in a cell would
  // pass into every total and every read over it. Every write checks here.
  static void RefuseNonFiniteAmount(DOUBLE dAmount);
  // Whether a POV's scenario, year, period, entity, parent and value (IDs in
  // POV order) are those of the current data unit; bAnyEntity and bAnyPeriod
  // leave that member out of the comparison.
  bool IsInCurrentDataUnit(const LONG (&id)[13], bool bAnyEntity = false, bool bAnyPeriod = false) const noexcept;
  // Rounds to the nearest multiple of m_dRoundingValue, halves away from
  // zero; 0.0, the no-data value and anything not finite stay. S_OK.
  HRESULT RoundValue(DOUBLE& dValue);
  // A node-cube cell of thirteen IDs in POV order, values 6 and 8 read
  // through the entity's cube in the parent's currency; the reads and the
  // writes that add to the cell share it.
  void ReadNodeCell(IQxvDSNodeCube2* pCube, const LONG* id, DOUBLE* pdValue, LONG* plStatus);
  // Before a write that adds dAmount to the node-cube cell of thirteen IDs
  // in POV order: refuses (as RefuseNonFiniteAmount) a sum that would not be
  // finite. Reads the cell only for an amount that can overflow a sum.
  void RefuseNonFiniteNodeSum(const LONG (&id)[13], DOUBLE dAmount);
  // Writes one cell of the current data unit (the caller gives the view and
  // the six details), rounded unless the status is 0x02, with 0x20 lowered to
  // 0x10 where nothing calculated is written: to the currency cube (passed
  // over under Translate when there is a buffer), else the node cube (value
  // 8: nothing, S_OK), else the data buffer; 0x80042804 with none. With
  // bDataBufferOnly only the data buffer is a target. In validation mode
  // nothing is counted or written: S_OK.
  HRESULT WriteCell(LONG lView, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                    LONG lCustom4, DOUBLE dData, BOOL bAddToExistingData, LONG lStatus, BYTE bDataBufferOnly = FALSE);
  // Whether a destination (-2 where open) may be written. A refusal sets
  // *pbValid FALSE and answers its code (0x80042825, 0x80042813, 0x80042826
  // to 0x80042829), except that a currency-rate cell passes; a failing
  // metadata call is passed on, never exempted.
  HRESULT ValidateDestination(LONG lEntity, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                              LONG lCustom3, LONG lCustom4, BYTE* pbValid);
  // Whether a cell filled in from an open destination is a valid
  // intersection of the current entity and value. FALSE is no failure; a
  // failing metadata call answers its HRESULT with *pbValid FALSE.
  HRESULT CheckDestinationIntersection(LONG lAccount, LONG lRequestedAccount, LONG lRequestedICP,
                                       LONG lRequestedCustom1, LONG lRequestedCustom2, LONG lRequestedCustom3,
                                       LONG lRequestedCustom4, LONG lICP, LONG lCustom1, LONG lCustom2,
                                       LONG lCustom3, LONG lCustom4, BYTE* pbValid);
  // Completes an allocation key (open ICP 0x7F000000, open customs 0) and
  // tests it; 0x8004282A for a missing or parent account or an invalid
  // intersection. The key changes only on success.
  HRESULT CompleteDestinationKey(CMDArrayIndex<6>& key);
  // Reads one cell by POV from the current cubes, the temporary cube cache or
  // the data component: its value (0.0 for no data) and flags. In validation
  // mode S_OK and 0.0 at once. 0x80042806 for an open account, 0x80042826 to
  // 0x80042829 for an open custom without a default.
  // pResolved: the thirteen IDs the caller's own parse of the same POV gave
  // within the same call, so that the POV is not resolved again.
  HRESULT ReadCell(const CWideString& strPOV, DOUBLE* pdData, VARIANT_BOOL* pvbNoData, VARIANT_BOOL* pvbRealData,
                   const LONG (*pResolved)[13] = nullptr);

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
  // A cache that cannot be emptied stays lent, and its failure is the answer.
  HRESULT ReleaseDataCache(LONG lSlot);
  // Gives back every lent slot; tries them all and returns the first failure.
  HRESULT ReleaseAllDataCaches();
  // CreateDataCache over the current cubes; the caller owns the reference.
  HRESULT NewDataCache(IDispatch** ppIDispCache);
  // What the checked builds assert after each change of the pool: the in-use
  // vector and the lent bits agree, no bit lies beyond the pool, a lent slot has its cache.
  // It only reads, from the pool's own memory: no system array call, lock or report.
  bool PoolAgrees() const noexcept;
  // Exchanges the caches of two slots (their lent state stays with the slot
  // numbers), both or, raising 0x80040211 when the vector cannot be reached, neither.
  void SwapPoolSlots(LONG lSlotA, LONG lSlotB);
  // A pooled cache over the current cubes, loaded with the records of the
  // thirteen IDs (POV order), and their count; raises what fails. The pool
  // keeps the cache alive until ReleaseAllDataCaches.
  IQxvRulesOMDataCache* LoadPooledCache(const LONG (&id)[13], LONG* plCount);
  // Record i of a cache: its thirteen IDs in POV order, value and no-data flag.
  static HRESULT GetCacheRecord(IQxvRulesOMDataCache* pCache, LONG i, LONG (&r)[13], DOUBLE* pdValue,
                                VARIANT_BOOL* pvbNoData);

  // ---- status, cell text and line items ----
  // How a status, text or line-item method resolves its POV: as written, or
  // with the current data unit and default view, or that and each open
  // detail member filled (from the consolidation source cell under
  // Consolidate, else account and customs 0 and ICP 0x7F000000).
  enum class AttributePOV { kAsWritten, kDataUnitDefaults, kCellDefaults };
  // Run under m_csObject. The shape of these methods: the POV resolved
  // without the POV cache and kept as the error context until the call ends;
  // a failure raised by the resolution or the body reported with the POV
  // text; after a failure *pbstrOut (when given) freed and null.
  HRESULT RunAttributeMethod(BSTR bstrPOV, AttributePOV how, BSTR* pbstrOut,
                             QxFunctionRef<void(const LONG (&)[13], HRESULT&)> body);

  // ---- debug information ----
  // Run under m_csObject. QX.LogDebugInfo switches on the routine summary
  // (m_vbLogDebugInfo: start time and sub-cube size taken then), and
  // QX.LogDebugInfoForExp one line per QX.Exp. Until the summary the rules
  // object counts: m_lNumExpCalls (+1 per QX.Exp), m_lNumConCalls (+1 per
  // QX.Con), m_lNumSetDataCalls (+1 per write of WriteCell),
  // m_lNumEliminationTransactions (+1 per node-cube write of QX.Con) and
  // m_lNumReportingTransactions (+1 per QX.Con detail row), the last two
  // outside validation only. The post-processing methods send the summary
  // (WriteSubDebugInfo) and then reset (ResetDebugInfoCounters).
  //
  // The local time now, as the debug texts take it.
  static DATE DebugInfoNow();
  // Whether a QX.Exp statement takes its start time: either switch is on.
  bool DebugInfoTimesStatements() const { return m_vbLogDebugInfo || m_vbLogDebugInfoForExp; }
  // Whether a QX.Exp statement that wrote lCellsWritten cells sends its line:
  // with QX.LogDebugInfoForExp, or with QX.LogDebugInfo from 100000 cells on.
  bool WantsExpDebugInfo(LONG lCellsWritten) const {
    return m_vbLogDebugInfoForExp || (m_vbLogDebugInfo && lCellsWritten >= 100000);
  }
  // The line of one QX.Exp statement (its text as passed, the cells it wrote,
  // its start and end), sent only while m_vbLogDebugInfo is set: information
  // below 50000 cells, a warning below 100000, an error from then on. Never
  // fails: whatever fails while the text is made drops the message.
  void WriteExpDebugInfo(const CWideString& strStatement, LONG lCellsWritten, DATE dtStart, DATE dtEnd);
  // The routine summary, as information, only while m_vbLogDebugInfo is set;
  // reads the sub-cube size after. Never fails, as WriteExpDebugInfo.
  void WriteSubDebugInfo();
  // Clears the two debug flags, the two sub-cube sizes and the five counters.
  void ResetDebugInfoCounters();

  // ---- consolidation (QX.Con) ----
  // Run under m_csObject, held by QX.Con, the translation statements or the
  // post-processing method that calls them.
  // The members of the consolidation source cell, by name.
  LONG ConsolSourceScenario() const { return m_lConsolSource[kQxvConsolSourceScenario]; }
  LONG ConsolSourceYear() const { return m_lConsolSource[kQxvConsolSourceYear]; }
  LONG ConsolSourcePeriod() const { return m_lConsolSource[kQxvConsolSourcePeriod]; }
  LONG ConsolSourceView() const { return m_lConsolSource[kQxvConsolSourceView]; }
  LONG ConsolSourceEntity() const { return m_lConsolSource[kQxvConsolSourceEntity]; }
  LONG ConsolSourceParent() const { return m_lConsolSource[kQxvConsolSourceParent]; }
  LONG ConsolSourceValue() const { return m_lConsolSource[kQxvConsolSourceValue]; }
  LONG ConsolSourceAccount() const { return m_lConsolSource[kQxvConsolSourceAccount]; }
  LONG ConsolSourceICP() const { return m_lConsolSource[kQxvConsolSourceICP]; }
  // Custom n, n from 1 to 4.
  LONG ConsolSourceCustom(int n) const { return m_lConsolSource[kQxvConsolSourceCustom1 + n - 1]; }
  // The thirteen outputs (POV order) receive the cell a QX.Con destination
  // text names, read relative to the consolidation source cell, bent to the
  // account's custom tops and ICP rule and checked. The first failing check
  // decides: 0x8004282A another scenario, year, period, parent or view;
  // 0x8004284D another entity in value 5, a value other than 4 and 5, or an
  // elimination whose immediate child cannot be asked; 0x8004284E to
  // 0x80042851 a custom not allowed; 0x80042852 a forbidden ICP or an invalid
  // intersection; a parse or component failure passed on. Every failure is
  // reported here; the outputs are then not to be used.
  HRESULT BuildConDestination(const CWideString& strDestinationPOV, LONG* plScenario, LONG* plYear, LONG* plPeriod,
                              LONG* plView, LONG* plEntity, LONG* plParent, LONG* plValue, LONG* plAccount,
                              LONG* plICP, LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4);
  // The sign class of a cell: *pbNotIn1To2 FALSE for the cell type codes 1
  // and 2, TRUE for every other. A failing metadata call is reported and
  // returned, the answer then FALSE.
  HRESULT CellTypeCodeNotIn1To2(LONG lAccount, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                BYTE* pbNotIn1To2);
  // Whether an amount taken from one cell into another changes its sign: only
  // when the account or a custom member differs (the ICP does not count) are
  // the sign classes of both asked, the source's first; *pbSwitch is TRUE when
  // they differ. A failure (reported by CellTypeCodeNotIn1To2) is returned
  // with *pbSwitch FALSE.
  HRESULT SignSwitchesBetween(LONG lFromAccount, const LONG (&fromCustoms)[4], LONG lToAccount,
                              const LONG (&toCustoms)[4], BYTE* pbSwitch);
  // The detail-row batch. AppendConDetailRow stores a row at the end of the
  // batch (making the thirty columns for the first) and hands the batch over
  // when it holds g_lConDetailBatchSize rows; FlushConDetails hands the
  // pending rows to the data component and empties the batch. Both raise a
  // CQMRException: 0x80040211 when a column cannot be made, filled, resized
  // or lent, the data component's code when it refuses the rows (the batch
  // is then dropped, never offered again); on success they answer the data component's
  // success code (S_OK without a hand-over).
  HRESULT AppendConDetailRow(const CQxvConDetailRow& row);
  HRESULT FlushConDetails();
  // Drops the pending rows and their columns, silently.
  void DiscardConDetails() noexcept;
  // The same at a reset, with a warning naming the rows dropped unsent.
  void DropPendingConDetails() noexcept;

  // ---- expression statements (QX.Exp, QX.ABSExp) ----
  // Run under m_csObject. An operand shape is six member IDs in detail order:
  // a member where every record has it, -2 where records differ, -5 in all
  // six for a constant. A destination key holds the destination's details,
  // -2 where it leaves a dimension open.
  // Record lItem of a cache: its six details, value and no-data flag.
  HRESULT GetCacheItemDetailKey(LONG lItem, CMDArrayIndex<6>& key, DOUBLE* pdValue, VARIANT_BOOL* pvbNoData,
                                IQxvRulesOMDataCache* pCache);
  // Copies the records of the cache in lSlot onto the member list of one
  // detail dimension (0 account, 1 ICP, 2 to 5 Custom1 to Custom4) for the
  // account (-2: each record's own); the slot then holds a new cache.
  HRESULT RekeyCacheDimension(SHORT nDimension, LONG lAccount, IQxvDSTreeInfo* pTree, LONG lSlot);
  // Re-keys the operand in every dimension the destination leaves open and
  // the shape fixes, and marks those entries -2.
  HRESULT MatchOperandToDestination(LONG (&shape)[6], CMDArrayIndex<6> destKey, LONG lSlot);
  // Brings two operands into the form an operator needs: for + and - each
  // operand that has items and is no constant is matched to the destination;
  // for * and / both are re-keyed in each dimension the destination leaves
  // open and both fix (a constant is not). Nothing when both are empty, or
  // one is under * or /. Slot -1 counts as empty.
  HRESULT AlignOperands(OLECHAR chOperator, LONG (&leftShape)[6], LONG (&rightShape)[6], CMDArrayIndex<6> destKey,
                        LONG lLeftSlot, LONG lRightSlot);
  // The binary operators: the left and right operand slots combined into the
  // empty result slot, never with a no-data item. An operand with a constant
  // (one item on account -5), + and -, * and / (a dimension only one operand
  // spans broadcasts that operand's items over the other's); * and / of
  // operands that span the same dimensions go to MultiplyDivideMatched.
  // 0x80042802 for an unknown operator where a value is computed, or no
  // constant in ApplyOperatorWithConstant; a callee's failure passed on.
  // Each reports what it raises; E_UNEXPECTED (unreported) before Initialize.
  HRESULT ApplyOperatorWithConstant(OLECHAR chOperator, CMDArrayIndex<6> leftShape, CMDArrayIndex<6> rightShape,
                                    CMDArrayIndex<6> destKey, LONG lLeftSlot, LONG lRightSlot, LONG lResultSlot);
  HRESULT ApplyAddSubtract(OLECHAR chOperator, CMDArrayIndex<6> leftShape, CMDArrayIndex<6> rightShape,
                           CMDArrayIndex<6> destKey, LONG lLeftSlot, LONG lRightSlot, LONG lResultSlot);
  HRESULT ApplyMultiplyDivide(OLECHAR chOperator, CMDArrayIndex<6> leftShape, CMDArrayIndex<6> rightShape,
                              CMDArrayIndex<6> destKey, LONG lLeftSlot, LONG lRightSlot, LONG lResultSlot);
  HRESULT MultiplyDivideMatched(OLECHAR chOperator, CMDArrayIndex<6> leftShape, CMDArrayIndex<6> rightShape,
                                CMDArrayIndex<6> destKey, LONG lLeftSlot, LONG lRightSlot, LONG lResultSlot);
  // The value of one embedded QX. call (the whole token: one of the 28 names,
  // ASCII case ignored, and its argument list); *pdValue is the caller's
  // preset and stays where a function gives no value (QX.VIEW.PERIODNUMBER,
  // QX.PERIOD.NUMPERINGEN) or fails. 0x8004282E for no known name,
  // 0x8004282D for a wrong number of arguments, 0x80042876 for QX.ENTITY.SUM
  // outside Allocate or the two above outside Dynamic, 0x80042835 for
  // QX.ENTITY.SUM without an allocation's entity list; a worker's failure is
  // passed on. Reports what it raises.
  HRESULT EvaluateEmbeddedFunction(const OLECHAR* pszCall, DOUBLE* pdValue);
  // The allocation context that QX.ENTITY.SUM reads (m_bstrAllocEntityList,
  // m_bstrAllocEntityLabel): QX.Alloc sets its entity list ("[Base]" or a
  // member list's name) and the entity whose base entities "[Base]" means
  // for its run, and clears it afterwards. Copies; null leaves a field unset.
  void SetAllocEntityContext(const OLECHAR* pszEntityList, const OLECHAR* pszEntityLabel);
  void ClearAllocEntityContext() noexcept;
  // The text that replaces an embedded call: its value with six decimals
  // ("%f"), however long; FALSE for an infinity or a NaN, which no number
  // token can carry.
  static bool FormatEmbeddedValue(DOUBLE dValue, CWideString& strText);
  // A number literal as the locale writes it (its decimal point): raises
  // 0x80042800 with pszMessage as the parameter when the point cannot be
  // had or the number lies beyond the doubles (1e999).
  static DOUBLE ReadNumberLiteral(const OLECHAR* pszNumber, const OLECHAR* pszMessage);
  // ---- declared cells (CQxvDSRulesOM_DeclaredCells.cpp) ----
  // Run under m_csObject. The five lists, as views over their columns:
  // QX.NoInput's calculated cells and QX.Input's input cells (twelve columns
  // in cell-list order: scenario, year, period, entity, parent, value,
  // account, ICP, Custom1 to Custom4), QX.Dynamic's cells (view, account,
  // formula), and QX.SupportsTran's transaction cells (eight columns:
  // scenario, year, entity, account, Custom1 to Custom4), collected outside
  // validation for the host and in validation mode for the rules-validation
  // run, which hands them over and empties them.
  CQxvDeclaredCellList CalculatedCellList() noexcept { return CQxvDeclaredCellList(m_calculatedCells); }
  CQxvDeclaredCellList InputCellList() noexcept { return CQxvDeclaredCellList(m_inputCells); }
  CQxvDeclaredCellList DynamicCellList() noexcept {
    return CQxvDeclaredCellList(m_dynamicViews, m_dynamicAccounts, m_dynamicExpressions);
  }
  CQxvDeclaredCellList ICTransDetailCellList() noexcept { return CQxvDeclaredCellList(m_icTransDetailCells); }
  CQxvDeclaredCellList ValidationICTransDetailCellList() noexcept {
    return CQxvDeclaredCellList(m_validationICTransDetailCells);
  }

  // ---- rule-file check (CQxvDSRulesOMValidateVBScript.cpp) ----
  // Run under m_csObject, which ValidateVBScript holds. Each routine runs
  // under the catch ladder: a CQMRException is reported (with no handler,
  // except ValidateRulesLine, which reports to m_pIUnkErrorHandler) and its
  // HRESULT returned; anything else is 0x80041C80 (ValidateRulesLine:
  // 0x80042800). A failure a routine receives is passed on, flags 0, 0.
  // Writes lMode into the validation mode of this object and of its sixteen
  // dimension objects, directly, without their locks.
  void SetValidationMode(LONG lMode);
  // ---- rules validation run (CQxvDSRulesOM_Validation.cpp) ----
  // Empties the validation transaction-cell list.
  void ClearValidationLists() noexcept;
  // No data unit and no consolidation source: members -1, source value 0.0.
  void ClearDataUnitForValidation() noexcept;
  // The description of an HRESULT from the system-information component, in
  // m_lResourceLanguageID; its failure is returned.
  HRESULT DescribeHResult(HRESULT hr, CWideString& description);
  // One finding: the severity's format text (4025, 4304, 4305) filled with
  // lLineIndex + 1 and text. 0x80040211 when it cannot be stored.
  HRESULT AddValidationMessage(LONG lLineIndex, LONG lSeverity, const CWideString& text, const CWideString& script,
                               const CWideString& details, CQxvValidationResults& results);
  // The checks of one argument by its kind; each clears flags and raises the
  // flag of each finding it adds. S_OK whenever the check could be made.
  // ValidateArgument reads the literal first (an argument that is none is an
  // information finding on the statement); ValidateLiteralArgument checks
  // one that was read.
  HRESULT ValidateArgument(LONG lLineIndex, const CWideString& line, RULES_ARG& arg, QxvValidationFlags& flags,
                           CQxvValidationResults& results);
  HRESULT ValidatePOVArgument(LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                              CQxvValidationResults& results);
  // A call of a marked row: with every argument a literal, the real method
  // is called in validation mode 1 under the rules function it needs, which
  // is set back afterwards; otherwise the first other argument is an
  // information finding and the literal ones are checked by their kinds.
  HRESULT ValidateByCall(LONG lLineIndex, const CWideString& line, LONG lRow, const CWideString& name,
                         LONG lNumArgs, RULES_ARG* args, QxvValidationFlags& flags, CQxvValidationResults& results);

  // ---- exchange rates ----
  // Run under m_csObject; they read, never write. Each routine that returns
  // an HRESULT reports what it raises (to m_pIUnkErrorHandler) and returns
  // it; anything else is reported and returned as 0x80042800. A null
  // out-pointer is E_INVALIDARG, unreported. m_lAppCurrency and its two
  // custom members are scratch of the last triangulation.
  // One rate cell (entity and value; 0 and 0 at the application level),
  // direct, else the reverse cell inverted: *pbFound TRUE with the rate, or
  // FALSE with 1.0.
  HRESULT ReadRateCell(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lValue, LONG lRateAccount,
                       LONG lFromCustom1, LONG lToCustom2, DOUBLE* pdRate, BYTE* pbFound);
  // The rate from the entity's currency to the currency of lValue: 1.0 for
  // one currency (nothing read); 0x80042855 when either has none.
  HRESULT ComputeRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lValue, LONG lRateAccount,
                      DOUBLE* pdRate);
  // The rate between two given currencies, by the same fallbacks.
  HRESULT ComputeExchangeRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lRateAccount,
                              LONG lFromCurrency, LONG lToCurrency, DOUBLE* pdRate);

  // ---- translation (QX.Trans, QX.TransPeriodic, QX.DefaultTranslate) ----
  // Run under m_csObject. View 2 is year-to-date, view 1 periodic; the
  // previous period is the one whose ID is one less.
  // The POV parser with its outputs in POV order, without the POV cache; trims strPOV.
  HRESULT ParsePOV(CWideString& strPOV, BYTE bInitLHSDims, LONG (&id)[13]);
  // A period's position within its frequency, 0 for the first. Raises what fails.
  LONG PeriodPosition(LONG lPeriod);
  // The previous period's value of a cell of the current data unit (six
  // details) in lView, from the currency cube; 0.0 without data. 0x80042800
  // without a cube. Raises what fails.
  DOUBLE ReadPriorTranslatedValue(LONG lView, const LONG* plDetails);
  // The previous period's value of a source cell (thirteen IDs, its own
  // period) from the data component; 0.0 without data. Raises what fails.
  DOUBLE ReadPriorSourceValue(const LONG (&id)[13]);

  // ---- allocation (QX.Alloc, CQxvDSRulesOM_Allocation.cpp) ----
  // Run under m_csObject. Each reports what it raises (to m_pIUnkErrorHandler)
  // and returns its HRESULT; anything else is reported and returned as
  // 0x80042800; E_UNEXPECTED (unreported) before Initialize.
  // The value of a factor expression of numbers, cells (0.0 without data),
  // embedded functions and + - * /, applied left to right in postfix order;
  // each intermediate result passes on as a "%f" text, six decimals, the last
  // keeps full precision; x / 0 and 0 / x are 0.0. 0x8004282C when operators
  // + 1 differ from operands, 0x80042804 for an operator or operand out of
  // place. *pdValue is 0.0 until a value is computed.
  HRESULT EvaluateScalarExpression(const OLECHAR* pszExpression, DOUBLE* pdValue);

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
  // Set while QX.DistributeBase runs its statements: each writes another
  // entity's cells, which only the data buffer may take.
  BYTE m_bStatementsToDataBufferOnly = FALSE;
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
  // Element order: QxvConsolSourceElement (scenario, year, period, entity,
  // parent, value, view, account, ICP, Custom1 to Custom4).
  LONG m_lConsolSource[kQxvConsolSourceElements] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  DOUBLE m_dConsolSourceData = 0.0;
  DOUBLE m_dRoundingValue = 0.0;
  LONG m_lAppCurrency = -1;
  LONG m_lAppCurrencyCustom1 = -1;
  LONG m_lAppCurrencyCustom2 = -1;
  LONG m_lNumDataCaches = 10;
  CQxSafeArray m_dataCaches;
  CQxSafeArray m_dataCacheInUse;
  // The pool as the statements use it, beside the two vectors (which stay as
  // they are): each slot's cache as its interface, without a reference of
  // its own (m_dataCaches holds one), and one bit a slot lent.
  IQxvRulesOMDataCache* m_pPooledCaches[10] = {};
  unsigned m_lentSlots = 0;
  BSTR m_bstrPoolCallText = nullptr;  // the running-call text for InitMembers, refilled per acquire
  CQxSafeArray m_calculatedCells[12];
  CQxSafeArray m_inputCells[12];
  CQxSafeArray m_dynamicViews;
  CQxSafeArray m_dynamicAccounts;
  CQxBSTRArray m_dynamicExpressions;
  CQxSafeArray m_icTransDetailCells[8];
  QxCriticalSection m_csObject{QxLockRank::Object};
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
  DATE m_dtStart = 0.0;
  BOOL m_bStartValid = TRUE;  // the date-time status of m_dtStart
  VARIANT_BOOL m_vbLogDebugInfoForExp = 0;
  CQxSafeArray m_conDetails[29];
  CQxBSTRArray m_conDetailNatures;  // the 30th column of the Con batch
  LONG m_lNumConDetails = 0;
  CQxSafeArray m_validationICTransDetailCells[8];

  // The metadata's answers that one QX.Exp statement reuses: the metadata does
  // not change during a statement, and the records it writes mostly share
  // their account and most customs with the record before. Each keeps the
  // last question and its answer; active only while EvaluateExpression runs.
  struct CQxvStatementAnswers {
    struct Answer {
      bool known = false;
      LONG member = 0;
      LONG account = 0;
      VARIANT_BOOL value = VARIANT_FALSE;
    };
    bool active = false;
    Answer customForAccount[4];  // IQxvDSMetadata::IsValidCustomForAccount, per custom dimension
    Answer accountCalculated;    // IQxvDSAccounts::GetIsCalculated
    Answer customCalculated[4];  // IQxvDSCustom::GetIsCalculated, per custom dimension
  } m_statementAnswers;
};
