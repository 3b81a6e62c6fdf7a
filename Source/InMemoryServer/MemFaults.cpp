// MemFaults.cpp - the process-wide fault and counter tables of the in-memory siblings.
#include "MemFaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MemModel.h"
#include "MemTally.h"

namespace qx_mem {
// Lets tests make named COM operations of the in-memory server fail on demand and count their
// calls. Arming a failure or switching counting on records it in one mutex-guarded state and sets
// bits in g_hook, a word that can be read without the lock. A call that reaches OperationFault has
// its site name resolved to a number, is counted, and may receive an armed HRESULT; interface
// queries take a similar path by interface id. A reset drops what is armed but remembers the
// failures that never fired, until a test collects them. The tally of live objects is separate and
// does not use the mutex.
CMemHookWord g_hook;
}  // namespace qx_mem

namespace {

// Bits of g_hook.state.
constexpr unsigned kArmed = 1;     // a failure is armed (set until the next reset)
// Independent of kArmed: a reset clears the armed bit and leaves counting on if it was on.
constexpr unsigned kCounting = 2;  // calls are counted

// A failure first lets `skip` calls pass, then fails `times` calls, and then stays in place
// without effect until it is replaced or reset.
struct Armed {
  HRESULT hr;
  unsigned times;
  unsigned skip;
  // Must means that a failure that never fired is reported to the test; with another value it is
  // dropped silently.
  QxMemFire fire = QxMemFire::Must;
  // Set by the first firing and not cleared again. A failure armed for three calls that fired once
  // therefore counts as fired.
  bool fired = false;
};

// The name of every fault site of the in-memory siblings, sorted: arming or
// counting a name that is not here is a test's mistake (it would guard nothing).
// Each site checks its own name against this table the first time it is met.
constexpr std::string_view kOperations[] = {
    "IQMRErrorHandler::HandleError",
    "IQMRRulesInfo::GetICTransDetailCells",
    "IQMRRulesInfo::SetICTransDetailCells",
    "IQxvDSAccounts::GetAccountType",
    "IQxvDSAccounts::GetCustom1TopMember",
    "IQxvDSAccounts::GetCustom2TopMember",
    "IQxvDSAccounts::GetCustom3TopMember",
    "IQxvDSAccounts::GetCustom4TopMember",
    "IQxvDSAccounts::GetICPTopMember",
    "IQxvDSAccounts::GetICTransactionFlag",
    "IQxvDSAccounts::GetIsCalculated",
    "IQxvDSAccounts::GetIsConsolidated",
    "IQxvDSAccounts::GetIsICP",
    "IQxvDSAccounts::GetNumDecimals",
    "IQxvDSAccounts::GetPlugAccount",
    "IQxvDSAccounts::GetSecurityClass",
    "IQxvDSAccounts::GetSubmissionGroup",
    "IQxvDSAccounts::GetUserDefined",
    "IQxvDSAccounts::GetXBRLTags",
    "IQxvDSCalcStatus::GetPhaseStatus",
    "IQxvDSCalcStatus::GetProcessUnitStatus",
    "IQxvDSCalcStatus::GetSubmissionPhase",
    "IQxvDSCalcStatus::ImpactCalcStatus",
    "IQxvDSCurrencies::GetCurrencies",
    "IQxvDSCurrencies::GetCurrencyID",
    "IQxvDSCurrencies::GetCurrencyLabel",
    "IQxvDSCurrencies::GetScale",
    "IQxvDSCurrencyCube2::GetCell",
    "IQxvDSCurrencyCube2::GetNumRecords",
    "IQxvDSCurrencyCube2::GetPOV",
    "IQxvDSCurrencyCube2::LoadAllDataExceptICPNoneToBuffer",
    "IQxvDSCurrencyCube2::LoadAllDataToBuffer",
    "IQxvDSCurrencyCube2::LoadConsolidatableDataToBuffer",
    "IQxvDSCurrencyCube2::LoadDataToBuffer",
    "IQxvDSCurrencyCube2::SetCell",
    "IQxvDSData2::ContainsCellText",
    "IQxvDSData2::GetCalcStatus",
    "IQxvDSData2::GetCellText",
    "IQxvDSData2::GetCurrencyCube",
    "IQxvDSData2::GetLineItemDetails",
    "IQxvDSData2::GetNodeCube",
    "IQxvDSData2::LoadAllDataExceptICPNoneToBuffer",
    "IQxvDSData2::LoadAllDataToBuffer",
    "IQxvDSData2::LoadConsolidatableDataToBuffer",
    "IQxvDSData2::LoadDataToBuffer",
    "IQxvDSData2::ReadCell",
    "IQxvDSData2::WriteConsolidationDetails",
    "IQxvDSEntities::GetAdjustmentEntities",
    "IQxvDSEntities::GetAllowAdjFromChildren",
    "IQxvDSEntities::GetAllowAdjs",
    "IQxvDSEntities::GetDefaultCurrencyValueID",
    "IQxvDSEntities::GetHoldingCompany",
    "IQxvDSEntities::GetIsICP",
    "IQxvDSEntities::GetParentAdjustmentEntities",
    "IQxvDSEntities::GetSecurityAsPartner",
    "IQxvDSEntities::GetSecurityClass",
    "IQxvDSEntities::GetUserDefined",
    "IQxvDSEntities::IsParentOf",
    "IQxvDSICPs::GetSubmissionGroup",
    "IQxvDSMetadata::GetAccounts",
    "IQxvDSMetadata::GetAppCurrency",
    "IQxvDSMetadata::GetCellTypeCode",
    "IQxvDSMetadata::GetConsolidationMethodIDs",
    "IQxvDSMetadata::GetConsolidationMethodInfo",
    "IQxvDSMetadata::GetCurrencies",
    "IQxvDSMetadata::GetCustom1",
    "IQxvDSMetadata::GetCustom2",
    "IQxvDSMetadata::GetCustom3",
    "IQxvDSMetadata::GetCustom4",
    "IQxvDSMetadata::GetEntities",
    "IQxvDSMetadata::GetFrequencyLabel",
    "IQxvDSMetadata::GetICPEntitiesAggregationWeight",
    "IQxvDSMetadata::GetICPs",
    "IQxvDSMetadata::GetOrgByPeriodEnabled",
    "IQxvDSMetadata::GetPVAForBalanceAccounts",
    "IQxvDSMetadata::GetPVAForFlowAccounts",
    "IQxvDSMetadata::GetPeriods",
    "IQxvDSMetadata::GetRateForBalanceAccounts",
    "IQxvDSMetadata::GetRateForFlowAccounts",
    "IQxvDSMetadata::GetScenarios",
    "IQxvDSMetadata::GetSubmissionGroup",
    "IQxvDSMetadata::GetValidationAccount",
    "IQxvDSMetadata::GetValidationAccountForPhase2",
    "IQxvDSMetadata::GetValidationAccountForPhase3",
    "IQxvDSMetadata::GetValidationAccountForPhase4",
    "IQxvDSMetadata::GetValidationAccountForPhase5",
    "IQxvDSMetadata::GetValidationAccountForPhase6",
    "IQxvDSMetadata::GetValidationAccountForPhase7",
    "IQxvDSMetadata::GetValidationAccountForPhase8",
    "IQxvDSMetadata::GetValidationAccountForPhase9",
    "IQxvDSMetadata::GetValues",
    "IQxvDSMetadata::GetViews",
    "IQxvDSMetadata::GetYears",
    "IQxvDSMetadata::IsValidCustomForAccount",
    "IQxvDSMetadata::IsValidIntersection",
    "IQxvDSNodeCube2::GetCell",
    "IQxvDSNodeCube2::GetNumRecords",
    "IQxvDSNodeCube2::GetPOV",
    "IQxvDSNodeCube2::LoadAllDataExceptICPNoneToBuffer",
    "IQxvDSNodeCube2::LoadAllDataToBuffer",
    "IQxvDSNodeCube2::LoadConsolidatableDataToBuffer",
    "IQxvDSNodeCube2::LoadDataToBuffer",
    "IQxvDSNodeCube2::LoadICPDataToBuffer",
    "IQxvDSNodeCube2::SetCell",
    "IQxvDSOrgByPeriod::GetAncestors",
    "IQxvDSOrgByPeriod::GetBaseMembers",
    "IQxvDSOrgByPeriod::GetChildren",
    "IQxvDSOrgByPeriod::GetDescendants",
    "IQxvDSOrgByPeriod::GetMembers",
    "IQxvDSOrgByPeriod::GetNumBase",
    "IQxvDSOrgByPeriod::GetNumChildren",
    "IQxvDSOrgByPeriod::GetNumDescendants",
    "IQxvDSOrgByPeriod::GetParents",
    "IQxvDSOrgByPeriod::HasChildren",
    "IQxvDSOrgByPeriod::IsChild",
    "IQxvDSOrgByPeriod::IsDescendant",
    "IQxvDSPElims::AddElimination",
    "IQxvDSPeriods::GetNumPeriods",
    "IQxvDSPeriods::GetNumPeriodsInFreq",
    "IQxvDSPeriods::GetPeriodID",
    "IQxvDSPeriods::GetPeriodInfo",
    "IQxvDSRulesOMEvents::EnumMembersInList",
    "IQxvDSRulesOMEvents::GetMemberListIDFromName",
    "IQxvDSScenarios::GetConsolidateYTD",
    "IQxvDSScenarios::GetDefaultFreq",
    "IQxvDSScenarios::GetDefaultView",
    "IQxvDSScenarios::GetICTransactionFlag",
    "IQxvDSScenarios::GetProcessManagementScenarios",
    "IQxvDSScenarios::GetSecurityClass",
    "IQxvDSScenarios::GetSupportsProcessManagement",
    "IQxvDSScenarios::GetUserDefined",
    "IQxvDSSystemInfo::GetErrorDescription",
    "IQxvDSSystemInfo::GetResourceString",
    "IQxvDSTempCubeCache::GetCurrencyCube",
    "IQxvDSTempCubeCache::GetNodeCube",
    "IQxvDSValues::GetCurrencyOfValue",
    "IQxvDSYears::GetYearRange",
    "IQxvDiagnosticLog::LogError",
    "IQxvDiagnosticLog::LogWarning",
    "IQxvMDDataBuffer::Clear",
    "IQxvMDDataBuffer::EndEnumeration",
    "IQxvMDDataBuffer::FindBlock",
    "IQxvMDDataBuffer::FindSubCube",
    "IQxvMDDataBuffer::FinishLoad",
    "IQxvMDDataBuffer::GetBlockPeriod",
    "IQxvMDDataBuffer::GetNumBlocks",
    "IQxvMDDataBuffer::GetNumRecords",
    "IQxvMDDataBuffer::GetNumSubCubes",
    "IQxvMDDataBuffer::GetRecord",
    "IQxvMDDataBuffer::GetSubCubeKey",
    "IQxvMDDataBuffer::SetData",
    "IQxvMDDataBuffer::SetDataNoCount",
    "IQxvMDDataBuffer::SetGrowSize",
    "IQxvMDDataBuffer::SetLoadState",
    "IQxxDSSecurity::GetSecurityClassLabel",
};
// The operations that several dimensions share; a scope names the dimension.
constexpr std::string_view kScopedOperations[] = {
    "IQxvDSCustom::GetCurrencyMember",
    "IQxvDSCustom::GetIsCalculated",
    "IQxvDSCustom::GetSecurityClass",
    "IQxvDSCustom::GetSubmissionGroup",
    "IQxvDSCustom::GetSwitchSign",
    "IQxvDSCustom::GetSwitchType",
    "IQxvDSCustom::GetUserDefined",
    "IQxvDSCustom::IsValidForTopMember",
    "IQxvDSTreeInfo::CheckItemID",
    "IQxvDSTreeInfo::GetAllItems",
    "IQxvDSTreeInfo::GetAncestors",
    "IQxvDSTreeInfo::GetBaseMembers",
    "IQxvDSTreeInfo::GetChildren",
    "IQxvDSTreeInfo::GetDescendants",
    "IQxvDSTreeInfo::GetEnumValueLabel",
    "IQxvDSTreeInfo::GetItemID",
    "IQxvDSTreeInfo::GetItemLabel",
    "IQxvDSTreeInfo::GetNumBase",
    "IQxvDSTreeInfo::GetNumChildren",
    "IQxvDSTreeInfo::GetNumDescendants",
    "IQxvDSTreeInfo::GetParents",
    "IQxvDSTreeInfo::HasChildren",
    "IQxvDSTreeInfo::IsBase",
    "IQxvDSTreeInfo::IsChild",
    "IQxvDSTreeInfo::IsDescendant",
};

// Binary search relies on the tables being in byte order, where capitals sort before small
// letters: "IQxvDSPElims" stands before "IQxvDSPeriods", and "IQxvDSYears" before
// "IQxvDiagnosticLog". An entry put in the wrong place may not be found although it is there.
bool InTable(const std::string_view* first, const std::string_view* last, std::string_view name) {
  return std::binary_search(first, last, name);
}

// "Interface::Method" of a site, or "Interface::Method[Scope]" of a shared one
// with the dimension's name as its scope.
bool IsOperationName(std::string_view name) {
  const size_t open = name.find('[');
  // A shared operation may also be named without a scope, and then stands for the operation in
  // whichever dimension it is called.
  if (open == std::string_view::npos) return InTable(std::begin(kOperations), std::end(kOperations), name) ||
                                             InTable(std::begin(kScopedOperations), std::end(kScopedOperations), name);
  // This also guards the length computed below: a name that ends in "[" would make size - open - 2
  // wrap around.
  if (name.back() != ']') return false;
  // An operation from the first table takes no scope, so "IQxvDSYears::GetYearRange[Year]" is
  // refused.
  if (!InTable(std::begin(kScopedOperations), std::end(kScopedOperations), name.substr(0, open))) return false;
  // For "IQxvDSTreeInfo::GetItemID[Account]" open is 25 and the size 34, so the scope is the 7
  // characters from position 26, "Account".
  const std::string_view scope = name.substr(open + 1, name.size() - open - 2);
  for (LONG dim = 0; dim < kMemNumDimensions; ++dim)
    if (scope == QxMemDimensionName(dim)) return true;
  return false;
}

// Called before the mutex is taken and before anything is changed, so a misspelt name throws and
// leaves the tables as they were.
void RequireOperationName(const char* caller, const std::string& name) {
  if (!IsOperationName(name))
    throw std::invalid_argument(std::string(caller) + ": no fault site of the in-memory server is named \"" + name +
                                "\"");
}

// One operation name: "Interface::Method", or a scoped "Interface::Method[Scope]".
struct Operation {
  std::string name;
  // Rises only while counting is on, includes calls that were made to fail, and returns to 0 on a
  // reset.
  unsigned count = 0;
  std::optional<Armed> armed;
  // Of a plain name: its scoped operations met so far, by scope text.
  std::vector<std::pair<std::string, int>> scoped;
};

// The mutex guards every other member. The helpers that take a FaultState& do not lock it
// themselves and expect the caller to hold it; as it is not recursive, they must not call the
// public functions.
struct FaultState {
  std::mutex m;
  // A number is an index into this vector, and sites keep theirs, so entries must not be erased or
  // reordered. Adding one may move the others in memory: hold numbers, not references, across a
  // call of NumberOf.
  std::vector<Operation> operations;  // by number; numbers stay for the process's life
  std::unordered_map<std::string, int> byName;
  // A list rather than a map: several failures for one interface id can wait side by side, whereas
  // an operation holds a single one.
  std::vector<std::pair<IID, Armed>> queries;
  std::vector<std::string> unfired;  // armed, cleared without firing, not yet taken
  bool counting = false;
};

// Objects alive, counted per thread: rules objects side by side make and
// release sibling objects on every core.
struct LiveTag {};
using Live = qx_mem::CThreadTally<LiveTag>;

// The state is never deleted, so objects that are still called or released while the process shuts
// down find it intact.
FaultState& State() {
  static FaultState* s = new FaultState;
  return *s;
}

void Publish(FaultState& s, bool armed) {
  // Relaxed order is enough because the word is just a hint to look further; the tables themselves
  // are read under the mutex. With counting on, arming stores 3 and a reset stores 2.
  qx_mem::g_hook.state.store((armed ? kArmed : 0) | (s.counting ? kCounting : 0), std::memory_order_relaxed);
}

// Under the mutex: the number of the operation named `name`, made when new.
// The operation is made before its name points at it, and goes again when the
// name cannot be kept: a lack of memory leaves no name without its operation.
int NumberOf(FaultState& s, const std::string& name) {
  if (auto it = s.byName.find(name); it != s.byName.end()) return it->second;
  const int id = static_cast<int>(s.operations.size());
  s.operations.push_back(Operation{name, 0, std::nullopt, {}});
  try {
    s.byName.emplace(name, id);
  } catch (...) {
    // The mutex has been held since the push, so the last entry is still the one added above.
    s.operations.pop_back();
    throw;
  }
  return id;
}

int NumberOf(FaultState& s, qx_mem::COperationSite& site) {
  // A negative id marks a site that has not been resolved yet. Once stored, the number spares
  // later calls the name check and the map lookup.
  int id = site.id.load(std::memory_order_relaxed);
  if (id < 0) {
    // A site missing from the table could never be armed: the table is out of date.
    if (!IsOperationName(site.name)) {
      std::fprintf(stderr, "in-memory server: the fault site \"%s\" is missing from the table of operations\n",
                   site.name);
      std::abort();
    }
    // The operation may already exist, because a test armed it before the site was first met. Site
    // and test then share one number, which is how the failure reaches the call.
    id = NumberOf(s, std::string(site.name));
    site.id.store(id, std::memory_order_relaxed);
  }
  return id;
}

int ScopedNumberOf(FaultState& s, int plain, const char* scope) {
  // Compares the bare scope text, so a scope met before costs no string building and no map
  // lookup.
  for (const auto& [text, id] : s.operations[static_cast<size_t>(plain)].scoped)
    if (std::strcmp(text.c_str(), scope) == 0) return id;
  // The full name is a temporary string, not a reference into the vector, so it stays valid when
  // NumberOf adds an entry and the vector moves.
  const int id = NumberOf(s, s.operations[static_cast<size_t>(plain)].name + "[" + scope + "]");
  // The entry is indexed afresh because NumberOf may have moved the vector. If this append throws,
  // the operation is still known by name and the next call finds it instead of making a second
  // one.
  s.operations[static_cast<size_t>(plain)].scoped.emplace_back(scope, id);
  return id;
}

bool Fire(Armed& a, HRESULT* hr) {
  if (a.times == 0) return false;
  // With skip 2 and times 1, the first two calls pass and bring skip to 0, the third fails and
  // brings times to 0, and later calls pass.
  if (a.skip > 0) {
    --a.skip;
    return false;
  }
  --a.times;
  a.fired = true;
  *hr = a.hr;
  return true;
}

// Under the mutex: counts the call of operation `id` and fires its failure.
bool Meet(FaultState& s, int id, HRESULT* hr) {
  Operation& op = s.operations[static_cast<size_t>(id)];
  if (s.counting) ++op.count;
  // *hr is written only when a failure fires, so the caller must not read it after false.
  return op.armed && Fire(*op.armed, hr);
}

bool SiteFault(qx_mem::COperationSite& site, const char* scope, HRESULT* hr) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  const int plain = NumberOf(s, site);
  // Both are counted; the scoped failure comes first.
  bool fired = false;
  // The scoped operation is met even when nothing is armed for it, so that its own count and skip
  // move with each call.
  if (scope) fired = Meet(s, ScopedNumberOf(s, plain, scope), hr);
  if (fired) {
    // The plain operation is counted but its failure is not consulted, so its skip and times stay
    // as they are. With both armed for one call, the first call gets the scoped failure and the
    // second the plain one.
    if (s.counting) ++s.operations[static_cast<size_t>(plain)].count;
    return true;
  }
  return Meet(s, plain, hr);
}

}  // namespace

// Under the mutex: keeps the name of a failure that is dropped without having fired.
void NoteUnfired(FaultState& s, const Armed& a, const std::string& name) {
  // While fired is false, times still has its armed value. The test for more than 0 leaves out a
  // failure armed for no calls, which could not have fired.
  if (!a.fired && a.fire == QxMemFire::Must && a.times > 0) s.unfired.push_back(name);
}

void QxMemFailOperation(const std::string& op, HRESULT hr, unsigned times, unsigned skip, QxMemFire fire) {
  RequireOperationName("QxMemFailOperation", op);
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  // Makes the operation if no site has met it yet. The reference stays good to the end of the
  // function because no further operation is added.
  Operation& o = s.operations[static_cast<size_t>(NumberOf(s, op))];
  // Arming again replaces the earlier failure, including its remaining skip and times. If that one
  // had not fired, it is noted first so that the test still hears of it.
  if (o.armed) NoteUnfired(s, *o.armed, o.name);
  o.armed = Armed{hr, times, skip, fire};
  Publish(s, true);
}

void QxMemFailQueryInterface(REFIID iid, HRESULT hr, unsigned times, unsigned skip, QxMemFire fire) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  // Appended without replacing an earlier failure for the same id, and without a check that any
  // object answers this interface.
  s.queries.push_back({iid, Armed{hr, times, skip, fire}});
  Publish(s, true);
}

void QxMemCountCalls(bool on) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  // Switching counting on or off keeps the counts gathered so far; a reset is what zeroes them.
  s.counting = on;
  // The armed bit is kept nowhere but in the hook word, so it is read back and stored again.
  // Writers hold the mutex, so no change slips in between.
  Publish(s, (qx_mem::g_hook.state.load(std::memory_order_relaxed) & kArmed) != 0);
}

unsigned QxMemCallCount(const std::string& op) {
  RequireOperationName("QxMemCallCount", op);
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  // Looks the name up without making an entry, so a valid name that was never met answers 0. Two
  // scoped calls for Account and one for Custom2 give 2 under "[Account]" and 3 under the plain
  // name.
  auto it = s.byName.find(op);
  return it == s.byName.end() ? 0 : s.operations[static_cast<size_t>(it->second)].count;
}

void QxMemResetFaults() {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  // The entries are emptied, not removed, because sites keep their numbers across resets.
  for (Operation& op : s.operations) {
    op.count = 0;
    if (op.armed) NoteUnfired(s, *op.armed, op.name);
    op.armed.reset();
  }
  for (const auto& [iid, armed] : s.queries) NoteUnfired(s, armed, "QueryInterface");
  s.queries.clear();
  Publish(s, false);
}

std::vector<std::string> QxMemTakeUnfiredFaults() {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  std::vector<std::string> names = std::move(s.unfired);
  // A moved-from vector has no guaranteed content, so it is cleared explicitly to avoid handing
  // the same names out twice.
  s.unfired.clear();
  auto unfired = [](const Armed& a) { return !a.fired && a.fire == QxMemFire::Must && a.times > 0; };
  // Failures still armed are listed too, but stay armed: they can fire later, and a reset notes
  // them again if they have not.
  for (const Operation& op : s.operations)
    if (op.armed && unfired(*op.armed)) names.push_back(op.name);
  for (const auto& [iid, armed] : s.queries)
    if (unfired(armed)) names.push_back("QueryInterface");
  return names;
}

// An object made on one thread and released on another leaves +1 in one tally and -1 in the other,
// so only the sum over the threads means anything.
long QxMemLiveObjects() { return static_cast<long>(Live::Sum()); }

namespace qx_mem {

// Does not look at the hook word itself: each call takes the mutex, even when nothing is armed or
// counted.
bool OperationFault(COperationSite& site, HRESULT* hr) { return SiteFault(site, nullptr, hr); }

bool OperationFault(COperationSite& site, const char* scope, HRESULT* hr) { return SiteFault(site, scope, hr); }

bool OperationFault(const char* op, HRESULT* hr) {
  if (!HookActive()) return false;
  // The site lives for this call alone, so its number is looked up by name every time. A name
  // missing from the tables still ends the process, but only when the hook is active.
  COperationSite site(op);
  return SiteFault(site, nullptr, hr);
}

bool OperationFault(const char* op, const char* scope, HRESULT* hr) {
  if (!HookActive()) return false;
  COperationSite site(op);
  return SiteFault(site, scope, hr);
}

bool QueryInterfaceFault(REFIID iid, HRESULT* hr) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  // A matching entry that does not fire uses up one of its skips and the search goes on. Two
  // failures with skip 1 and times 1 both let the first query pass; the second query gets the
  // first failure and the third query the other.
  for (auto& [armedIid, armed] : s.queries)
    if (IsEqualIID(armedIid, iid) && Fire(armed, hr)) return true;
  return false;
}

void ObjectCreated() { Live::Add(1); }
void ObjectDestroyed() { Live::Add(-1); }

}  // namespace qx_mem
