// QxvDSMetadata.h - the metadata component: the application's dimensions, their
// members and hierarchies, the currencies and the application settings.
//
// The host hands the component one metadata object (IQxvDSMetadata). Its getters
// at slots 8 to 19 (slot 8 plus the dimension ID) answer one object per
// dimension; that object answers the dimension's own interface and
// IQxvDSTreeInfo, the dimension's hierarchy. Slot 20 answers the currencies
// object (no hierarchy). Member IDs are 32-bit; -1 means none or the whole
// dimension, and the special IDs (-2 open, -3 ANYONE, -5 not applicable, 0 NONE,
// the system members from 0x7F000000) pass through unchanged.
// Text outputs are BSTRs that the caller frees; ID lists are VARIANTs holding a
// one-dimensional SAFEARRAY of VT_I4 (VT_EMPTY when there is none).
#pragma once

#include "QxSiblingPlaceholders.h"

// The hierarchy of one dimension. Relations take the member first and the parent second;
// an ID of -1 stands for the whole dimension in counts and lists.
struct IQxvDSTreeInfo : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  QX_PLACEHOLDER_SLOT(11)
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  // slot 14. Children of a member (-1: the top members of the dimension), in hierarchy order.
  virtual HRESULT GetChildren(LONG lTop, VARIANT* pvarIDs) = 0;
  // slot 15. VARIANT_TRUE when the member has children (is not a base member).
  virtual HRESULT HasChildren(LONG lID, VARIANT_BOOL* pvbHasChildren) = 0;
  // slot 16. Number of children (-1: the top members of the dimension).
  virtual HRESULT GetNumChildren(LONG lID, LONG* plCount) = 0;
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  // slot 19. Label of a member; the caller frees it.
  virtual HRESULT GetItemLabel(LONG lID, BSTR* pbstrLabel) = 0;
  QX_PLACEHOLDER_SLOT(20)
  QX_PLACEHOLDER_SLOT(21)
  QX_PLACEHOLDER_SLOT(22)
  QX_PLACEHOLDER_SLOT(23)
  QX_PLACEHOLDER_SLOT(24)
  QX_PLACEHOLDER_SLOT(25)
  QX_PLACEHOLDER_SLOT(26)
  QX_PLACEHOLDER_SLOT(27)
  QX_PLACEHOLDER_SLOT(28)
  // slot 29. ID of a label; -1 with S_OK when the dimension has no such label.
  virtual HRESULT GetItemID(BSTR bstrLabel, LONG* plID) = 0;
  QX_PLACEHOLDER_SLOT(30)
  QX_PLACEHOLDER_SLOT(31)
  QX_PLACEHOLDER_SLOT(32)
  QX_PLACEHOLDER_SLOT(33)
  QX_PLACEHOLDER_SLOT(34)
  QX_PLACEHOLDER_SLOT(35)
  // slot 36. Every member of the dimension, in hierarchy order.
  virtual HRESULT GetAllItems(VARIANT* pvarIDs) = 0;
  QX_PLACEHOLDER_SLOT(37)
  QX_PLACEHOLDER_SLOT(38)
  // slot 39. Text of an enumerated code (account types, cell type codes); lEnum is 0, varCode a VT_I4.
  virtual HRESULT GetEnumValueLabel(LONG lEnum, VARIANT varCode, BSTR* pbstrLabel, LONG* plReserved) = 0;
  QX_PLACEHOLDER_SLOT(40)
  QX_PLACEHOLDER_SLOT(41)
  QX_PLACEHOLDER_SLOT(42)
  // slot 43. Member first, parent second.
  virtual HRESULT IsChild(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsChild) = 0;
  // slot 44. Base members below a member (-1: of the whole dimension).
  virtual HRESULT GetBaseMembers(LONG lTop, LONG lFlag, VARIANT* pvarIDs) = 0;
  // slot 45
  virtual HRESULT GetNumBase(LONG lID, LONG lFlag, LONG* plCount) = 0;
  // slot 46
  virtual HRESULT GetAncestors(LONG lTop, LONG lFlag, VARIANT* pvarIDs) = 0;
  // slot 47
  virtual HRESULT GetDescendants(LONG lTop, LONG lFlag, VARIANT* pvarIDs) = 0;
  // slot 48
  virtual HRESULT GetNumDescendants(LONG lID, LONG* plCount) = 0;
  // slot 49
  virtual HRESULT GetParents(LONG lTop, VARIANT* pvarIDs) = 0;
  QX_PLACEHOLDER_SLOT(50)
  QX_PLACEHOLDER_SLOT(51)
  QX_PLACEHOLDER_SLOT(52)
  QX_PLACEHOLDER_SLOT(53)
  // slot 54. Member first, parent second.
  virtual HRESULT IsDescendant(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsDescendant) = 0;
  // slot 55. lParent -1: whether the member is a base member at all.
  virtual HRESULT IsBase(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsBase) = 0;
  // slot 56: slot not fixed by the components we talk to; ours. S_OK when the dimension has the member, a
  // failure otherwise.
  virtual HRESULT CheckItemID(LONG lID) = 0;
};
QX_DECLARE_IID(IQxvDSTreeInfo, "B19AFA5C-1BD4-11D2-BCB3-0060B03C8DC5")

// Scenario attributes (dimension 0).
struct IQxvDSScenarios : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  // slot 9
  virtual HRESULT GetDefaultFreq(LONG lScenario, LONG* plFrequency) = 0;
  // slot 10
  virtual HRESULT GetDefaultView(LONG lScenario, LONG* plView) = 0;
  QX_PLACEHOLDER_SLOT(11)
  QX_PLACEHOLDER_SLOT(12)
  // slot 13
  virtual HRESULT GetConsolidateYTD(LONG lScenario, VARIANT_BOOL* pvbConsolidateYTD) = 0;
  QX_PLACEHOLDER_SLOT(14)
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  // slot 17
  virtual HRESULT GetSupportsProcessManagement(LONG lScenario, VARIANT_BOOL* pvbSupports) = 0;
  // slot 18. User-defined text 1 to 3.
  virtual HRESULT GetUserDefined(LONG lScenario, LONG lIndex, BSTR* pbstrText) = 0;
  // slot 19. -1 when none.
  virtual HRESULT GetSecurityClass(LONG lScenario, LONG* plClass) = 0;
  QX_PLACEHOLDER_SLOT(20)
  QX_PLACEHOLDER_SLOT(21)
  // slot 22
  virtual HRESULT GetProcessManagementScenarios(VARIANT* pvarIDs) = 0;
  // slot 23: slot not fixed by the components we talk to; ours. Whether the scenario keeps intercompany
  // transactions.
  virtual HRESULT GetICTransactionFlag(LONG lScenario, VARIANT_BOOL* pvbFlag) = 0;
};
QX_DECLARE_IID(IQxvDSScenarios, "5EF95A5D-7C62-11D2-B436-006008B6FD2D")

// Years (dimension 1): year + 1 is the next year.
struct IQxvDSYears : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  // slot 7. First and last year ID of one range of consecutive IDs.
  virtual HRESULT GetYearRange(LONG* plFirstYear, LONG* plLastYear) = 0;
};
QX_DECLARE_IID(IQxvDSYears, "5EF95A5E-7C62-11D2-B436-006008B6FD2D")

// Periods (dimension 2), organised by frequency; the periods of one frequency have consecutive IDs.
struct IQxvDSPeriods : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  // slot 9
  virtual HRESULT GetNumPeriodsInFreq(LONG lFrequency, LONG* plCount) = 0;
  // slot 10. Number of periods of the application.
  virtual HRESULT GetNumPeriods(LONG* plCount) = 0;
  QX_PLACEHOLDER_SLOT(11)
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  // slot 15. Frequency and 0-based index within it.
  virtual HRESULT GetPeriodInfo(LONG lPeriod, LONG* plFrequency, LONG* plIndex) = 0;
  // slot 16
  virtual HRESULT GetPeriodID(LONG lFrequency, LONG lIndex, LONG* plPeriod) = 0;
};
QX_DECLARE_IID(IQxvDSPeriods, "22803AF9-83E1-11D2-BCD4-0060B03C8DC5")

// Views (dimension 3). Queried and held; no operation of it is called.
struct IQxvDSViews : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
};
QX_DECLARE_IID(IQxvDSViews, "22803AFA-83E1-11D2-BCD4-0060B03C8DC5")

// Entity attributes (dimension 4).
struct IQxvDSEntities : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  // slot 9. The value member of the entity's currency (17 + 3k).
  virtual HRESULT GetDefaultCurrencyValueID(LONG lEntity, LONG* plValue) = 0;
  // slot 10
  virtual HRESULT GetAllowAdjs(LONG lEntity, VARIANT_BOOL* pvbAllow) = 0;
  // slot 11. TRUE: an intercompany partner.
  virtual HRESULT GetIsICP(LONG lEntity, VARIANT_BOOL* pvbIsICP) = 0;
  // slot 12
  virtual HRESULT GetAllowAdjFromChildren(LONG lEntity, VARIANT_BOOL* pvbAllow) = 0;
  // slot 13. -1 when none.
  virtual HRESULT GetSecurityClass(LONG lEntity, LONG* plClass) = 0;
  QX_PLACEHOLDER_SLOT(14)
  // slot 15
  virtual HRESULT IsParentOf(LONG lParent, LONG lEntity, VARIANT_BOOL* pvbIsParent) = 0;
  QX_PLACEHOLDER_SLOT(16)
  // slot 17
  virtual HRESULT GetUserDefined(LONG lEntity, LONG lIndex, BSTR* pbstrText) = 0;
  // slot 18. -1 when none.
  virtual HRESULT GetHoldingCompany(LONG lEntity, LONG* plEntity) = 0;
  // slot 19. -1 when none.
  virtual HRESULT GetSecurityAsPartner(LONG lEntity, LONG* plClass) = 0;
  // slot 20. Entity and parent IDs of the same pairs, index by index.
  virtual HRESULT GetAdjustmentEntities(VARIANT* pvarEntityIDs, VARIANT* pvarParentIDs) = 0;
  // slot 21
  virtual HRESULT GetParentAdjustmentEntities(VARIANT* pvarEntityIDs, VARIANT* pvarParentIDs) = 0;
};
QX_DECLARE_IID(IQxvDSEntities, "018D812D-9025-11D2-BCD6-0060B03C8DC5")

// Value members (dimension 5).
struct IQxvDSValues : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  // slot 8. Currency of a value member; -1 when it has none.
  virtual HRESULT GetCurrencyOfValue(LONG lValue, LONG* plCurrency) = 0;
};
QX_DECLARE_IID(IQxvDSValues, "FFB16053-8C7C-11D2-B44C-006008B6FD2D")

// Account attributes (dimension 6).
struct IQxvDSAccounts : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  // slot 9. 0 revenue, 1 expense (flow); 2 asset, 3 liability (balance); 7 currency rate; see the account tree's
  // GetEnumValueLabel.
  virtual HRESULT GetAccountType(LONG lAccount, SHORT* psType) = 0;
  // slot 10
  virtual HRESULT GetIsCalculated(LONG lAccount, VARIANT_BOOL* pvbIsCalculated) = 0;
  // slot 11
  virtual HRESULT GetIsConsolidated(LONG lAccount, VARIANT_BOOL* pvbIsConsolidated) = 0;
  // slot 12. FALSE: the account's cells carry ICP 0x7F000000.
  virtual HRESULT GetIsICP(LONG lAccount, VARIANT_BOOL* pvbIsICP) = 0;
  // slot 13. -1 when none.
  virtual HRESULT GetPlugAccount(LONG lAccount, LONG* plAccount) = 0;
  // slot 14. The member standing in for an open custom; -2 when the account has none.
  virtual HRESULT GetCustom1TopMember(LONG lAccount, LONG* plMember) = 0;
  // slot 15
  virtual HRESULT GetCustom2TopMember(LONG lAccount, LONG* plMember) = 0;
  // slot 16
  virtual HRESULT GetCustom3TopMember(LONG lAccount, LONG* plMember) = 0;
  // slot 17
  virtual HRESULT GetCustom4TopMember(LONG lAccount, LONG* plMember) = 0;
  QX_PLACEHOLDER_SLOT(18)
  // slot 19
  virtual HRESULT GetNumDecimals(LONG lAccount, SHORT* psDecimals) = 0;
  QX_PLACEHOLDER_SLOT(20)
  QX_PLACEHOLDER_SLOT(21)
  QX_PLACEHOLDER_SLOT(22)
  QX_PLACEHOLDER_SLOT(23)
  // slot 24
  virtual HRESULT GetUserDefined(LONG lAccount, LONG lIndex, BSTR* pbstrText) = 0;
  // slot 25
  virtual HRESULT GetXBRLTags(LONG lAccount, BSTR* pbstrTags) = 0;
  // slot 26. -1 when none.
  virtual HRESULT GetSecurityClass(LONG lAccount, LONG* plClass) = 0;
  // slot 27
  virtual HRESULT GetICPTopMember(LONG lAccount, LONG* plMember) = 0;
  QX_PLACEHOLDER_SLOT(28)
  QX_PLACEHOLDER_SLOT(29)
  QX_PLACEHOLDER_SLOT(30)
  QX_PLACEHOLDER_SLOT(31)
  // slot 32
  virtual HRESULT GetSubmissionGroup(LONG lAccount, LONG* plGroup) = 0;
  // slot 33: slot not fixed by the components we talk to; ours. Whether the account keeps intercompany
  // transactions.
  virtual HRESULT GetICTransactionFlag(LONG lAccount, VARIANT_BOOL* pvbFlag) = 0;
};
QX_DECLARE_IID(IQxvDSAccounts, "018D812E-9025-11D2-BCD6-0060B03C8DC5")

// Intercompany partners (dimension 7).
struct IQxvDSICPs : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  QX_PLACEHOLDER_SLOT(11)
  // slot 12
  virtual HRESULT GetSubmissionGroup(LONG lMember, LONG* plGroup) = 0;
};
QX_DECLARE_IID(IQxvDSICPs, "018D812F-9025-11D2-BCD6-0060B03C8DC5")

// Custom1 to Custom4 (dimensions 8 to 11), one object each.
struct IQxvDSCustom : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  QX_PLACEHOLDER_SLOT(11)
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  // slot 15
  virtual HRESULT GetSwitchSign(LONG lMember, VARIANT_BOOL* pvbSwitchSign) = 0;
  // slot 16. VARIANT_TRUE switches balance and flow.
  virtual HRESULT GetSwitchType(LONG lMember, VARIANT_BOOL* pvbSwitchType) = 0;
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  QX_PLACEHOLDER_SLOT(19)
  QX_PLACEHOLDER_SLOT(20)
  // slot 21
  virtual HRESULT GetUserDefined(LONG lMember, LONG lIndex, BSTR* pbstrText) = 0;
  // slot 22. -1 when none.
  virtual HRESULT GetSecurityClass(LONG lMember, LONG* plClass) = 0;
  // slot 23
  virtual HRESULT GetSubmissionGroup(LONG lMember, LONG* plGroup) = 0;
  // slot 24: slot not fixed by the components we talk to; ours.
  virtual HRESULT GetIsCalculated(LONG lMember, VARIANT_BOOL* pvbIsCalculated) = 0;
  // slot 25: slot not fixed by the components we talk to; ours. The member (0x7F000001 to 0x7F07FFFF) standing
  // for a currency on this dimension (Custom1, Custom2).
  virtual HRESULT GetCurrencyMember(LONG lCurrency, LONG* plMember) = 0;
  // slot 26: slot not fixed by the components we talk to; ours. TRUE: the member is valid below the top member.
  virtual HRESULT IsValidForTopMember(LONG lTopMember, LONG lMember, VARIANT_BOOL* pvbValid) = 0;
};
QX_DECLARE_IID(IQxvDSCustom, "A65FB675-8E9B-11D2-BCD6-0060B03C8DC5")

// The application's currencies.
struct IQxvDSCurrencies : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  // slot 8
  virtual HRESULT GetCurrencyLabel(LONG lCurrency, BSTR* pbstrLabel) = 0;
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  // slot 11. Every currency: IDs (VT_I4) and labels (VT_BSTR), index by index.
  virtual HRESULT GetCurrencies(VARIANT* pvarIDs, VARIANT* pvarLabels) = 0;
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  // slot 14. -1 with S_OK for a label that is no currency.
  virtual HRESULT GetCurrencyID(BSTR bstrLabel, LONG* plCurrency) = 0;
  QX_PLACEHOLDER_SLOT(15)
  QX_PLACEHOLDER_SLOT(16)
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  QX_PLACEHOLDER_SLOT(19)
  QX_PLACEHOLDER_SLOT(20)
  // slot 21
  virtual HRESULT GetScale(LONG lCurrency, SHORT* psScale) = 0;
};
QX_DECLARE_IID(IQxvDSCurrencies, "EE28A4EE-2120-11D3-AD5C-00C04F8EEC0C")

// The host's metadata object.
struct IQxvDSMetadata : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  // slot 8. The Scenario dimension object (IQxvDSScenarios, IQxvDSTreeInfo); slots 8 to 19 are slot 8 plus the
  // dimension ID. A null object is a failure to the caller.
  virtual HRESULT GetScenarios(IUnknown** ppUnk) = 0;
  // slot 9. Year dimension (IQxvDSYears).
  virtual HRESULT GetYears(IUnknown** ppUnk) = 0;
  // slot 10. Period dimension (IQxvDSPeriods).
  virtual HRESULT GetPeriods(IUnknown** ppUnk) = 0;
  // slot 11. View dimension (IQxvDSViews).
  virtual HRESULT GetViews(IUnknown** ppUnk) = 0;
  // slot 12. Entity dimension (IQxvDSEntities).
  virtual HRESULT GetEntities(IUnknown** ppUnk) = 0;
  // slot 13. Value dimension (IQxvDSValues).
  virtual HRESULT GetValues(IUnknown** ppUnk) = 0;
  // slot 14. Account dimension (IQxvDSAccounts).
  virtual HRESULT GetAccounts(IUnknown** ppUnk) = 0;
  // slot 15. ICP dimension (IQxvDSICPs).
  virtual HRESULT GetICPs(IUnknown** ppUnk) = 0;
  // slot 16. Custom1 to Custom4 dimensions (IQxvDSCustom each).
  virtual HRESULT GetCustom1(IUnknown** ppUnk) = 0;
  // slot 17
  virtual HRESULT GetCustom2(IUnknown** ppUnk) = 0;
  // slot 18
  virtual HRESULT GetCustom3(IUnknown** ppUnk) = 0;
  // slot 19
  virtual HRESULT GetCustom4(IUnknown** ppUnk) = 0;
  // slot 20. The currencies object (IQxvDSCurrencies; no hierarchy).
  virtual HRESULT GetCurrencies(IUnknown** ppUnk) = 0;
  QX_PLACEHOLDER_SLOT(21)
  QX_PLACEHOLDER_SLOT(22)
  QX_PLACEHOLDER_SLOT(23)
  // slot 24. Label of a frequency (from IQxvDSScenarios::GetDefaultFreq).
  virtual HRESULT GetFrequencyLabel(LONG lFrequency, BSTR* pbstrLabel) = 0;
  QX_PLACEHOLDER_SLOT(25)
  QX_PLACEHOLDER_SLOT(26)
  QX_PLACEHOLDER_SLOT(27)
  QX_PLACEHOLDER_SLOT(28)
  // slot 29. The application currency; -1 when the application has none.
  virtual HRESULT GetAppCurrency(LONG* plCurrency) = 0;
  QX_PLACEHOLDER_SLOT(30)
  // slot 31. Periodic value adjustment for flow accounts.
  virtual HRESULT GetPVAForFlowAccounts(VARIANT_BOOL* pvbPVA) = 0;
  QX_PLACEHOLDER_SLOT(32)
  // slot 33. Periodic value adjustment for balance accounts.
  virtual HRESULT GetPVAForBalanceAccounts(VARIANT_BOOL* pvbPVA) = 0;
  QX_PLACEHOLDER_SLOT(34)
  // slot 35. Rate account for flow accounts; -1 when none.
  virtual HRESULT GetRateForFlowAccounts(LONG* plAccount) = 0;
  QX_PLACEHOLDER_SLOT(36)
  // slot 37. Rate account for balance accounts; -1 when none.
  virtual HRESULT GetRateForBalanceAccounts(LONG* plAccount) = 0;
  QX_PLACEHOLDER_SLOT(38)
  // slot 39
  virtual HRESULT GetICPEntitiesAggregationWeight(DOUBLE* pdWeight) = 0;
  QX_PLACEHOLDER_SLOT(40)
  QX_PLACEHOLDER_SLOT(41)
  // slot 42. Validation account of the application (phase 1); -1 when none.
  virtual HRESULT GetValidationAccount(LONG* plAccount) = 0;
  QX_PLACEHOLDER_SLOT(43)
  QX_PLACEHOLDER_SLOT(44)
  QX_PLACEHOLDER_SLOT(45)
  QX_PLACEHOLDER_SLOT(46)
  QX_PLACEHOLDER_SLOT(47)
  QX_PLACEHOLDER_SLOT(48)
  // slot 49. IDs of the consolidation methods (Custom1 members), VT_I4 array.
  virtual HRESULT GetConsolidationMethodIDs(VARIANT* pvarIDs) = 0;
  // slot 50. Label of a consolidation method, with its further attributes (the component reads only the label).
  virtual HRESULT GetConsolidationMethodInfo(LONG lMethodID, BSTR* pbstrLabel, LONG* plToPercentControl,
                                             LONG* plUsedByCalcRoutine, LONG* plIsHoldingMethod,
                                             DOUBLE* pdPercentConsol, DOUBLE* pdPercentControl, LONG* plControl) = 0;
  QX_PLACEHOLDER_SLOT(51)
  QX_PLACEHOLDER_SLOT(52)
  QX_PLACEHOLDER_SLOT(53)
  QX_PLACEHOLDER_SLOT(54)
  QX_PLACEHOLDER_SLOT(55)
  QX_PLACEHOLDER_SLOT(56)
  QX_PLACEHOLDER_SLOT(57)
  // slot 58. Cell type code of an account with its customs (0 for an open member). Codes 1 and 2 form one sign
  // class.
  virtual HRESULT GetCellTypeCode(LONG lAccount, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                  SHORT* psCode) = 0;
  QX_PLACEHOLDER_SLOT(59)
  QX_PLACEHOLDER_SLOT(60)
  QX_PLACEHOLDER_SLOT(61)
  QX_PLACEHOLDER_SLOT(62)
  QX_PLACEHOLDER_SLOT(63)
  QX_PLACEHOLDER_SLOT(64)
  QX_PLACEHOLDER_SLOT(65)
  // slot 66. FALSE: the cell may hold no data.
  virtual HRESULT IsValidIntersection(LONG lEntity, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                                      LONG lCustom3, LONG lCustom4, VARIANT_BOOL* pvbValid) = 0;
  QX_PLACEHOLDER_SLOT(67)
  QX_PLACEHOLDER_SLOT(68)
  QX_PLACEHOLDER_SLOT(69)
  QX_PLACEHOLDER_SLOT(70)
  QX_PLACEHOLDER_SLOT(71)
  QX_PLACEHOLDER_SLOT(72)
  QX_PLACEHOLDER_SLOT(73)
  QX_PLACEHOLDER_SLOT(74)
  QX_PLACEHOLDER_SLOT(75)
  QX_PLACEHOLDER_SLOT(76)
  QX_PLACEHOLDER_SLOT(77)
  QX_PLACEHOLDER_SLOT(78)
  QX_PLACEHOLDER_SLOT(79)
  QX_PLACEHOLDER_SLOT(80)
  QX_PLACEHOLDER_SLOT(81)
  QX_PLACEHOLDER_SLOT(82)
  QX_PLACEHOLDER_SLOT(83)
  QX_PLACEHOLDER_SLOT(84)
  QX_PLACEHOLDER_SLOT(85)
  QX_PLACEHOLDER_SLOT(86)
  QX_PLACEHOLDER_SLOT(87)
  // slot 88. Validation account of phases 2 to 9 (slot 86 + phase); -1 when none.
  virtual HRESULT GetValidationAccountForPhase2(LONG* plAccount) = 0;
  // slot 89
  virtual HRESULT GetValidationAccountForPhase3(LONG* plAccount) = 0;
  // slot 90
  virtual HRESULT GetValidationAccountForPhase4(LONG* plAccount) = 0;
  // slot 91
  virtual HRESULT GetValidationAccountForPhase5(LONG* plAccount) = 0;
  // slot 92
  virtual HRESULT GetValidationAccountForPhase6(LONG* plAccount) = 0;
  // slot 93
  virtual HRESULT GetValidationAccountForPhase7(LONG* plAccount) = 0;
  // slot 94
  virtual HRESULT GetValidationAccountForPhase8(LONG* plAccount) = 0;
  // slot 95
  virtual HRESULT GetValidationAccountForPhase9(LONG* plAccount) = 0;
  QX_PLACEHOLDER_SLOT(96)
  QX_PLACEHOLDER_SLOT(97)
  QX_PLACEHOLDER_SLOT(98)
  QX_PLACEHOLDER_SLOT(99)
  QX_PLACEHOLDER_SLOT(100)
  QX_PLACEHOLDER_SLOT(101)
  QX_PLACEHOLDER_SLOT(102)
  QX_PLACEHOLDER_SLOT(103)
  QX_PLACEHOLDER_SLOT(104)
  QX_PLACEHOLDER_SLOT(105)
  QX_PLACEHOLDER_SLOT(106)
  QX_PLACEHOLDER_SLOT(107)
  QX_PLACEHOLDER_SLOT(108)
  QX_PLACEHOLDER_SLOT(109)
  QX_PLACEHOLDER_SLOT(110)
  QX_PLACEHOLDER_SLOT(111)
  QX_PLACEHOLDER_SLOT(112)
  QX_PLACEHOLDER_SLOT(113)
  QX_PLACEHOLDER_SLOT(114)
  QX_PLACEHOLDER_SLOT(115)
  QX_PLACEHOLDER_SLOT(116)
  QX_PLACEHOLDER_SLOT(117)
  // slot 118. Submission group of a cell's detail members; note the order, customs first and account last.
  virtual HRESULT GetSubmissionGroup(LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lICP,
                                     LONG lAccount, LONG* plGroup) = 0;
  // slot 119: slot not fixed by the components we talk to; ours. FALSE: the member of custom dimension
  // lCustomDimID (8 to 11) is not valid for the account.
  virtual HRESULT IsValidCustomForAccount(LONG lCustomDimID, LONG lMember, LONG lAccount, VARIANT_BOOL* pvbValid) = 0;
  // slot 120: slot not fixed by the components we talk to; ours. TRUE when the application keeps its
  // organisation by period.
  virtual HRESULT GetOrgByPeriodEnabled(VARIANT_BOOL* pvbEnabled) = 0;
};
QX_DECLARE_IID(IQxvDSMetadata, "364212CB-7D56-11D2-BCD1-0060B03C8DC5")
