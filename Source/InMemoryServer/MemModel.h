// MemModel.h - the application model behind the in-memory sibling components.
//
// One CMemApplication holds everything the siblings answer: twelve dimensions
// with their members, labels, attributes and parent/child trees (a member may
// have several parents), the currencies and frequencies, the application
// settings, the organisation by period, security classes, consolidation
// methods, member lists, message texts, and the stored cells with their texts
// and line items. CMemAppBuilder (MemBuilder.h) makes one; the sibling objects
// share it through a shared_ptr. The metadata is fixed once built. The cells
// are filed by entity into shards, each under its own mutex, so that data
// units of different entities, which a server calculates side by side, do not
// wait for each other; texts, line items and recorded eliminations change
// under the model's own mutex.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MemDataStore.h"
#include "MemStatusStore.h"
#include "QxPlatform.h"
#include "QxvMemberIDs.h"

// Dimension IDs.
enum : LONG {
  kMemDimScenario = 0,
  kMemDimYear = 1,
  kMemDimPeriod = 2,
  kMemDimView = 3,
  kMemDimEntity = 4,
  kMemDimValue = 5,
  kMemDimAccount = 6,
  kMemDimICP = 7,
  kMemDimCustom1 = 8,
  kMemDimCustom2 = 9,
  kMemDimCustom3 = 10,
  kMemDimCustom4 = 11,
  kMemNumDimensions = 12,
};
// "Scenario", "Year", ... "Custom4": the names that scope fault and call counts.
const char* QxMemDimensionName(LONG dim);

// Member IDs the component fixes (its system members in QxvMemberIDs.h).
inline constexpr LONG kMemNone = -1;
inline constexpr LONG kMemOpen = -2;  // a member the POV leaves open, "ALL"
inline constexpr LONG kMemViewPeriodic = 1;
inline constexpr LONG kMemViewYTD = 2;
inline constexpr LONG kMemViewScenario = 3;  // "<Scenario View>": our own ID
// Value members: 0 base ("[None]"), 1 to 8 node values, 9 to 14 relative
// currency members, from 15 one group per currency in currency-ID order:
// total 15 + 3k, adjustments 16 + 3k, currency 17 + 3k.
inline constexpr LONG kMemValueNone = 0;
inline constexpr LONG kMemValueFirstNode = 1;
inline constexpr LONG kMemValueLastNode = 8;
inline constexpr LONG kMemValueElimination = 4;
inline constexpr LONG kMemValueFirstCurrencyGroup = 15;
inline bool QxMemIsNodeValue(LONG v) { return v >= kMemValueFirstNode && v <= kMemValueLastNode; }
// Custom members that stand for currencies on Custom1 and Custom2 (rate
// cells), and the consolidation methods on Custom1: hidden system members.
inline constexpr LONG kMemCustomCurrencyBase = kQxvFirstCurrencyMember - 1;  // + currency ID; our own numbering
inline constexpr LONG kMemCustomMethodBase = kQxvFirstMethodMember - 1;      // + 1, 2, ...; our own numbering

// Account types (GetAccountType); 12 is read cell by cell, not through a cache.
enum : SHORT {
  kMemAccountRevenue = 0,
  kMemAccountExpense = 1,
  kMemAccountAsset = 2,
  kMemAccountLiability = 3,
  kMemAccountFlow = 4,  // non-financial flow
  kMemAccountBalance = 5,
  kMemAccountBalanceRecurring = 6,
  kMemAccountCurrencyRate = 7,
  kMemAccountGroupLabel = 8,
  kMemAccountDynamic = 12,
};
// The text of an account type or cell type code; empty when the code has none.
std::u16string QxMemAccountTypeLabel(LONG code);

struct CMemScenarioAttrs {
  LONG defaultFrequency = -1;
  LONG defaultView = kMemViewPeriodic;
  bool consolidateYTD = false;
  bool supportsProcessManagement = false;
  bool icTransactions = false;
};
struct CMemPeriodAttrs {
  LONG frequency = -1;
  LONG index = -1;  // 0-based within the frequency
};
struct CMemEntityAttrs {
  LONG currency = -1;  // currency ID
  // What GetDefaultCurrencyValueID answers in place of the currency's value
  // member, when not -1: lets a test give an entity the currency member 0.
  LONG defaultCurrencyValue = -1;
  bool isICP = false;
  bool allowAdjs = false;
  bool allowAdjFromChildren = false;
  LONG holdingCompany = -1;
  LONG securityAsPartner = -1;
};
struct CMemValueAttrs {
  LONG currency = -1;  // the currency of a currency-group member
};
struct CMemAccountAttrs {
  SHORT type = kMemAccountRevenue;
  bool isCalculated = false;
  bool isConsolidated = true;
  bool isICP = false;
  LONG plugAccount = -1;
  std::array<LONG, 4> customTop{0, 0, 0, 0};  // -2: every member; 0: "None"
  SHORT numDecimals = 0;
  std::u16string xbrlTags;
  LONG icpTop = kQxvICPNone;
  bool icTransactions = false;
};
struct CMemCustomAttrs {
  bool switchSign = false;
  bool switchType = false;
  bool isCalculated = false;
  LONG currency = -1;  // the currency a hidden currency member stands for
};

// One member. The attribute groups of other dimensions stay at their defaults.
struct CMemMember {
  LONG id = -1;
  std::u16string label;
  std::array<std::u16string, 3> userDefined;
  LONG securityClass = -1;
  LONG submissionGroup = 1;
  CMemScenarioAttrs scenario;
  CMemPeriodAttrs period;
  CMemEntityAttrs entity;
  CMemValueAttrs value;
  CMemAccountAttrs account;
  CMemCustomAttrs custom;
};

// Keeps only some parent/child links (the organisation of one period).
using QxMemLinkFilter = std::function<bool(LONG parent, LONG child)>;

namespace qx_mem {

// Member ID to position, and label to position: open addressing, at most
// half full, so that the siblings' per-call member lookups stay a probe or two.
class CIdIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t Find(LONG id) const noexcept {
    if (m_slots.empty()) return kNone;
    for (size_t s = Home(id);; s = (s + 1) & Mask()) {
      const Slot& slot = m_slots[s];
      if (slot.at == kNone) return kNone;
      if (slot.id == id) return slot.at;
    }
  }
  // Files a new ID (the caller has checked that it is new).
  void Add(LONG id, uint32_t at) {
    if ((m_count + 1) * 2 > m_slots.size()) {
      std::vector<Slot> old(std::max<size_t>(16, m_slots.size() * 2), Slot{0, kNone});
      old.swap(m_slots);
      for (const Slot& slot : old)
        if (slot.at != kNone) Place(slot);
    }
    Place(Slot{id, at});
    ++m_count;
  }

 private:
  struct Slot {
    LONG id;
    uint32_t at;
  };
  size_t Mask() const noexcept { return m_slots.size() - 1; }
  size_t Home(LONG id) const noexcept {
    // Runs of eight consecutive IDs share their slots' cache line and the runs
    // land apart: the members of a block's records are asked in ID order, one
    // per cell a statement writes, and would otherwise miss the cache each time.
    // A run's group comes from the top bits of the product, which spread
    // consecutive runs evenly over the groups: with the low bits, runs of a
    // dimension's consecutive IDs fell on one another and a lookup probed
    // through their spill.
    const uint32_t u = static_cast<uint32_t>(id);
    const uint64_t h = (u >> 3) * 0x9E3779B97F4A7C15ull;
    const int groupBits = std::countr_zero(m_slots.size()) - 3;  // at least 16 slots: two groups
    return (static_cast<size_t>(h >> (64 - groupBits)) << 3) | (u & 7u);
  }
  void Place(const Slot& slot) {
    size_t s = Home(slot.id);
    while (m_slots[s].at != kNone) s = (s + 1) & Mask();
    m_slots[s] = slot;
  }
  std::vector<Slot> m_slots;
  size_t m_count = 0;
};

// Hash and equality of labels with ASCII case ignored, over views, so that a
// label is looked up without an upper-cased copy.
struct CLabelHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const noexcept {
    uint64_t h = 0xCBF29CE484222325ull;
    for (char16_t c : s) h = (h ^ QxAsciiUpper(c)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
struct CLabelEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return QxAsciiEqualNoCase(a, b); }
};

// Labels (ASCII case ignored) to their member's ID. A slot holds the label's
// hash, the ID and where the index's own copy of the label lies: the copies
// sit side by side, so a lookup reads the slots and that dense text and never
// the members themselves, which lie far apart.
class CLabelIndex {
 public:
  static constexpr LONG kNone = -1;
  // The ID filed under label, or kNone.
  LONG Find(std::u16string_view label) const noexcept {
    if (m_slots.empty()) return kNone;
    const uint32_t h = Hash(label);
    for (size_t s = h & Mask();; s = (s + 1) & Mask()) {
      const Slot& slot = m_slots[s];
      if (slot.offset == kEmpty) return kNone;
      if (slot.hash == h && slot.length == label.size() &&
          CLabelEqual()(std::u16string_view(m_text).substr(slot.offset, slot.length), label))
        return slot.id;
    }
  }
  // Files a new label (the caller has checked that it is new).
  void Add(std::u16string_view label, LONG id) {
    if ((m_count + 1) * 2 > m_slots.size()) {
      std::vector<Slot> old(std::max<size_t>(16, m_slots.size() * 2), Slot{0, 0, kEmpty, 0});
      old.swap(m_slots);
      for (const Slot& slot : old)
        if (slot.offset != kEmpty) Place(slot);
    }
    const Slot slot{Hash(label), id, static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(label.size())};
    m_text.append(label);
    Place(slot);
    ++m_count;
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    uint32_t hash;
    LONG id;
    uint32_t offset;  // of the label's copy in m_text; kEmpty for a free slot
    uint32_t length;
  };
  static uint32_t Hash(std::u16string_view label) noexcept {
    const size_t h = CLabelHash()(label);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  size_t Mask() const noexcept { return m_slots.size() - 1; }
  void Place(const Slot& slot) {
    size_t s = slot.hash & Mask();
    while (m_slots[s].offset != kEmpty) s = (s + 1) & Mask();
    m_slots[s] = slot;
  }
  std::vector<Slot> m_slots;
  std::u16string m_text;  // every filed label, one after another
  size_t m_count = 0;
};

}  // namespace qx_mem

namespace qx_mem {
// A number no other object of the process has had: fresh for every object,
// copies and moves included, and renewed in an object moved from, so that
// what a thread remembers of one dimension never answers for another.
class CSerial {
 public:
  CSerial() noexcept : m_value(Next()) {}
  CSerial(const CSerial&) noexcept : m_value(Next()) {}
  CSerial(CSerial&& other) noexcept : m_value(Next()) { other.m_value = Next(); }
  CSerial& operator=(const CSerial&) noexcept {
    m_value = Next();
    return *this;
  }
  CSerial& operator=(CSerial&& other) noexcept {
    m_value = Next();
    other.m_value = Next();
    return *this;
  }
  uint64_t Value() const noexcept { return m_value; }

 private:
  static uint64_t Next() noexcept;
  uint64_t m_value;
};
}  // namespace qx_mem

// One dimension: members in hierarchy order and the parent/child links.
// References to members stay valid while members are added (a deque).
class CMemDimension {
 public:
  explicit CMemDimension(LONG dim) : m_dim(dim) {}
  LONG Dim() const { return m_dim; }

  // Adds a member; false when the ID or the label (ASCII case ignored) is taken.
  CMemMember* Add(LONG id, std::u16string label);
  // Links a child below a parent; false when either is unknown, the link
  // exists or it would make a cycle.
  bool Link(LONG parent, LONG child);

  const CMemMember* Find(LONG id) const;
  CMemMember* Find(LONG id);
  bool Has(LONG id) const { return Find(id) != nullptr; }
  // ID of a label, ASCII case ignored; -1 when the dimension has none.
  LONG FindLabel(std::u16string_view label) const;
  const std::deque<CMemMember>& Members() const { return m_members; }
  std::vector<LONG> AllIds() const;

  // Relations. A null filter keeps every link. -1 as a top stands for the
  // whole dimension: its children are the top members (no parent).
  std::vector<LONG> Children(LONG id, const QxMemLinkFilter* f = nullptr) const;
  std::vector<LONG> Parents(LONG id, const QxMemLinkFilter* f = nullptr) const;
  bool HasChildren(LONG id, const QxMemLinkFilter* f = nullptr) const;
  // Below a member, each once, depth first in hierarchy order; -1: every member.
  std::vector<LONG> Descendants(LONG id, const QxMemLinkFilter* f = nullptr) const;
  // Base members below a member (the member itself when it is one); -1: of the dimension.
  std::vector<LONG> BaseMembers(LONG id, const QxMemLinkFilter* f = nullptr) const;
  // Above a member, each once, nearest first.
  std::vector<LONG> Ancestors(LONG id, const QxMemLinkFilter* f = nullptr) const;
  bool IsChild(LONG member, LONG parent, const QxMemLinkFilter* f = nullptr) const;
  bool IsDescendant(LONG member, LONG parent, const QxMemLinkFilter* f = nullptr) const;

 private:
  LONG m_dim;
  std::deque<CMemMember> m_members;
  // The place of a member in m_members.
  size_t PlaceOf(LONG id) const;
  // Calls visit(member, hasChildren) for every member below id, depth first, each once.
  template <class Visit>
  void WalkBelow(LONG id, const QxMemLinkFilter* f, Visit&& visit) const;

  qx_mem::CIdIndex m_byId;
  qx_mem::CLabelIndex m_byLabel;
  qx_mem::CSerial m_serial;  // the key of each thread's last member found here
  std::unordered_map<LONG, std::vector<LONG>> m_children;
  std::unordered_map<LONG, std::vector<LONG>> m_parents;
};

struct CMemCurrency {
  LONG id;
  std::u16string label;
  SHORT scale = 0;
};
struct CMemFrequency {
  LONG id;
  std::u16string label;
};
struct CMemConsolMethod {
  LONG id;  // a Custom1 member
  std::u16string label;
  LONG toPercentControl = 0;
  LONG usedByCalcRoutine = 0;
  LONG isHoldingMethod = 0;
  double percentConsol = 0.0;
  double percentControl = 0.0;
  LONG control = 0;
};
struct CMemMemberList {
  LONG dim;
  LONG id;
  std::u16string name;
  std::vector<LONG> members;
  std::vector<LONG> parents;  // of each member, index by index; empty: none of them has one
};
// A link of the entity tree that holds only in some years and periods.
// Bounds are inclusive; -1 leaves a side open. A period bound compares by the
// position in the year of the period's first base period.
struct CMemOrgRule {
  LONG parent;
  LONG child;
  LONG fromYear = -1;
  LONG fromPeriod = -1;
  LONG toYear = -1;
  LONG toPeriod = -1;
};
struct CMemAppSettings {
  LONG appCurrency = -1;
  bool pvaForFlow = false;
  bool pvaForBalance = false;
  LONG rateForFlow = -1;
  LONG rateForBalance = -1;
  double icpWeight = 1.0;
  std::array<LONG, 10> validationAccount{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // phases 1 to 9
  bool orgByPeriodEnabled = true;
};

// Thirteen member IDs in POV order: S, Y, P, W, E, Par, V, A, I, C1 to C4.
using CMemCellKey = std::array<LONG, 13>;
struct CMemCell {
  double value = 0.0;
  LONG status = 0;  // as written: 0 input, 0x20 or 0x10 rules
};
struct CMemLineItem {
  double amount;
  std::u16string description;
};
struct CMemElimination {
  LONG entity, destEntity, account, icp;
  std::array<LONG, 4> custom;
  double amount;
  LONG reserved1, reserved2;
};

// One consolidation detail row as the data component received it: the
// twenty-six member IDs, the three amounts and the nature text, in column order.
struct CMemConsolDetailRow {
  std::array<LONG, 26> ids;
  std::array<double, 3> amounts;
  std::u16string nature;
};

class CMemApplication {
 public:
  explicit CMemApplication(std::u16string name);
  CMemApplication(const CMemApplication&) = delete;
  CMemApplication& operator=(const CMemApplication&) = delete;

  const std::u16string& Name() const { return m_name; }
  CMemDimension& Dim(LONG dim) { return m_dims[static_cast<size_t>(dim)]; }
  const CMemDimension& Dim(LONG dim) const { return m_dims[static_cast<size_t>(dim)]; }
  // A member of a dimension, or null (also for a dimension outside 0 to 11).
  const CMemMember* Member(LONG dim, LONG id) const;

  // Currencies, in ID order (the order of the value-member groups).
  std::vector<CMemCurrency>& Currencies() { return m_currencies; }
  const std::vector<CMemCurrency>& Currencies() const { return m_currencies; }
  const CMemCurrency* Currency(LONG id) const;
  LONG CurrencyByLabel(std::u16string_view label) const;  // -1 when none
  // The currency value member 17 + 3k of a currency, or -1.
  LONG CurrencyValueMember(LONG currency) const;
  // The value member of an entity's own currency (what <Entity Currency>
  // stands for): its defaultCurrencyValue where a test set one, else its
  // currency's value member; -1 when it has neither.
  LONG EntityCurrencyValueMember(const CMemMember& entity) const;

  std::vector<CMemFrequency>& Frequencies() { return m_frequencies; }
  const std::vector<CMemFrequency>& Frequencies() const { return m_frequencies; }
  const CMemFrequency* Frequency(LONG id) const;
  // Periods of a frequency in index order.
  std::vector<LONG> PeriodsOfFrequency(LONG frequency) const;
  // Position in the year of a period's first base period (for org bounds).
  LONG PeriodRank(LONG period) const;

  CMemAppSettings& Settings() { return m_settings; }
  const CMemAppSettings& Settings() const { return m_settings; }
  std::map<LONG, std::u16string>& SecurityClasses() { return m_securityClasses; }
  const std::map<LONG, std::u16string>& SecurityClasses() const { return m_securityClasses; }
  std::vector<CMemConsolMethod>& ConsolMethods() { return m_methods; }
  const std::vector<CMemConsolMethod>& ConsolMethods() const { return m_methods; }
  std::vector<CMemMemberList>& MemberLists() { return m_memberLists; }
  const std::vector<CMemMemberList>& MemberLists() const { return m_memberLists; }
  // Message texts by ID: those of one language by (language ID, message ID),
  // and the texts every other language falls back to by ID.
  std::map<LONG, std::u16string>& ResourceStrings() { return m_resources; }
  const std::map<LONG, std::u16string>& ResourceStrings() const { return m_resources; }
  std::map<std::pair<LONG, LONG>, std::u16string>& LocalizedResourceStrings() { return m_localizedResources; }
  const std::map<std::pair<LONG, LONG>, std::u16string>& LocalizedResourceStrings() const {
    return m_localizedResources;
  }
  // The text of a message in a language, or null.
  const std::u16string* ResourceString(LONG language, LONG id) const;
  // Adjustment entity pairs (entity, parent) of the two adjustment lists.
  std::vector<std::pair<LONG, LONG>>& AdjustmentEntities() { return m_adjEntities; }
  const std::vector<std::pair<LONG, LONG>>& AdjustmentEntities() const { return m_adjEntities; }
  std::vector<std::pair<LONG, LONG>>& ParentAdjustmentEntities() { return m_parentAdjEntities; }
  const std::vector<std::pair<LONG, LONG>>& ParentAdjustmentEntities() const { return m_parentAdjEntities; }

  // Organisation by period: the entity links that hold in (S, Y, P). Links
  // without a rule hold always.
  std::vector<CMemOrgRule>& OrgRules() { return m_orgRules; }
  const std::vector<CMemOrgRule>& OrgRules() const { return m_orgRules; }
  bool LinkHolds(LONG parent, LONG child, LONG year, LONG period) const;
  // Every entity reachable from the top entities through links that hold, in hierarchy order.
  std::vector<LONG> OrgMembers(LONG year, LONG period) const;

  // ---- Cells (under the mutex of their entity's shard) ----
  // The parent counts only for node values (1 to 8); for every other value a
  // key is stored and matched with parent -1.
  static CMemCellKey Normalize(CMemCellKey key);
  bool GetCell(const CMemCellKey& key, CMemCell* cell) const;
  // Status 0x02 clears the cell; with add the value is added to what it holds.
  void SetCell(const CMemCellKey& key, double value, LONG status, bool add);
  // While watched, every cell SetCell writes or clears is noted (normalized),
  // each once, in the order first written: a host lists what a routine wrote,
  // also a cell it set back to what it held. Watching anew forgets the notes.
  void WatchWrites(bool on);
  std::vector<CMemCellKey> WrittenCells() const;
  void ClearCells();
  size_t NumCells() const;
  // Cells matching a pattern (-2 matches every member), optionally filtered
  // further. The order is fixed: sub-cubes and their period blocks in the
  // order first written, the records of a block in detail order (account,
  // ICP, customs as unsigned numbers, then view). A pattern that names the
  // sub-cube, period or whole cell goes straight to it.
  std::vector<std::pair<CMemCellKey, CMemCell>> FindCells(
      const CMemCellKey& pattern, const std::function<bool(const CMemCellKey&)>& keep = nullptr) const;
  // Cells of the sub-cubes (S, Y, E, Par, V) a test keeps, from the sub-cubes'
  // own counts; an entity named looks at its own shard only.
  size_t CountCells(const std::function<bool(const qx_mem::SubCubeKey&)>& keep, LONG entity = kMemOpen) const;
  // Cell texts by the twelve IDs without the view (view set to -1 in the key).
  void SetCellText(CMemCellKey key, std::u16string text);
  bool GetCellText(CMemCellKey key, std::u16string* text) const;
  // Line items by S, Y, P, E, A, I, C1 to C4 (view, parent and value -1 in the key).
  void SetLineItems(CMemCellKey key, std::vector<CMemLineItem> items);
  bool GetLineItems(CMemCellKey key, std::vector<CMemLineItem>* items) const;
  // The submission group of a cell's detail members: the highest group among
  // the account, the ICP and the customs that the dimensions know; -1 when
  // the account is unknown.
  LONG SubmissionGroupOf(LONG account, LONG icp, const std::array<LONG, 4>& customs) const;
  // Calculation status, review levels and submission phases (its own lock).
  CMemStatusStore& Status() const { return m_status; }
  // Eliminations received by the elimination component.
  void AddElimination(const CMemElimination& e);
  std::vector<CMemElimination> Eliminations() const;
  // Consolidation detail rows received by the data component, in arrival order.
  void AddConsolDetailRows(const std::vector<CMemConsolDetailRow>& rows);
  std::vector<CMemConsolDetailRow> ConsolDetailRows() const;

 private:
  std::u16string m_name;
  std::vector<CMemDimension> m_dims;
  std::vector<CMemCurrency> m_currencies;
  std::vector<CMemFrequency> m_frequencies;
  CMemAppSettings m_settings;
  std::map<LONG, std::u16string> m_securityClasses;
  std::vector<CMemConsolMethod> m_methods;
  std::vector<CMemMemberList> m_memberLists;
  std::map<LONG, std::u16string> m_resources;
  std::map<std::pair<LONG, LONG>, std::u16string> m_localizedResources;
  std::vector<std::pair<LONG, LONG>> m_adjEntities;
  std::vector<std::pair<LONG, LONG>> m_parentAdjEntities;
  std::vector<CMemOrgRule> m_orgRules;

  // The cells of the entities whose ID is i modulo kCellShards, each shard on
  // cache lines of its own. `order` numbers each sub-cube of the shard in the
  // order sub-cubes were first written over all shards, so that a search over
  // every entity answers them in that order.
  static constexpr size_t kCellShards = 64;
  struct alignas(64) CellShard {
    mutable std::mutex m;
    qx_mem::CRecordStore<CMemCell> cells;
    std::vector<uint64_t> order;  // by sub-cube index
  };
  CellShard& ShardOf(LONG entity) const {
    return m_shards[static_cast<uint32_t>(entity) % kCellShards];
  }
  // Under the shard's mutex: the cells of the shard matching the normalized
  // pattern p, by sub-cube (the first of each pair numbers it).
  void FindInShard(const CellShard& shard, const CMemCellKey& p, const std::function<bool(const CMemCellKey&)>& keep,
                   std::vector<std::pair<uint64_t, std::vector<std::pair<CMemCellKey, CMemCell>>>>* out) const;

  mutable std::array<CellShard, kCellShards> m_shards;
  std::atomic<uint64_t> m_nextSubCube{0};  // taken once per new sub-cube, not per cell
  std::atomic<bool> m_watchWrites{false};
  mutable std::mutex m_writesMutex;  // the notes of watched writes
  std::vector<CMemCellKey> m_written;
  std::set<CMemCellKey> m_writtenSet;
  mutable std::mutex m_cellMutex;  // texts, line items, eliminations and detail rows
  std::map<CMemCellKey, std::u16string> m_texts;
  std::map<CMemCellKey, std::vector<CMemLineItem>> m_lineItems;
  std::vector<CMemElimination> m_eliminations;
  std::vector<CMemConsolDetailRow> m_consolDetailRows;
  mutable CMemStatusStore m_status;
};
