// MemDimensions.h - the in-memory dimension objects and the currencies object.
//
// The metadata object hands out one dimension object per dimension and call;
// each answers IQxvDSTreeInfo (the dimension's hierarchy, CMemTree) and the
// dimension's own interface. Operations count and fail under their interface
// names; the tree's and the customs' also under the dimension's name (for
// instance "IQxvDSTreeInfo::GetItemID[Account]", "IQxvDSCustom::GetSwitchSign[Custom2]").
// Unknown members answer E_INVALIDARG, null out-pointers E_POINTER; outputs are
// preset before anything else. -1 stands for the whole dimension in counts and
// lists (its children are the top members), and GetItemLabel of -1 answers S_OK
// with no label. Labels are looked up with ASCII case ignored. The objects only
// read the model.
#pragma once

#include <memory>

#include "MemFaults.h"
#include "MemModel.h"
#include "QxvDSMetadata.h"

// Presents an in-memory application model to COM clients, one object per dimension. The base class
// keeps the application and a dimension number, looks members up in the model on demand and
// supplies the hierarchy interface. The derived classes join that base with the interface of one
// dimension, so a client can query the same object for either. Currencies have no hierarchy, so
// their object stands apart and holds just the application. The objects share ownership of the
// application, so the model stays alive while one of them is still referenced.
class CMemTree : public CMemDual<IQxvDSTreeInfo> {
 public:
  CMemTree(std::shared_ptr<CMemApplication> app, LONG dim) : m_app(std::move(app)), m_dim(dim) {}
  // Clients hold interface pointers to this very object, so a copy would be a second COM identity
  // with a life of its own.
  CMemTree(const CMemTree&) = delete;
  CMemTree& operator=(const CMemTree&) = delete;

  HRESULT GetChildren(LONG lTop, VARIANT* pvarIDs) override;
  HRESULT HasChildren(LONG lID, VARIANT_BOOL* pvbHasChildren) override;
  HRESULT GetNumChildren(LONG lID, LONG* plCount) override;
  HRESULT GetItemLabel(LONG lID, BSTR* pbstrLabel) override;
  HRESULT GetItemID(BSTR bstrLabel, LONG* plID) override;
  HRESULT GetAllItems(VARIANT* pvarIDs) override;
  HRESULT GetEnumValueLabel(LONG lEnum, VARIANT varCode, BSTR* pbstrLabel, LONG* plReserved) override;
  HRESULT IsChild(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsChild) override;
  HRESULT GetBaseMembers(LONG lTop, LONG lFlag, VARIANT* pvarIDs) override;
  HRESULT GetNumBase(LONG lID, LONG lFlag, LONG* plCount) override;
  HRESULT GetAncestors(LONG lTop, LONG lFlag, VARIANT* pvarIDs) override;
  HRESULT GetDescendants(LONG lTop, LONG lFlag, VARIANT* pvarIDs) override;
  HRESULT GetNumDescendants(LONG lID, LONG* plCount) override;
  HRESULT GetParents(LONG lTop, VARIANT* pvarIDs) override;
  HRESULT IsDescendant(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsDescendant) override;
  HRESULT IsBase(LONG lMember, LONG lParent, VARIANT_BOOL* pvbIsBase) override;
  HRESULT CheckItemID(LONG lID) override;

 protected:
  // The dimension is fetched through the application on each use, and nothing found here is cached
  // in the object. The reference depends on m_app, so it must not outlive this object's hold on
  // the application.
  const CMemDimension& Dim() const { return m_app->Dim(m_dim); }
  // Gives null for an id that the dimension does not have, so test the pointer before use, as Attr
  // does.
  const CMemMember* Find(LONG id) const { return Dim().Find(id); }
  // -1 (the whole dimension) or a member: what tops and parents may name.
  bool WholeOrMember(LONG id) const { return id == -1 || Find(id); }
  // The fault table checks the text between the brackets against QxMemDimensionName too. Taking
  // the scope from the same function keeps the two spellings equal, so a failure armed for
  // "[Account]" meets the account tree.
  const char* Scope() const { return QxMemDimensionName(m_dim); }
  // A member attribute into *out: E_POINTER, E_INVALIDARG for an unknown member.
  template <class T, class Get>
  HRESULT Attr(LONG id, T* out, Get get) const {
    // The pointer is tested before the member, so a call with both a null pointer and an unknown
    // id answers E_POINTER, not E_INVALIDARG.
    if (!out) return E_POINTER;
    const CMemMember* m = Find(id);
    // *out is left untouched here. A method that promises a preset output must write the preset
    // before it calls Attr.
    if (!m) return E_INVALIDARG;
    *out = static_cast<T>(get(*m));
    // T comes from the out-pointer and the cast is a plain number conversion. A getter for a
    // VARIANT_BOOL must therefore return VARIANT_TRUE (-1) or VARIANT_FALSE itself: a C++ true
    // would arrive as 1, which does not compare equal to VARIANT_TRUE.
    return S_OK;
  }
  // User-defined text 1 to 3.
  HRESULT UserDefined(LONG id, LONG index, BSTR* out) const;

  // Shared ownership lets a dimension object outlive the metadata object that handed it out.
  std::shared_ptr<CMemApplication> m_app;
  // Set once by the constructor and not range-checked there. It selects both the members that
  // Dim() reads and the scope name under which faults are met, so the two cannot drift apart.
  LONG m_dim;
};

class CMemScenarios : public CMemTree, public CMemDual<IQxvDSScenarios> {
 public:
  // The dimension number is fixed here, so this interface cannot be paired with the tree of
  // another dimension.
  explicit CMemScenarios(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimScenario) {}
  // Both bases bring their own IDispatch, so a plain conversion to it would be ambiguous. The
  // table names the path through the dimension's own interface, which means that a client asking
  // for IDispatch reaches the scenario methods rather than the tree's. The other dimension classes
  // follow the same pattern, and a new one needs its own table with both interfaces.
  QX_BEGIN_INTERFACE_TABLE(CMemScenarios)
  QX_INTERFACE(IQxvDSScenarios)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSScenarios)
  QX_END_INTERFACE_TABLE()
  HRESULT GetDefaultFreq(LONG lScenario, LONG* plFrequency) override;
  HRESULT GetDefaultView(LONG lScenario, LONG* plView) override;
  HRESULT GetConsolidateYTD(LONG lScenario, VARIANT_BOOL* pvbConsolidateYTD) override;
  HRESULT GetSupportsProcessManagement(LONG lScenario, VARIANT_BOOL* pvbSupports) override;
  HRESULT GetUserDefined(LONG lScenario, LONG lIndex, BSTR* pbstrText) override;
  HRESULT GetSecurityClass(LONG lScenario, LONG* plClass) override;
  HRESULT GetProcessManagementScenarios(VARIANT* pvarIDs) override;
  HRESULT GetICTransactionFlag(LONG lScenario, VARIANT_BOOL* pvbFlag) override;
};

class CMemYears : public CMemTree, public CMemDual<IQxvDSYears> {
 public:
  explicit CMemYears(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimYear) {}
  QX_BEGIN_INTERFACE_TABLE(CMemYears)
  QX_INTERFACE(IQxvDSYears)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSYears)
  QX_END_INTERFACE_TABLE()
  HRESULT GetYearRange(LONG* plFirstYear, LONG* plLastYear) override;
};

class CMemPeriods : public CMemTree, public CMemDual<IQxvDSPeriods> {
 public:
  explicit CMemPeriods(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimPeriod) {}
  QX_BEGIN_INTERFACE_TABLE(CMemPeriods)
  QX_INTERFACE(IQxvDSPeriods)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSPeriods)
  QX_END_INTERFACE_TABLE()
  HRESULT GetNumPeriodsInFreq(LONG lFrequency, LONG* plCount) override;
  HRESULT GetNumPeriods(LONG* plCount) override;
  HRESULT GetPeriodInfo(LONG lPeriod, LONG* plFrequency, LONG* plIndex) override;
  HRESULT GetPeriodID(LONG lFrequency, LONG lIndex, LONG* plPeriod) override;
};

// Adds no operations to the tree. The class exists so that a query for IQxvDSViews succeeds on the
// view dimension, while the answers about views come from CMemTree.
class CMemViews : public CMemTree, public CMemDual<IQxvDSViews> {
 public:
  explicit CMemViews(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimView) {}
  QX_BEGIN_INTERFACE_TABLE(CMemViews)
  QX_INTERFACE(IQxvDSViews)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSViews)
  QX_END_INTERFACE_TABLE()
};

class CMemEntities : public CMemTree, public CMemDual<IQxvDSEntities> {
 public:
  explicit CMemEntities(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimEntity) {}
  QX_BEGIN_INTERFACE_TABLE(CMemEntities)
  QX_INTERFACE(IQxvDSEntities)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSEntities)
  QX_END_INTERFACE_TABLE()
  HRESULT GetDefaultCurrencyValueID(LONG lEntity, LONG* plValue) override;
  HRESULT GetAllowAdjs(LONG lEntity, VARIANT_BOOL* pvbAllow) override;
  HRESULT GetIsICP(LONG lEntity, VARIANT_BOOL* pvbIsICP) override;
  HRESULT GetAllowAdjFromChildren(LONG lEntity, VARIANT_BOOL* pvbAllow) override;
  HRESULT GetSecurityClass(LONG lEntity, LONG* plClass) override;
  // The parent comes first here, whereas IsChild, IsDescendant and IsBase of the tree take the
  // member first. Both arguments are LONG, so the compiler does not notice when they are swapped.
  HRESULT IsParentOf(LONG lParent, LONG lEntity, VARIANT_BOOL* pvbIsParent) override;
  HRESULT GetUserDefined(LONG lEntity, LONG lIndex, BSTR* pbstrText) override;
  HRESULT GetHoldingCompany(LONG lEntity, LONG* plEntity) override;
  HRESULT GetSecurityAsPartner(LONG lEntity, LONG* plClass) override;
  HRESULT GetAdjustmentEntities(VARIANT* pvarEntityIDs, VARIANT* pvarParentIDs) override;
  HRESULT GetParentAdjustmentEntities(VARIANT* pvarEntityIDs, VARIANT* pvarParentIDs) override;
};

class CMemValues : public CMemTree, public CMemDual<IQxvDSValues> {
 public:
  explicit CMemValues(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimValue) {}
  QX_BEGIN_INTERFACE_TABLE(CMemValues)
  QX_INTERFACE(IQxvDSValues)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSValues)
  QX_END_INTERFACE_TABLE()
  HRESULT GetCurrencyOfValue(LONG lValue, LONG* plCurrency) override;
};

class CMemAccounts : public CMemTree, public CMemDual<IQxvDSAccounts> {
 public:
  explicit CMemAccounts(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimAccount) {}
  QX_BEGIN_INTERFACE_TABLE(CMemAccounts)
  QX_INTERFACE(IQxvDSAccounts)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSAccounts)
  QX_END_INTERFACE_TABLE()
  HRESULT GetAccountType(LONG lAccount, SHORT* psType) override;
  HRESULT GetIsCalculated(LONG lAccount, VARIANT_BOOL* pvbIsCalculated) override;
  HRESULT GetIsConsolidated(LONG lAccount, VARIANT_BOOL* pvbIsConsolidated) override;
  HRESULT GetIsICP(LONG lAccount, VARIANT_BOOL* pvbIsICP) override;
  HRESULT GetPlugAccount(LONG lAccount, LONG* plAccount) override;
  // This and the next three methods have one signature and differ in the custom dimension they
  // speak of. The id belongs to that custom dimension, not to the accounts, and is the kind of top
  // that QxMemIsValidBelowTop takes, where -2 admits every member.
  HRESULT GetCustom1TopMember(LONG lAccount, LONG* plMember) override;
  HRESULT GetCustom2TopMember(LONG lAccount, LONG* plMember) override;
  HRESULT GetCustom3TopMember(LONG lAccount, LONG* plMember) override;
  HRESULT GetCustom4TopMember(LONG lAccount, LONG* plMember) override;
  HRESULT GetNumDecimals(LONG lAccount, SHORT* psDecimals) override;
  HRESULT GetUserDefined(LONG lAccount, LONG lIndex, BSTR* pbstrText) override;
  HRESULT GetXBRLTags(LONG lAccount, BSTR* pbstrTags) override;
  HRESULT GetSecurityClass(LONG lAccount, LONG* plClass) override;
  HRESULT GetICPTopMember(LONG lAccount, LONG* plMember) override;
  HRESULT GetSubmissionGroup(LONG lAccount, LONG* plGroup) override;
  HRESULT GetICTransactionFlag(LONG lAccount, VARIANT_BOOL* pvbFlag) override;
};

class CMemICPs : public CMemTree, public CMemDual<IQxvDSICPs> {
 public:
  explicit CMemICPs(std::shared_ptr<CMemApplication> app) : CMemTree(std::move(app), kMemDimICP) {}
  QX_BEGIN_INTERFACE_TABLE(CMemICPs)
  QX_INTERFACE(IQxvDSICPs)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSICPs)
  QX_END_INTERFACE_TABLE()
  HRESULT GetSubmissionGroup(LONG lMember, LONG* plGroup) override;
};

// One of Custom1 to Custom4 (dimension 8 to 11).
class CMemCustom : public CMemTree, public CMemDual<IQxvDSCustom> {
 public:
  // One class serves four dimensions, so unlike its siblings it takes the number from the caller.
  // The number is not checked here: a value outside 8 to 11 would join the custom interface to the
  // tree of some other dimension.
  CMemCustom(std::shared_ptr<CMemApplication> app, LONG dim) : CMemTree(std::move(app), dim) {}
  // The four custom objects share this table and answer the same interface ids, so a client cannot
  // tell Custom1 from Custom2 by querying. The difference lies in m_dim alone, which is also why
  // the fault names of these methods carry a scope.
  QX_BEGIN_INTERFACE_TABLE(CMemCustom)
  QX_INTERFACE(IQxvDSCustom)
  QX_INTERFACE(IQxvDSTreeInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvDSCustom)
  QX_END_INTERFACE_TABLE()
  HRESULT GetSwitchSign(LONG lMember, VARIANT_BOOL* pvbSwitchSign) override;
  HRESULT GetSwitchType(LONG lMember, VARIANT_BOOL* pvbSwitchType) override;
  HRESULT GetUserDefined(LONG lMember, LONG lIndex, BSTR* pbstrText) override;
  HRESULT GetSecurityClass(LONG lMember, LONG* plClass) override;
  HRESULT GetSubmissionGroup(LONG lMember, LONG* plGroup) override;
  HRESULT GetIsCalculated(LONG lMember, VARIANT_BOOL* pvbIsCalculated) override;
  HRESULT GetCurrencyMember(LONG lCurrency, LONG* plMember) override;
  // The top member comes first, the reverse of the member-first order in the tree's IsDescendant.
  // Both ids belong to this custom dimension.
  HRESULT IsValidForTopMember(LONG lTopMember, LONG lMember, VARIANT_BOOL* pvbValid) override;
};

// Whether a custom member is valid below an account's (or any) top member:
// top -2 admits every member, otherwise the member is the top or below it.
bool QxMemIsValidBelowTop(const CMemDimension& custom, LONG top, LONG member);
// The same for a member the caller has already found (null: not in the dimension).
bool QxMemIsValidBelowTop(const CMemDimension& custom, LONG top, const CMemMember* member);

// Currencies are not one of the twelve dimensions, so there is no tree base and no dimension
// number, and their fault names carry no scope.
class CMemCurrencies : public CMemDual<IQxvDSCurrencies> {
 public:
  explicit CMemCurrencies(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemCurrencies(const CMemCurrencies&) = delete;
  CMemCurrencies& operator=(const CMemCurrencies&) = delete;
  // A single interface base leaves IDispatch unambiguous, yet it still needs its entry in the
  // table for a query to find it. The tree interface is not listed, so a client cannot walk
  // currencies as a hierarchy.
  QX_BEGIN_INTERFACE_TABLE(CMemCurrencies)
  QX_INTERFACE(IQxvDSCurrencies)
  QX_INTERFACE_VIA(IDispatch, IQxvDSCurrencies)
  QX_END_INTERFACE_TABLE()
  HRESULT GetCurrencyLabel(LONG lCurrency, BSTR* pbstrLabel) override;
  HRESULT GetCurrencies(VARIANT* pvarIDs, VARIANT* pvarLabels) override;
  HRESULT GetCurrencyID(BSTR bstrLabel, LONG* plCurrency) override;
  HRESULT GetScale(LONG lCurrency, SHORT* psScale) override;

 private:
  // Held directly because there is no CMemTree base to hold it. It keeps the model alive for as
  // long as a client keeps the currencies object.
  std::shared_ptr<CMemApplication> m_app;
};

// A new dimension object (dimension 0 to 11) as IUnknown with one reference.
HRESULT QxMemMakeDimensionObject(const std::shared_ptr<CMemApplication>& app, LONG dim, IUnknown** ppUnk);
