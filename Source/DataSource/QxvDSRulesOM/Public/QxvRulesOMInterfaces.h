// QxvRulesOMInterfaces.h - the interfaces of the objects the rules object hands out.
//
// The twelve dimension interfaces that scripts reach through `QX.Scenario`
// ... `QX.Node` (one Custom interface serves Custom1 to Custom4, one
// Entities interface serves Entity and Parent), the data cache, the data
// unit that `QX.OpenDataUnit` makes, and the statutory descendant
// information that the host makes. All are dual.
//
// ORDER: slots are fixed; never reorder. Scripts call by DISPID, the rules
// object and the data unit call some methods by vtable slot. DISPID =
// slot - 6, except in IQxvStatutoryDescendantInfo (DISPID 4 is unused, so
// from slot 10 on it is slot - 5). The dispatch tables in
// QxvDSRulesOMDispatch.cpp list the same methods in the same order.
//
// A dimension method's result is its last parameter, the [out, retval];
// short results (AccountTypeID, Decimal, Scale) travel as VT_I2, boolean
// ones as VARIANT_BOOL.
#pragma once

#include "QxPlatform.h"

struct IQxvRulesOMScenarios : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;       // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;       // slot 8
  virtual HRESULT ID(LONG* plItemID) = 0;                                  // slot 9
  virtual HRESULT Member(BSTR* pbstrMember) = 0;                           // slot 10
  virtual HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) = 0;               // slot 11
  virtual HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) = 0;               // slot 12
  virtual HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) = 0;               // slot 13
  virtual HRESULT ConsolidateYTD(BSTR bstrMember, VARIANT_BOOL* pvarbConsolidateYTD) = 0;  // slot 14
  virtual HRESULT DefaultView(BSTR bstrMember, BSTR* pbstrDefaultView) = 0;                 // slot 15
  virtual HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) = 0;  // slot 16
  virtual HRESULT DefaultFreq(BSTR bstrMember, BSTR* pbstrDefaultFreq) = 0;                       // slot 17
  virtual HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) = 0;                    // slot 18
  virtual HRESULT NumPeriods(BSTR bstrLabel, LONG* plNumPeriods) = 0;                             // slot 19
  virtual HRESULT SupportsProcessManagement(BSTR bstrLabel,
                                            VARIANT_BOOL* pvarbSupportsProcessManagement) = 0;  // slot 20
};
QX_DECLARE_IID(IQxvRulesOMScenarios, "7D683062-AF9B-11D2-BCE3-0060B03C8DC5")

struct IQxvRulesOMYears : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;  // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;  // slot 8
  virtual HRESULT IsFirst(VARIANT_BOOL* pbIsFirst) = 0;               // slot 9
  virtual HRESULT IsLast(VARIANT_BOOL* pbIsLast) = 0;                 // slot 10
  virtual HRESULT ID(LONG* plItemID) = 0;                             // slot 11
  virtual HRESULT Member(BSTR* pbstrMember) = 0;                      // slot 12
};
QX_DECLARE_IID(IQxvRulesOMYears, "7D683064-AF9B-11D2-BCE3-0060B03C8DC5")

struct IQxvRulesOMPeriods : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;  // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;  // slot 8
  virtual HRESULT IsFirst(VARIANT_BOOL* pbIsFirst) = 0;               // slot 9
  virtual HRESULT IsLast(VARIANT_BOOL* pbIsLast) = 0;                 // slot 10
  virtual HRESULT ID(LONG* plItemID) = 0;                             // slot 11
  virtual HRESULT Member(BSTR* pbstrMember) = 0;                      // slot 12
  virtual HRESULT Number(LONG* plCurrentPeriodNumber) = 0;            // slot 13
  // An empty member means the current period.
  virtual HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) = 0;  // slot 14
};
QX_DECLARE_IID(IQxvRulesOMPeriods, "7D683066-AF9B-11D2-BCE3-0060B03C8DC5")

struct IQxvRulesOMViews : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;  // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;  // slot 8
  virtual HRESULT Member(BSTR* pbstrMember) = 0;                      // slot 9
};
QX_DECLARE_IID(IQxvRulesOMViews, "7D683068-AF9B-11D2-BCE3-0060B03C8DC5")

struct IQxvRulesOMEntities : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;          // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;          // slot 8
  virtual HRESULT Member(BSTR* pbstrMember) = 0;                              // slot 9
  virtual HRESULT DefCurrency(BSTR bstrMember, BSTR* pbstrDefCurrency) = 0;   // slot 10
  virtual HRESULT NumDep(BSTR bstrMember, LONG* plNumChildren) = 0;           // slot 11
  virtual HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) = 0;              // slot 12
  virtual HRESULT NumChild(BSTR bstrMember, LONG* plNumChildren) = 0;         // slot 13
  virtual HRESULT NumDescendant(BSTR bstrMember, LONG* plNumDescendants) = 0;  // slot 14
  virtual HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) = 0;                  // slot 15
  virtual HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) = 0;                  // slot 16
  virtual HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) = 0;                  // slot 17
  virtual HRESULT ID(LONG* plItemID) = 0;                                     // slot 18
  virtual HRESULT SumFromBase(BSTR bstrPOV, BSTR bstrEntity, DOUBLE* pdSum) = 0;      // slot 19
  virtual HRESULT SumFromList(BSTR bstrPOV, BSTR bstrEntityList, DOUBLE* pdSum) = 0;  // slot 20
  virtual HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) = 0;  // slot 21
  virtual HRESULT Holding(BSTR bstrMember, BSTR* pbstrHolding) = 0;                               // slot 22
  virtual HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember,
                               VARIANT_BOOL* pvarbIsDescendant) = 0;                             // slot 23
  virtual HRESULT IsICP(BSTR bstrMember, VARIANT_BOOL* pvarbIsICP) = 0;                          // slot 24
  virtual HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) = 0;  // slot 25
  virtual HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) = 0;    // slot 26
  virtual HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) = 0;                      // slot 27
  virtual HRESULT SecurityAsPartner(BSTR bstrLabel, BSTR* pbstrSecurityAsPartner) = 0;              // slot 28
  virtual HRESULT AllowAdjs(BSTR bstrMember, VARIANT_BOOL* pvarbAllowAdjs) = 0;                     // slot 29
  virtual HRESULT AllowAdjFromChildren(BSTR bstrMember, VARIANT_BOOL* pvarbAllowAdjFromChildren) = 0;  // slot 30
};
QX_DECLARE_IID(IQxvRulesOMEntities, "7D68306A-AF9B-11D2-BCE3-0060B03C8DC5")

struct IQxvRulesOMValues : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;   // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;   // slot 8
  virtual HRESULT Member(BSTR* pbstrMember) = 0;                       // slot 9
  virtual HRESULT Currency(BSTR* pbstrCurrency) = 0;                   // slot 10
  virtual HRESULT ID(LONG* plItemID) = 0;                              // slot 11
  virtual HRESULT IsTransCur(VARIANT_BOOL* pvarbIsTransCur) = 0;       // slot 12
  virtual HRESULT IsTransCurAdj(VARIANT_BOOL* pvarbIsTransCurAdj) = 0;  // slot 13
};
QX_DECLARE_IID(IQxvRulesOMValues, "7D68306C-AF9B-11D2-BCE3-0060B03C8DC5")

struct IQxvRulesOMAccounts : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;          // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;          // slot 8
  virtual HRESULT AccountType(BSTR bstrMember, BSTR* pbstrAccountType) = 0;   // slot 9
  virtual HRESULT AccountTypeID(BSTR bstrMember, SHORT* psAccountTypeID) = 0;  // slot 10
  virtual HRESULT NumDep(BSTR bstrMember, LONG* plNumChildren) = 0;           // slot 11
  virtual HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) = 0;              // slot 12
  virtual HRESULT NumChild(BSTR bstrMember, LONG* plNumChildren) = 0;         // slot 13
  virtual HRESULT NumDescendant(BSTR bstrMember, LONG* plNumDescendants) = 0;  // slot 14
  virtual HRESULT IsICP(BSTR bstrMember, VARIANT_BOOL* pvarbIsICP) = 0;       // slot 15
  virtual HRESULT PlugAcct(BSTR bstrMember, BSTR* pbstrPlugAcct) = 0;         // slot 16
  virtual HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) = 0;                  // slot 17
  virtual HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) = 0;                  // slot 18
  virtual HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) = 0;                  // slot 19
  virtual HRESULT C1Top(BSTR bstrLabel, BSTR* pbstrC1Top) = 0;                // slot 20
  virtual HRESULT C2Top(BSTR bstrLabel, BSTR* pbstrC2Top) = 0;                // slot 21
  virtual HRESULT C3Top(BSTR bstrLabel, BSTR* pbstrC3Top) = 0;                // slot 22
  virtual HRESULT C4Top(BSTR bstrLabel, BSTR* pbstrC4Top) = 0;                // slot 23
  virtual HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) = 0;  // slot 24
  virtual HRESULT IsConsolidated(BSTR bstrMember, VARIANT_BOOL* pvarbIsConsolidated) = 0;         // slot 25
  virtual HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember,
                               VARIANT_BOOL* pvarbIsDescendant) = 0;                             // slot 26
  virtual HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) = 0;  // slot 27
  virtual HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) = 0;    // slot 28
  virtual HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) = 0;                      // slot 29
  virtual HRESULT ICPTopMember(BSTR bstrLabel, BSTR* pbstrICPTopMember) = 0;                        // slot 30
  virtual HRESULT XBRLTags(BSTR bstrLabel, BSTR* pbstrXBRLTags) = 0;                                // slot 31
  virtual HRESULT Decimal(BSTR bstrLabel, SHORT* psDecimal) = 0;                                    // slot 32
  virtual HRESULT IsCalculated(BSTR bstrMember, VARIANT_BOOL* pvarbIsCalculated) = 0;               // slot 33
  virtual HRESULT SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) = 0;                    // slot 34
};
QX_DECLARE_IID(IQxvRulesOMAccounts, "7D68306E-AF9B-11D2-BCE3-0060B03C8DC5")

struct IQxvRulesOMICPs : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;  // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;  // slot 8
  virtual HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) = 0;  // slot 9
  virtual HRESULT SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) = 0;                  // slot 10
};
QX_DECLARE_IID(IQxvRulesOMICPs, "7D683070-AF9B-11D2-BCE3-0060B03C8DC5")

// Unlike Accounts, List stands between NumBase and NumChild.
struct IQxvRulesOMCustom : IDispatch {
  virtual HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) = 0;  // slot 7
  virtual HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) = 0;  // slot 8
  virtual HRESULT NumDep(BSTR bstrMember, LONG* plNumChildren) = 0;   // slot 9
  virtual HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) = 0;      // slot 10
  virtual HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) = 0;  // slot 11
  virtual HRESULT NumChild(BSTR bstrMember, LONG* plNumChildren) = 0;                             // slot 12
  virtual HRESULT NumDescendant(BSTR bstrMember, LONG* plNumDescendants) = 0;                     // slot 13
  virtual HRESULT SwitchType(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchType) = 0;                 // slot 14
  virtual HRESULT SwitchSign(BSTR bstrMember, VARIANT_BOOL* pvarbSwitchSign) = 0;                 // slot 15
  virtual HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember,
                               VARIANT_BOOL* pvarbIsDescendant) = 0;                             // slot 16
  virtual HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) = 0;  // slot 17
  virtual HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) = 0;    // slot 18
  virtual HRESULT SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) = 0;                      // slot 19
  virtual HRESULT UD1(BSTR bstrLabel, BSTR* pbstrCode1) = 0;                                        // slot 20
  virtual HRESULT UD2(BSTR bstrLabel, BSTR* pbstrCode2) = 0;                                        // slot 21
  virtual HRESULT UD3(BSTR bstrLabel, BSTR* pbstrCode3) = 0;                                        // slot 22
  virtual HRESULT SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) = 0;                    // slot 23
};
QX_DECLARE_IID(IQxvRulesOMCustom, "7D683072-AF9B-11D2-BCE3-0060B03C8DC5")

// `QX.AppSettings`.
struct IQxvRulesOMApplication : IDispatch {
  virtual HRESULT Currency(BSTR* pbstrCurrency) = 0;                     // slot 7
  virtual HRESULT RateForBalance(BSTR* pbstrRateForBalance) = 0;         // slot 8
  virtual HRESULT RateForFlow(BSTR* pbstrRateForFlow) = 0;               // slot 9
  virtual HRESULT PVAForBalance(VARIANT_BOOL* pvarbPVAForBalance) = 0;   // slot 10
  virtual HRESULT PVAForFlow(VARIANT_BOOL* pvarbPVAForFlow) = 0;         // slot 11
  virtual HRESULT ICPWeight(DOUBLE* pdICPWeight) = 0;                    // slot 12
  virtual HRESULT ValidationAccount(BSTR* pbstrValidationAccount) = 0;   // slot 13
  // A phase outside 1..9 gives E_UNEXPECTED.
  virtual HRESULT ValidationAccountEx(INT nPhase, BSTR* pbstrValidationAccount) = 0;  // slot 14
};
QX_DECLARE_IID(IQxvRulesOMApplication, "2A532114-A1F4-4B51-B62D-EDEC4FC7BBAE")

// `QX.Node`: ownership values of the current entity and its parent.
struct IQxvRulesOMNodes : IDispatch {
  // Called by the rules object through the vtable; the information may be null.
  virtual HRESULT InitMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                              IUnknown* pIUnkQxvStatutoryDescendantInfo) = 0;  // slot 7
  virtual HRESULT PCon(BSTR bstrPOV, DOUBLE* pdPCon) = 0;                      // slot 8
  virtual HRESULT POwn(BSTR bstrPOV, DOUBLE* pdPOwn) = 0;                      // slot 9
  virtual HRESULT PDOwn(BSTR bstrPOV, DOUBLE* pdPDOwn) = 0;                    // slot 10
  virtual HRESULT Method(BSTR bstrPOV, BSTR* pbstrMethod) = 0;                 // slot 11
  virtual HRESULT IsDescendant(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV,
                               VARIANT_BOOL* pvarbIsDescendant) = 0;  // slot 12
  virtual HRESULT IsChild(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV,
                          VARIANT_BOOL* pvarbIsChild) = 0;  // slot 13
  virtual HRESULT IsBase(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV,
                         VARIANT_BOOL* pvarbIsBase) = 0;                       // slot 14
  virtual HRESULT NumBase(BSTR bstrPOV, LONG* plNumBase) = 0;                  // slot 15
  virtual HRESULT NumChild(BSTR bstrPOV, LONG* plNumChildren) = 0;             // slot 16
  virtual HRESULT NumDescendant(BSTR bstrPOV, LONG* plNumDescendants) = 0;     // slot 17
  virtual HRESULT List(BSTR bstrPOVOrTopMember, BSTR bstrList, BSTR bstrPOV,
                       VARIANT* pvaravarbstrMembers) = 0;                      // slot 18
  virtual HRESULT DOwn(BSTR bstrPOV, DOUBLE* pdDOwn) = 0;                      // slot 19
  virtual HRESULT Consol1(BSTR bstrPOV, DOUBLE* pdConsol1) = 0;                // slot 20
  virtual HRESULT Consol2(BSTR bstrPOV, DOUBLE* pdConsol2) = 0;                // slot 21
  virtual HRESULT Consol3(BSTR bstrPOV, DOUBLE* pdConsol3) = 0;                // slot 22
};
QX_DECLARE_IID(IQxvRulesOMNodes, "33EB6ADF-6FDF-4208-BD0D-31C679ABC348")

// `QX.Currency`.
struct IQxvRulesOMCurrencies : IDispatch {
  virtual HRESULT Scale(BSTR bstrMember, SHORT* psScale) = 0;  // slot 7
};
QX_DECLARE_IID(IQxvRulesOMCurrencies, "3F37D147-C5FC-4855-BDD7-D6ECD5F4F1BE")

// The data cache: cell records of thirteen member IDs (POV order), a value
// and a no-data flag. Member IDs are longs throughout.
struct IQxvRulesOMDataCache : IDispatch {
  virtual HRESULT LoadDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                  LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                                  LONG lCustom3, LONG lCustom4) = 0;  // slot 7
  virtual HRESULT LoadAllDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                     LONG lParent, LONG lValue) = 0;  // slot 8
  virtual HRESULT LoadAllDataToCacheExceptICPNONE(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView,
                                                  LONG lEntity, LONG lParent, LONG lValue) = 0;  // slot 9
  // Returns the loading component's own failure code.
  virtual HRESULT LoadConsolidatableDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                                LONG lParent, LONG lValue, LONG lAccount, LONG lICP,
                                                LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                                LONG lCustom4) = 0;  // slot 10
  virtual HRESULT InitMembers(BSTR bstrInputParametersForErrorLogging, LONG lScenario, LONG lYear, LONG lEntity,
                              LONG lParent, LONG lValue, DOUBLE dConsolidationTimestamp,
                              IUnknown* pIUnkCurrencyCube, IUnknown* pIUnkNodeCube,
                              IUnknown* pIUnkQxvDSTempCubeCache) = 0;  // slot 11
  virtual HRESULT ClearCache() = 0;                                    // slot 12
  virtual HRESULT SetData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                          LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                          LONG lCustom4, DOUBLE dData, BOOL bAddToExitingDataInCache) = 0;  // slot 13
  virtual HRESULT GetNumItemsInCache(LONG* plNumItems) = 0;                                 // slot 14, retval
  virtual HRESULT BeginEnumerationOfOneSubCube(LONG* plNumRecords) = 0;                     // slot 15, [out]
  // The IDs, value and no-data flag are [out].
  virtual HRESULT GetCacheItem(LONG lItem, LONG* plScenario, LONG* plYear, LONG* plPeriod, LONG* plView,
                               LONG* plEntity, LONG* plParent, LONG* plValue, LONG* plAccount, LONG* plICP,
                               LONG* plCustom1, LONG* plCustom2, LONG* plCustom3, LONG* plCustom4,
                               DOUBLE* pdData, VARIANT_BOOL* pbIsNoData) = 0;  // slot 16
  virtual HRESULT EndEnumerationOfOneSubCube() = 0;                             // slot 17
};
QX_DECLARE_IID(IQxvRulesOMDataCache, "74D1688B-C7F0-11D2-BCE9-0060B03C8DC5")

// The data unit: the records of one data unit, numbered for a script's loop.
// DISPIDs 1 to 5 in slot order.
struct IQxvRulesDataUnit : IDispatch {
  // The data-unit key comes before period and view, not in POV order.
  virtual HRESULT Initialize(BSTR bstrInputParametersForErrorLogging, IUnknown* pIQxvDSRulesOMUnk,
                             IUnknown* pIMetadataUnk, IUnknown* pIDSDataUnk, LONG lScenario, LONG lYear,
                             LONG lEntity, LONG lParent, LONG lValue, LONG lPeriod, LONG lView, LONG lAccount,
                             LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                             DOUBLE dConsolidationTimestamp, IUnknown* pIQxvDSCurrencyCubeUnk,
                             IUnknown* pIQxvDSNodeCubeUnk, IUnknown* pIUnkQMRErrorHandler) = 0;  // slot 7
  virtual HRESULT GetNumItems(LONG* plNumItems) = 0;  // slot 8, retval
  // Always E_NOTIMPL; the outputs are [out].
  virtual HRESULT GetItemIDs(LONG lItem, LONG* plAccount, LONG* plICP, LONG* plCustom1, LONG* plCustom2,
                             LONG* plCustom3, LONG* plCustom4, DOUBLE* pdData) = 0;  // slot 9
  // Labels; `pvarbstICP` is the type library's spelling.
  virtual HRESULT GetItem(LONG lItem, VARIANT* pvarbstrAccount, VARIANT* pvarbstICP, VARIANT* pvarbstrCustom1,
                          VARIANT* pvarbstrCustom2, VARIANT* pvarbstrCustom3, VARIANT* pvarbstrCustom4,
                          VARIANT* pvardData) = 0;  // slot 10
  // Member IDs.
  virtual HRESULT GetItemIDs2(LONG lItem, VARIANT* pvarlAccount, VARIANT* pvarlICP, VARIANT* pvarlCustom1,
                              VARIANT* pvarlCustom2, VARIANT* pvarlCustom3, VARIANT* pvarlCustom4,
                              VARIANT* pvardData) = 0;  // slot 11
};
// Not given by the type library we follow; our own.
QX_DECLARE_IID(IQxvRulesDataUnit, "5E54F007-4339-4B11-ABBD-749AFBAAE93F")

// The statutory descendant information of one consolidation parent.
// DISPID 4 is unused: slots 7-9 have DISPIDs 1-3, slots 10-17 have 5-12.
// The outputs are [out]; `pvarbFound` is declared [in] but written through.
struct IQxvStatutoryDescendantInfo : IDispatch {
  virtual HRESULT Initialize(IUnknown* pIQxvDSMetadataUnk, IUnknown* pIQxvDSDataUnk, IUnknown* pIQxvDSOrgByPeriodUnk,
                             IUnknown* pIUnkQMRErrorHandler, DOUBLE dConsolidationTimestamp) = 0;  // slot 7
  virtual HRESULT InitStatutoryDescendantArray(LONG lScenario, LONG lYear, LONG lPeriod,
                                               LONG lParent) = 0;  // slot 8
  virtual HRESULT GetImmediateChildOfConsolidationParent(LONG lEntity,
                                                         LONG* plImmediateChildOfConsolidationParent) = 0;  // slot 9
  virtual HRESULT GetPConPrior(LONG lEntity, DOUBLE* pdData) = 0;  // slot 10
  virtual HRESULT GetPCon(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                          VARIANT_BOOL* pvarbFound, DOUBLE* pdData) = 0;  // slot 11
  virtual HRESULT GetPOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                          VARIANT_BOOL* pvarbFound, DOUBLE* pdData) = 0;  // slot 12
  virtual HRESULT GetPOwnPrior(LONG lEntity, DOUBLE* pdData) = 0;         // slot 13
  virtual HRESULT GetPDirectOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                                VARIANT_BOOL* pvarbFound, DOUBLE* pdData) = 0;  // slot 14
  virtual HRESULT GetPDirectOwnPrior(LONG lEntity, DOUBLE* pdData) = 0;         // slot 15
  virtual HRESULT GetMethod(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                            VARIANT_BOOL* pvarbFound, LONG* plMethod) = 0;  // slot 16
  virtual HRESULT GetMethodPrior(LONG lEntity, LONG* plMethodPrior) = 0;    // slot 17
};
QX_DECLARE_IID(IQxvStatutoryDescendantInfo, "6C1FBE48-663B-4E0B-ADA2-B7E839C946C7")
