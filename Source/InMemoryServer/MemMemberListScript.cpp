// MemMemberListScript.cpp - running a member-list script through a rules object.
#include "MemMemberListScript.h"

#include "MemSupport.h"
#include "QxScopedVariant.h"
#include "QxvRuleCall.h"
#include "QxvRuleFile.h"

namespace {

// Runs a script's list routines against a rules object and reads back what they left there.
// ListNames and Members share one course: Begin clears the object and names the dimension, Run
// plays the routine found under a name built from that dimension, the arrays are fetched, and End
// clears again. The routine talks to the object through IDispatch while the steps around it use
// the typed interfaces, so the object itself carries the data between them. A failing step ends
// the course early, and a later Begin removes what it left behind.
std::string U8(const std::u16string& s) { return QxToUtf8(s.data(), s.size()); }

// "SetDimensionID(4) failed: QXV_E_... (0x...): meaning".
std::string StepFailed(const std::string& step, HRESULT hr) {
  return step + " failed: " + QxvHostRefusalText(hr);
}

// The texts of a VT_ARRAY|VT_BSTR, in index order; VT_EMPTY is none.
bool ReadTexts(const VARIANT& v, std::vector<std::u16string>* texts) {
  // Succeeds with nothing appended, so a dimension that declared no lists is not taken for a
  // malformed answer.
  if (v.vt == VT_EMPTY) return true;
  // The single-dimension test matters because SafeArrayGetElement reads one index per dimension,
  // and only &i is passed below.
  if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray || SafeArrayGetDim(v.parray) != 1) return false;
  // Both bounds are inclusive and the lower one need not be 0: bounds 1 and 3 give three texts,
  // while an empty array has upper = lower - 1 and skips the loop.
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(v.parray, 1, &upper)))
    return false;
  for (LONG i = lower; i <= upper; ++i) {
    // SafeArrayGetElement hands out a copy of the string that the caller owns, hence a new holder
    // on each pass.
    QxMemOwnedText text;
    if (FAILED(SafeArrayGetElement(v.parray, &i, &text.b))) return false;
    texts->push_back(QxMemText(text.b));
  }
  return true;
}

}  // namespace

CMemMemberListScript::CMemMemberListScript(std::shared_ptr<const QxvRuleFile> script, std::string name,
                                           IQxvDSRulesOMInit* rules)
    : m_script(std::move(script)), m_name(std::move(name)), m_rules(QxComPtr<IQxvDSRulesOMInit>::Share(rules)) {
  // The results are not looked at here: an interface that was refused stays null, as both do for
  // null rules, and Begin answers for it.
  if (m_rules) {
    m_rules->QueryInterface(IID_IQxvDSRulesOM, m_qx.PutVoid());
    m_rules->QueryInterface(IID_IDispatch, m_dispatch.PutVoid());
  }
}

CMemMemberListScript::~CMemMemberListScript() = default;

HRESULT CMemMemberListScript::Run(const QxvRuleRoutine& routine, std::string* error) {
  for (const QxvRuleStatement& st : routine.statements) {
    // Declared inside the loop so that one statement's result is gone before the next statement
    // runs.
    QxScopedVariant result;
    std::string failure;
    HRESULT hr = S_OK;
    if (QxvCallChain(m_dispatch.Get(), st.chain, result.Put(), &failure, &hr)) continue;
    *error = m_name + ": line " + std::to_string(st.line) + ": " + QxvRuleStatementText(st) + " failed: " + failure;
    // A chain can fail with hr still at S_OK; E_FAIL then keeps the callers' FAILED(hr) tests from
    // reading that as success.
    return FAILED(hr) ? hr : E_FAIL;
  }
  return S_OK;
}

HRESULT CMemMemberListScript::Begin(LONG dim, std::u16string* dimension, std::string* error) {
  // Run needs m_dispatch and get_Dimension needs m_qx. Null rules leave both null, so this also
  // guards the m_rules calls below.
  if (!m_qx || !m_dispatch) {
    *error = "the rules object answers neither IQxvDSRulesOM nor IDispatch";
    return E_NOINTERFACE;
  }
  // Run and the fetching steps return without End when they fail, so leftovers of an earlier list
  // may still be here.
  HRESULT hr = m_rules->ClearMemberListVariables();
  if (FAILED(hr)) {
    *error = StepFailed("ClearMemberListVariables", hr);
    return hr;
  }
  if (FAILED(hr = m_rules->SetDimensionID(dim))) {
    *error = StepFailed("SetDimensionID(" + std::to_string(dim) + ")", hr);
    return hr;
  }
  QxMemOwnedText name;
  hr = m_qx->get_Dimension(&name.b);
  *dimension = QxMemText(name.b);
  if (FAILED(hr)) *error = StepFailed("QX.Dimension", hr);
  return hr;
}

HRESULT CMemMemberListScript::End(std::string* error) {
  const HRESULT hr = m_rules->ClearMemberListVariables();
  if (FAILED(hr)) *error = StepFailed("ClearMemberListVariables", hr);
  return hr;
}

HRESULT CMemMemberListScript::ListNames(LONG dim, std::vector<std::u16string>* names, std::u16string* dimension,
                                        std::string* error) {
  names->clear();
  HRESULT hr = Begin(dim, dimension, error);
  if (FAILED(hr)) return hr;
  // A missing routine is no error here, unlike in Members: GetMemberLists is still asked.
  if (const QxvRuleRoutine* routine = QxvFindRoutine(*m_script, "EnumMemberLists_" + U8(*dimension))) {
    if (FAILED(hr = Run(*routine, error))) return hr;
  }
  QxScopedVariant lists;
  if (FAILED(hr = m_rules->GetMemberLists(lists.Put()))) {
    *error = StepFailed("GetMemberLists", hr);
    return hr;
  }
  if (!ReadTexts(lists.Get(), names)) {
    names->clear();
    *error = "GetMemberLists answered no array of texts";
    return E_FAIL;
  }
  if (FAILED(hr = End(error))) names->clear();
  return hr;
}

HRESULT CMemMemberListScript::Members(LONG dim, LONG k, const std::u16string& name, LONG scenario, LONG year,
                                      LONG period, LONG entity, std::vector<LONG>* members, std::vector<LONG>* parents,
                                      std::string* error) {
  members->clear();
  parents->clear();
  std::u16string dimension;
  HRESULT hr = Begin(dim, &dimension, error);
  if (FAILED(hr)) return hr;
  const std::string routineName = "EnumMembersInList_" + U8(dimension) + "_" + U8(name);
  const QxvRuleRoutine* routine = QxvFindRoutine(*m_script, routineName);
  if (!routine) {
    *error = m_name + ": no Sub " + routineName + " for list " + std::to_string(k) + " \"" + U8(name) + "\" of the " +
             U8(dimension) + " dimension";
    return E_FAIL;
  }
  // Set after Begin, whose clearing comes first, and before Run, whose statements add members to
  // the list chosen here.
  if (FAILED(hr = m_rules->SetMemberListIDAndDynamicPOV(k, scenario, year, period, entity))) {
    *error = StepFailed("SetMemberListIDAndDynamicPOV", hr);
    return hr;
  }
  if (FAILED(hr = Run(*routine, error))) return hr;
  QxScopedVariant ids, parentIDs;
  if (FAILED(hr = m_rules->GetMembersInList(ids.Put(), parentIDs.Put()))) {
    *error = StepFailed("GetMembersInList", hr);
    return hr;
  }
  if (!QxMemReadIds(ids.Get(), members) || !QxMemReadIds(parentIDs.Get(), parents)) {
    members->clear();
    *error = "GetMembersInList answered no arrays of IDs";
    return E_FAIL;
  }
  // Both vectors go, so a failed clearing leaves no half answer; the filling with -1 below is
  // reached only on success.
  if (FAILED(hr = End(error))) {
    members->clear();
    parents->clear();
    return hr;
  }
  // Only entities have parents; the others have none at each place.
  if (parents->empty()) parents->assign(members->size(), -1);
  return S_OK;
}

std::string QxMemSampleMemberListScript() { return std::string(QX_SAMPLES_DIR) + "/sample-memberlists.vbs"; }
