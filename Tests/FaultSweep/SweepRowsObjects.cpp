// SweepRowsObjects.cpp - the sweep's rows of the objects beside the rules
// object: a script's data cache (QX.CreateInputCache), the data unit of
// QX.OpenDataUnit and the host's statutory descendant information; and the
// entries no row sweeps.
#include "FaultSweep.h"
#include "Module/QxvDSRulesOM.h"
#include "SweepWorlds.h"

namespace qx_sweep {

using namespace qx_sample;

namespace {

// Builds the rows for three objects that work beside the rules object, and lists the entries that
// get no row. A prepare step leaves the object under test in w.target; CacheOf and InfoOf then ask
// it for its own interface whenever a step needs typed calls. The prepare steps build on one
// another, such as NewCache, LoadedCache and EnumeratedCache, so a row chooses how far the object
// has come before the swept call. The read-backs call the same object again and write its answers
// to w.products.
constexpr const char* kCache = "IQxvRulesOMDataCache";
constexpr const char* kUnit = "IQxvRulesDataUnit";
constexpr const char* kInfo = "IQxvStatutoryDescendantInfo";

// ---- the data cache --------------------------------------------------------------------------------------------

// QX.CreateInputCache on East's data unit: the script's cache, empty.
void NewCache(World& w) {
  EastCalculate(w);
  // Only the pdispVal slot of the variant is used; its type stays empty and it is not cleared. The
  // reference that CreateInputCache returns passes to w.target through Adopt, so clearing the
  // variant as an object as well would release it twice.
  VARIANT cache;
  VariantInit(&cache);
  ASSERT_HR(S_OK, w.R().CreateInputCache(&cache.pdispVal));
  w.target = QxComPtr<IDispatch>::Adopt(cache.pdispVal);
}
// Gives a null pointer when there is no target or it refuses the interface, so the read-backs test
// the result first. The prepare steps use it unchecked, right after they have asserted that the
// object was made.
QxComPtr<IQxvRulesOMDataCache> CacheOf(World& w) {
  QxComPtr<IQxvRulesOMDataCache> cache;
  if (w.target) w.target->QueryInterface(IID_IQxvRulesOMDataCache, cache.PutVoid());
  return cache;
}
// The same with East's Sales of Jan loaded.
void LoadedCache(World& w) {
  NewCache(w);
  // The first seven ids are those of eastJan in ObjectRows, so a cache loaded here and one loaded
  // by a swept call draw on the same East data.
  ASSERT_HR(S_OK, CacheOf(w)->LoadDataToCache(kActual, k2025, kJan, kMemViewYTD, kEast, -1, kValueUSD, kSales, -2, -2,
                                              -2, -2, -2));
}
// The same with an enumeration of its one sub-cube begun.
void EnumeratedCache(World& w) {
  // The enumeration is left open on purpose: the rows for GetCacheItem and
  // EndEnumerationOfOneSubCube need one in progress.
  LoadedCache(w);
  LONG records = 0;
  ASSERT_HR(S_OK, CacheOf(w)->BeginEnumerationOfOneSubCube(&records));
}

// What the cache holds, enumerated through its interface.
void CacheContent(World& w) {
  QxComPtr<IQxvRulesOMDataCache> cache = CacheOf(w);
  if (!cache) return;
  // Both counts start at -1, so a call that fails without writing them makes its loop run zero
  // times.
  LONG items = -1, records = -1;
  cache->GetNumItemsInCache(&items);
  // One product for each item, so that a load cut short reads as the
  // unfaulted one's first items.
  for (LONG i = 0; i < items; ++i) w.products.push_back("cache holds item " + std::to_string(i));
  // A cache that refuses the enumeration still keeps the item lines written above; only the
  // details are left out, and there is no enumeration to end.
  if (FAILED(cache->BeginEnumerationOfOneSubCube(&records))) return;
  for (LONG i = 0; i < records; ++i) {
    // Declared inside the loop, so an item that is refused shows zeros and not the ids of the item
    // before it.
    LONG ids[13] = {};
    DOUBLE value = 0.0;
    VARIANT_BOOL noData = 0;
    HRESULT hr = cache->GetCacheItem(i, &ids[0], &ids[1], &ids[2], &ids[3], &ids[4], &ids[5], &ids[6], &ids[7], &ids[8],
                                     &ids[9], &ids[10], &ids[11], &ids[12], &value, &noData);
    // The result code leads the line as a decimal number, 0 for S_OK. A refused item therefore
    // still gives a line, and the loop goes on to the next one.
    std::string item = std::to_string(hr);
    for (LONG id : ids) item += " " + std::to_string(id);
    w.products.push_back("cache item " + std::to_string(i) + ": " + item + " " + Hex(value) + " " +
                         std::to_string(noData));
  }
  // Ends the enumeration begun above, so that the read-back does not leave the cache in the middle
  // of one.
  cache->EndEnumerationOfOneSubCube();
}

// The data cache reports none of its failures (but SetData's): its caller decides.
Row Cache(const char16_t* entry, const char* name, std::vector<Arg> args, std::function<void(World&)> prepare,
          const char* partial = nullptr, std::function<void(World&)> readBack = CacheContent) {
  // Wraps Call for all cache rows. The default read-back, CacheContent, begins an enumeration
  // itself, so the three rows about enumerating replace it with nullptr or a check of their own.
  return Unreported(
      Call(kCache, entry, name, std::move(prepare), Target, std::move(args), partial, std::move(readBack)),
      "the data cache reports nothing; its caller decides");
}
// Partial text of the four load rows. It fits the one line CacheContent writes for each item: a
// load of three records cut short after one leaves "cache holds item 0", which is also the first
// line of the full load.
constexpr const char* kLoadKeeps = "a failed load keeps the records its source appended before it failed";

// Wraps plain ids as Long arguments in the order given, which has to be the parameter order of the
// entry.
std::vector<Arg> Ids(std::initializer_list<LONG> ids) {
  std::vector<Arg> args;
  for (LONG id : ids) args.push_back(Long(id));
  return args;
}
// Takes args by value, so the shared lists keep their length however many rows extend them. The
// comma fold appends from left to right: eastJan's seven ids and six more give the 13 arguments of
// LoadDataToCache.
template <class... More>
std::vector<Arg> With(std::vector<Arg> args, More... more) {
  (args.push_back(more), ...);
  return args;
}

// ---- the data unit ---------------------------------------------------------------------------------------------

// QX.OpenDataUnit of Sales on Germany's data unit under Consolidate.
void OpenedUnit(World& w) {
  // The unit is opened under Consolidate for Germany, the same data unit NewUnit uses, so the rows
  // on an opened unit and the one on Initialize work in the same surroundings.
  w.Unit(QXV_RF_CONSOLIDATE, kGermany, kValueEUR);
  VARIANT unit;
  VariantInit(&unit);
  TestBstr pov(u"A#Sales");
  ASSERT_HR(S_OK, w.R().OpenDataUnit(pov.Get(), &unit.pdispVal));
  // The reference returned by OpenDataUnit moves into w.target, as in NewCache; the variant is not
  // cleared.
  w.target = QxComPtr<IDispatch>::Adopt(unit.pdispVal);
}
// A data unit as its class makes it, not yet initialised.
void NewUnit(World& w) {
  w.Unit(QXV_RF_CONSOLIDATE, kGermany, kValueEUR);
  // Goes through CoCreateInstance because OpenDataUnit would hand back a unit already set up, and
  // the Initialize row needs one that is not. COM has to be initialised and the class available by
  // then.
  ASSERT_HR(S_OK,
            CoCreateInstance(CLSID_QxvRulesDataUnit, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, w.target.PutVoid()));
}
// Read-back of the two item getters. It records the source members the rules object holds after
// the call, which the getters' out arguments do not show.
void ConsolSource(World& w) {
  std::string source;
  for (LONG id : w.R().m_lConsolSource) source += std::to_string(id) + ",";
  w.products.push_back("source: " + source + Hex(w.R().m_dConsolSourceData));
}
// The number of items a data unit answers now.
void UnitItems(World& w) {
  QxComPtr<IQxvRulesDataUnit> unit;
  // Stays at -1 when the target is missing, lacks the interface or does not write a count, so that
  // this can be told from a unit with 0 items.
  LONG n = -1;
  if (w.target && SUCCEEDED(w.target->QueryInterface(IID_IQxvRulesDataUnit, unit.PutVoid()))) unit->GetNumItems(&n);
  w.products.push_back("data unit items: " + std::to_string(n));
}

// ---- the statutory descendant information ----------------------------------------------------------------------

QxComPtr<IQxvStatutoryDescendantInfo> InfoOf(World& w) {
  // Null under the same conditions as in CacheOf; the read-backs check for it.
  QxComPtr<IQxvStatutoryDescendantInfo> info;
  if (w.target) w.target->QueryInterface(IID_IQxvStatutoryDescendantInfo, info.PutVoid());
  return info;
}
// The host's information as its class makes it.
void NewInfo(World& w) {
  w.Unit(QXV_RF_CONSOLIDATE, kFrance, 3, kWest, false, true);
  auto info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  // QueryInterface gives w.target a reference of its own, so the object outlives the local info.
  ASSERT_HR(S_OK, info->QueryInterface(IID_IQxvStatutoryDescendantInfo, w.target.PutVoid()));
}
void InitialisedInfo(World& w) {
  NewInfo(w);
  QxMemServer& s = *w.server;
  // Has to come before the descendant array is built, since it supplies the metadata, data and
  // organisation the object works with.
  ASSERT_HR(S_OK, InfoOf(w)->Initialize(s.Metadata(), s.Data(), s.OrgByPeriod(), s.ErrorHandler(), 0.0));
}
// West's descendants in Actual 2025 Jan.
void WestsDescendants(World& w) {
  // The full chain for this object: made, initialised, then filled for West. It is the default
  // preparation of Info, as the getters ask about entities below West.
  InitialisedInfo(w);
  ASSERT_HR(S_OK, InfoOf(w)->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest));
}
// What the information answers for France and Germany.
void InfoAnswers(World& w) {
  QxComPtr<IQxvStatutoryDescendantInfo> info = InfoOf(w);
  if (!info) return;
  // Two entities are asked for, so that an array built only in part can show up as one answered
  // and one not.
  for (LONG entity : {kFrance, kGermany}) {
    // The starting values are set anew for each entity. A percentage or child still at -1 means
    // the call did not write it, and the two result codes are recorded beside them.
    VARIANT_BOOL found = 0;
    DOUBLE pcon = -1.0;
    LONG child = -1;
    const HRESULT a = info->GetPCon(kActual, k2025, kJan, kWest, entity, &found, &pcon);
    const HRESULT b = info->GetImmediateChildOfConsolidationParent(entity, &child);
    w.products.push_back("information of " + std::to_string(entity) + ": " + std::to_string(a) + " " +
                         std::to_string(found) + " " + Hex(pcon) + " " + std::to_string(b) + " " +
                         std::to_string(child));
  }
}

// Wraps Call for this object without a partial text. A null name is allowed and is filled in at
// the end of ObjectRows.
Row Info(const char16_t* entry, const char* name, std::vector<Arg> args,
         std::function<void(World&)> prepare = WestsDescendants, std::function<void(World&)> readBack = nullptr) {
  return Call(kInfo, entry, name, std::move(prepare), Target, std::move(args), nullptr, std::move(readBack));
}

}  // namespace

// Makes the rows object by object: the cache, the data unit, then the descendant information. The
// argument lists that several rows share are built once and copied into each.
std::vector<Row> ObjectRows() {
  std::vector<Row> rows;
  // ---- the data cache --------------------------------------------------------------------------------------
  const std::vector<Arg> eastJan = Ids({kActual, k2025, kJan, kMemViewYTD, kEast, -1, kValueUSD});
  // The four load rows start from an empty cache, so whatever the read-back finds was put there by
  // the swept load.
  rows.push_back(Cache(u"LoadDataToCache", "QX.CreateInputCache.LoadDataToCache",
                       With(eastJan, Long(kSales), Long(-2), Long(-2), Long(-2), Long(-2), Long(-2)), NewCache,
                       kLoadKeeps));
  rows.push_back(Cache(u"LoadAllDataToCache", "QX.CreateInputCache.LoadAllDataToCache", eastJan, NewCache, kLoadKeeps));
  rows.push_back(Cache(u"LoadAllDataToCacheExceptICPNONE", "QX.CreateInputCache.LoadAllDataToCacheExceptICPNONE",
                       eastJan, NewCache, kLoadKeeps));
  rows.push_back(Cache(u"LoadConsolidatableDataToCache", "QX.CreateInputCache.LoadConsolidatableDataToCache",
                       With(eastJan, Long(-2), Long(-2), Long(-2), Long(-2), Long(-2), Long(-2)), NewCache,
                       kLoadKeeps));
  rows.push_back(Cache(
      u"InitMembers", "QX.CreateInputCache.InitMembers",
      {Text(u"a script's cache"), Long(kActual), Long(k2025), Long(kGermany), Long(-1), Long(kValueEUR), Real(0.0),
       Unknown([](World& w) { return w.unit.currencyCube.Get(); }), Unknown(nullptr),
       Unknown([](World& w) { return w.unit.tempCubeCache.Get(); })},
      [](World& w) {
        // Germany's unit is made after NewCache, which prepares East's. The argument lambdas run
        // later and so read Germany's currency cube and temporary cache, in line with the ids
        // passed.
        NewCache(w);
        w.unit = w.server->MakeDataUnit(kActual, k2025, kGermany, -1, kValueEUR);
      },
      nullptr,
      [](World& w) {
        // What a load of Germany's Sales finds through the members given.
        QxComPtr<IQxvRulesOMDataCache> cache = CacheOf(w);
        // Remains -1 if the load is refused, so the product separates a cache that cannot load
        // Germany from one that loads nothing.
        LONG items = -1;
        if (cache && SUCCEEDED(cache->LoadDataToCache(kActual, k2025, kJan, kMemViewYTD, kGermany, -1, kValueEUR,
                                                      kSales, -2, -2, -2, -2, -2)))
          cache->GetNumItemsInCache(&items);
        // Drops what this check loaded, whether or not the load succeeded.
        if (cache) cache->ClearCache();
        w.products.push_back("Germany's sales: " + std::to_string(items));
      }));
  // Starts from a filled cache, since clearing an empty one would show nothing; CacheContent then
  // lists whatever is left.
  rows.push_back(Cache(u"ClearCache", "QX.CreateInputCache.ClearCache", {}, LoadedCache));
  // Writes a Forecast cell into a cache that already holds Sales, so the read-back shows the new
  // cell and the earlier records together. The seven shared ids, six more, the value and the flag
  // make 15 arguments.
  rows.push_back(Cache(u"SetData", "QX.CreateInputCache.SetData",
                       With(eastJan, Long(kForecast), Long(kQxvICPNone), Long(kWidgets), Long(0), Long(0), Long(0),
                            Real(5.0), Long(VARIANT_TRUE)),
                       LoadedCache));
  rows.push_back(Cache(u"GetNumItemsInCache", "QX.CreateInputCache.GetNumItemsInCache", {}, LoadedCache));
  // No read-back here: the call leaves its enumeration open, and CacheContent would begin a second
  // one.
  rows.push_back(Cache(u"BeginEnumerationOfOneSubCube", "QX.CreateInputCache.BeginEnumerationOfOneSubCube", {Out()},
                       LoadedCache, nullptr, nullptr));
  // Index 0 is followed by 15 outs: 13 ids, the value and the no-data flag, as in the GetCacheItem
  // call of CacheContent.
  rows.push_back(Cache(u"GetCacheItem", "QX.CreateInputCache.GetCacheItem",
                       With(std::vector<Arg>{Long(0)}, Out(), Out(), Out(), Out(), Out(), Out(), Out(), Out(), Out(),
                            Out(), Out(), Out(), Out(), Out(), Out()),
                       EnumeratedCache, nullptr, nullptr));
  rows.push_back(
      Cache(u"EndEnumerationOfOneSubCube", "QX.CreateInputCache.EndEnumerationOfOneSubCube", {}, EnumeratedCache,
            nullptr, [](World& w) {
              // An enumeration that ended refuses an item.
              QxComPtr<IQxvRulesOMDataCache> cache = CacheOf(w);
              // These variables only give the call somewhere to write; their contents are not
              // read, just the result code is recorded.
              LONG l[13];
              DOUBLE d = 0.0;
              VARIANT_BOOL b = 0;
              w.products.push_back(
                  "an item after the end: " +
                  std::to_string(cache ? cache->GetCacheItem(0, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6], &l[7],
                                                             &l[8], &l[9], &l[10], &l[11], &l[12], &d, &b)
                                       : 0));
            }));

  // ---- the data unit ---------------------------------------------------------------------------------------
  rows.push_back(Call(kUnit, u"Initialize", "a data unit's Initialize", NewUnit, Target,
                      {Text(u""),
                       Unknown([](World& w) -> IUnknown* { return static_cast<IQxvDSRulesOMInit*>(w.rules.Get()); }),
                       Unknown([](World& w) { return w.server->Metadata(); }),
                       Unknown([](World& w) { return w.server->Data(); }),
                       Long(kActual),
                       Long(k2025),
                       Long(kGermany),
                       Long(-1),
                       Long(kValueEUR),
                       Long(kJan),
                       Long(kMemViewYTD),
                       Long(kSales),
                       Long(-2),
                       Long(-2),
                       Long(-2),
                       Long(-2),
                       Long(-2),
                       Real(0.0),
                       Unknown([](World& w) { return w.unit.currencyCube.Get(); }),
                       Unknown(nullptr),
                       Unknown([](World& w) { return w.server->ErrorHandler(); })},
                      nullptr, UnitItems));
  rows.push_back(Call(kUnit, u"GetNumItems", "QX.OpenDataUnit.GetNumItems", OpenedUnit, Target, {}));
  // Asks for the first item, index 0, with seven outs. GetItemIDs2 below has the same shape and
  // the same read-back, so the two can be compared.
  rows.push_back(Call(kUnit, u"GetItem", "QX.OpenDataUnit.GetItem", OpenedUnit, Target,
                      With(std::vector<Arg>{Long(0)}, Out(), Out(), Out(), Out(), Out(), Out(), Out()), nullptr,
                      ConsolSource));
  rows.push_back(Call(kUnit, u"GetItemIDs2", "QX.OpenDataUnit.GetItemIDs2", OpenedUnit, Target,
                      With(std::vector<Arg>{Long(0)}, Out(), Out(), Out(), Out(), Out(), Out(), Out()), nullptr,
                      ConsolSource));

  // ---- the statutory descendant information ------------------------------------------------------------------
  rows.push_back(Info(
      u"Initialize", "the statutory information's Initialize",
      {Unknown([](World& w) { return w.server->Metadata(); }), Unknown([](World& w) { return w.server->Data(); }),
       Unknown([](World& w) { return w.server->OrgByPeriod(); }),
       Unknown([](World& w) { return w.server->ErrorHandler(); }), Real(0.0)},
      NewInfo, [](World& w) {
        // Whether it takes its descendants now.
        QxComPtr<IQxvStatutoryDescendantInfo> info = InfoOf(w);
        w.products.push_back(
            "a build: " + std::to_string(info ? info->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest) : 0));
      }));
  // The object is initialised but has no descendants yet, so the answers for France and Germany
  // come from the swept build.
  rows.push_back(Info(u"InitStatutoryDescendantArray", "InitStatutoryDescendantArray",
                      Ids({kActual, k2025, kJan, kWest}), InitialisedInfo, InfoAnswers));
  const std::vector<Arg> westJan = Ids({kActual, k2025, kJan, kWest, kFrance});
  // These four entries take the full set of five ids and share one argument list. Their names stay
  // null until the loop at the end, which stores each text in Names(). A row keeps only a bare
  // pointer, so that container has to outlive the rows and must not move its strings as it grows.
  for (const char16_t* entry : {u"GetPCon", u"GetPOwn", u"GetPDirectOwn", u"GetMethod"})
    rows.push_back(Info(entry, nullptr, With(westJan, Out(), Out())));
  // These entries take the entity alone and one out. The period and parent come from the array
  // that WestsDescendants built, so they depend on that step even more directly than the four
  // above.
  for (const char16_t* entry : {u"GetImmediateChildOfConsolidationParent", u"GetPConPrior", u"GetPOwnPrior",
                                u"GetPDirectOwnPrior", u"GetMethodPrior"})
    rows.push_back(Info(entry, nullptr, {Long(kFrance), Out()}));
  // Their names: the entry's own.
  for (Row& r : rows)
    if (!r.name) r.name = Names().emplace_back(U8(r.entry)).c_str();
  return rows;
}

// Names each entry left without a row, with its interface and the reason, so that the gap is
// stated and not silent. The reason for GetItemIDs holds only as long as that entry does no work;
// once it does, it needs a row in ObjectRows.
std::vector<Excuse> Excuses() {
  return {
      {"IQxvDSRulesOMEvents", u"GetMemberListIDFromName",
       "the host's member-list service implements it; the component only calls it"},
      {"IQxvDSRulesOMEvents", u"EnumMembersInList",
       "the host's member-list service implements it; the component only calls it"},
      {"IQxvRulesDataUnit", u"GetItemIDs", "answers E_NOTIMPL and touches nothing"},
  };
}

}  // namespace qx_sweep
