// MemFaults.cpp - the process-wide fault and counter tables of the in-memory siblings.
#include "MemFaults.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MemTally.h"

namespace qx_mem {
CMemHookWord g_hook;
}  // namespace qx_mem

namespace {

// Bits of g_hook.state.
constexpr unsigned kArmed = 1;     // a failure is armed (set until the next reset)
constexpr unsigned kCounting = 2;  // calls are counted

struct Armed {
  HRESULT hr;
  unsigned times;
  unsigned skip;
};

// One operation name: "Interface::Method", or a scoped "Interface::Method[Scope]".
struct Operation {
  std::string name;
  unsigned count = 0;
  std::optional<Armed> armed;
  // Of a plain name: its scoped operations met so far, by scope text.
  std::vector<std::pair<std::string, int>> scoped;
};

struct FaultState {
  std::mutex m;
  std::vector<Operation> operations;  // by number; numbers stay for the process's life
  std::unordered_map<std::string, int> byName;
  std::vector<std::pair<IID, Armed>> queries;
  bool counting = false;
};

// Objects alive, counted per thread: rules objects side by side make and
// release sibling objects on every core.
struct LiveTag {};
using Live = qx_mem::CThreadTally<LiveTag>;

FaultState& State() {
  static FaultState* s = new FaultState;
  return *s;
}

void Publish(FaultState& s, bool armed) {
  qx_mem::g_hook.state.store((armed ? kArmed : 0) | (s.counting ? kCounting : 0), std::memory_order_relaxed);
}

// Under the mutex: the number of the operation named `name`, made when new.
int NumberOf(FaultState& s, const std::string& name) {
  auto [it, inserted] = s.byName.try_emplace(name, static_cast<int>(s.operations.size()));
  if (inserted) s.operations.push_back(Operation{name, 0, std::nullopt, {}});
  return it->second;
}

int NumberOf(FaultState& s, qx_mem::COperationSite& site) {
  int id = site.id.load(std::memory_order_relaxed);
  if (id < 0) {
    id = NumberOf(s, std::string(site.name));
    site.id.store(id, std::memory_order_relaxed);
  }
  return id;
}

int ScopedNumberOf(FaultState& s, int plain, const char* scope) {
  for (const auto& [text, id] : s.operations[static_cast<size_t>(plain)].scoped)
    if (std::strcmp(text.c_str(), scope) == 0) return id;
  const int id = NumberOf(s, s.operations[static_cast<size_t>(plain)].name + "[" + scope + "]");
  s.operations[static_cast<size_t>(plain)].scoped.emplace_back(scope, id);
  return id;
}

bool Fire(Armed& a, HRESULT* hr) {
  if (a.times == 0) return false;
  if (a.skip > 0) {
    --a.skip;
    return false;
  }
  --a.times;
  *hr = a.hr;
  return true;
}

// Under the mutex: counts the call of operation `id` and fires its failure.
bool Meet(FaultState& s, int id, HRESULT* hr) {
  Operation& op = s.operations[static_cast<size_t>(id)];
  if (s.counting) ++op.count;
  return op.armed && Fire(*op.armed, hr);
}

bool SiteFault(qx_mem::COperationSite& site, const char* scope, HRESULT* hr) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  const int plain = NumberOf(s, site);
  // Both are counted; the scoped failure comes first.
  bool fired = false;
  if (scope) fired = Meet(s, ScopedNumberOf(s, plain, scope), hr);
  if (fired) {
    if (s.counting) ++s.operations[static_cast<size_t>(plain)].count;
    return true;
  }
  return Meet(s, plain, hr);
}

}  // namespace

void QxMemFailOperation(const std::string& op, HRESULT hr, unsigned times, unsigned skip) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.operations[static_cast<size_t>(NumberOf(s, op))].armed = Armed{hr, times, skip};
  Publish(s, true);
}

void QxMemFailQueryInterface(REFIID iid, HRESULT hr, unsigned times, unsigned skip) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.queries.push_back({iid, Armed{hr, times, skip}});
  Publish(s, true);
}

void QxMemCountCalls(bool on) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.counting = on;
  Publish(s, (qx_mem::g_hook.state.load(std::memory_order_relaxed) & kArmed) != 0);
}

unsigned QxMemCallCount(const std::string& op) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  auto it = s.byName.find(op);
  return it == s.byName.end() ? 0 : s.operations[static_cast<size_t>(it->second)].count;
}

void QxMemResetFaults() {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  for (Operation& op : s.operations) {
    op.count = 0;
    op.armed.reset();
  }
  s.queries.clear();
  Publish(s, false);
}

long QxMemLiveObjects() { return static_cast<long>(Live::Sum()); }

namespace qx_mem {

bool OperationFault(COperationSite& site, HRESULT* hr) { return SiteFault(site, nullptr, hr); }

bool OperationFault(COperationSite& site, const char* scope, HRESULT* hr) { return SiteFault(site, scope, hr); }

bool OperationFault(const char* op, HRESULT* hr) {
  if (!HookActive()) return false;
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
  for (auto& [armedIid, armed] : s.queries)
    if (IsEqualIID(armedIid, iid) && Fire(armed, hr)) return true;
  return false;
}

void ObjectCreated() { Live::Add(1); }
void ObjectDestroyed() { Live::Add(-1); }

}  // namespace qx_mem
