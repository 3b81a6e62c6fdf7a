// MemSampleApp.cpp - the sample application SAMPLEAPP and the reader of its cell
// files: cells, cell texts and line items, calculation status, review levels
// and submission phases.
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

#include "MemBuilder.h"
#include "QxDecimalText.h"

using namespace qx_sample;

namespace {

// Builds the in-memory sample application in stages. BuildSampleMetadata defines the members
// through the builder; after Build, the attribute file is applied, DeriveAdjustmentEntities turns
// the entity flags it may have set into adjustment pairs, and a CellReader runs over the data file
// and another over the status file. The order matters, because the readers look members up by
// label and the derivation reads flags that the attribute file can change. A CellReader goes line
// by line, and its "default" and "periods" lines change how later lines are understood.
// QxMemRollUpCurrencyTotals stands apart: the build does not call it, so a caller who wants
// currency totals runs it after loading.
void BuildSampleMetadata(CMemAppBuilder& b) {
  b.Frequency(kMonthly, u"Monthly").Frequency(kQuarterly, u"Quarterly");
  b.Currency(kUSD, u"USD", 0).Currency(kEUR, u"EUR", 2).Currency(kGBP, u"GBP", 3);
  b.SecurityClass(kActualSecurityClass, u"ActualData");

  // The reference stays valid for the lines below, which fill in what the Scenario call does not
  // take as arguments.
  CMemMember& actual = b.Scenario(kActual, u"Actual", kMonthly, kMemViewYTD, true);
  actual.scenario.supportsProcessManagement = true;
  actual.scenario.icTransactions = true;
  actual.securityClass = kActualSecurityClass;
  // Three texts, matching the settings ud1 to ud3 of the attribute file, which is read later and
  // can overwrite them.
  actual.userDefined = {u"Reported", u"", u""};
  b.Scenario(kBudget, u"Budget", kMonthly, kMemViewPeriodic, false).userDefined = {u"Plan", u"", u""};

  b.Year(k2024, u"2024");
  b.Year(k2025, u"2025");
  b.Year(k2026, u"2026");

  // Quarters with their months below, in hierarchy order; months 61 to 72, quarters 81 to 84.
  static const char16_t* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  static const char16_t* const kQuarters[4] = {u"Q1", u"Q2", u"Q3", u"Q4"};
  // IDs are computed by adding to kQ1 and kJan, so both ranges must stay consecutive. For q = 1
  // the inner loop runs m = 3, 4, 5: Apr, May and Jun get the IDs 64, 65 and 66 below quarter 82.
  // The quarter is created before its months because they name it as parent.
  for (LONG q = 0; q < 4; ++q) {
    b.Period(kQ1 + q, kQuarters[q], kQuarterly, q);
    for (LONG m = 3 * q; m < 3 * q + 3; ++m) b.Period(kJan + m, kMonths[m], kMonthly, m, kQ1 + q);
  }

  // Entities with their currencies; their other attributes come from sample-metadata.txt. The
  // partner flag stays here: the builder makes the partners' ICP members from it.
  b.Entity(kGroup, u"Group", kUSD);
  // This reference and the three below are used after further Entity calls, so the code relies on
  // the builder not moving members as it adds more.
  CMemMember& east = b.Entity(kEast, u"East", kUSD, {kGroup});
  b.Entity(kWest, u"West", kEUR, {kGroup});
  CMemMember& germany = b.Entity(kGermany, u"Germany", kEUR, {kWest});
  CMemMember& france = b.Entity(kFrance, u"France", kEUR, {kWest});
  CMemMember& corporate = b.Entity(kCorporate, u"Corporate", kGBP, {kGroup});
  // Group and West are left out, so they get no partner flag here.
  for (CMemMember* partner : {&east, &germany, &france, &corporate}) partner->entity.isICP = true;
  // France joins West from 2025 on.
  b.OrgRule({kWest, kFrance, k2025, -1, -1, -1});

  // Index 0 of customTop belongs to Custom1, the dimension that TotalProducts is added to further
  // down. Its ID is a constant, so it can be used here before that member exists.
  auto products = [](CMemMember& a) { a.account.customTop[0] = kTotalProducts; };
  // The income accounts form a tree written parent first: NetIncome holds EBIT and Tax, EBIT holds
  // GrossMargin and OpEx, and GrossMargin holds Sales and COGS. The three inner nodes are marked
  // calculated, the four leaves are not.
  CMemMember& ni = b.Account(kNetIncome, u"NetIncome", kMemAccountRevenue);
  ni.account.isCalculated = true;
  b.Account(kEBIT, u"EBIT", kMemAccountRevenue, {kNetIncome}).account.isCalculated = true;
  b.Account(kTax, u"Tax", kMemAccountExpense, {kNetIncome});
  b.Account(kGrossMargin, u"GrossMargin", kMemAccountRevenue, {kEBIT}).account.isCalculated = true;
  products(b.Account(kOpEx, u"OpEx", kMemAccountExpense, {kEBIT}));
  products(b.Account(kSales, u"Sales", kMemAccountRevenue, {kGrossMargin}));
  products(b.Account(kCOGS, u"COGS", kMemAccountExpense, {kGrossMargin}));
  // Three accounts that share a shape: not consolidated, with their own number of decimals. Units
  // and Price are also broken down by product, while Headcount is not.
  for (auto [id, label, type, decimals] : {std::tuple{kUnits, u"Units", kMemAccountFlow, SHORT{0}},
                                           std::tuple{kPrice, u"Price", kMemAccountBalance, SHORT{2}},
                                           std::tuple{kHeadcount, u"Headcount", kMemAccountBalance, SHORT{1}}}) {
    CMemMember& a = b.Account(id, label, type);
    a.account.isConsolidated = false;
    a.account.numDecimals = decimals;
    if (id != kHeadcount) products(a);
  }
  // Index 1 is the Custom2 slot, so the two cash accounts are broken down by flow where the sales
  // accounts use products.
  b.Account(kCash, u"Cash", kMemAccountAsset).account.customTop[1] = kTotalFlows;
  b.Account(kOpeningCash, u"OpeningCash", kMemAccountAsset).account.customTop[1] = kTotalFlows;
  products(b.Account(kForecast, u"Forecast", kMemAccountRevenue));
  products(b.Account(kSalesVariance, u"SalesVariance", kMemAccountRevenue));
  b.Account(kSalesPerEntity, u"SalesPerEntity", kMemAccountRevenue);
  b.Account(kRent, u"Rent", kMemAccountExpense);
  b.Account(kRentAlloc, u"RentAlloc", kMemAccountExpense);
  b.Account(kRentOffset, u"RentOffset", kMemAccountExpense);
  CMemMember& pct = b.Account(kGrossMarginPct, u"GrossMarginPct", kMemAccountDynamic);
  pct.account.isConsolidated = false;
  pct.account.numDecimals = 4;
  // QxMemRollUpCurrencyTotals recognises rate accounts by the type given here and leaves their
  // cells out, so changing the type would make rates count towards currency totals.
  for (LONG id : {kAvgRate, kClosingRate}) {
    CMemMember& r = b.Account(id, id == kAvgRate ? u"AvgRate" : u"ClosingRate", kMemAccountCurrencyRate);
    r.account.isConsolidated = false;
    r.account.numDecimals = 6;
    r.account.customTop = {-2, -2, 0, 0};
  }
  b.Account(kICReceivables, u"ICReceivables", kMemAccountAsset);
  b.Account(kICPayables, u"ICPayables", kMemAccountLiability);
  b.Account(kICPlug, u"ICPlug", kMemAccountAsset);
  // The accounts were created just above, so Find can be dereferenced without a check. Receivables
  // and payables both point to ICPlug, and the plug itself is excluded so that it does not name
  // itself as its own plug.
  for (LONG id : {kICReceivables, kICPayables, kICPlug}) {
    CMemAccountAttrs& a = b.App().Dim(kMemDimAccount).Find(id)->account;
    a.isICP = true;
    a.icpTop = kQxvICPEntities;
    a.icTransactions = true;
    if (id != kICPlug) a.plugAccount = kICPlug;
  }
  // The validation account of the first submission phase.
  CMemMember& validation = b.Account(kValidation, u"Validation", kMemAccountBalance);
  // Which submission phase uses this account is not set here: the attribute reader does that
  // through its validation1 to validation9 settings.
  validation.account.isCalculated = true;
  validation.account.isConsolidated = false;

  // Custom1: products, then the consolidation methods; Custom2: flows.
  b.Custom(1, kTotalProducts, u"TotalProducts");
  b.Custom(1, kWidgets, u"Widgets", {kTotalProducts});
  b.Custom(1, kGadgets, u"Gadgets", {kTotalProducts});
  // The same kCustomNone is used in all four custom dimensions, which works because a member ID is
  // looked up within its own dimension.
  b.Custom(1, kCustomNone, u"None");
  // Holding and Global get one extra attribute each; Proportional and Equity keep the values the
  // builder gives them.
  b.ConsolMethod(kHolding, u"Holding").isHoldingMethod = 1;
  b.ConsolMethod(kGlobal, u"Global").percentConsol = 1.0;
  b.ConsolMethod(kProportional, u"Proportional");
  b.ConsolMethod(kEquity, u"Equity");
  b.Custom(2, kTotalFlows, u"TotalFlows");
  b.Custom(2, kOpening, u"Opening", {kTotalFlows});
  b.Custom(2, kMovement, u"Movement", {kTotalFlows});
  b.Custom(2, kClosing, u"Closing", {kTotalFlows});
  b.Custom(2, kCustomNone, u"None");
  b.Custom(3, kCustomNone, u"None");
  b.Custom(3, kChannel1, u"Channel1");
  b.Custom(4, kCustomNone, u"None");
  b.Custom(4, kRegion1, u"Region1");
  // The member lists come from the member-list script (sample-memberlists.vbs).
}

// The adjustment entities of the flags in sample-metadata.txt: each entity
// that allows adjustments below each of its parents (a top entity alone), and
// each child of an entity that allows adjustments from its children.
void DeriveAdjustmentEntities(CMemApplication& app) {
  // Must run after the attribute file has been applied, since it reads allowAdjs and
  // allowAdjFromChildren. Pairs are appended without looking for existing ones, so a second run on
  // the same application would enter them twice.
  const CMemDimension& entities = app.Dim(kMemDimEntity);
  for (const CMemMember& e : entities.Members()) {
    if (e.entity.allowAdjs) {
      // With allowAdjs set, Germany below West gives the pair {Germany, West}, and Group, which
      // has no parent, gives {Group, -1}. An entity below several parents gets one pair for each.
      const std::vector<LONG> parents = entities.Parents(e.id);
      if (parents.empty()) app.AdjustmentEntities().push_back({e.id, -1});
      for (LONG parent : parents) app.AdjustmentEntities().push_back({e.id, parent});
    }
    // The pair is again child first, parent second, but it goes to the other list and the flag is
    // read from the parent.
    if (e.entity.allowAdjFromChildren)
      for (LONG child : entities.Children(e.id)) app.ParentAdjustmentEntities().push_back({child, e.id});
  }
}

// ---- The cell file -------------------------------------------------------------

struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Removes '\r' as well as blanks and tabs: the sample files are read in binary mode, so a line
// ending in CR LF still carries its '\r' after getline. A text of blanks alone comes back empty.
std::u16string Trim(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a] == u'\r')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\r')) --b;
  return std::u16string(s.substr(a, b - a));
}

// The loop runs one step past the last character so that the final piece is stored too. Empty
// pieces are kept: "a..b" split at '.' gives "a", "" and "b", and an empty text gives one empty
// piece. ParseItems depends on this to reject a doubled or trailing dot.
std::vector<std::u16string> Split(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string> r;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == sep) {
      r.push_back(Trim(s.substr(start, i - start)));
      start = i + 1;
    }
  return r;
}

// Runs of blanks produce empty pieces in Split, which are dropped here, so value columns may be
// aligned with extra blanks.
std::vector<std::u16string> Words(std::u16string_view s) {
  std::vector<std::u16string> r;
  for (std::u16string& w : Split(s, u' '))
    if (!w.empty()) r.push_back(std::move(w));
  return r;
}

// The members a line names; -1 where it names none.
struct Items {
  // Indexed by kS, kY, kP and so on, like a cell's own key. Because -1 means "not named", a failed
  // label lookup must never be stored here.
  CMemCellKey key;
  Items() { key.fill(-1); }
};

// Reads one text from top to bottom and writes into the application as it goes. A fault throws at
// once, and what earlier lines stored stays in place. Line kinds differ in what follows their
// keyword, but their items pass through ParseItems, and the defaults and period columns in force
// at that line are applied.
class CellReader {
 public:
  CellReader(CMemApplication& app, std::string source) : m_app(app), m_source(std::move(source)) {}

  // Returns the number of cells stored by plain cell lines. Texts, line items and status lines are
  // applied but not counted.
  size_t Read(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++m_line;
      std::u16string l = Trim(QxFromUtf8(line));
      if (l.empty() || l[0] == u'#') continue;
      // Each keyword is compared together with its blank, in lower case, and the substr length is
      // the keyword plus that blank: 8 for "default ". A line matching none is taken as a cell
      // line, so a misspelt keyword is reported as a faulty cell line.
      if (l.rfind(u"default ", 0) == 0) {
        Items it = ParseItems(l.substr(8));
        // Copies just the dimensions this line names, so several default lines add up and a later
        // one replaces only what it repeats.
        for (size_t i = 0; i < it.key.size(); ++i)
          if (it.key[i] != -1) m_defaults.key[i] = it.key[i];
      } else if (l.rfind(u"periods ", 0) == 0) {
        // A new periods line replaces the earlier columns instead of adding to them. The word
        // "periods" alone has lost its blank to Trim and falls through to the cell lines, so the
        // list cannot be emptied that way.
        m_periods.clear();
        for (const std::u16string& p : Words(l.substr(8))) m_periods.push_back(Lookup(kMemDimPeriod, p));
      } else if (l.rfind(u"text ", 0) == 0) {
        ReadText(l.substr(5));
      } else if (l.rfind(u"lineitem ", 0) == 0) {
        ReadLineItem(l.substr(9));
      } else if (l.rfind(u"calcstatus ", 0) == 0) {
        ReadUnitNumbers(l.substr(11), [&](const CMemUnitKey& unit, LONG word) {
          m_app.Status().SetCalcStatus(unit, word);
        });
      } else if (l.rfind(u"review ", 0) == 0) {
        ReadReviewLevels(l.substr(7));
      } else if (l.rfind(u"phaseofgroup ", 0) == 0) {
        ReadPhasesOfGroup(l.substr(13));
      } else {
        ReadCells(l);
      }
    }
    return m_count;
  }

 private:
  // LoadError is local to this file, so callers catch it as std::runtime_error. Being noreturn, it
  // lets the checks below go straight on to use the value they tested.
  [[noreturn]] void Fail(const std::string& what) const {
    throw LoadError(m_source + ":" + std::to_string(m_line) + ": " + what);
  }

  // Turns the -1 of an unknown label into an error here, because further on -1 would pass for a
  // dimension the line did not name.
  LONG Lookup(LONG dim, const std::u16string& label) const {
    LONG id = m_app.Dim(dim).FindLabel(label);
    if (id == -1) Fail(std::string("no ") + QxMemDimensionName(dim) + " member \"" + QxToUtf8(label.c_str()) + "\"");
    return id;
  }

  // Splits at every dot, so a label that contains a dot cannot be written. In
  // "S#Actual.E#Group.East" the last item has no '#': Group moves to the parent slot and East
  // becomes the entity. An empty text fails, since Split still returns one empty item.
  Items ParseItems(const std::u16string& text) const {
    Items it;
    bool lastWasEntity = false;
    for (const std::u16string& item : Split(text, u'.')) {
      size_t hash = item.find(u'#');
      if (hash == std::u16string::npos) {
        // "E#Parent.Child": the word after an entity item is the entity, the item before it the parent.
        if (!lastWasEntity || item.empty()) Fail("item without a dimension: \"" + QxToUtf8(item.c_str()) + "\"");
        // The parent must be saved before the entity slot is overwritten on the next line.
        // Clearing lastWasEntity afterwards makes a third name, as in "E#A.B.C", an error.
        it.key[kPar] = it.key[kE];
        it.key[kE] = EntityId(item);
        lastWasEntity = false;
        continue;
      }
      std::u16string dim = QxAsciiUpper(Trim(std::u16string_view(item).substr(0, hash)));
      std::u16string label = Trim(std::u16string_view(item).substr(hash + 1));
      lastWasEntity = dim == u"E";
      if (dim == u"S")
        it.key[kS] = Lookup(kMemDimScenario, label);
      else if (dim == u"Y")
        it.key[kY] = Lookup(kMemDimYear, label);
      else if (dim == u"P")
        it.key[kP] = Lookup(kMemDimPeriod, label);
      else if (dim == u"W")
        it.key[kW] = Lookup(kMemDimView, label);
      else if (dim == u"E")
        it.key[kE] = EntityId(label);
      else if (dim == u"V")
        it.key[kV] = Lookup(kMemDimValue, label);
      else if (dim == u"A")
        it.key[kA] = Lookup(kMemDimAccount, label);
      else if (dim == u"I") {
        // Ownership cells carry the child entity as partner, which need not be an ICP member.
        LONG id = m_app.Dim(kMemDimICP).FindLabel(label);
        // The ICP dimension is tried first; a label unknown there is looked up among the entities,
        // and that second lookup reports the error if both miss.
        it.key[kI] = id != -1 ? id : EntityId(label);
      } else if (dim.size() == 2 && dim[0] == u'C' && dim[1] >= u'1' && dim[1] <= u'4')
        it.key[kC1 + (dim[1] - u'1')] = Lookup(kMemDimCustom1 + (dim[1] - u'1'), label);
      else
        Fail("unknown dimension \"" + QxToUtf8(dim.c_str()) + "\"");
    }
    return it;
  }

  // The special label is accepted in any case and is tested before the lookup, so it wins over the
  // entity dimension's own labels.
  LONG EntityId(const std::u16string& label) const {
    if (QxAsciiUpper(label) == u"[NONE]") return 0;  // application-level cells
    return Lookup(kMemDimEntity, label);
  }

  double Number(const std::u16string& word) const {
    std::string s = QxToUtf8(word.c_str());
    double d = 0.0;
    // The whole word must be consumed, so "12abc" fails, and so does a number too large for a
    // finite double.
    if (QxReadDecimal(s, &d) != s.size() || !std::isfinite(d)) Fail("not a number: \"" + s + "\"");
    return d;
  }

  // The thirteen IDs of a line's items over the defaults: a named entity
  // brings its own parent, and a line without a value member takes the
  // entity's own currency.
  CMemCellKey KeyOf(const Items& it) const {
    CMemCellKey key = m_defaults.key;
    for (size_t i = 0; i < key.size(); ++i)
      if (it.key[i] != -1) key[i] = it.key[i];
    // Without this, a line "E#Germany" under a default of "E#Group.East" would end up as Germany
    // below Group. Clearing the parent leaves it unnamed instead.
    if (it.key[kE] != -1 && it.key[kPar] == -1) key[kPar] = -1;
    // Comes after the merge because the entity may come from the defaults. If no member stands
    // behind the entity ID, there is no currency to derive the value member from and the line
    // fails.
    if (key[kV] == -1) {
      const CMemMember* e = m_app.Dim(kMemDimEntity).Find(key[kE]);
      if (!e) Fail("the value member needs an entity");
      key[kV] = m_app.EntityCurrencyValueMember(*e);
    }
    return key;
  }

  // The periods of a line's value columns: the period it names, else the periods line's.
  std::vector<LONG> PeriodsOf(const Items& it, const CMemCellKey& key) const {
    // Order of precedence: the line's own P#, then the periods line, then a default P#. A periods
    // line therefore hides a default period.
    if (it.key[kP] != -1) return {it.key[kP]};
    if (m_periods.empty() && key[kP] == -1) Fail("no period: name one or give a periods line");
    return m_periods.empty() ? std::vector<LONG>{key[kP]} : m_periods;
  }

  // Fails unless the key names each of the dimensions listed.
  void Require(const CMemCellKey& key, std::initializer_list<int> dims) const {
    // The names follow the index order of the cell key, so both must change together.
    static const char* const kNames[13] = {"scenario", "year", "period",  "view",    "entity",  "parent", "value",
                                           "account",  "ICP",  "Custom1", "Custom2", "Custom3", "Custom4"};
    for (int d : dims)
      if (key[d] == -1) Fail(std::string("no ") + kNames[d] + ": name it or set a default");
  }

  // "ITEMS = v1 v2 ...": the items, and one value word per period column.
  struct ColumnLine {
    // For "A#Sales = 10 - 12" under three period columns, periods and values both hold three
    // entries, and values[i] belongs to periods[i]. key holds the merged IDs; the callers set its
    // period anew for each column.
    Items items;
    CMemCellKey key;
    std::vector<LONG> periods;
    std::vector<std::u16string> values;
  };
  ColumnLine Columns(const std::u16string& line) const {
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) Fail("a cell line needs \"=\"");
    ColumnLine c;
    c.items = ParseItems(line.substr(0, eq));
    c.key = KeyOf(c.items);
    c.periods = PeriodsOf(c.items, c.key);
    c.values = Words(line.substr(eq + 1));
    // A count that differs is an error, so that a missing value cannot shift the later ones into
    // the wrong month. A column without data needs its '-'.
    if (c.values.size() != c.periods.size())
      Fail("expected " + std::to_string(c.periods.size()) + " values, found " + std::to_string(c.values.size()));
    return c;
  }

  void ReadCells(const std::u16string& line) {
    ColumnLine c = Columns(line);
    std::vector<double> numbers;
    // All words are converted before the first SetCell, so a malformed number leaves none of the
    // line's cells stored. The 0.0 for '-' is a placeholder that keeps the indexes aligned and is
    // never stored.
    for (const std::u16string& v : c.values) numbers.push_back(v == u"-" ? 0.0 : Number(v));
    for (size_t i = 0; i < c.periods.size(); ++i) {
      if (c.values[i] == u"-") continue;
      c.key[kP] = c.periods[i];
      // The parent is the one dimension not required, since a cell may name its entity alone.
      Require(c.key, {kS, kY, kP, kW, kE, kV, kA, kI, kC1, kC2, kC3, kC4});
      m_app.SetCell(c.key, numbers[i], 0, false);
      ++m_count;
    }
  }

  // A text in double quotes, "" standing for one quote.
  std::u16string Quoted(const std::u16string& word) const {
    // The length test is needed because a lone quote is both the first and the last character of
    // its word.
    if (word.size() < 2 || word.front() != u'"' || word.back() != u'"') Fail("a text goes in double quotes");
    std::u16string text;
    for (size_t i = 1; i + 1 < word.size(); ++i) {
      if (word[i] == u'"') {
        // Inside "a""b" the first inner quote is followed by another, so ++i skips one and the
        // second is appended, giving a"b. The bound on i + 2 keeps the closing quote from being
        // taken as the second half of a pair.
        if (i + 2 >= word.size() || word[i + 1] != u'"') Fail("a quote inside a text is written twice");
        ++i;
      }
      text += word[i];
    }
    return text;
  }

  // The key of a text or line-item line, which names one cell of one period.
  CMemCellKey CellOf(const std::u16string& items) const {
    Items it = ParseItems(items);
    CMemCellKey key = KeyOf(it);
    const std::vector<LONG> periods = PeriodsOf(it, key);
    // A periods line with several months would make the cell ambiguous, so P# is then needed. A
    // periods line with one month, or a default period, is enough.
    if (periods.size() != 1) Fail("a text or line item names its period (P#)");
    key[kP] = periods[0];
    // The view is not required here, unlike for a cell value.
    Require(key, {kS, kY, kP, kE, kV, kA, kI, kC1, kC2, kC3, kC4});
    return key;
  }

  // text ITEMS = "the cell's text"
  void ReadText(const std::u16string& line) {
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) Fail("a text line needs \"=\"");
    m_app.SetCellText(CellOf(line.substr(0, eq)), Quoted(Trim(std::u16string_view(line).substr(eq + 1))));
  }

  // lineitem ITEMS = AMOUNT "description"; AMOUNT '-' is a line without data.
  void ReadLineItem(const std::u16string& line) {
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) Fail("a line-item line needs \"=\"");
    const CMemCellKey key = CellOf(line.substr(0, eq));
    const std::u16string rest = Trim(std::u16string_view(line).substr(eq + 1));
    // The first blank ends the amount, and the rest, which may contain blanks, is the quoted
    // description.
    const size_t blank = rest.find(u' ');
    if (blank == std::u16string::npos) Fail("a line item needs an amount and a description");
    const std::u16string amount = rest.substr(0, blank);
    std::vector<CMemLineItem> items;
    // The cell's present items are fetched, the new one is appended and the whole list is stored
    // back, so several lineitem lines for one cell build up a list in file order.
    m_app.GetLineItems(key, &items);
    items.push_back({amount == u"-" ? QxNoData() : Number(amount), Quoted(Trim(rest.substr(blank)))});
    m_app.SetLineItems(key, std::move(items));
  }

  // A whole number, decimal or hexadecimal (0x...).
  LONG WholeNumber(const std::u16string& word) const {
    // The prefix counts only when a digit can follow it, so "0x" alone is read as decimal and
    // fails at the 'x'. A minus sign is refused, because from_chars accepts none for an unsigned
    // type.
    std::string s = QxToUtf8(word.c_str());
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    unsigned long n = 0;
    const char* first = s.data() + (hex ? 2 : 0);
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), n, hex ? 16 : 10);
    // The limit matters where unsigned long has 64 bits. Values from 0x80000000 up pass as bit
    // patterns and turn negative as a LONG: 0xFFFFFFFF becomes -1.
    if (ec != std::errc() || end != s.data() + s.size() || n > 0xFFFFFFFFul)
      Fail("not a whole number: \"" + s + "\"");
    return static_cast<LONG>(static_cast<ULONG>(n));
  }

  // ITEMS = n1 n2 ...: one number per period column for a data unit; '-' skips a column.
  template <class Store>
  void ReadUnitNumbers(const std::u16string& line, Store&& store) {
    // The callback receives the unit and its number, which lets the calculation status and the
    // review levels share the column handling. Units are stored one by one, so a bad value in the
    // third column leaves the first two stored.
    ColumnLine c = Columns(line);
    for (size_t i = 0; i < c.periods.size(); ++i) {
      if (c.values[i] == u"-") continue;
      c.key[kP] = c.periods[i];
      Require(c.key, {kS, kY, kP, kE, kV});
      store(CMemStatusStore::Unit(c.key[kS], c.key[kY], c.key[kP], c.key[kE], c.key[kPar], c.key[kV]),
            WholeNumber(c.values[i]));
    }
  }

  // A leading number of a line ("review 2 E#East = ..."), removed from the line.
  LONG LeadingNumber(std::u16string& line, LONG low, LONG high, const char* what) const {
    // From "2 E#East = 3 4" it returns 2 and leaves "E#East = 3 4" in line. Without a blank the
    // whole text is the number and the rest becomes empty. Callers take their line by value, so
    // the cut changes their own copy.
    const size_t blank = line.find(u' ');
    const LONG n = WholeNumber(line.substr(0, blank));
    if (n < low || n > high)
      Fail(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high));
    line = blank == std::u16string::npos ? std::u16string() : Trim(std::u16string_view(line).substr(blank));
    return n;
  }

  // review PHASE ITEMS = LEVEL ...: review levels 1 to 15 of a unit in a phase.
  void ReadReviewLevels(std::u16string line) {
    const LONG phase = LeadingNumber(line, 1, 9, "a phase");
    ReadUnitNumbers(line, [&](const CMemUnitKey& unit, LONG level) {
      if (level < 1 || level > kMemMaxReviewLevel) Fail("a review level must be 1 to 15");
      m_app.Status().SetReviewLevel(unit, phase, level);
    });
  }

  // phaseofgroup GROUP [ITEMS] = PHASE ...: the phase of a submission group in the
  // scenario and each period column; '-' leaves the group in no phase.
  void ReadPhasesOfGroup(std::u16string line) {
    const LONG group = LeadingNumber(line, 0, 0x7FFFFFFF, "a submission group");
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) Fail("a phase line needs \"=\"");
    const std::u16string items = Trim(std::u16string_view(line).substr(0, eq));
    // Items are optional here, and an empty text must not reach ParseItems, which would reject it.
    Items it = items.empty() ? Items() : ParseItems(items);
    // Merged by hand and not through KeyOf, which would insist on an entity to find a value
    // member. A group's phase depends on scenario and period alone.
    CMemCellKey key = m_defaults.key;
    for (size_t i = 0; i < key.size(); ++i)
      if (it.key[i] != -1) key[i] = it.key[i];
    const std::vector<LONG> periods = PeriodsOf(it, key);
    const std::vector<std::u16string> values = Words(line.substr(eq + 1));
    if (values.size() != periods.size())
      Fail("expected " + std::to_string(periods.size()) + " values, found " + std::to_string(values.size()));
    Require(key, {kS});
    for (size_t i = 0; i < periods.size(); ++i) {
      if (values[i] == u"-") continue;
      const LONG phase = WholeNumber(values[i]);
      if (phase < 1 || phase > 9) Fail("a phase must be 1 to 9");
      m_app.Status().SetPhaseOfGroup(key[kS], periods[i], group, phase);
    }
  }

  CMemApplication& m_app;
  std::string m_source;
  // Number of the line being read, counted from 1 and including blank and comment lines, so that
  // error messages match the file.
  int m_line = 0;
  size_t m_count = 0;
  // What the default lines have set so far; -1 where no default has been given.
  Items m_defaults;
  // Columns from the latest periods line, in the order written there; empty until one has been
  // read.
  std::vector<LONG> m_periods;
};

}  // namespace

size_t QxMemRollUpCurrencyTotals(CMemApplication& app) {
  // A key filled with kMemOpen leaves every dimension open, so the search covers all cells.
  CMemCellKey all;
  all.fill(kMemOpen);
  size_t added = 0;
  for (const auto& [key, cell] : app.FindCells(all)) {
    const LONG v = key[kV];
    // From the first currency group on, value members come in threes, with the total at offset 0.
    // Totals themselves are skipped, as are value members below the groups, so a total is never
    // added to itself.
    if (v < kMemValueFirstCurrencyGroup || (v - kMemValueFirstCurrencyGroup) % 3 == 0) continue;
    const CMemMember* account = app.Member(kMemDimAccount, key[kA]);
    // Rates are not amounts and must not be summed. An account ID without a member is still rolled
    // up, since its type cannot be checked.
    if (QxIsNoData(cell.value) || (account && account->account.type == kMemAccountCurrencyRate)) continue;
    CMemCellKey total = key;
    // Steps back to the start of the group of three: offset 4 has remainder 1 and offset 5 has
    // remainder 2, so both lead to the total at offset 3.
    total[kV] = v - (v - kMemValueFirstCurrencyGroup) % 3;
    app.SetCell(total, cell.value, cell.status, true);
    ++added;
  }
  // Counts the source cells, not the totals: two cells that feed the same total count as two.
  return added;
}

size_t QxMemLoadCellsFromText(CMemApplication& app, const std::string& text, const std::string& sourceName) {
  // A new reader for each text, so defaults and period columns of one file never carry over into
  // the next.
  return CellReader(app, sourceName).Read(text);
}

size_t QxMemLoadCells(CMemApplication& app, const std::string& path) {
  std::string name;
  // Only the bare file name goes on to the reader, so error messages show the name without its
  // folder.
  const std::string text = QxMemReadSampleFile(path, &name);
  return QxMemLoadCellsFromText(app, text, name);
}

std::string QxMemSampleDataFile() { return std::string(QX_SAMPLES_DIR) + "/sample-data.txt"; }
std::string QxMemSampleStatusFile() { return std::string(QX_SAMPLES_DIR) + "/sample-status.txt"; }

// dataFile replaces the cell data alone; the metadata and status files are the same whichever data
// file is given. An exception from any of the readers leaves the caller without an application.
std::shared_ptr<CMemApplication> QxMemBuildSampleApp(const std::string& dataFile) {
  CMemAppBuilder b(u"SAMPLEAPP");
  BuildSampleMetadata(b);
  std::shared_ptr<CMemApplication> app = b.Build();
  // The attributes and settings a user may change come from the samples folder.
  QxMemLoadAttributes(*app, QxMemSampleMetadataFile());
  DeriveAdjustmentEntities(*app);
  QxMemLoadCells(*app, dataFile);
  QxMemLoadCells(*app, QxMemSampleStatusFile());
  return app;
}

std::shared_ptr<CMemApplication> QxMemBuildSampleApp() { return QxMemBuildSampleApp(QxMemSampleDataFile()); }
