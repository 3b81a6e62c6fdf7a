// MemModel.cpp - dimensions, relations, the organisation by period and the cell store.
#include "MemModel.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "QxvDSData.h"

// Keeps the member trees of the dimensions, decides which entity links hold in a year and period,
// and files and searches the stored cells. Adding a member fills the ID and label indexes that
// later lookups read, and links come after, since both ends must exist. Tree walks take an
// optional link filter, which is how the organisation of one period reuses the plain tree code.
// Cell calls normalize the key, then work under the mutex of the entity's shard, while texts, line
// items, eliminations and detail rows share m_cellMutex. Members, links and settings take no lock,
// so they must be complete before threads share the model.
const char* QxMemDimensionName(LONG dim) {
  static const char* const kNames[kMemNumDimensions] = {"Scenario", "Year", "Period",  "View",    "Entity",  "Value",
                                                        "Account",  "ICP",  "Custom1", "Custom2", "Custom3", "Custom4"};
  return dim >= 0 && dim < kMemNumDimensions ? kNames[dim] : "";
}

// Codes 9 to 11, like any other code not listed, give an empty string.
std::u16string QxMemAccountTypeLabel(LONG code) {
  switch (code) {
    case kMemAccountRevenue:
      return u"REVENUE";
    case kMemAccountExpense:
      return u"EXPENSE";
    case kMemAccountAsset:
      return u"ASSET";
    case kMemAccountLiability:
      return u"LIABILITY";
    case kMemAccountFlow:
      return u"FLOW";
    case kMemAccountBalance:
      return u"BALANCE";
    case kMemAccountBalanceRecurring:
      return u"BALANCERECURRING";
    case kMemAccountCurrencyRate:
      return u"CURRENCYRATE";
    case kMemAccountGroupLabel:
      return u"GROUPLABEL";
    case kMemAccountDynamic:
      return u"DYNAMIC";
    default:
      return {};
  }
}

// ---- CMemDimension ----------------------------------------------------------

CMemMember* CMemDimension::Add(LONG id, std::u16string label) {
  // Both tests come before anything is changed, so a refused duplicate leaves the indexes and the
  // member list as they were.
  if (m_byId.Find(id) != qx_mem::CIdIndex::kNone) return nullptr;
  if (FindLabel(label) != -1) return nullptr;
  // The size before push_back is the new member's position: the first member gets 0. Index and
  // deque must grow in step, because Find uses this number directly as a subscript.
  m_byId.Add(id, static_cast<uint32_t>(m_members.size()));
  // The index copies the text, so this has to run before the label is moved into the member.
  m_byLabel.Add(label, id);
  m_members.push_back(CMemMember{});
  CMemMember& m = m_members.back();
  m.id = id;
  m.label = std::move(label);
  return &m;
}

bool CMemDimension::Link(LONG parent, LONG child) {
  if (!Has(parent) || !Has(child) || parent == child) return false;
  // The second test asks whether the parent already lies below the child. With 1 over 2 over 3,
  // Link(3, 1) is refused because 3 descends from 1. The walks down and up rely on there being no
  // cycle.
  if (IsChild(child, parent) || IsDescendant(parent, child)) return false;
  // Both maps change together so that walks down and climbs up see the same links. Children stand
  // in the order they were linked, which is the order the walks follow.
  m_children[parent].push_back(child);
  m_parents[child].push_back(parent);
  return true;
}

uint64_t qx_mem::CSerial::Next() noexcept {
  // Counting starts at 1, so the serial 0 of an unused LastFound matches no dimension. Relaxed
  // order is enough because only uniqueness matters, not what other memory a thread sees.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// The member each thread found last in each dimension number: a single-cell
// call asks the same account and custom members of several siblings in turn
// (tree, metadata, accounts, customs), each of which finds the member again.
// Members are only ever added and never move (a deque), so a remembered one
// stays right while its dimension, known by its serial, lives.
struct LastFound {
  uint64_t serial = 0;
  LONG id = 0;
  const CMemMember* member = nullptr;
};
// One entry per dimension number lets account and custom lookups alternate without pushing each
// other out. Being per thread, it needs no lock.
thread_local LastFound t_lastFound[kMemNumDimensions];

}  // namespace

const CMemMember* CMemDimension::Find(LONG id) const {
  LastFound* last = m_dim >= 0 && m_dim < kMemNumDimensions ? &t_lastFound[m_dim] : nullptr;
  // The ID alone would not do: the same dimension number in another application can hold the same
  // ID for a different member.
  if (last && last->serial == m_serial.Value() && last->id == id) return last->member;
  const uint32_t at = m_byId.Find(id);
  // A miss is not remembered, so an ID added later is found at the next call.
  if (at == qx_mem::CIdIndex::kNone) return nullptr;
  const CMemMember* member = &m_members[at];
  if (last) *last = {m_serial.Value(), id, member};
  return member;
}

CMemMember* CMemDimension::Find(LONG id) {
  // Casting const away is sound here because this overload runs only on a non-const dimension.
  return const_cast<CMemMember*>(static_cast<const CMemDimension*>(this)->Find(id));
}

LONG CMemDimension::FindLabel(std::u16string_view label) const {
  return m_byLabel.Find(label);
}

std::vector<LONG> CMemDimension::AllIds() const {
  std::vector<LONG> ids;
  ids.reserve(m_members.size());
  for (const CMemMember& m : m_members) ids.push_back(m.id);
  return ids;
}

std::vector<LONG> CMemDimension::Children(LONG id, const QxMemLinkFilter* f) const {
  std::vector<LONG> r;
  // Top members are those without a parent in the full tree; the filter plays no part. A member
  // whose links are all filtered out does not become a top member.
  if (id == -1) {
    for (const CMemMember& m : m_members)
      if (!m_parents.count(m.id)) r.push_back(m.id);
    return r;
  }
  auto it = m_children.find(id);
  if (it == m_children.end()) return r;
  for (LONG c : it->second)
    if (!f || (*f)(id, c)) r.push_back(c);
  return r;
}

std::vector<LONG> CMemDimension::Parents(LONG id, const QxMemLinkFilter* f) const {
  std::vector<LONG> r;
  auto it = m_parents.find(id);
  if (it == m_parents.end()) return r;
  for (LONG p : it->second)
    if (!f || (*f)(p, id)) r.push_back(p);
  return r;
}

bool CMemDimension::HasChildren(LONG id, const QxMemLinkFilter* f) const {
  // Links form no cycle, so a dimension with at least one member also has a top member.
  if (id == -1) return !m_members.empty();
  // Asked for every member on the way: no copy of a list that may hold a million children.
  auto it = m_children.find(id);
  if (it == m_children.end()) return false;
  if (!f) return !it->second.empty();
  return std::any_of(it->second.begin(), it->second.end(), [&](LONG c) { return (*f)(id, c); });
}

size_t CMemDimension::PlaceOf(LONG id) const { return m_byId.Find(id); }

template <class Visit>
void CMemDimension::WalkBelow(LONG id, const QxMemLinkFilter* f, Visit&& visit) const {
  // One mark per member of the dimension, by its place: no allocation per member reached.
  std::vector<bool> seen(m_members.size());
  // Depth first in hierarchy order; a member reached twice is visited once.
  std::vector<LONG> stack;
  std::vector<LONG> first = Children(id, f);
  // Pushed in reverse so that the first child is popped first: children 5, 6 go on as 6, 5 and
  // come off as 5, 6.
  for (auto it = first.rbegin(); it != first.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    const LONG m = stack.back();
    stack.pop_back();
    // Start members and linked children were all checked against the dimension, so the place is a
    // valid subscript of seen.
    const size_t place = PlaceOf(m);
    // Members are marked when popped, not when pushed, so a shared one may be on the stack twice.
    // If A has children B and C, and B also has C, then C is visited right after B and its second
    // entry is dropped here.
    if (seen[place]) continue;
    seen[place] = true;
    // One look at the member's children serves the visit and the walk.
    const size_t before = stack.size();
    if (auto it = m_children.find(m); it != m_children.end())
      for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
        if (!f || (*f)(m, *c)) stack.push_back(*c);
    // A larger stack means at least one child link passed the filter. Children visited earlier
    // count too, so a parent is not mistaken for a base member.
    visit(m, stack.size() > before);
  }
}

std::vector<LONG> CMemDimension::Descendants(LONG id, const QxMemLinkFilter* f) const {
  std::vector<LONG> r;
  WalkBelow(id, f, [&](LONG m, bool) { r.push_back(m); });
  return r;
}

std::vector<LONG> CMemDimension::BaseMembers(LONG id, const QxMemLinkFilter* f) const {
  std::vector<LONG> r;
  // The walk starts below id and would return nothing for a base member, so it is answered here.
  // With a filter, a parent none of whose links hold counts as a base member as well.
  if (id != -1 && !HasChildren(id, f)) {
    r.push_back(id);
    return r;
  }
  WalkBelow(id, f, [&](LONG m, bool hasChildren) {
    if (!hasChildren) r.push_back(m);
  });
  return r;
}

std::vector<LONG> CMemDimension::Ancestors(LONG id, const QxMemLinkFilter* f) const {
  std::vector<LONG> r;
  std::unordered_set<LONG> seen;
  // Climbs level by level, so a member reachable by paths of different length takes the place of
  // the shortest. If 4 has parents 2 and 3, both under 1, the levels are {2, 3} and {1, 1}, and
  // the result is 2, 3, 1.
  std::vector<LONG> level = Parents(id, f);
  while (!level.empty()) {
    std::vector<LONG> next;
    for (LONG p : level) {
      if (!seen.insert(p).second) continue;
      r.push_back(p);
      for (LONG q : Parents(p, f)) next.push_back(q);
    }
    level = std::move(next);
  }
  return r;
}

bool CMemDimension::IsChild(LONG member, LONG parent, const QxMemLinkFilter* f) const {
  if (parent == -1) return Parents(member, f).empty();
  // A member has few parents, a parent may have very many children.
  auto it = m_parents.find(member);
  if (it == m_parents.end()) return false;
  return std::find(it->second.begin(), it->second.end(), parent) != it->second.end() && (!f || (*f)(parent, member));
}

bool CMemDimension::IsDescendant(LONG member, LONG parent, const QxMemLinkFilter* f) const {
  if (parent == -1) return true;
  // Up through the parents, each member once. Ancestor sets are small, so a
  // plain list of those met, on the stack while it fits, beats a hash set:
  // this is asked once per cell a statement writes.
  constexpr size_t kOnStack = 32;
  LONG metOnStack[kOnStack];
  size_t numMet = 0, next = 0;  // met[next..] are still to be climbed from
  std::vector<LONG> metOnHeap;
  // The first 32 members met are in the array and the rest in the vector, so number 32 is element
  // 0 of metOnHeap.
  auto met = [&](size_t i) { return i < kOnStack ? metOnStack[i] : metOnHeap[i - kOnStack]; };
  auto meet = [&](LONG id) {
    if (numMet < kOnStack)
      metOnStack[numMet] = id;
    else
      metOnHeap.push_back(id);
    ++numMet;
  };
  // The list of members met doubles as a queue: the climb starts at member itself, then takes
  // met(0), met(1) and so on, until next catches up with numMet. Asking whether 3 is below 1 in 1
  // over 2 over 3 meets 2 first, climbs from it and finds 1. A member is not its own descendant.
  for (LONG m = member;; m = met(next++)) {
    if (auto it = m_parents.find(m); it != m_parents.end()) {
      for (LONG p : it->second) {
        if (f && !(*f)(p, m)) continue;
        if (p == parent) return true;
        bool seen = false;
        for (size_t i = 0; i < numMet && !seen; ++i) seen = met(i) == p;
        if (!seen) meet(p);
      }
    }
    if (next == numMet) return false;
  }
}

// ---- CMemApplication --------------------------------------------------------

CMemApplication::CMemApplication(std::u16string name) : m_name(std::move(name)) {
  m_dims.reserve(kMemNumDimensions);
  // Each dimension stands at the index of its own number, which Dim relies on.
  for (LONG d = 0; d < kMemNumDimensions; ++d) m_dims.emplace_back(d);
}

const CMemMember* CMemApplication::Member(LONG dim, LONG id) const {
  // Dim subscripts without a check, so the range has to be tested first.
  if (dim < 0 || dim >= kMemNumDimensions) return nullptr;
  return Dim(dim).Find(id);
}

const CMemCurrency* CMemApplication::Currency(LONG id) const {
  for (const CMemCurrency& c : m_currencies)
    if (c.id == id) return &c;
  return nullptr;
}

LONG CMemApplication::CurrencyByLabel(std::u16string_view label) const {
  std::u16string key = QxAsciiUpper(label);
  for (const CMemCurrency& c : m_currencies)
    if (QxAsciiUpper(c.label) == key) return c.id;
  return -1;
}

LONG CMemApplication::CurrencyValueMember(LONG currency) const {
  LONG k = 0;
  for (const CMemCurrency& c : m_currencies) {
    // k is the currency's place in the list, not its ID: the third currency has k = 2 and gets 15
    // + 2 + 6 = 23. Reordering m_currencies therefore renumbers the value members.
    if (c.id == currency) return kMemValueFirstCurrencyGroup + 2 + 3 * k;
    ++k;
  }
  return -1;
}

LONG CMemApplication::EntityCurrencyValueMember(const CMemMember& entity) const {
  return entity.entity.defaultCurrencyValue != -1 ? entity.entity.defaultCurrencyValue
                                                  : CurrencyValueMember(entity.entity.currency);
}

const CMemFrequency* CMemApplication::Frequency(LONG id) const {
  for (const CMemFrequency& f : m_frequencies)
    if (f.id == id) return &f;
  return nullptr;
}

std::vector<LONG> CMemApplication::PeriodsOfFrequency(LONG frequency) const {
  std::vector<std::pair<LONG, LONG>> byIndex;
  for (const CMemMember& m : Dim(kMemDimPeriod).Members())
    if (m.period.frequency == frequency) byIndex.push_back({m.period.index, m.id});
  // Pairs sort by index first, and periods with the same index by ID.
  std::sort(byIndex.begin(), byIndex.end());
  std::vector<LONG> r;
  for (auto& [index, id] : byIndex) r.push_back(id);
  return r;
}

LONG CMemApplication::PeriodRank(LONG period) const {
  const CMemDimension& periods = Dim(kMemDimPeriod);
  // Follows the first child down to a base period. A quarter whose first month has index 3 ranks
  // 3. The guard bounds the descent to 64 levels.
  for (int guard = 0; guard < 64; ++guard) {
    std::vector<LONG> kids = periods.Children(period);
    if (kids.empty()) break;
    period = kids.front();
  }
  const CMemMember* m = periods.Find(period);
  return m ? m->period.index : -1;
}

bool CMemApplication::LinkHolds(LONG parent, LONG child, LONG year, LONG period) const {
  for (const CMemOrgRule& r : m_orgRules) {
    // The first rule found for a link decides; later rules for the same pair are not consulted.
    if (r.parent != parent || r.child != child) continue;
    // Only a link with a rule needs the period's rank; most links have none.
    const LONG rank = PeriodRank(period);
    // Years are compared by ID, so year IDs must rise with time. A period bound matters only in
    // the boundary year: with fromYear 5 and a fromPeriod of rank 3, year 5 holds from rank 3 on
    // and year 6 holds at any rank.
    bool afterStart = r.fromYear < 0 || year > r.fromYear ||
                      (year == r.fromYear && (r.fromPeriod < 0 || rank >= PeriodRank(r.fromPeriod)));
    // A closing period that is a parent counts by its first base period: if its base periods rank
    // 0 to 2, rank 1 in the closing year is already past the end.
    bool beforeEnd =
        r.toYear < 0 || year < r.toYear || (year == r.toYear && (r.toPeriod < 0 || rank <= PeriodRank(r.toPeriod)));
    return afterStart && beforeEnd;
  }
  return true;
}

std::vector<LONG> CMemApplication::OrgMembers(LONG year, LONG period) const {
  const CMemDimension& entities = Dim(kMemDimEntity);
  QxMemLinkFilter holds = [this, year, period](LONG p, LONG c) { return LinkHolds(p, c, year, period); };
  std::unordered_set<LONG> in;
  // Tops come from the full tree, so an entity whose only link does not hold is left out, along
  // with whatever is reached only through it.
  for (LONG top : entities.Children(-1)) {
    in.insert(top);
    for (LONG d : entities.Descendants(top, &holds)) in.insert(d);
  }
  std::vector<LONG> r;
  // The second pass puts the result in the dimension's member order, since the set has no useful
  // order.
  for (const CMemMember& m : entities.Members())
    if (in.count(m.id)) r.push_back(m.id);
  return r;
}

CMemCellKey CMemApplication::Normalize(CMemCellKey key) {
  // Value 17 with parent 5 becomes parent -1, while node value 4 keeps parent 5. With the value
  // left open the parent stays as given, so a named parent then matches only cells stored with it.
  if (key[kV] != kMemOpen && !QxMemIsNodeValue(key[kV])) key[kPar] = -1;
  return key;
}

bool CMemApplication::GetCell(const CMemCellKey& key, CMemCell* cell) const {
  const CellShard& shard = ShardOf(key[kE]);
  std::lock_guard<std::mutex> lock(shard.m);
  const CMemCell* c = shard.cells.Find(Normalize(key));
  // On false the caller's cell is left untouched.
  if (!c) return false;
  *cell = *c;
  return true;
}

void CMemApplication::SetCell(const CMemCellKey& key, double value, LONG status, bool add) {
  CMemCellKey k = Normalize(key);
  // The note is made before the shard is locked and its mutex is released first, so the two locks
  // are never held together. Clears are noted too, because this comes before the test for them.
  if (m_watchWrites.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(m_writesMutex);
    if (m_writtenSet.insert(k).second) m_written.push_back(k);
  }
  CellShard& shard = ShardOf(key[kE]);
  std::lock_guard<std::mutex> lock(shard.m);
  // The no-data bit wins over value and add, whatever other status bits are set.
  if (status & kQxvStatusNoData) {
    shard.cells.Erase(k);
    return;
  }
  bool created = false;
  // Comparing this count with the one after FindOrAdd shows whether the write opened a new
  // sub-cube.
  const LONG subCubes = shard.cells.NumSubCubes();
  // Room for a new sub-cube's number first: a write that throws stores nothing.
  if (shard.order.size() == shard.order.capacity()) shard.order.reserve(std::max<size_t>(8, shard.order.size() * 2));
  CMemCell* c = shard.cells.FindOrAdd(k, CMemCell{value, status}, &created, nullptr);
  // order needs exactly one entry per sub-cube, at the same index, as FindInShard reads order[sc].
  // The number is drawn under the shard's mutex, so the numbers rise within a shard.
  if (shard.cells.NumSubCubes() != subCubes)
    shard.order.push_back(m_nextSubCube.fetch_add(1, std::memory_order_relaxed));
  // A new cell already holds the value and must not have it added again: adding 5 to a missing
  // cell stores 5, and adding 5 once more gives 10.
  if (created) return;
  c->value = add ? c->value + value : value;
  // The status is replaced even when the value is added.
  c->status = status;
}

void CMemApplication::WatchWrites(bool on) {
  std::lock_guard<std::mutex> lock(m_writesMutex);
  // Switching off keeps the notes, so WrittenCells can still be read afterwards.
  if (on) {
    m_written.clear();
    m_writtenSet.clear();
  }
  m_watchWrites.store(on, std::memory_order_relaxed);
}

std::vector<CMemCellKey> CMemApplication::WrittenCells() const {
  std::lock_guard<std::mutex> lock(m_writesMutex);
  return m_written;
}

void CMemApplication::ClearCells() {
  for (CellShard& shard : m_shards) {
    std::lock_guard<std::mutex> lock(shard.m);
    shard.cells.Clear();
    // Cleared together with the cells because entry i belongs to sub-cube i. m_nextSubCube runs
    // on, as only the relative order of its numbers matters.
    shard.order.clear();
  }
}

size_t CMemApplication::NumCells() const {
  size_t n = 0;
  for (const CellShard& shard : m_shards) {
    // Shards are locked one after another, so while other threads write, the total need not match
    // any single moment.
    std::lock_guard<std::mutex> lock(shard.m);
    n += shard.cells.Total();
  }
  return n;
}

void CMemApplication::FindInShard(
    const CellShard& shard, const CMemCellKey& p, const std::function<bool(const CMemCellKey&)>& keep,
    std::vector<std::pair<uint64_t, std::vector<std::pair<CMemCellKey, CMemCell>>>>* out) const {
  auto open = [](LONG id) { return id == kMemOpen; };
  auto matches = [](LONG want, LONG id) { return want == kMemOpen || want == id; };
  const qx_mem::CRecordStore<CMemCell>& cells = shard.cells;
  const qx_mem::SubCubeKey want = qx_mem::SubCubeOf(p);
  LONG first = 0, last = cells.NumSubCubes();
  // With scenario, year, entity, parent and value all named, one lookup replaces the scan over the
  // shard's sub-cubes.
  if (std::none_of(want.begin(), want.end(), open)) {  // one sub-cube
    first = cells.FindSubCube(want);
    if (first < 0) return;
    last = first + 1;
  }
  for (LONG sc = first; sc < last; ++sc) {
    const qx_mem::SubCubeKey& k = cells.Key(sc);
    bool hit = cells.SubCubeCount(sc) > 0;
    for (size_t i = 0; i < k.size() && hit; ++i) hit = matches(want[i], k[i]);
    if (!hit) continue;
    std::vector<std::pair<CMemCellKey, CMemCell>> r;
    for (LONG b = 0; b < cells.NumBlocks(sc); ++b) {
      const LONG period = cells.BlockPeriod(sc, b);
      if (!matches(p[kP], period)) continue;
      for (LONG i = 0, n = cells.NumRecords(sc, b); i < n; ++i) {
        const auto& rec = cells.RecordAt(sc, b, i);
        const CMemCellKey cell = qx_mem::IdsOf(k, period, rec.key);
        bool ok = true;
        // The sub-cube's members and the period have already been matched, so only these seven
        // remain.
        for (int d : {kW, kA, kI, kC1, kC2, kC3, kC4}) ok = ok && matches(p[d], cell[d]);
        // keep runs while the shard's mutex is held. It must not call back into the cell methods,
        // since locking the same std::mutex again on one thread is undefined.
        if (ok && (!keep || keep(cell))) r.push_back({cell, rec.payload});
      }
    }
    if (!r.empty()) out->emplace_back(shard.order[static_cast<size_t>(sc)], std::move(r));
  }
}

std::vector<std::pair<CMemCellKey, CMemCell>> CMemApplication::FindCells(
    const CMemCellKey& pattern, const std::function<bool(const CMemCellKey&)>& keep) const {
  const CMemCellKey p = Normalize(pattern);
  auto open = [](LONG id) { return id == kMemOpen; };
  std::vector<std::pair<CMemCellKey, CMemCell>> r;
  if (std::none_of(p.begin(), p.end(), open)) {  // one cell
    const CellShard& shard = ShardOf(p[kE]);
    std::lock_guard<std::mutex> lock(shard.m);
    if (const CMemCell* c = shard.cells.Find(p))
      if (!keep || keep(p)) r.push_back({p, *c});
    return r;
  }
  std::vector<std::pair<uint64_t, std::vector<std::pair<CMemCellKey, CMemCell>>>> bySubCube;
  // No sort is needed here, because numbers within one shard already rise.
  if (!open(p[kE])) {  // one entity: one shard, whose sub-cubes stand in the order they were written
    const CellShard& shard = ShardOf(p[kE]);
    std::lock_guard<std::mutex> lock(shard.m);
    FindInShard(shard, p, keep, &bySubCube);
  } else {
    for (const CellShard& shard : m_shards) {
      std::lock_guard<std::mutex> lock(shard.m);
      FindInShard(shard, p, keep, &bySubCube);
    }
    // Brings the shards' results into one order of first writing: if one shard gives sub-cubes 0
    // and 3 and the next gives 1, the result runs 0, 1, 3.
    std::sort(bySubCube.begin(), bySubCube.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // A single sub-cube's cells are moved out rather than copied.
  if (bySubCube.size() == 1) return std::move(bySubCube.front().second);
  for (auto& [order, cells] : bySubCube) r.insert(r.end(), cells.begin(), cells.end());
  return r;
}

size_t CMemApplication::CountCells(const std::function<bool(const qx_mem::SubCubeKey&)>& keep, LONG entity) const {
  size_t n = 0;
  auto count = [&](const CellShard& shard) {
    std::lock_guard<std::mutex> lock(shard.m);
    for (LONG sc = 0; sc < shard.cells.NumSubCubes(); ++sc) {
      const qx_mem::SubCubeKey& k = shard.cells.Key(sc);
      // The entity is tested even within its own shard, because others share it: 5 and 69 both
      // fall in shard 5. k[2] is the entity in the order S, Y, E, Par, V. keep is called under the
      // shard's mutex here too.
      if ((entity == kMemOpen || k[2] == entity) && keep(k)) n += static_cast<size_t>(shard.cells.SubCubeCount(sc));
    }
  };
  if (entity != kMemOpen) {
    count(ShardOf(entity));
  } else {
    for (const CellShard& shard : m_shards) count(shard);
  }
  return n;
}

LONG CMemApplication::SubmissionGroupOf(LONG account, LONG icp, const std::array<LONG, 4>& customs) const {
  const CMemMember* a = Member(kMemDimAccount, account);
  if (!a) return -1;
  LONG group = a->submissionGroup;
  // An unknown ICP or custom is passed over, unlike an unknown account. Groups 1 for the account,
  // 3 for the ICP and 2 for a custom give 3.
  if (const CMemMember* i = Member(kMemDimICP, icp)) group = std::max(group, i->submissionGroup);
  for (int c = 0; c < 4; ++c)
    if (const CMemMember* m = Member(kMemDimCustom1 + c, customs[static_cast<size_t>(c)]))
      group = std::max(group, m->submissionGroup);
  return group;
}

const std::u16string* CMemApplication::ResourceString(LONG language, LONG id) const {
  // A text in the asked language wins over the neutral one. The pointer leads into the map, so it
  // holds only while that entry exists.
  auto localized = m_localizedResources.find({language, id});
  if (localized != m_localizedResources.end()) return &localized->second;
  auto neutral = m_resources.find(id);
  return neutral != m_resources.end() ? &neutral->second : nullptr;
}

void CMemApplication::SetCellText(CMemCellKey key, std::u16string text) {
  // Dropping the view gives all views of a cell one text. GetCellText must change the key in the
  // same way to find it.
  key[kW] = -1;
  std::lock_guard<std::mutex> lock(m_cellMutex);
  m_texts[Normalize(key)] = std::move(text);
}

bool CMemApplication::GetCellText(CMemCellKey key, std::u16string* text) const {
  key[kW] = -1;
  std::lock_guard<std::mutex> lock(m_cellMutex);
  auto it = m_texts.find(Normalize(key));
  if (it == m_texts.end()) return false;
  *text = it->second;
  return true;
}

void CMemApplication::SetLineItems(CMemCellKey key, std::vector<CMemLineItem> items) {
  // With the value at -1 and the parent cleared, the key is already in its normalized form.
  key[kW] = key[kPar] = key[kV] = -1;
  std::lock_guard<std::mutex> lock(m_cellMutex);
  // Replaces the whole list rather than appending. An empty list is stored as well, and
  // GetLineItems then returns true for it.
  m_lineItems[key] = std::move(items);
}

bool CMemApplication::GetLineItems(CMemCellKey key, std::vector<CMemLineItem>* items) const {
  key[kW] = key[kPar] = key[kV] = -1;
  std::lock_guard<std::mutex> lock(m_cellMutex);
  auto it = m_lineItems.find(key);
  if (it == m_lineItems.end()) return false;
  *items = it->second;
  return true;
}

void CMemApplication::AddElimination(const CMemElimination& e) {
  std::lock_guard<std::mutex> lock(m_cellMutex);
  m_eliminations.push_back(e);
}

std::vector<CMemElimination> CMemApplication::Eliminations() const {
  std::lock_guard<std::mutex> lock(m_cellMutex);
  // The copy is made under the lock, so the caller can go through it while other threads add more.
  return m_eliminations;
}

void CMemApplication::AddConsolDetailRows(const std::vector<CMemConsolDetailRow>& rows) {
  std::lock_guard<std::mutex> lock(m_cellMutex);
  // The batch goes in under one lock, so the rows of one call stay together.
  m_consolDetailRows.insert(m_consolDetailRows.end(), rows.begin(), rows.end());
}

std::vector<CMemConsolDetailRow> CMemApplication::ConsolDetailRows() const {
  std::lock_guard<std::mutex> lock(m_cellMutex);
  return m_consolDetailRows;
}
