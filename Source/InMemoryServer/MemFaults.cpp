// MemFaults.cpp - the process-wide fault and counter tables of the in-memory siblings.
#include "MemFaults.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct Armed {
  HRESULT hr;
  unsigned times;
  unsigned skip;
};

struct FaultState {
  std::mutex m;
  std::map<std::string, Armed> operations;
  std::map<std::string, unsigned> counts;
  std::vector<std::pair<IID, Armed>> queries;
};

FaultState& State() {
  static FaultState* s = new FaultState;
  return *s;
}

std::atomic<long> g_live{0};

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

}  // namespace

void QxMemFailOperation(const std::string& op, HRESULT hr, unsigned times, unsigned skip) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.operations[op] = Armed{hr, times, skip};
}

void QxMemFailQueryInterface(REFIID iid, HRESULT hr, unsigned times, unsigned skip) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.queries.push_back({iid, Armed{hr, times, skip}});
}

unsigned QxMemCallCount(const std::string& op) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  auto it = s.counts.find(op);
  return it == s.counts.end() ? 0 : it->second;
}

void QxMemResetFaults() {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  s.operations.clear();
  s.counts.clear();
  s.queries.clear();
}

long QxMemLiveObjects() { return g_live.load(); }

namespace qx_mem {

bool OperationFault(const char* op, HRESULT* hr) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  ++s.counts[op];
  auto it = s.operations.find(op);
  return it != s.operations.end() && Fire(it->second, hr);
}

bool OperationFault(const char* op, const char* scope, HRESULT* hr) {
  std::string scoped = std::string(op) + "[" + scope + "]";
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  ++s.counts[op];
  ++s.counts[scoped];
  auto it = s.operations.find(scoped);
  if (it != s.operations.end() && Fire(it->second, hr)) return true;
  it = s.operations.find(op);
  return it != s.operations.end() && Fire(it->second, hr);
}

bool QueryInterfaceFault(REFIID iid, HRESULT* hr) {
  FaultState& s = State();
  std::lock_guard<std::mutex> lock(s.m);
  for (auto& [armedIid, armed] : s.queries)
    if (IsEqualIID(armedIid, iid) && Fire(armed, hr)) return true;
  return false;
}

void ObjectCreated() { ++g_live; }
void ObjectDestroyed() { --g_live; }

}  // namespace qx_mem
