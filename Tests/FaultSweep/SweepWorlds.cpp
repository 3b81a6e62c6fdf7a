// SweepWorlds.cpp - the data units, objects and read-backs the sweep's rows share.
#include "SweepWorlds.h"

#include "MemSupport.h"
#include "SampleMemberLists.h"

namespace qx_sweep {

using namespace qx_sample;

// Brings a World into the state a row needs and turns what a call left behind into text. The
// preparations open a data unit, or set up a member list, on the World's rules object; they must
// run before the row's call. The read-backs run after it and append lines to w.products, the
// World's record of results. What a call still needs later is kept in the World, not in locals.
void EastCalculate(World& w) { w.Unit(QXV_RF_CALCULATE, kEast, kValueUSD); }

// Neither a currency cube nor a node cube: a currency value has no node cube.
void EastCalculateIntoTheBuffer(World& w) { w.Unit(QXV_RF_CALCULATE, kEast, kValueUSD, -1, true, true); }

// The closure holds its own copy of the number, so it can be stored in a row and run long after
// this function has returned.
std::function<void(World&)> UnderRulesFunction(LONG rulesFunction) {
  return [rulesFunction](World& w) { w.Unit(rulesFunction, kEast, kValueUSD); };
}

void GroupConsolidate(World& w) { w.Unit(QXV_RF_CONSOLIDATE, kGroup, kValueUSD); }

void GermanyTranslate(World& w) {
  // The totals are rolled up in the application before the unit is opened, so that the translation
  // finds them in place.
  QxMemRollUpCurrencyTotals(w.App());
  w.Unit(QXV_RF_TRANSLATE, kGermany, kValueUSD);
}

void CorporateAllocate(World& w) {
  // The lists go into the server before the unit is opened; the allocation row names its entities
  // by a list, [Base].
  QxTestLoadSampleMemberLists(*w.server);
  w.Unit(QXV_RF_ALLOCATE, kCorporate, kValueGBP);
}

void FranceNode(World& w, LONG account, LONG icp, LONG c1, double value) {
  w.Unit(QXV_RF_CONSOLIDATE, kFrance, 3, kWest, false, true);
  // Held in the World, since the rules object is given its interface below and the row's call
  // comes after this function has returned.
  w.info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  QxMemServer& s = *w.server;
  ASSERT_HR(S_OK, w.info->Initialize(s.Metadata(), s.Data(), s.OrgByPeriod(), s.ErrorHandler(), 0.0));
  // The order matters: the information object is initialized, then filled with the descendants of
  // West, and then handed to the rules object.
  ASSERT_HR(S_OK, w.info->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest));
  ASSERT_HR(S_OK,
            w.R().InitStatutoryMembers(s.PElims(), nullptr, static_cast<IQxvStatutoryDescendantInfo*>(w.info.Get())));
  // This record is what Con later consolidates, for example France's Sales of Widgets with 800. A
  // failed assertion leaves this function at once, so the later steps do not run on a half-made
  // state.
  ASSERT_HR(S_OK, w.R().InitConsolSourceMembers(kActual, k2025, kJan, kMemViewYTD, kFrance, -1, kValueEUR, account, icp,
                                                c1, 0, 0, 0, value));
}

namespace {

void MemberListOf(World& w, LONG dimension) {
  // The dimension is set before the list and its point of view, so the list number is already tied
  // to a dimension when it arrives.
  ASSERT_HR(S_OK, w.R().SetDimensionID(dimension));
  ASSERT_HR(S_OK, w.R().SetMemberListIDAndDynamicPOV(1, kActual, k2025, kJan, kEast));
}

}  // namespace

void MemberListOfEntities(World& w) { MemberListOf(w, 4); }
void MemberListOfAccounts(World& w) { MemberListOf(w, 6); }

IDispatch* QxOf(World& w) { return w.qx.Get(); }

// The closure keeps the pointer and not the text, so the property name must outlive it; a string
// literal does. The object is fetched anew from the World at each call.
std::function<IDispatch*(World&)> Dimension(const char16_t* property) {
  return [property](World& w) { return w.Object(property); };
}

IDispatch* Target(World& w) { return w.target.Get(); }

namespace {

// The columns as products, each VARIANT cleared.
void Columns(World& w, const char* what, VARIANT* columns, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    // Empty columns give no line, but k still counts them, so a line such as "input list 6" names
    // the column's true place.
    if (columns[k].vt != VT_EMPTY)
      w.products.push_back(std::string(what) + " " + std::to_string(k) + ": " + Show(columns[k]));
    // Clearing frees the contents and leaves VT_EMPTY, which lets DeclaredLists use the same array
    // for its next read without showing old values.
    VariantClear(&columns[k]);
  }
}

}  // namespace

void DeclaredLists(World& w) {
  IQxvDSRulesOMInit* host = w.rules.Get();
  // Twelve is the widest of the four reads; the shorter ones use the first 3 or 8.
  VARIANT c[12];
  for (VARIANT& v : c) VariantInit(&v);
  host->GetInputCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11]);
  Columns(w, "input list", c, 12);
  host->GetCalculatedCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11]);
  Columns(w, "no-input list", c, 12);
  host->GetDynamicCells(&c[0], &c[1], &c[2]);
  Columns(w, "dynamic list", c, 3);
  host->GetICTransDetailCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
  Columns(w, "transaction list", c, 8);
}

void LoggingFlags(World& w) {
  w.products.push_back("logging flags: " + std::to_string(w.R().m_vbLogDebugInfo) + " " +
                       std::to_string(w.R().m_vbLogDebugInfoForExp));
}

// As the host reads them: the names and the IDs, an empty VARIANT and an
// empty array alike no member.
void MemberListState(World& w) {
  IQxvDSRulesOMInit* host = w.rules.Get();
  VARIANT c[3];
  for (VARIANT& v : c) VariantInit(&v);
  host->GetMemberLists(&c[0]);
  host->GetMembersInList(&c[1], &c[2]);
  // One product for each member, so that a list that a failure cut short
  // reads as the unfaulted one's first members.
  const char* const what[] = {"member list names", "member list IDs", "member list parents"};
  for (int k = 0; k < 3; ++k) {
    std::vector<LONG> ids;
    // Names are shown as a whole, whereas IDs and parents are split into one line per member. An
    // array that cannot be read as IDs is reported as such and not passed over.
    if (k == 0 || !QxMemReadIds(c[k], &ids)) {
      const std::string shown = k == 0 ? Show(c[k]) : "(unreadable)";
      if (shown != "(empty)") w.products.push_back(std::string(what[k]) + ": " + shown);
    }
    for (size_t i = 0; i < ids.size(); ++i)
      w.products.push_back(std::string(what[k]) + " " + std::to_string(i) + ": " + std::to_string(ids[i]));
    VariantClear(&c[k]);
  }
}

HRESULT OpenDataUnitAndItems(World& w) {
  VARIANT unit;
  HRESULT hr = Invoke(w, w.qx.Get(), u"OpenDataUnit", {Text(u"A#Sales")}, &unit);
  // A success without an object counts as E_FAIL, because there would be nothing to read the items
  // from.
  if (FAILED(hr) || unit.vt != VT_DISPATCH || !unit.pdispVal) {
    VariantClear(&unit);
    return FAILED(hr) ? hr : E_FAIL;
  }
  VARIANT n;
  hr = Invoke(w, unit.pdispVal, u"GetNumItems", {}, &n);
  // Stops at the first failing item and returns its result. With three items and a failure at item
  // 1, the products hold source 0 alone.
  for (LONG i = 0; SUCCEEDED(hr) && n.vt == VT_I4 && i < n.lVal; ++i) {
    hr = Invoke(w, unit.pdispVal, u"GetItem", {Long(i), Out(), Out(), Out(), Out(), Out(), Out(), Out()});
    // The consolidation source the item made.
    if (SUCCEEDED(hr)) {
      std::string source;
      for (LONG id : w.R().m_lConsolSource) source += std::to_string(id) + ",";
      w.products.push_back("source " + std::to_string(i) + ": " + source + Hex(w.R().m_dConsolSourceData));
    }
  }
  // The unit is released after the loop, since each pass calls through its pointer.
  VariantClear(&n);
  VariantClear(&unit);
  return hr;
}

}  // namespace qx_sweep
