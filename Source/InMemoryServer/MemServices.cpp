// MemServices.cpp - eliminations, security, system information, rules information,
// the member-list service.
#include "MemServices.h"

#include <mutex>
#include <new>

#include "MemSupport.h"

// ---- Eliminations, security ---------------------------------------------------------

HRESULT CMemPElims::AddElimination(LONG lEntity, LONG lDestEntity, LONG lAccount, LONG lICP, LONG lCustom1,
                                   LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dAmount, LONG lReserved1,
                                   LONG lReserved2) {
  QX_MEM_OP("IQxvDSPElims::AddElimination");
  // The IDs and the amount go to the model as given; nothing is checked here. The four customs
  // form one nested group, so their order matters.
  m_app->AddElimination(CMemElimination{
      lEntity, lDestEntity, lAccount, lICP, {lCustom1, lCustom2, lCustom3, lCustom4}, dAmount, lReserved1, lReserved2});
  return S_OK;
}

HRESULT CMemSecurity::GetSecurityClassLabel(LONG lClass, BSTR* pbstrLabel) {
  QxMemPreset(pbstrLabel, nullptr);
  QX_MEM_OP("IQxxDSSecurity::GetSecurityClassLabel");
  if (!pbstrLabel) return E_POINTER;
  auto it = m_app->SecurityClasses().find(lClass);
  // An unknown class is an error, not an empty label, and the output keeps its preset null.
  if (it == m_app->SecurityClasses().end()) return E_INVALIDARG;
  return QxMemPutBstr(it->second, pbstrLabel);
}

// ---- System information --------------------------------------------------------------

HRESULT CMemSystemInfo::GetResourceString(LONG lLanguageID, LONG lMessageID, LONG, BSTR* pbstrText) {
  QxMemPreset(pbstrText, nullptr);
  QX_MEM_OP("IQxvDSSystemInfo::GetResourceString");
  if (!pbstrText) return E_POINTER;
  // The lookup answers a pointer, so a missing text (null, E_INVALIDARG) stays distinct from one
  // that exists but is empty.
  const std::u16string* text = m_app->ResourceString(lLanguageID, lMessageID);
  if (!text) return E_INVALIDARG;
  return QxMemPutBstr(*text, pbstrText);
}

namespace {

// Descriptions in our own words where the code table's one-line meaning
// would not tell a rule author what to mend.
const std::pair<HRESULT, const char16_t*> kDescriptions[] = {
    {QXV_E_UNEXPECTED,
     u"The call could not be checked: an argument is missing, a quote or parenthesis is left open, or the "
     u"operation failed unexpectedly."},
    {QXV_E_ARGUMENT_COUNT, u"The function is given another number of arguments than it takes."},
    {QXV_E_VALIDATE_UNEXPECTED,
     u"The rule file cannot be checked here: it holds a NUL character (is it UTF-16 text without a byte-order "
     u"mark?), or an argument is missing after a comma."},
    {E_NOTIMPL, u"The function is not available yet."},
    {E_INVALIDARG, u"One or more arguments are not valid."},
    {E_POINTER, u"A required pointer is missing."},
    {E_OUTOFMEMORY, u"Not enough memory."},
    {E_UNEXPECTED, u"The call came at an unexpected time."},
    {E_FAIL, u"The operation failed."},
};

}  // namespace

// The table above is searched first, so its wording overrides the general meaning of the same
// code. Otherwise the meaning is made a sentence: "access denied" becomes "Access denied." The
// test for an empty meaning also protects text[0].
std::u16string QxMemErrorDescription(HRESULT hr) {
  for (const auto& [code, text] : kDescriptions)
    if (code == hr) return text;
  const char* meaning = QxHResultMeaning(hr);
  if (!meaning || !*meaning) return {};
  std::u16string text = QxFromUtf8(meaning);
  text[0] = QxAsciiUpper(text[0]);
  return text + u".";
}

HRESULT CMemSystemInfo::GetErrorDescription(LONG, HRESULT hr, BSTR bstrPendingDescription, BSTR bstrDefaultText,
                                            VARIANT* pvarDescription, VARIANT* pvarDetails) {
  QxMemPresetVariant(pvarDescription);
  QxMemPresetVariant(pvarDetails);
  QX_MEM_OP("IQxvDSSystemInfo::GetErrorDescription");
  if (!pvarDescription || !pvarDetails) return E_POINTER;
  // The description the failing call left, else the code's own, else the caller's default text.
  std::u16string text = QxMemText(bstrPendingDescription);
  if (text.empty()) text = QxMemErrorDescription(hr);
  if (text.empty()) text = QxMemText(bstrDefaultText);
  // The string is made in a local first, so the variant is marked VT_BSTR only once it has one to
  // own. The caller then frees it with the variant. The details stay as preset, and the language
  // is not used.
  BSTR out = nullptr;
  HRESULT putHr = QxMemPutBstr(text, &out);
  if (FAILED(putHr)) return putHr;
  pvarDescription->vt = VT_BSTR;
  pvarDescription->bstrVal = out;
  return S_OK;
}

// ---- Rules information ------------------------------------------------------------------

namespace {

std::mutex g_rulesInfoMutex;
// The vector is allocated once and not deleted, so it stays usable while other static objects are
// destroyed at exit. Callers must hold g_rulesInfoMutex for as long as they use the reference.
std::vector<QxMemRulesInfoRecord>& RulesInfoRecords() {
  static std::vector<QxMemRulesInfoRecord>* v = new std::vector<QxMemRulesInfoRecord>;
  return *v;
}

}  // namespace

// Returns a copy made under the lock, so the caller can walk it while other threads add records.
std::vector<QxMemRulesInfoRecord> QxMemRulesInfoRecords() {
  std::lock_guard<std::mutex> lock(g_rulesInfoMutex);
  return RulesInfoRecords();
}

void QxMemClearRulesInfoRecords() {
  std::lock_guard<std::mutex> lock(g_rulesInfoMutex);
  RulesInfoRecords().clear();
}

// All eight columns are read and compared before anything is stored, so a refused call leaves both
// this object's cells and the process-wide record as they were.
HRESULT CMemRulesInfo::SetICTransDetailCells(VARIANT varScenarios, VARIANT varYears, VARIANT varEntities,
                                             VARIANT varAccounts, VARIANT varCustom1, VARIANT varCustom2,
                                             VARIANT varCustom3, VARIANT varCustom4) {
  QX_MEM_OP("IQMRRulesInfo::SetICTransDetailCells");
  const VARIANT* in[8] = {&varScenarios, &varYears,   &varEntities, &varAccounts,
                          &varCustom1,   &varCustom2, &varCustom3,  &varCustom4};
  QxMemRulesInfoRecord rec;
  rec.allEmpty = true;
  for (int i = 0; i < 8; ++i) {
    // One argument that is not VT_EMPTY is enough to clear the flag, even if it holds no IDs.
    if (in[i]->vt != VT_EMPTY) rec.allEmpty = false;
    if (!QxMemReadIds(*in[i], &rec.columns[static_cast<size_t>(i)])) return E_INVALIDARG;
  }
  // Eight columns of one row each: they must be equally long.
  for (int i = 1; i < 8; ++i)
    if (rec.columns[static_cast<size_t>(i)].size() != rec.columns[0].size()) return E_INVALIDARG;
  // The copy for this object must come before the move below, which leaves rec without dependable
  // contents.
  m_cells = rec;
  std::lock_guard<std::mutex> lock(g_rulesInfoMutex);
  RulesInfoRecords().push_back(std::move(rec));
  return S_OK;
}

// The outputs are cleared, not just overwritten, so the caller must pass initialised variants.
// Clearing comes before the null check, so the outputs that are present are emptied even when
// another is missing.
HRESULT CMemRulesInfo::GetICTransDetailCells(VARIANT* pvarScenarios, VARIANT* pvarYears, VARIANT* pvarEntities,
                                             VARIANT* pvarAccounts, VARIANT* pvarCustom1, VARIANT* pvarCustom2,
                                             VARIANT* pvarCustom3, VARIANT* pvarCustom4) {
  VARIANT* out[8] = {pvarScenarios, pvarYears,   pvarEntities, pvarAccounts,
                     pvarCustom1,   pvarCustom2, pvarCustom3,  pvarCustom4};
  for (VARIANT* v : out)
    if (v) VariantClear(v);
  QX_MEM_OP("IQMRRulesInfo::GetICTransDetailCells");
  for (VARIANT* v : out)
    if (!v) return E_POINTER;
  // Cells set as eight VT_EMPTY, or never set, come back as eight VT_EMPTY.
  if (m_cells.allEmpty) return S_OK;
  for (size_t k = 0; k < 8; ++k) {
    const HRESULT hr = QxMemPutIds(m_cells.columns[k], out[k]);
    if (FAILED(hr)) {
      // All or nothing: if the fifth column fails, the four already written are cleared too.
      for (VARIANT* v : out) VariantClear(v);
      return hr;
    }
  }
  return S_OK;
}

// ---- The member-list service ----------------------------------------------------------

namespace {

// Marks the member-list script as running for a scope and, when the scope
// ends, also by an exception (a lack of memory inside the script), as no
// longer running: a mark left behind would refuse every later enumeration.
class CScriptRunning {
 public:
  // The former value is not saved, so a nested mark would reset the flag too early. Test the flag
  // before making one.
  explicit CScriptRunning(bool& running) : m_running(running) { m_running = true; }
  ~CScriptRunning() { m_running = false; }
  CScriptRunning(const CScriptRunning&) = delete;
  CScriptRunning& operator=(const CScriptRunning&) = delete;

 private:
  bool& m_running;
};

}  // namespace

CMemMemberListHost::CMemMemberListHost(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}

CMemMemberListHost::~CMemMemberListHost() = default;

// A service answers a lack of memory; no exception leaves it.
HRESULT CMemMemberListHost::GetMemberListIDFromName(LONG lDimensionID, BSTR bstrListName, LONG* plListID) try {
  QxMemPreset(plListID, -1);
  QX_MEM_OP("IQxvDSRulesOMEvents::GetMemberListIDFromName");
  if (!plListID) return E_POINTER;
  // Both names are upper-cased in ASCII only: "Base" finds "BASE", but other letters must match
  // exactly. The first match in list order wins, and without one the preset -1 remains the answer.
  const std::u16string wanted = QxAsciiUpper(QxMemText(bstrListName));
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (const CMemMemberList& list : m_script ? m_scriptLists : m_app->MemberLists())
    if (list.dim == lDimensionID && QxAsciiUpper(list.name) == wanted) {
      *plListID = list.id;
      break;
    }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT CMemMemberListHost::EnumMembersInList(LONG lDimensionID, LONG lListID, LONG lScenario, LONG lYear,
                                              LONG lPeriod, LONG lEntity, VARIANT* pvaralMemberIDs,
                                              VARIANT* pvaralParentIDs) try {
  QxMemPresetVariant(pvaralMemberIDs);
  QxMemPresetVariant(pvaralParentIDs);
  QX_MEM_OP("IQxvDSRulesOMEvents::EnumMembersInList");
  if (!pvaralMemberIDs || !pvaralParentIDs) return E_POINTER;
  // The lock is held while the script runs. It is recursive because the script may call back into
  // this object on the same thread, where a plain mutex would deadlock.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Recorded before the list is looked up, so a request for an unknown list shows here too.
  m_lastPOV = {lScenario, lYear, lPeriod, lEntity};
  for (const CMemMemberList& list : m_script ? m_scriptLists : m_app->MemberLists()) {
    if (list.dim != lDimensionID || list.id != lListID) continue;
    // Work on copies: the script fills these, and the stored entry keeps no members from one point
    // of view to the next.
    std::vector<LONG> members = list.members, parents = list.parents;
    if (m_script) {
      // Other threads wait at the mutex, so a set flag seen here means the script itself is
      // asking.
      if (m_running) return E_UNEXPECTED;
      HRESULT hr = S_OK;
      {
        const CScriptRunning running(m_running);
        hr = m_script->Members(list.dim, list.id, list.name, lScenario, lYear, lPeriod, lEntity, &members, &parents,
                               &m_lastError);
      }
      if (FAILED(hr)) return hr;
    }
    // A list without parents gets -1 for each member: three members give -1, -1, -1.
    if (parents.empty()) parents.assign(members.size(), -1);
    HRESULT hr = QxMemPutIds(members, pvaralMemberIDs);
    if (SUCCEEDED(hr)) hr = QxMemPutIds(parents, pvaralParentIDs);
    // The two arrays are only useful as a pair, so a failure of either is settled for both outputs
    // together.
    return QxMemBothOrNeither(hr, pvaralMemberIDs, pvaralParentIDs);
  }
  return E_INVALIDARG;
} catch (const std::bad_alloc&) {
  // The locals are already gone here, the lock included, but the parameters can still be used to
  // settle the outputs.
  QxMemBothOrNeither(E_OUTOFMEMORY, pvaralMemberIDs, pvaralParentIDs);
  return E_OUTOFMEMORY;
}

std::array<LONG, 4> CMemMemberListHost::LastEnumeratedPOV() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_lastPOV;
}

HRESULT CMemMemberListHost::LoadScript(std::unique_ptr<CMemMemberListScript> script, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Replacing the script while it runs would destroy it, and the list being walked, under its own
  // caller.
  if (m_running) return E_UNEXPECTED;
  std::vector<CMemMemberList> lists;
  HRESULT hr = S_OK;
  {
    // The old script and lists stay in place during this loop, so a name looked up from within the
    // new script is still answered from them.
    const CScriptRunning running(m_running);
    for (LONG dim = 0; dim < kMemNumDimensions && SUCCEEDED(hr); ++dim) {
      std::vector<std::u16string> names;
      std::u16string dimension;
      hr = script->ListNames(dim, &names, &dimension, error);
      // Numbers start at 1 in each dimension: names A and B become lists 1 and 2. Members stay
      // empty because each enumeration makes them.
      for (size_t k = 0; k < names.size(); ++k)
        lists.push_back({dim, static_cast<LONG>(k + 1), std::move(names[k]), {}, {}});
    }
  }
  if (FAILED(hr)) return hr;
  // Script and lists change together, only after every dimension succeeded, so list numbers always
  // belong to the script that is asked for them.
  m_script = std::move(script);
  m_scriptLists = std::move(lists);
  return S_OK;
}

std::vector<std::pair<LONG, std::u16string>> CMemMemberListHost::ListNames() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::vector<std::pair<LONG, std::u16string>> names;
  for (const CMemMemberList& list : m_script ? m_scriptLists : m_app->MemberLists()) names.emplace_back(list.dim, list.name);
  return names;
}

// Only enumerations write this message; a failure while loading goes to the error argument of
// LoadScript instead.
std::string CMemMemberListHost::LastScriptError() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_lastError;
}
