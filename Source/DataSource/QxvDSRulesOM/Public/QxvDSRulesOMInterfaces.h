// QxvDSRulesOMInterfaces.h - the rules object's interfaces and the module's identifiers.
//
// The rules object CQxvDSRulesOM implements three dual interfaces: the
// host's IQxvDSRulesOMInit, the scripts' IQxvDSRulesOM (the `QX` object) and
// IQxvDSRulesOMValidate. IQxvDSRulesOMEvents is the type library's source
// interface: the host's member-list object implements it and the component
// calls it through the vtable. The type library's LIBID and the CLSIDs and
// ProgIDs of the module's classes follow the interfaces.
//
// ORDER: slots are fixed; never reorder. Hosts, scripts and the component's
// own objects call these methods by vtable slot and by DISPID (slot - 6).
// The dispatch tables in QxvDSRulesOMDispatch.cpp list the same methods in
// the same order.
//
// A method's [out, retval] parameter, where it has one, is its last; the
// dispatch table says which methods have one. Pointer parameters that are
// not the retval are written through by reference.
#pragma once

#include "QxPlatform.h"

struct IQxvDSRulesOMInit : IDispatch {
  // Every pointer is required; no initialised test.
  virtual HRESULT Initialize(BSTR bstrAppName, IUnknown* pIQxvDSMemberListUnk, IUnknown* pIQxvDSMetadataUnk,
                             IUnknown* pIQxvDSDataUnk, IUnknown* pIQxvDSCalcStatusUnk,
                             IUnknown* pIQxvDSSystemInfoUnk, IUnknown* pIQxvDSSQLUnk,
                             IUnknown* pIQxvDSOrgByPeriodUnk, IUnknown* pIQxxDSSecurityUnk) = 0;  // slot 7
  virtual HRESULT SetRulesFunction(LONG lRulesFunction) = 0;                                      // slot 8
  virtual HRESULT GetRulesFunction(LONG* plRulesFunction) = 0;                                    // slot 9, [out]
  virtual HRESULT InitMembers(BSTR bstrUser, LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                              LONG lValue, DOUBLE dConsolidationTimestamp, IUnknown* pIUnkCurrencyCube,
                              IUnknown* pIUnkNodeCube, IUnknown* pIUnkMDDataBuffer, IUnknown* pIUnkTempCubeCache,
                              IUnknown* pIUnkQMRErrorHandler) = 0;  // slot 10
  virtual HRESULT SubCalculatePostProcessing() = 0;                 // slot 11
  virtual HRESULT SubTranslatePostProcessing() = 0;                 // slot 12
  virtual HRESULT SubConsolidatePostProcessing() = 0;               // slot 13
  // Parameter k receives column k of the calculated-cell list.
  virtual HRESULT GetCalculatedCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralPeriod,
                                     VARIANT* pvaralEntity, VARIANT* pvaralParent, VARIANT* pvaralValue,
                                     VARIANT* pvaralAccount, VARIANT* pvaralICP, VARIANT* pvaralCustom1,
                                     VARIANT* pvaralCustom2, VARIANT* pvaralCustom3,
                                     VARIANT* pvaralCustom4) = 0;  // slot 14
  virtual HRESULT ClearVariablesForEnumCalculatedCells() = 0;      // slot 15
  virtual HRESULT ValidateVBScript(LONG lResourceLanguageID, VARIANT varabRules, VARIANT_BOOL* pvbErrorsWereFound,
                                   VARIANT_BOOL* pvbWarningsWereFound, VARIANT_BOOL* pvbInfoWasProvided,
                                   VARIANT* pvaralErrorLineNumbers, VARIANT* pvaralErrorSeverity,
                                   VARIANT* pvarabstrErrorDescriptions, VARIANT* pvarabstrErrorVBScript,
                                   VARIANT* pvarabstrErrorDetails) = 0;  // slot 16
  virtual HRESULT InitStatutoryMembers(IUnknown* pIUnkPElims, IUnknown* pIUnkReportTransactions,
                                       IUnknown* pIUnkQxvStatutoryDescendantInfo) = 0;  // slot 17
  // Defaults apply only for varbInitLHSDims == VARIANT_TRUE (-1), although the
  // flag is a BOOL. The thirteen IDs are [out].
  virtual HRESULT GetIDsFromPOVString2(BSTR bstrPOV, BOOL varbInitLHSDims, LONG* plScenario, LONG* plYear,
                                       LONG* plPeriod, LONG* plView, LONG* plEntity, LONG* plParent, LONG* plValue,
                                       LONG* plAccount, LONG* plICP, LONG* plCustom1, LONG* plCustom2,
                                       LONG* plCustom3, LONG* plCustom4) = 0;  // slot 18
  // The thirteen IDs in POV order, then the source value.
  virtual HRESULT InitConsolSourceMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                          LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                          LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                          DOUBLE dData) = 0;  // slot 19
  virtual HRESULT GetInputCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralPeriod,
                                VARIANT* pvaralEntity, VARIANT* pvaralParent, VARIANT* pvaralValue,
                                VARIANT* pvaralAccount, VARIANT* pvaralICP, VARIANT* pvaralCustom1,
                                VARIANT* pvaralCustom2, VARIANT* pvaralCustom3,
                                VARIANT* pvaralCustom4) = 0;  // slot 20
  virtual HRESULT ClearVariablesForEnumInputCells() = 0;      // slot 21
  virtual HRESULT SetDimensionID(LONG lDimID) = 0;            // slot 22
  virtual HRESULT SetMemberListIDAndDynamicPOV(LONG lMemberListID, LONG lScenario, LONG lYear, LONG lPeriod,
                                               LONG lEntity) = 0;                            // slot 23
  virtual HRESULT GetMemberLists(VARIANT* pvarabstrListNames) = 0;                           // slot 24
  virtual HRESULT GetMembersInList(VARIANT* pvaralMemberIDs, VARIANT* pvaralParentIDs) = 0;  // slot 25
  virtual HRESULT ClearMemberListVariables() = 0;                                            // slot 26
  virtual HRESULT ClearVariablesForEnumDynamicCells() = 0;                                   // slot 27
  virtual HRESULT GetDynamicCells(VARIANT* pvaralView, VARIANT* pvaralAccount,
                                  VARIANT* pvarabstrExp) = 0;  // slot 28
  virtual HRESULT ClearVariablesForEnumICTransDetailCells() = 0;  // slot 29
  virtual HRESULT GetICTransDetailCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralEntity,
                                        VARIANT* pvaralAccount, VARIANT* pvaralCustom1, VARIANT* pvaralCustom2,
                                        VARIANT* pvaralCustom3, VARIANT* pvaralCustom4) = 0;  // slot 30
};
QX_DECLARE_IID(IQxvDSRulesOMInit, "480D5A7B-1DDE-11D3-A90B-0060B0FCC166")

// The script surface. Properties 7-21 and 68 hand out the dimension objects'
// IDispatch; 49-59 describe the member-list script's current state.
struct IQxvDSRulesOM : IDispatch {
  virtual HRESULT get_Scenario(IDispatch** ppQxvRulesOMScenariosDisp) = 0;      // slot 7
  virtual HRESULT get_Year(IDispatch** ppQxvRulesOMYearsDisp) = 0;              // slot 8
  virtual HRESULT get_Period(IDispatch** ppQxvRulesOMPeriodsDisp) = 0;          // slot 9
  virtual HRESULT get_View(IDispatch** ppQxvRulesOMViewsDisp) = 0;              // slot 10
  virtual HRESULT get_Entity(IDispatch** ppQxvRulesOMEntitiesDisp) = 0;         // slot 11
  virtual HRESULT get_Value(IDispatch** ppQxvRulesOMValuesDisp) = 0;            // slot 12
  virtual HRESULT get_Account(IDispatch** ppQxvRulesOMAccountsDisp) = 0;        // slot 13
  virtual HRESULT get_ICP(IDispatch** ppQxvRulesOMICPsDisp) = 0;                // slot 14
  virtual HRESULT get_Custom1(IDispatch** ppQxvRulesOMCustom1Disp) = 0;         // slot 15
  virtual HRESULT get_Custom2(IDispatch** ppQxvRulesOMCustom2Disp) = 0;         // slot 16
  virtual HRESULT get_Custom3(IDispatch** ppQxvRulesOMCustom3Disp) = 0;         // slot 17
  virtual HRESULT get_Custom4(IDispatch** ppQxvRulesOMCustom4Disp) = 0;         // slot 18
  virtual HRESULT get_Parent(IDispatch** ppQxvRulesOMParentDisp) = 0;           // slot 19
  virtual HRESULT get_AppSettings(IDispatch** ppQxvRulesOMApplicationDisp) = 0;  // slot 20
  virtual HRESULT get_Node(IDispatch** ppQxvRulesOMNodesDisp) = 0;              // slot 21
  virtual HRESULT CreateInputCache(IDispatch** ppIDispCache) = 0;               // slot 22, retval
  virtual HRESULT SetData(LONG lView, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                          LONG lCustom4, DOUBLE dData, BOOL bAddToExitingDataInCache) = 0;  // slot 23
  virtual HRESULT GetCell(BSTR bstrPOV, DOUBLE* pdData) = 0;                                // slot 24, retval
  virtual HRESULT Clear(BSTR bstrPOV) = 0;                                                  // slot 25
  virtual HRESULT ConsolidationCopyAllData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                           LONG lParent, LONG lValue, DOUBLE dMultiplier) = 0;  // slot 26
  virtual HRESULT Exp(BSTR bstrExpression) = 0;                                                 // slot 27
  virtual HRESULT Round(DOUBLE dRoundingValue) = 0;                                             // slot 28
  virtual HRESULT NoRound() = 0;                                                                // slot 29
  // The flow flag comes before the balance flag.
  virtual HRESULT DefaultTranslate(DOUBLE dRateForBalanceAccounts, DOUBLE dRateForFlowAccounts,
                                   VARIANT_BOOL varbUsePVAForFlowAccounts,
                                   VARIANT_BOOL varbUsePVAForBalanceAccounts) = 0;  // slot 30
  virtual HRESULT TransPeriodic(BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1,
                                BSTR bstrFactor2) = 0;  // slot 31
  virtual HRESULT Trans(BSTR bstrDestPOV, BSTR bstrSourcePOV, BSTR bstrFactor1, BSTR bstrFactor2) = 0;  // slot 32
  virtual HRESULT NoInput(BSTR bstrPOV) = 0;                                                             // slot 33
  virtual HRESULT DistributeBase(BSTR bstrEntity, BSTR bstrDestination, BSTR bstrSourceExpression) = 0;  // slot 34
  virtual HRESULT Alloc(BSTR bstrSourcePOV, BSTR bstrDestinationPOV, BSTR bstrEntityList, BSTR bstrAllocExp,
                        BSTR bstrPlugPOV) = 0;  // slot 35
  virtual HRESULT CalculateRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lValue,
                                LONG lRateAccount, DOUBLE* dRate) = 0;                      // slot 36, retval
  virtual HRESULT OpenDataUnit(BSTR bstrSourcePOV, IDispatch** ppQxvRulesOMDataUnitDisp) = 0;  // slot 37, retval
  virtual HRESULT Con(BSTR bstrDestinationPOV, DOUBLE dFactor, BSTR bstrNature) = 0;          // slot 38
  // The flag is written as VT_I2 -1 or 0.
  virtual HRESULT GetCellNoData(BSTR bstrPOV, VARIANT* pvarbIsNoData, DOUBLE* pdData) = 0;  // slot 39, retval
  virtual HRESULT GetCellType(BSTR bstrPOV, BSTR* pbstrCellType) = 0;                      // slot 40, retval
  virtual HRESULT CalcStatus(BSTR bstrPOV, BSTR* pbstrCalcStatus) = 0;                     // slot 41, retval
  virtual HRESULT ReviewStatus(BSTR bstrPOV, BSTR* pbstrReviewStatus) = 0;                 // slot 42, retval
  virtual HRESULT ReviewStatusUsingPhaseID(BSTR bstrPOV, LONG lPhaseID,
                                           BSTR* pbstrCalcStatus) = 0;   // slot 43, retval
  virtual HRESULT GetRate(BSTR bstrPOV, DOUBLE* pdRate) = 0;             // slot 44, retval
  virtual HRESULT ABSExp(BSTR bstrExpression) = 0;                       // slot 45
  virtual HRESULT GetUser(BSTR* pbstrUser) = 0;                          // slot 46, retval
  virtual HRESULT GetTask(BSTR* pbstrTask) = 0;                          // slot 47, retval
  virtual HRESULT Input(BSTR bstrPOV) = 0;                               // slot 48
  virtual HRESULT get_Dimension(BSTR* pbstrDimension) = 0;               // slot 49
  virtual HRESULT get_DimensionID(LONG* plDimensionID) = 0;              // slot 50
  virtual HRESULT get_MemberListID(LONG* plMemberListID) = 0;            // slot 51
  virtual HRESULT get_MemberListScenario(BSTR* pbstrMemberListScenario) = 0;  // slot 52
  virtual HRESULT get_MemberListScenarioID(LONG* plMemberListScenarioID) = 0;  // slot 53
  virtual HRESULT get_MemberListYear(BSTR* pbstrMemberListYear) = 0;          // slot 54
  virtual HRESULT get_MemberListYearID(LONG* plMemberListYearID) = 0;          // slot 55
  virtual HRESULT get_MemberListPeriod(BSTR* pbstrMemberListPeriod) = 0;      // slot 56
  virtual HRESULT get_MemberListPeriodID(LONG* plMemberListPeriodID) = 0;      // slot 57
  virtual HRESULT get_MemberListEntity(BSTR* pbstrMemberListEntity) = 0;      // slot 58
  virtual HRESULT get_MemberListEntityID(LONG* plMemberListEntityID) = 0;      // slot 59
  // Reaches the method as the script passed it: a script's array variable is
  // VT_BYREF | VT_VARIANT referring to VT_BYREF | VT_ARRAY | VT_VARIANT.
  virtual HRESULT SetMemberLists(VARIANT varabstrListNames) = 0;               // slot 60
  virtual HRESULT AddMemberToList(BSTR bstrLabel) = 0;                         // slot 61
  virtual HRESULT AddMemberToListUsingIDs(LONG lMemberID) = 0;                 // slot 62
  virtual HRESULT AddMembersToListUsingIDs(VARIANT varalMemberIDs) = 0;        // slot 63
  virtual HRESULT AddEntityToList(BSTR bstrParent, BSTR bstrEntity) = 0;       // slot 64
  virtual HRESULT AddEntityToListUsingIDs(LONG lParentID, LONG lEntityID) = 0;  // slot 65
  virtual HRESULT AddEntitiesToListUsingIDs(VARIANT varalEntityIDs, VARIANT varalParentIDs) = 0;  // slot 66
  virtual HRESULT ImpactStatus(BSTR bstrPOV) = 0;                                                // slot 67
  virtual HRESULT get_Currency(IDispatch** ppQxvRulesOMCurrenciesDisp) = 0;                     // slot 68
  virtual HRESULT GetCellRealData(BSTR bstrPOV, VARIANT* pvarbIsRealData, DOUBLE* pdData) = 0;  // slot 69, retval
  virtual HRESULT Dynamic(BSTR bstrPOV) = 0;                                                     // slot 70
  virtual HRESULT ContainsCellText(BSTR bstrPOV, BOOL* pvarbContainsCellText) = 0;  // slot 71, retval (-1 or 0)
  virtual HRESULT SetDataWithPOV(BSTR bstrPOV, DOUBLE dData, BOOL bAddToExitingDataInCache) = 0;  // slot 72
  // A 32-bit BOOL holding VARIANT_TRUE (-1) or VARIANT_FALSE.
  virtual HRESULT IsValidDest(BSTR bstrPOV, BOOL* pvarbValidDestinationPOV) = 0;  // slot 73, retval
  virtual HRESULT GetNumLID(BSTR bstrPOV, LONG* plNumLID) = 0;                     // slot 74, retval
  virtual HRESULT LogDebugInfo() = 0;                                              // slot 75
  virtual HRESULT LogDebugInfoForExp() = 0;                                        // slot 76
  virtual HRESULT LogError(BSTR bstrMsg) = 0;                                      // slot 77
  virtual HRESULT LogWarning(BSTR bstrMsg) = 0;                                    // slot 78
  virtual HRESULT LogInfo(BSTR bstrMsg) = 0;                                       // slot 79
  virtual HRESULT SupportsTran(BSTR bstrPOV) = 0;                                  // slot 80
  virtual HRESULT CalculateExchangeRate(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lRateAccount,
                                        LONG lFromCurrID, LONG lToCurrID, DOUBLE* dRate) = 0;  // slot 81, retval
  virtual HRESULT GetCellText(BSTR bstrPOV, BSTR* pbstrCellText) = 0;                          // slot 82, retval
  // Both VARIANTs are [out]: descriptions first, amounts second.
  virtual HRESULT GetLID(BSTR bstrPOV, VARIANT* pvarabstrDetails, VARIANT* pvaradData) = 0;  // slot 83
  // Both results are 32-bit BOOLs holding VARIANT_TRUE (-1) or VARIANT_FALSE.
  virtual HRESULT IsZero(DOUBLE dValue, BOOL* pvbIsZero) = 0;                           // slot 84, retval
  virtual HRESULT IsAlmostEqual(DOUBLE dValue1, DOUBLE dValue2, BOOL* pvbIsEqual) = 0;  // slot 85, retval
  virtual HRESULT GetSubmissionPhase(BSTR bstrPOV, LONG* plPhaseNumber) = 0;            // slot 86, retval
  virtual HRESULT GetSubmissionGroup(BSTR bstrPOV, LONG* plGroupNumber) = 0;            // slot 87, retval
};
QX_DECLARE_IID(IQxvDSRulesOM, "3F6F7B96-1DDD-11D3-A90B-0060B0FCC166")

struct IQxvDSRulesOMValidate : IDispatch {
  virtual HRESULT BeginRulesValidation() = 0;                            // slot 7
  virtual HRESULT EndRulesValidation(IUnknown** ppIUnkQMRRulesInfo) = 0;  // slot 8, [out]
  virtual HRESULT CancelRulesValidation() = 0;                           // slot 9
  virtual HRESULT IsValidating(VARIANT_BOOL* pvbIsValidating) = 0;       // slot 10, retval
};
QX_DECLARE_IID(IQxvDSRulesOMValidate, "2F428402-7FC0-4BD3-9A72-37364706052F")

// The host's member-list service. The type library names no parameters;
// these names are ours. A list ID of -1 means a name the service does not
// have; the member and parent IDs come back as one-dimensional arrays of
// 32-bit IDs, or VT_EMPTY / VT_NULL.
struct IQxvDSRulesOMEvents : IDispatch {
  virtual HRESULT GetMemberListIDFromName(LONG lDimensionID, BSTR bstrListName,
                                          LONG* plListID) = 0;  // slot 7, [out]
  virtual HRESULT EnumMembersInList(LONG lDimensionID, LONG lListID, LONG lScenario, LONG lYear, LONG lPeriod,
                                    LONG lEntity, VARIANT* pvaralMemberIDs,
                                    VARIANT* pvaralParentIDs) = 0;  // slot 8, [out]
};
QX_DECLARE_IID(IQxvDSRulesOMEvents, "5669A22B-3910-4991-BCAD-242BFBACD6F9")

// ---- the type library and the module's classes ------------------------------

// QXVDSRULESOMLib 1.0, "QxvDSRulesOM 1.0 Type Library".
inline constexpr GUID LIBID_QXVDSRULESOMLib = QxGuid("3F6F7B89-1DDD-11D3-A90B-0060B0FCC166");

// The three creatable classes, in object-map order.
inline constexpr CLSID CLSID_QxvDSRulesOM = QxGuid("3F6F7B97-1DDD-11D3-A90B-0060B0FCC166");
inline constexpr char16_t PROGID_QxvDSRulesOM[] = u"Tessarin.QxvDSRulesOM.1";
inline constexpr char16_t VIPROGID_QxvDSRulesOM[] = u"Tessarin.QxvDSRulesOM";

inline constexpr CLSID CLSID_QxvRulesDataUnit = QxGuid("2B2F57C7-119F-49D5-B902-DCC680A0199B");
inline constexpr char16_t PROGID_QxvRulesDataUnit[] = u"QxvDSRulesOM.QxvRulesDataUnit.1";
inline constexpr char16_t VIPROGID_QxvRulesDataUnit[] = u"QxvDSRulesOM.QxvRulesDataUnit";

inline constexpr CLSID CLSID_QxvStatutoryDescendantInfo = QxGuid("806C95C4-DE5C-418E-B967-9DB4B6BE1255");
inline constexpr char16_t PROGID_QxvStatutoryDescendantInfo[] = u"Tessarin.QxvStatutoryDescendantInfo.1";
inline constexpr char16_t VIPROGID_QxvStatutoryDescendantInfo[] = u"Tessarin.QxvStatutoryDescendantInfo";

// The thirteen internal classes: made only inside the component, never
// registered, so they have no ProgIDs.
inline constexpr CLSID CLSID_QxvRulesOMScenarios = QxGuid("7D683063-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMYears = QxGuid("7D683065-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMPeriods = QxGuid("7D683067-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMViews = QxGuid("7D683069-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMEntities = QxGuid("7D68306B-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMValues = QxGuid("7D68306D-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMAccounts = QxGuid("7D68306F-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMICPs = QxGuid("7D683071-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMCustom = QxGuid("7D683073-AF9B-11D2-BCE3-0060B03C8DC5");
inline constexpr CLSID CLSID_QxvRulesOMApplication = QxGuid("1E740621-DE20-481D-9AF2-90C4B08CB8AF");
inline constexpr CLSID CLSID_QxvRulesOMNodes = QxGuid("F7C10A62-4688-48D5-961D-BE05D1908C1F");
inline constexpr CLSID CLSID_QxvRulesOMCurrencies = QxGuid("D51C849E-FBF3-48A3-A418-43163067F26E");
inline constexpr CLSID CLSID_QxvRulesOMDataCache = QxGuid("74D1688C-C7F0-11D2-BCE9-0060B03C8DC5");
