// MemBuilder.cpp - building and checking applications of the in-memory siblings.
#include "MemBuilder.h"

#include <set>
#include <stdexcept>

namespace {

// Labels are UTF-16 while exception texts are byte strings, so labels pass through here when a
// fault message is put together.
std::string U8(const std::u16string& s) { return QxToUtf8(s.data(), s.size()); }

// Never returns, so code after a failed check may rely on the condition, such as a pointer from
// Add being non-null.
[[noreturn]] void Fault(const std::string& what) { throw std::invalid_argument("in-memory application: " + what); }

// Our own labels of the fifteen system accounts 0x7F000000 to 0x7F00000E; the
// component fixes only their IDs and the meaning of a few.
const char16_t* const kSystemAccountLabels[kQxvNumSystemAccounts] = {
    u"[Active]",
    u"[PCon]",
    u"[POwn]",
    u"[DOwn]",
    u"[PCtrl]",
    u"[Method]",
    u"[Consol1]",
    u"[Consol2]",
    u"[Consol3]",
    u"[SharesOwned]",
    u"[VotingOwned]",
    u"[SharesOutstanding]",
    u"[VotingOutstanding]",
    u"[Shares%Owned]",
    u"[Voting%Owned]",
};

// Our own texts of the messages the component asks the system-information component for.
const std::pair<LONG, const char16_t*> kDefaultTexts[] = {
    {4025, u"Line %d, Error: %s"},
    {4304, u"Line %d, Warning: %s"},
    {4305, u"Line %d, Information: %s"},
    {4600, u"The argument is not a quoted text; it was not checked."},
    {4602, u"The point of view or member is not valid."},
    {4603, u"The point of view may not name a scenario, year, period, entity, parent or value."},
    {4604, u"The member list does not exist."},
    {4605, u"The function failed."},
};

// The same texts in German (language 1031).
const std::pair<LONG, const char16_t*> kGermanTexts[] = {
    {4025, u"Zeile %d, Fehler: %s"},
    {4304, u"Zeile %d, Warnung: %s"},
    {4305, u"Zeile %d, Information: %s"},
    {4602, u"Die Sicht oder das Element ist ung\u00FCltig."},
    {4604, u"Die Elementliste existiert nicht."},
};
// First half of the key in LocalizedResourceStrings; the message ID is the second half.
constexpr LONG kGerman = 1031;

}  // namespace

CMemAppBuilder::CMemAppBuilder(std::u16string appName) : m_app(std::make_shared<CMemApplication>(std::move(appName))) {}

// Every typed helper below goes through here, so a taken ID or label faults the same way in each
// dimension. Parents are linked by ID and must have been added before their children.
CMemMember& CMemAppBuilder::Member(LONG dim, LONG id, std::u16string label, std::initializer_list<LONG> parents) {
  // Tested before Dim(dim) is called, so a bad number ends in a fault that names it.
  if (dim < 0 || dim >= kMemNumDimensions) Fault("no dimension " + std::to_string(dim));
  CMemDimension& d = m_app->Dim(dim);
  // Converted before the label is moved into Add, because the fault message still needs the text
  // afterwards.
  std::string text = U8(label);
  CMemMember* m = d.Add(id, std::move(label));
  if (!m)
    Fault(std::string(QxMemDimensionName(dim)) + " member " + std::to_string(id) + " \"" + text +
          "\": ID or label taken");
  // The member is already in the dimension at this point; a parent that cannot be linked throws
  // but does not take it out again.
  for (LONG p : parents) Link(dim, p, id);
  return *m;
}

CMemAppBuilder& CMemAppBuilder::Link(LONG dim, LONG parent, LONG child) {
  if (!m_app->Dim(dim).Link(parent, child))
    Fault(std::string(QxMemDimensionName(dim)) + ": cannot link " + std::to_string(child) + " below " +
          std::to_string(parent));
  return *this;
}

CMemMember& CMemAppBuilder::Scenario(LONG id, std::u16string label, LONG defaultFrequency, LONG defaultView,
                                     bool consolidateYTD) {
  CMemMember& m = Member(kMemDimScenario, id, std::move(label));
  m.scenario.defaultFrequency = defaultFrequency;
  m.scenario.defaultView = defaultView;
  m.scenario.consolidateYTD = consolidateYTD;
  return m;
}

CMemMember& CMemAppBuilder::Year(LONG id, std::u16string label) { return Member(kMemDimYear, id, std::move(label)); }

// A parent of -1 means a period without a parent. The frequency is not looked up here but in
// Check, so it may be added to the builder after its periods.
CMemMember& CMemAppBuilder::Period(LONG id, std::u16string label, LONG frequency, LONG index, LONG parent) {
  CMemMember& m = parent == -1 ? Member(kMemDimPeriod, id, std::move(label))
                                : Member(kMemDimPeriod, id, std::move(label), {parent});
  m.period.frequency = frequency;
  m.period.index = index;
  return m;
}

CMemMember& CMemAppBuilder::View(LONG id, std::u16string label) { return Member(kMemDimView, id, std::move(label)); }

// The currency is only an ID here and is looked up in Check, so entities and currencies may be
// added in either order.
CMemMember& CMemAppBuilder::Entity(LONG id, std::u16string label, LONG currency, std::initializer_list<LONG> parents) {
  CMemMember& m = Member(kMemDimEntity, id, std::move(label), parents);
  m.entity.currency = currency;
  return m;
}

CMemMember& CMemAppBuilder::Account(LONG id, std::u16string label, SHORT type, std::initializer_list<LONG> parents) {
  CMemMember& m = Member(kMemDimAccount, id, std::move(label), parents);
  m.account.type = type;
  return m;
}

CMemMember& CMemAppBuilder::ICP(LONG id, std::u16string label, std::initializer_list<LONG> parents) {
  return Member(kMemDimICP, id, std::move(label), parents);
}

CMemMember& CMemAppBuilder::Custom(int n, LONG id, std::u16string label, std::initializer_list<LONG> parents) {
  // The dimension is computed from n, which relies on the four custom dimensions being numbered in
  // a row: n = 3 gives kMemDimCustom1 + 2. Any n outside 1 to 4 would land in a different
  // dimension or in none.
  if (n < 1 || n > 4) Fault("no custom dimension " + std::to_string(n));
  return Member(kMemDimCustom1 + n - 1, id, std::move(label), parents);
}

CMemAppBuilder& CMemAppBuilder::Frequency(LONG id, std::u16string label) {
  if (m_app->Frequency(id)) Fault("frequency " + std::to_string(id) + " taken");
  m_app->Frequencies().push_back({id, std::move(label)});
  return *this;
}

CMemAppBuilder& CMemAppBuilder::Currency(LONG id, std::u16string label, SHORT scale) {
  // Both the ID and the label must be new. The label also names value members and currency members
  // of Custom1 and Custom2, where a duplicate would clash again.
  if (m_app->Currency(id) || m_app->CurrencyByLabel(label) != -1) Fault("currency " + U8(label) + " taken");
  auto& list = m_app->Currencies();
  // Kept in ID order: the value-member groups follow it.
  auto at = list.begin();
  while (at != list.end() && at->id < id) ++at;
  // With 5 and 7 in the list, a currency 6 goes in before 7. Equal IDs cannot occur, as the check
  // above has refused them.
  list.insert(at, CMemCurrency{id, std::move(label), scale});
  return *this;
}

CMemAppBuilder& CMemAppBuilder::SecurityClass(LONG id, std::u16string label) {
  // Assignment by key: giving an ID a second time replaces its label instead of faulting.
  m_app->SecurityClasses()[id] = std::move(label);
  return *this;
}

CMemConsolMethod& CMemAppBuilder::ConsolMethod(LONG id, std::u16string label) {
  // The label is copied here because the next line moves it. Member comes first, so a taken ID or
  // label throws before the method list is touched.
  Member(kMemDimCustom1, id, label);
  m_app->ConsolMethods().push_back(CMemConsolMethod{id, std::move(label)});
  return m_app->ConsolMethods().back();
}

CMemAppBuilder& CMemAppBuilder::MemberList(LONG dim, LONG id, std::u16string name, std::vector<LONG> members) {
  // All members are looked up before the list is stored, so they must exist by now and a fault
  // leaves no partial list behind.
  for (LONG m : members)
    if (!m_app->Dim(dim).Has(m)) Fault("member list " + U8(name) + ": no member " + std::to_string(m));
  m_app->MemberLists().push_back({dim, id, std::move(name), std::move(members), {}});
  return *this;
}

CMemAppBuilder& CMemAppBuilder::OrgRule(const CMemOrgRule& rule) {
  // The rule restricts an existing link, so parent and child must be linked before it is added.
  if (!m_app->Dim(kMemDimEntity).IsChild(rule.child, rule.parent))
    Fault("organisation rule: " + std::to_string(rule.child) + " is no child of " + std::to_string(rule.parent));
  m_app->OrgRules().push_back(rule);
  return *this;
}

CMemAppBuilder& CMemAppBuilder::Cell(const CMemCellKey& key, double value, LONG status) {
  m_app->SetCell(key, value, status, false);
  return *this;
}

void CMemAppBuilder::CompleteViews() {
  CMemDimension& views = m_app->Dim(kMemDimView);
  // All or nothing: a single view added by the caller keeps all three defaults out, so such a
  // caller supplies every view it needs.
  if (!views.Members().empty()) return;
  views.Add(kMemViewPeriodic, u"Periodic");
  views.Add(kMemViewYTD, u"YTD");
  views.Add(kMemViewScenario, u"<Scenario View>");
}

void CMemAppBuilder::CompleteValues() {
  CMemDimension& values = m_app->Dim(kMemDimValue);
  // As with the views, any value member added by the caller suppresses the fixed ones and the
  // currency groups alike.
  if (!values.Members().empty()) return;
  // Our own labels; the component fixes the IDs.
  static const char16_t* const kFixed[15] = {
      u"[None]",                // 0
      u"[Parent Adjs]",         // 1
      u"[Parent Total]",        // 2
      u"[Proportion]",          // 3
      u"[Elimination]",         // 4
      u"[Contribution]",        // 5
      u"[Contribution Adjs]",   // 6
      u"[Contribution Total]",  // 7
      u"[Parent]",              // 8
      u"<Parent Curr Total>",   // 9
      u"<Parent Curr Adjs>",    // 10
      u"<Parent Currency>",     // 11
      u"<Entity Curr Total>",   // 12
      u"<Entity Curr Adjs>",    // 13
      u"<Entity Currency>",     // 14
  };
  // The array position is the member ID, so the order of kFixed must not change.
  for (LONG v = 0; v < 15; ++v) values.Add(v, kFixed[v]);
  LONG k = 0;
  for (const CMemCurrency& c : m_app->Currencies()) {
    // k is the currency's position in the ID-ordered list, not its ID. With 5, 6 and 7 in the
    // list, currency 6 has k = 1 and gets total 18, adjustments 19 and currency 20.
    LONG total = kMemValueFirstCurrencyGroup + 3 * k, adjs = total + 1, cur = total + 2;
    values.Add(total, c.label + u" Total")->value.currency = c.id;
    values.Add(adjs, c.label + u" Adjs")->value.currency = c.id;
    values.Add(cur, c.label)->value.currency = c.id;
    values.Link(total, cur);
    values.Link(total, adjs);
    ++k;
  }
}

void CMemAppBuilder::CompleteSystemAccounts() {
  CMemDimension& accounts = m_app->Dim(kMemDimAccount);
  for (LONG i = 0; i < kQxvNumSystemAccounts; ++i) {
    LONG id = kQxvFirstSystemMember + i;
    // A system account the caller has added under this ID stays as it is, with its own label and
    // attributes.
    if (accounts.Has(id)) continue;
    CMemMember* m = accounts.Add(id, kSystemAccountLabels[i]);
    // The ID was just found free, so a failed Add points to the label.
    if (!m) Fault("system account label taken");
    m->account.type = kMemAccountBalance;
    m->account.isConsolidated = false;
    m->account.isICP = true;
    m->account.customTop = {-2, 0, 0, 0};
  }
}

void CMemAppBuilder::CompleteICPs() {
  CMemDimension& icps = m_app->Dim(kMemDimICP);
  struct Sys {
    LONG id;
    const char16_t* label;
  };
  const Sys kSystem[] = {{kQxvICPSystem, u"[ICP System]"},
                         {kQxvICPTop, u"[ICP Top]"},
                         {kQxvICPNone, u"[ICP None]"},
                         {kQxvICPEntities, u"[ICP Entities]"}};
  for (const Sys& s : kSystem)
    if (!icps.Has(s.id) && !icps.Add(s.id, s.label)) Fault("system ICP label taken");
  auto link = [&](LONG p, LONG c) {
    // Links the caller has made are left alone, so completing does not add them twice.
    if (!icps.IsChild(c, p)) icps.Link(p, c);
  };
  link(kQxvICPTop, kQxvICPEntities);
  link(kQxvICPTop, kQxvICPNone);
  link(kQxvICPSystem, kQxvICPNone);
  link(kQxvICPSystem, kQxvICPTop);
  link(kQxvICPSystem, kQxvICPEntities);
  // One ICP member per partner entity, with the entity's ID and label.
  for (const CMemMember& e : m_app->Dim(kMemDimEntity).Members()) {
    // Partners are the entities whose isICP is set by the time Build runs. An ICP member already
    // present under the entity's ID keeps its label and its place; it is not linked below [ICP
    // Entities] here.
    if (!e.entity.isICP || icps.Has(e.id)) continue;
    CMemMember* m = icps.Add(e.id, e.label);
    if (!m) Fault("ICP label " + U8(e.label) + " taken");
    icps.Link(kQxvICPEntities, e.id);
  }
}

void CMemAppBuilder::CompleteCustomCurrencies() {
  // Custom1 also holds the members of the consolidation methods, so a currency and a method cannot
  // share a label.
  for (LONG dim : {kMemDimCustom1, kMemDimCustom2}) {
    CMemDimension& custom = m_app->Dim(dim);
    for (const CMemCurrency& c : m_app->Currencies()) {
      // The offset keeps the currency recognisable in the member ID: currency 6 becomes
      // kMemCustomCurrencyBase + 6.
      LONG id = kMemCustomCurrencyBase + c.id;
      if (custom.Has(id)) continue;
      CMemMember* m = custom.Add(id, c.label);
      if (!m) Fault(std::string(QxMemDimensionName(dim)) + ": currency label " + U8(c.label) + " taken");
      m->custom.currency = c.id;
    }
  }
}

void CMemAppBuilder::CompleteTexts() {
  // emplace leaves an existing key untouched, so texts the caller set before Build win over these
  // defaults.
  for (const auto& [id, text] : kDefaultTexts) m_app->ResourceStrings().emplace(id, text);
  for (const auto& [id, text] : kGermanTexts) m_app->LocalizedResourceStrings().emplace(std::pair{kGerman, id}, text);
}

// Changes nothing and throws at the first fault. It covers what the helpers accept unchecked,
// including attributes set directly on the members they return.
void CMemAppBuilder::Check() const {
  const CMemApplication& app = *m_app;
  // Years: one range of consecutive IDs.
  std::set<LONG> years;
  for (const CMemMember& y : app.Dim(kMemDimYear).Members()) years.insert(y.id);
  // The set holds distinct IDs, so the range is unbroken when its span equals its size: 51, 52, 53
  // give 53 - 51 + 1 = 3, while 51 and 53 give 3 against a size of 2. An empty set is skipped
  // because it has no first or last element.
  if (!years.empty() && *years.rbegin() - *years.begin() + 1 != static_cast<LONG>(years.size()))
    Fault("year IDs are not consecutive");
  // Periods: each in a known frequency, indexes 0 to n-1 once each.
  for (const CMemMember& p : app.Dim(kMemDimPeriod).Members())
    if (!app.Frequency(p.period.frequency)) Fault("period " + U8(p.label) + " has no known frequency");
  for (const CMemFrequency& f : app.Frequencies()) {
    std::vector<LONG> ids = app.PeriodsOfFrequency(f.id);
    // Position i must hold index i, so gaps and duplicates both show: indexes 0 and 2 fail at i =
    // 1, and 0, 1, 1 fail at i = 2.
    for (size_t i = 0; i < ids.size(); ++i)
      if (app.Dim(kMemDimPeriod).Find(ids[i])->period.index != static_cast<LONG>(i))
        Fault("frequency " + U8(f.label) + ": period indexes are not 0 to n-1");
  }
  for (const CMemMember& s : app.Dim(kMemDimScenario).Members())
    if (s.scenario.defaultFrequency != -1 && !app.Frequency(s.scenario.defaultFrequency))
      Fault("scenario " + U8(s.label) + ": unknown default frequency");
  for (const CMemMember& e : app.Dim(kMemDimEntity).Members())
    if (!app.Currency(e.entity.currency)) Fault("entity " + U8(e.label) + " has no known currency");
  if (app.Settings().appCurrency != -1 && !app.Currency(app.Settings().appCurrency))
    Fault("unknown application currency");
}

// The completing steps read the entities and currencies gathered so far, so those must all be
// added before this call. If a step or Check throws, the model stays with the builder, completed
// as far as it got.
std::shared_ptr<CMemApplication> CMemAppBuilder::Build() {
  CompleteViews();
  CompleteValues();
  CompleteSystemAccounts();
  CompleteICPs();
  CompleteCustomCurrencies();
  CompleteTexts();
  Check();
  std::shared_ptr<CMemApplication> app = std::move(m_app);
  // The move left m_app null, and App() and the helpers dereference it. A fresh application of the
  // same name keeps the builder usable, and later calls on it cannot reach the one handed over.
  m_app = std::make_shared<CMemApplication>(app->Name());
  return app;
}
