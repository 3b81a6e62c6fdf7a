// CQxvDSRulesOM.cpp - the rules object's construction, Initialize, reset and
// destruction, and the properties that hand out the dimension objects.
#include "RulesObject/CQxvDSRulesOM.h"

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "QxRegistryProfile.h"

// Builds, resets and tears down the rules object, and gives scripts the dimension objects it owns.
// Initialize first resets any earlier state, then takes the host's components, then the dimensions
// and trees of the metadata component, then makes one script object per dimension from those, and
// makes the data cache pool near the end. Uninitialize undoes this and also serves the destructor.
// The property getters work only between a successful Initialize and the next reset, which
// m_bInitialized records, and m_csObject guards the object pointers throughout. Failures inside
// the helpers are raised as exceptions and turned into an HRESULT by QxRunMethod.
QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

// Queries a host object for a required interface: a failing query is raised
// with its HRESULT, a null answer as a missing interface named by `name`.
template <class I>
void QueryRequired(IUnknown* pUnk, QxComPtr<I>& out, const OLECHAR* name) {
  // Two outcomes count as failure: a failing HRESULT, and a success that still leaves the pointer
  // null. After a normal return `out` can be used without another null check.
  HRESULT hr = pUnk->QueryInterface(QxUuidOf<I>::value, out.PutVoid());
  if (FAILED(hr)) QX_RAISE(hr, u"");
  if (!out) QX_RAISE(QXV_E_NOINTERFACE, name);
}

using MetadataGetter = HRESULT (IQxvDSMetadata::*)(IUnknown**);

// Asks the metadata component for one dimension's object, then takes the
// dimension's interface and its tree from it.
template <class I>
void AcquireDimension(IQxvDSMetadata* pMetadata, MetadataGetter getter, QxComPtr<I>& dimension,
                      QxComPtr<IQxvDSTreeInfo>* tree, const OLECHAR* name) {
  // The plain IUnknown is needed only for the two queries. It is released on return, while
  // `dimension` and `tree` keep the references that their own queries gave them.
  QxComPtr<IUnknown> object;
  HRESULT hr = (pMetadata->*getter)(object.Put());
  if (FAILED(hr)) QX_RAISE(hr, u"");
  if (!object) QX_RAISE(QXV_E_UNEXPECTED, u"");
  QueryRequired(object.Get(), dimension, name);
  if (tree) QueryRequired(object.Get(), *tree, u"IQxvDSTreeInfo");
}

// Makes one dimension object, none made being unexpected, for its own
// Initialize; the caller passes that one's failure (already reported by the
// object) on with Again.
template <class T>
QxvObjectPtr<T>& NewDimensionObject(QxvObjectPtr<T>& field, LONG whereLine = __builtin_LINE()) {
  // The default argument __builtin_LINE() is evaluated where the function is called, so the
  // exception carries the line in Initialize that asked for the object, not a line in this helper
  // that would be the same for all of them.
  field = QxvMakeObject<T>();
  if (!field) throw CQMRException(QXV_E_UNEXPECTED, whereLine, 1, 1, kQxSourceFile, u"", u"");
  return field;
}

// A callee's failure, already reported there, passed on from the caller's line.
void Again(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

// A script may still hold the object: it is left uninitialised, so that it
// answers E_UNEXPECTED instead of using the pointers it was given.
template <class T>
void ReleaseDimensionObject(QxComPtr<T>& field) {
  // A field is still null when Initialize failed before making that object, or when a reset has
  // already run, so both cases pass through here without effect.
  if (!field) return;
  {
    // The inner block ends the lock before the reference is dropped. Reset may destroy the object
    // and its m_cs with it, and the lock would then leave a critical section that no longer
    // exists. The callers of the reset already hold m_csObject, so the order is m_csObject first,
    // then the object's m_cs.
    QxCriticalSectionLock lock(field->m_cs);
    field->Uninitialize();
  }
  field.Reset();
}

// SysFreeString accepts null, and the pointer is set to null afterwards, so a repeated reset
// cannot free the same string twice.
void FreeBstr(BSTR& b) {
  SysFreeString(b);
  b = nullptr;
}

}  // namespace

// Empties the eight strings listed here and touches no other member, so a string field added to
// the class must be added to this list too.
void CQxvParsedExpression::ClearStrings() {
  for (CWideString* s : {&m_strExpression, &m_strOperator, &m_strLeftOperand, &m_strRightOperand, &m_strDestination,
                         &m_strStatement, &m_strRightSide, &m_strEmbeddedCall})
    *s = u"";
}

// Both ID lists become VT_I4 arrays here, because member IDs are longs. The names list is not
// created in this constructor.
CQxvDSRulesOM::CQxvDSRulesOM() {
  m_memberListIDs.Create(VT_I4, 0, 0);
  m_memberListParentIDs.Create(VT_I4, 0, 0);
}

// Uninitialize keeps its own exceptions in, so the cell lists and member list arrays below are
// emptied even when the reset failed partway. The outer catch is for those later steps: an
// exception leaving a destructor would end the process.
CQxvDSRulesOM::~CQxvDSRulesOM() {
  QxCriticalSectionLock lock(m_csObject);
  try {
    Uninitialize();
    CalculatedCellList().Empty();
    InputCellList().Empty();
    m_memberListNames.Destroy();
    m_memberListIDs.Destroy();
    m_memberListParentIDs.Destroy();
    DynamicCellList().Empty();
    ICTransDetailCellList().Empty();
  } catch (...) {
  }
}

// COM clients ask this before they rely on the error information of a failed call. Only the main
// interface answers S_OK; another interface ID gets S_FALSE, which is a success code, so callers
// must compare with S_OK and not use SUCCEEDED.
HRESULT CQxvDSRulesOM::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_csObject);
  return IsEqualIID(riid, IID_IQxvDSRulesOM) ? S_OK : S_FALSE;
}

HRESULT CQxvDSRulesOM::Initialize(BSTR bstrAppName, IUnknown* pIQxvDSMemberListUnk, IUnknown* pIQxvDSMetadataUnk,
                                  IUnknown* pIQxvDSDataUnk, IUnknown* pIQxvDSCalcStatusUnk,
                                  IUnknown* pIQxvDSSystemInfoUnk, IUnknown* pIQxvDSSQLUnk,
                                  IUnknown* pIQxvDSOrgByPeriodUnk, IUnknown* pIQxxDSSecurityUnk) {
  QxCriticalSectionLock lock(m_csObject);
  // Arguments are checked before the reset, so a call with a null argument leaves an already
  // initialised object as it was.
  if (!bstrAppName || !pIQxvDSMemberListUnk || !pIQxvDSMetadataUnk || !pIQxvDSDataUnk || !pIQxvDSCalcStatusUnk ||
      !pIQxvDSSystemInfoUnk || !pIQxvDSSQLUnk || !pIQxvDSOrgByPeriodUnk || !pIQxxDSSecurityUnk)
    return E_INVALIDARG;

  // From here the earlier state is gone, whether or not the rest succeeds. The reset also drops
  // the error handler, so one set before Initialize does not survive it. A failure before the flag
  // is set below leaves m_bInitialized at 0; the pointers taken so far stay until the next reset.
  Uninitialize();
  QxComPtr<IDispatch> self;  // released on every path
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    QueryRequired(static_cast<IQxvDSRulesOM*>(this), self, u"IDispatch");
    QueryRequired(pIQxvDSSystemInfoUnk, m_pSystemInfo, u"IQxvDSSystemInfo");
    m_messageTexts.SetSource(m_pSystemInfo.Get());
    m_pIUnkMemberList = pIQxvDSMemberListUnk;
    QueryRequired(pIQxvDSMetadataUnk, m_pMetadata, u"IQxvDSMetadata");

    // A borrowed pointer: m_pMetadata holds the reference for as long as `md` is used.
    IQxvDSMetadata* md = m_pMetadata.Get();
    AcquireDimension(md, &IQxvDSMetadata::GetScenarios, m_pScenarios, &m_pScenariosTree, u"IQxvDSScenarios");
    AcquireDimension(md, &IQxvDSMetadata::GetYears, m_pYears, &m_pYearsTree, u"IQxvDSYears");
    AcquireDimension(md, &IQxvDSMetadata::GetPeriods, m_pPeriods, &m_pPeriodsTree, u"IQxvDSPeriods");
    AcquireDimension(md, &IQxvDSMetadata::GetViews, m_pViews, &m_pViewsTree, u"IQxvDSViews");
    AcquireDimension(md, &IQxvDSMetadata::GetEntities, m_pEntities, &m_pEntitiesTree, u"IQxvDSEntities");
    AcquireDimension(md, &IQxvDSMetadata::GetValues, m_pValues, &m_pValuesTree, u"IQxvDSValues");
    AcquireDimension(md, &IQxvDSMetadata::GetAccounts, m_pAccounts, &m_pAccountsTree, u"IQxvDSAccounts");
    AcquireDimension(md, &IQxvDSMetadata::GetICPs, m_pICPs, &m_pICPsTree, u"IQxvDSICPs");
    // The four custom dimensions share one interface, so only the getter tells them apart. Index 0
    // is Custom1 and index 3 is Custom4, in this table and in the m_pCustom, m_pCustomTree and
    // m_pCustomObj arrays.
    const MetadataGetter customGetters[4] = {&IQxvDSMetadata::GetCustom1, &IQxvDSMetadata::GetCustom2,
                                             &IQxvDSMetadata::GetCustom3, &IQxvDSMetadata::GetCustom4};
    for (int i = 0; i < 4; ++i)
      AcquireDimension(md, customGetters[i], m_pCustom[i], &m_pCustomTree[i], u"IQxvDSCustom");
    // Currencies are taken without a tree; the null argument makes AcquireDimension skip its
    // second query.
    AcquireDimension<IQxvDSCurrencies>(md, &IQxvDSMetadata::GetCurrencies, m_pCurrencies, nullptr,
                                       u"IQxvDSCurrencies");

    QueryRequired(pIQxvDSDataUnk, m_pData, u"IQxvDSData2");
    QueryRequired(pIQxvDSSQLUnk, m_pSQL, u"IQxvDSSQL");
    QueryRequired(pIQxvDSOrgByPeriodUnk, m_pOrgByPeriod, u"IQxvDSOrgByPeriod");
    QueryRequired(pIQxvDSCalcStatusUnk, m_pCalcStatus, u"IQxvDSCalcStatus");
    QueryRequired(pIQxxDSSecurityUnk, m_pSecurity, u"IQxxDSSecurity");

    // The host's own objects are passed on as it gave them, not the queried pointers.
    IUnknown* rules = self.Get();
    // m_bInitialized is still 0 during these calls, so a dimension property asked of `rules` from
    // inside one of them would get E_UNEXPECTED. The dimension objects must keep to storing what
    // they are given.
    Again(NewDimensionObject(m_pScenarioObj)->Initialize(md, rules, pIQxvDSMemberListUnk, pIQxxDSSecurityUnk));
    Again(NewDimensionObject(m_pYearObj)->Initialize(md));
    Again(NewDimensionObject(m_pPeriodObj)->Initialize(md));
    Again(NewDimensionObject(m_pViewObj)->Initialize(md));
    Again(NewDimensionObject(m_pEntityObj)->Initialize(md, rules, pIQxvDSMemberListUnk, pIQxxDSSecurityUnk));
    Again(NewDimensionObject(m_pParentObj)->Initialize(md, rules, pIQxvDSMemberListUnk, pIQxxDSSecurityUnk));
    Again(NewDimensionObject(m_pValueObj)->Initialize(md));
    Again(NewDimensionObject(m_pAccountObj)->Initialize(md, rules, pIQxvDSMemberListUnk, pIQxxDSSecurityUnk));
    Again(NewDimensionObject(m_pICPObj)->Initialize(md, rules, pIQxvDSMemberListUnk));
    // The third argument tells the four objects of this one class apart: i = 0 passes 8 for
    // Custom1, and i = 3 passes 11 for Custom4.
    for (int i = 0; i < 4; ++i)
      Again(NewDimensionObject(m_pCustomObj[i])
                ->Initialize(md, rules, LONG(8 + i), pIQxvDSMemberListUnk, pIQxxDSSecurityUnk));
    Again(NewDimensionObject(m_pAppSettingsObj)->Initialize(md));
    Again(NewDimensionObject(m_pNodeObj)->Initialize(md, rules, pIQxvDSOrgByPeriodUnk, pIQxvDSDataUnk));
    Again(NewDimensionObject(m_pCurrencyObj)->Initialize(md));

    // A missing value counts as 1, so caching is on unless the setting is 0, and any other number
    // is reduced to 1. The setting is read at each Initialize, so a change takes effect at the
    // next one.
    CQxRegistryProfile profile(u"Tessarin Solutions", u"Calvora", TRUE);
    m_bEnableRulesCaching = profile.GetProfileInt(u"Server", u"EnableRulesCaching", 1) != 0 ? 1 : 0;
    // Making a data cache requires an initialised rules object; the pool clears
    // the flag again when it cannot be made.
    m_bInitialized = 1;
    MakeDataCachePool();
    m_strAppName = bstrAppName;
  });
}

// Must cope with an object that is empty, partly filled or complete, since Initialize calls it
// first and the destructor calls it last. It takes no lock itself: both callers hold m_csObject. A
// new member set during Initialize needs its reset here, or its value carries over into the next
// initialisation.
void CQxvDSRulesOM::Uninitialize() {
  try {
    m_bInitialized = 0;
    m_bCheckCalculatedOnWrite = 0;
    m_strAppName = u"";
    m_pIUnkErrorHandler = nullptr;
    m_pIUnkMemberList = nullptr;

    m_pScenarios.Reset();
    m_pScenariosTree.Reset();
    m_pYears.Reset();
    m_pYearsTree.Reset();
    m_pPeriods.Reset();
    m_pPeriodsTree.Reset();
    m_pViews.Reset();
    m_pViewsTree.Reset();
    m_pEntities.Reset();
    m_pEntitiesTree.Reset();
    m_pValues.Reset();
    m_pValuesTree.Reset();
    m_pAccounts.Reset();
    m_pAccountsTree.Reset();
    m_pICPs.Reset();
    m_pICPsTree.Reset();
    for (int i = 0; i < 4; ++i) {
      m_pCustom[i].Reset();
      m_pCustomTree[i].Reset();
    }
    m_pCurrencies.Reset();
    m_pSecurity.Reset();
    ReleaseDimensionObject(m_pAppSettingsObj);
    m_pData.Reset();
    m_pSystemInfo.Reset();
    m_pSQL.Reset();
    m_pCalcStatus.Reset();
    m_pOrgByPeriod.Reset();
    ReleaseDimensionObject(m_pScenarioObj);
    ReleaseDimensionObject(m_pYearObj);
    ReleaseDimensionObject(m_pPeriodObj);
    ReleaseDimensionObject(m_pViewObj);
    ReleaseDimensionObject(m_pEntityObj);
    ReleaseDimensionObject(m_pParentObj);
    ReleaseDimensionObject(m_pValueObj);
    ReleaseDimensionObject(m_pAccountObj);
    ReleaseDimensionObject(m_pICPObj);
    for (auto& custom : m_pCustomObj) ReleaseDimensionObject(custom);
    ReleaseDimensionObject(m_pNodeObj);
    ReleaseDimensionObject(m_pCurrencyObj);
    m_pCurrencyCube.Reset();
    m_pNodeCube.Reset();
    m_pMDDataBuffer.Reset();
    m_pTempCubeCache.Reset();
    m_pMetadata.Reset();

    // The pool's arrays, pointers and lent slots are cleared together, so that no slot of the old
    // pool still counts as lent when the next one is made.
    m_dataCaches.Destroy();
    m_dataCacheInUse.Destroy();
    for (auto& cache : m_pPooledCaches) cache = nullptr;
    m_lentSlots = 0;
    FreeBstr(m_bstrPoolCallText);

    // The unset value is -1 because 0 is a real code, QXV_RF_CALCULATE. With 0 here, a reset
    // object would look as if it were running that rules function.
    m_lRulesFunction = -1;
    m_lScenario = m_lYear = m_lPeriod = m_lEntity = m_lParent = m_lValue = -1;
    m_dConsolidationTimestamp = 0.0;

    FreeBstr(m_bstrUser);
    FreeBstr(m_bstrAllocEntityList);
    FreeBstr(m_bstrAllocEntityLabel);
    m_pPElims.Reset();
    m_pStatutoryDescendantInfo.Reset();

    DropPendingConDetails();

    // Shared by every rules object of the process: emptied for all of them.
    ClearAllParseCaches();
    m_bEnableRulesCaching = 0;
    m_lValidationMode = 0;
    ClearValidationLists();
  } catch (const CQMRException& e) {
    // The reset returns nothing, so a failure is reported here and goes no further; Initialize
    // carries on after it.
    e.Report(m_pIUnkErrorHandler);
  } catch (...) {
    ReportError(QXV_E_UNEXPECTED, __LINE__, 1, 1, u"", kQxSourceFile, u"", u"", m_pIUnkErrorHandler);
  }
}

namespace {

// The sixteen property getters: the object's IDispatch, one reference for the
// caller. The object is read only once the lock is held, since Initialize and
// a reset replace the objects under that lock.
template <class ReadObject>
HRESULT HandOutObject(CQxvDSRulesOM& rules, ReadObject readObject, IDispatch** ppDisp, LONG line) {
  QxCriticalSectionLock lock(rules.m_csObject);
  if (!ppDisp) return E_INVALIDARG;
  *ppDisp = nullptr;
  if (!rules.m_bInitialized) return E_UNEXPECTED;
  // The ladder is built from the line passed in, so an error names the property that was called
  // and not this shared function.
  QxCatchLadder ladder{kQxSourceFile, line};
  return QxRunMethod(rules.m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    HRESULT hr = readObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDisp));
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!*ppDisp) QX_RAISE(QXV_E_NOINTERFACE, u"IDispatch");
  });
}

}  // namespace

// The lambda delays reading `field` until HandOutObject calls it under the lock; passing
// field.Get() as an argument would read it too early. The cast to IDispatch lets one function
// serve objects of different classes.
#define QX_DIMENSION_PROPERTY(Name, field)                                                                   \
  HRESULT CQxvDSRulesOM::get_##Name(IDispatch** pp) {                                                         \
    return HandOutObject(                                                                                     \
        *this, [this]() -> IDispatch* { return field ? static_cast<IDispatch*>(field.Get()) : nullptr; }, pp, \
        __LINE__);                                                                                            \
  }
// Custom numbers start at 1 and the array at 0, so Custom3 hands out m_pCustomObj[2], the object
// that Initialize made with 10. Entity and Parent hand out two separate objects.
QX_DIMENSION_PROPERTY(Scenario, m_pScenarioObj)
QX_DIMENSION_PROPERTY(Year, m_pYearObj)
QX_DIMENSION_PROPERTY(Period, m_pPeriodObj)
QX_DIMENSION_PROPERTY(View, m_pViewObj)
QX_DIMENSION_PROPERTY(Entity, m_pEntityObj)
QX_DIMENSION_PROPERTY(Value, m_pValueObj)
QX_DIMENSION_PROPERTY(Account, m_pAccountObj)
QX_DIMENSION_PROPERTY(ICP, m_pICPObj)
QX_DIMENSION_PROPERTY(Custom1, m_pCustomObj[0])
QX_DIMENSION_PROPERTY(Custom2, m_pCustomObj[1])
QX_DIMENSION_PROPERTY(Custom3, m_pCustomObj[2])
QX_DIMENSION_PROPERTY(Custom4, m_pCustomObj[3])
QX_DIMENSION_PROPERTY(Parent, m_pParentObj)
QX_DIMENSION_PROPERTY(AppSettings, m_pAppSettingsObj)
QX_DIMENSION_PROPERTY(Node, m_pNodeObj)
QX_DIMENSION_PROPERTY(Currency, m_pCurrencyObj)
#undef QX_DIMENSION_PROPERTY
