// MemServer.cpp - one application served by the in-memory siblings.
#include "MemServer.h"

#include "MemBuilder.h"
#include "MemMetadata.h"
#include "MemOrgByPeriod.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvRuleFile.h"

namespace {

// Makes a T from the given arguments and returns the one reference to it, so the assignment in the
// constructor leaves each member as its owner.
template <class T, class... A>
QxComPtr<IUnknown> MakeUnknown(A&&... args) {
  QxComPtr<IUnknown> unk;
  QxMemMakeUnknown<T>(unk.Put(), std::forward<A>(args)...);
  return unk;
}

}  // namespace

// The member-list host is kept under two pointers to one object: the typed one reaches LoadScript,
// which is not on the COM interface, and the IUnknown one is what Initialize receives. The typed
// pointer must be filled first, since the other is queried from it.
QxMemServer::QxMemServer(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {
  m_memberListHost = QxMemMake<CMemMemberListHost>(m_app);
  m_memberListHost->QueryInterface(IID_IUnknown, m_memberList.PutVoid());
  m_metadata = MakeUnknown<CMemMetadata>(m_app);
  m_data = MakeUnknown<CMemData>(m_app);
  m_calcStatus = MakeUnknown<CMemCalcStatus>(m_app);
  m_systemInfo = MakeUnknown<CMemSystemInfo>(m_app);
  m_sql = MakeUnknown<CMemSQL>();
  m_orgByPeriod = MakeUnknown<CMemOrgByPeriod>(m_app);
  m_security = MakeUnknown<CMemSecurity>(m_app);
  m_pElims = MakeUnknown<CMemPElims>(m_app);
  m_errorHandler = QxMemMake<CMemErrorHandler>();
}

QxMemServer::~QxMemServer() = default;

BSTR QxMemServer::NewAppName() const {
  return SysAllocStringLen(m_app->Name().data(), static_cast<UINT>(m_app->Name().size()));
}

HRESULT QxMemServer::InitializeRules(IQxvDSRulesOMInit* rules) const {
  BSTR appName = NewAppName();
  const HRESULT hr = rules->Initialize(appName, MemberList(), Metadata(), Data(), CalcStatus(), SystemInfo(), SQL(),
                                       OrgByPeriod(), Security());
  // The string stays ours across Initialize, so it is freed whether the call succeeded or not.
  SysFreeString(appName);
  return hr;
}

HRESULT QxMemServer::LoadMemberListScript(IUnknown* rulesObject, const std::string& path, std::string* error) {
  std::string name, text;
  try {
    text = QxMemReadSampleFile(path, &name);
  } catch (const std::exception& e) {
    *error = e.what();
    return E_FAIL;
  }
  return LoadMemberListScriptText(rulesObject, text, name, error);
}

HRESULT QxMemServer::LoadMemberListScriptText(IUnknown* rulesObject, const std::string& text, const std::string& name,
                                              std::string* error) {
  // A host answers a failure; no exception leaves it.
  try {
    return LoadMemberListScriptOf(rulesObject, text, name, error);
  } catch (const std::bad_alloc&) {
    *error = name + ": out of memory";
    return E_OUTOFMEMORY;
  }
}

// Every check comes before LoadScript, the only step that changes the member-list host, so an
// early return leaves its present lists in place.
HRESULT QxMemServer::LoadMemberListScriptOf(IUnknown* rulesObject, const std::string& text, const std::string& name,
                                            std::string* error) {
  auto script = std::make_shared<QxvRuleFile>(QxvReadRuleFile(text));
  // A script the host cannot run whole is not run at all.
  const QxvRuleErrors* refused = !script->errors.Empty() ? &script->errors : nullptr;
  // Errors of the file itself win over those of a routine; among routines the first one with
  // errors is reported.
  for (const QxvRuleRoutine& r : script->routines)
    if (!refused && !r.errors.Empty()) refused = &r.errors;
  if (refused) {
    const QxvRuleError& first = refused->kept.empty() ? QxvRuleError{0, "too many refusals"} : refused->kept[0];
    *error = name + ": " + (first.line > 0 ? "line " + std::to_string(first.line) + ": " : "") + first.message;
    return E_FAIL;
  }

  QxComPtr<IQxvDSRulesOMInit> rules;
  HRESULT hr = rulesObject ? rulesObject->QueryInterface(IID_IQxvDSRulesOMInit, rules.PutVoid()) : E_POINTER;
  if (FAILED(hr)) {
    *error = "the rules object answers no IQxvDSRulesOMInit";
    return hr;
  }
  hr = InitializeRules(rules.Get());
  if (FAILED(hr)) {
    *error = "the rules object of the member-list script cannot be initialised";
    return hr;
  }
  return m_memberListHost->LoadScript(std::make_unique<CMemMemberListScript>(script, name, rules.Get()), error);
}

// At most one cube is made. Taking the ranges in the header, value 3 with parent 7 gives a node
// cube, value 15 a currency cube and value 10 neither.
QxMemDataUnit QxMemServer::MakeDataUnit(LONG scenario, LONG year, LONG entity, LONG parent, LONG value) const {
  QxMemDataUnit du;
  if (QxMemIsNodeValue(value)) {
    // A node value without a parent gets no cube at all; it does not fall through to the currency
    // test.
    if (parent >= 0) du.nodeCube = MakeUnknown<CMemNodeCube>(m_app, scenario, year, entity, parent);
  } else if (value == kMemValueNone || value >= kMemValueFirstCurrencyGroup) {
    du.currencyCube = MakeUnknown<CMemCurrencyCube>(m_app, scenario, year, entity, value);
  }
  auto buffer = QxMemMake<CMemDataBuffer>();
  // The typed pointer holds no reference. It is valid only while dataBuffer, or another holder,
  // keeps the object alive; the same goes for cache and tempCubeCache.
  du.buffer = buffer.Get();
  buffer->QueryInterface(IID_IUnknown, du.dataBuffer.PutVoid());
  auto cache = QxMemMake<CMemTempCubeCache>(m_app);
  du.cache = cache.Get();
  cache->QueryInterface(IID_IUnknown, du.tempCubeCache.PutVoid());
  return du;
}
