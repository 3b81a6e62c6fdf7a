// FaultSweepTests.cpp - a fault sweep over the rule functions: each call runs
// once unfaulted on a fresh rules object, counting how often it passes each
// platform fault point and operator new; then, on a fresh rules object each
// time, every one of those calls is made to fail in turn (every index up to
// a bound, then every stride-th), and the outcome is held against the
// unfaulted one:
// - S_OK: exactly the unfaulted cells, buffer records, eliminations, detail
//   rows and what the call hands out (findings, lists, values);
// - a failure: reported with its code, having changed only what the
//   unfaulted call changes, and only where the call writes item by item and
//   keeps what it wrote before a failure (each scenario says why it may);
// - always: the error context empty, no pool slot left lent once the next
//   statement has given the pool back, and, once the rules object and the
//   server are released, no object, module lock, heap block, text or array
//   left behind and no reference kept on a class factory (where the free
//   itself was refused, the blocks it kept); the sanitizer build also checks
//   for leaks after each call's sweep.
// Each test prints the arms it ran on a line "fault sweep: <call>: N arms".
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "DataUnitClassRegistration.h"
#include "MemBuilder.h"
#include "MemMemberListScript.h"
#include "MemServer.h"
#include "MemSupport.h"
#include "Module/QxvDSRulesOMModule.h"
#include "QxFailingNew.h"
#include "QxMemTestSupport.h"
#include "QxScriptCall.h"
#include "RulesObject/CQxvDSRulesOM.h"
#include "SampleMemberLists.h"

namespace {

using namespace qx_sample;

// Every index up to the bound is armed, then every stride-th.
constexpr uint64_t kBound = 300;
constexpr uint64_t kStride = 10;

// One arm's objects, all fresh: the sample application served in memory and a
// rules object initialised over it, set up by the scenario.
struct World {
  std::unique_ptr<QxMemServer> server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  QxComPtr<IDispatch> qx;
  QxMemDataUnit unit;
  QxComPtr<CQxvObject<CQxvStatutoryDescendantInfo>> info;
  // What the call hands out (values, findings, lists), one text an item.
  std::vector<std::string> products;
  // Whether a failure came from the dispatch layer, before any method ran
  // (a script engine's Invoke that fails itself reports nothing).
  bool refusedByDispatch = false;
  // A host double's own account of a failure, where it drives the component
  // (the member-list service's message).
  std::string hostMessage;

  CQxvDSRulesOM& R() { return *rules; }
  CMemApplication& App() { return *server->App(); }
  // The current data unit Actual 2025 of an entity under a rules function,
  // with the objects the host hands over for it.
  void Unit(LONG rulesFunction, LONG entity, LONG value, LONG parent = -1, bool withBuffer = true,
            bool withNodeCube = false) {
    unit = server->MakeDataUnit(kActual, k2025, entity, parent, value);
    ASSERT_HR(S_OK, rules->SetRulesFunction(rulesFunction));
    TestBstr user(u"admin");
    ASSERT_HR(S_OK, rules->InitMembers(user.Get(), kActual, k2025, kJan, entity, parent, value, 0.0,
                                       withNodeCube ? nullptr : unit.currencyCube.Get(),
                                       withNodeCube ? unit.nodeCube.Get() : nullptr,
                                       withBuffer ? unit.dataBuffer.Get() : nullptr, unit.tempCubeCache.Get(),
                                       server->ErrorHandler()));
  }
};

VARIANT ArgR8(double d) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_R8;
  x.dblVal = d;
  return x;
}
VARIANT ArgBool(bool b) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BOOL;
  x.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return x;
}
// Runs one call into the component with the sweep's hooks live; the test's
// own code around it runs with them paused, so that only the component's
// (and its siblings') calls are counted and armed.
template <class F>
HRESULT Live(F&& call) {
  QxTestPauseFaultPoints(false);
  QxTestPauseNews(false);
  HRESULT hr = E_UNEXPECTED;
  std::string escaped;
  try {
    hr = call();
  } catch (const std::exception& e) {
    escaped = e.what();
  } catch (...) {
    escaped = "an exception";
  }
  QxTestPauseFaultPoints(true);
  QxTestPauseNews(true);
  if (!escaped.empty()) ADD_FAILURE() << "an exception left the component: " << escaped;
  return hr;
}

// A method by name through IDispatch, as a script engine calls it: the
// arguments in script order (made and freed by the caller's side, unswept),
// the member's own HRESULT (the exception code when Invoke reports one).
HRESULT Script(World& w, IDispatch* object, const char16_t* name, std::vector<VARIANT> args,
               VARIANT* result = nullptr) {
  std::u16string n(name);
  LPOLESTR names[1] = {n.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = Live([&] { return object->GetIDsOfNames(IID_NULL, names, 1, 0, &id); });
  if (SUCCEEDED(hr)) {
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXCEPINFO info{};
    if (result) VariantInit(result);
    hr = Live([&] {
      return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, &info, nullptr);
    });
    if (hr == DISP_E_EXCEPTION) hr = info.scode;
    else if (FAILED(hr)) w.refusedByDispatch = true;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  } else {
    w.refusedByDispatch = true;
  }
  for (VARIANT& v : args)
    if (!(v.vt & VT_BYREF)) VariantClear(&v);
  return hr;
}
// QX.<name> with text arguments.
HRESULT Call(World& w, const char16_t* name, std::vector<const char16_t*> texts) {
  std::vector<VARIANT> args;
  for (const char16_t* t : texts) args.push_back(QxArgText(t));
  return Script(w, w.qx.Get(), name, std::move(args));
}
// Runs the steps in order until one fails; its HRESULT, or the last one's.
HRESULT Steps(std::initializer_list<std::function<HRESULT()>> steps) {
  HRESULT hr = S_OK;
  for (const auto& step : steps)
    if (FAILED(hr = step())) break;
  return hr;
}

std::string Hex(double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, bits);
  return buf;
}
template <class Ids>
std::string Join(const Ids& ids) {
  std::string s;
  for (LONG id : ids) s += std::to_string(id) + ",";
  return s;
}

// The IDs of an I4 array VARIANT (nothing for any other).
std::vector<LONG> Longs(const VARIANT& v) {
  std::vector<LONG> out;
  if (v.vt != (VT_ARRAY | VT_I4)) return out;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    LONG id = 0;
    SafeArrayGetElement(v.parray, &i, &id);
    out.push_back(id);
  }
  return out;
}
std::string Texts(const VARIANT& v) {
  std::string out;
  if (v.vt != (VT_ARRAY | VT_BSTR)) return out;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR b = nullptr;
    SafeArrayGetElement(v.parray, &i, &b);
    out += U8(QxMemText(b)) + "|";
    SysFreeString(b);
  }
  return out;
}
// Columns of a read-back or of the findings as products, each VARIANT cleared.
void Collect(World& w, const char* what, VARIANT* columns, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    if (columns[k].vt != VT_EMPTY)
      w.products.push_back(std::string(what) + " " + std::to_string(k) + ": " + std::to_string(columns[k].vt) + " " +
                         Join(Longs(columns[k])) + Texts(columns[k]));
    VariantClear(&columns[k]);
  }
}

// Everything a call can leave, item by item, so that a failed call is held
// against the unfaulted one item by item.
using Outcome = std::map<std::string, std::string>;

Outcome Observe(World& w) {
  Outcome o;
  const LONG open = kMemOpen;
  for (const auto& [key, cell] : w.App().FindCells({open, open, open, open, open, open, open, open, open, open, open,
                                                    open, open}))
    o["cell " + Join(key)] = Hex(cell.value) + " " + std::to_string(cell.status);
  if (w.unit.buffer)
    for (const auto& [ids, record] : w.unit.buffer->Records())
      o["record " + Join(ids)] = Hex(record.value) + (record.noData ? " no data" : "");
  const std::vector<CMemElimination> elims = w.App().Eliminations();
  for (size_t i = 0; i < elims.size(); ++i) {
    const CMemElimination& e = elims[i];
    o["elimination " + std::to_string(i)] = Join(std::vector<LONG>{e.entity, e.destEntity, e.account, e.icp}) +
                                            Join(e.custom) + Hex(e.amount);
  }
  const std::vector<CMemConsolDetailRow> rows = w.App().ConsolDetailRows();
  for (size_t i = 0; i < rows.size(); ++i)
    o["detail row " + std::to_string(i)] = Join(rows[i].ids) + Hex(rows[i].amounts[0]) + U8(rows[i].nature);
  o["pending detail rows"] = std::to_string(w.R().m_lNumConDetails);
  // A product is keyed by its text up to ": ", so that one left out keeps the others' keys.
  for (const std::string& p : w.products) {
    const size_t colon = p.find(": ");
    o["product " + p.substr(0, colon)] = colon == std::string::npos ? "" : p.substr(colon + 2);
  }
  return o;
}

struct Scenario {
  const char* name;
  // Why a failure may leave part of the call's writes, or null: then a failed
  // call leaves everything as it found it.
  const char* partial;
  std::function<void(World&)> prepare;  // not swept
  std::function<HRESULT(World&)> run;
  // Products read after the call, unfaulted (lists the call filled).
  std::function<void(World&)> readBack = nullptr;
};

// The points armed: the platform's and operator new (the last).
constexpr int kPoints = static_cast<int>(QxFault::Count_) + 1;
constexpr int kNewPoint = kPoints - 1;
const char* PointName(int p) {
  static const char* const names[] = {"Allocation",          "ProcessHeap",         "HeapFree",
                                      "HeapCompact",         "SafeArrayCreate",     "SafeArrayRedim",
                                      "SafeArrayDestroy",    "SafeArrayGetElement", "SafeArrayPutElement",
                                      "SafeArrayAccessData", "SafeArrayGetBound",   "CreateMutex",
                                      "operator new"};
  static_assert(std::size(names) == kPoints);
  return names[p];
}

// The references each registered class factory holds now: a creation that
// failed must give back the reference it took to the factory.
std::vector<ULONG> FactoryReferences() {
  std::vector<ULONG> refs;
  for (const CLSID& clsid : {CLSID_QxvRulesDataUnit, CLSID_QxvMDDataBuffer, CLSID_QMRErrorHandler,
                             CLSID_QxvDiagnosticLog, CLSID_QMRRulesInfo}) {
    IUnknown* factory = nullptr;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                reinterpret_cast<void**>(&factory))) || !factory) {
      refs.push_back(0);
      continue;
    }
    refs.push_back(factory->Release());
  }
  return refs;
}

struct Arm {
  int point = -1;  // -1: unfaulted
  uint64_t skip = 0;
};

struct Outcomes {
  HRESULT hr = S_OK;
  Outcome before, after;
  std::vector<HRESULT> reported;
  uint64_t calls[kPoints] = {};
  bool fired = false;
  bool refusedByDispatch = false;
  std::string hostMessage;
};

class FaultSweep : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    m_classes = std::make_unique<DataUnitClassRegistration>();
    CreateStatementParseCache();
    CreateExpressionParseCache();
    CreatePOVParseCache();
    QxTestCountPlatformBlocks(true);
  }
  void TearDown() override {
    QxTestCountPlatformBlocks(false);
    DestroyAllParseCaches();
    m_classes.reset();
    QxMemTest::TearDown();
#if defined(__SANITIZE_ADDRESS__)
    // What no count above sees (a block of operator new no object owns) the
    // leak check finds; here it names the call swept, at the process's end it
    // would not.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory leaked (the report is above)";
#endif
  }

  // One run of the scenario on fresh objects, with one call armed or none.
  Outcomes Once(const Scenario& s, const Arm& arm) {
    Outcomes r;
    const long objects = QxMemLiveObjects(), heap = QxTestHeapBlocks(), blocks = QxTestPlatformBlocks();
    const LONG locks = QxvModuleLockCount();
    const std::vector<ULONG> factories = FactoryReferences();
    {
      World w;
      w.server = std::make_unique<QxMemServer>(QxMemBuildSampleApp());
      w.rules = QxvMakeObject<CQxvDSRulesOM>();
      TestBstr app(u"SAMPLEAPP");
      QxMemServer& sv = *w.server;
      EXPECT_HR(S_OK, w.rules->Initialize(app.Get(), sv.MemberList(), sv.Metadata(), sv.Data(), sv.CalcStatus(),
                                          sv.SystemInfo(), sv.SQL(), sv.OrgByPeriod(), sv.Security()));
      EXPECT_HR(S_OK, w.rules->QueryInterface(IID_IDispatch, w.qx.PutVoid()));
      s.prepare(w);
      QxMemResetFaults();
      QxMemClearReports();
      if (s.readBack) s.readBack(w);
      r.before = Observe(w);
      w.products.clear();

      QxTestClearFaults();
      QxTestCountFaultPoints(true);
      QxTestCountNews(true);
      if (arm.point == kNewPoint) QxTestFailNewAfter(arm.skip);
      else if (arm.point >= 0) QxTestInjectFault(static_cast<QxFault>(arm.point), static_cast<unsigned>(arm.skip), 1,
                                                 E_OUTOFMEMORY);
      QxTestPauseFaultPoints(true);
      QxTestPauseNews(true);
      r.hr = s.run(w);
      r.refusedByDispatch = w.refusedByDispatch;
      for (int p = 0; p < kNewPoint; ++p) r.calls[p] = QxTestFaultPointCalls(static_cast<QxFault>(p));
      r.calls[kNewPoint] = QxTestNewCalls();
      r.fired = arm.point == kNewPoint ? QxTestNewFailureFired() : arm.point >= 0 && r.calls[arm.point] > arm.skip;
      QxTestClearNewFaults();
      QxTestClearFaults();

      for (const QxMemReport& report : QxMemReports()) r.reported.push_back(report.hr);
      r.hostMessage = w.hostMessage;
      if (s.readBack) s.readBack(w);
      r.after = Observe(w);
      ExpectLeftClean(w);
    }
    EXPECT_EQ(QxMemLiveObjects(), objects) << "in-memory objects left behind";
    EXPECT_EQ(QxvModuleLockCount(), locks) << "component objects left behind";
    EXPECT_EQ(FactoryReferences(), factories) << "a class factory kept a reference";
    if (arm.point != static_cast<int>(QxFault::HeapFree)) {
      EXPECT_EQ(QxTestHeapBlocks(), heap) << "heap blocks left behind";
      // A refused destruction keeps the array's blocks, and what its elements hold.
      if (arm.point != static_cast<int>(QxFault::SafeArrayDestroy)) {
        EXPECT_EQ(QxTestPlatformBlocks(), blocks) << "texts or arrays left behind";
      }
    }
    return r;
  }

  // What every call leaves however it ended: no allocation context, and a
  // pool that the next statement's end gives back whole (a slot whose
  // give-back failed stays lent until then).
  static void ExpectLeftClean(World& w) {
    CQxvDSRulesOM& q = w.R();
    EXPECT_EQ(q.m_bstrAllocEntityList, nullptr);
    EXPECT_EQ(q.m_bstrAllocEntityLabel, nullptr);
    if (q.m_lentSlots != 0) {
      EXPECT_HR(S_OK, q.ReleaseAllDataCaches());
    }
    EXPECT_EQ(q.m_lentSlots, 0u) << "a pool slot stayed lent";
    for (LONG i = 0; i < 10; ++i) {
      BYTE inUse = 1;
      EXPECT_TRUE(q.m_dataCacheInUse.GetAtUI1(i, &inUse));
      EXPECT_EQ(inUse, 0) << "pool slot " << i;
    }
  }

  static std::string Describe(const Arm& a) {
    return std::string(PointName(a.point)) + " failing at call " + std::to_string(a.skip);
  }

  void Sweep(const Scenario& s) {
    Once(s, {});  // the first run of the process makes what later runs find made
    const Outcomes reference = Once(s, {});
    ASSERT_HR(S_OK, reference.hr) << s.name << " fails unfaulted";
    ASSERT_NE(reference.after, reference.before) << s.name << " changes nothing to compare";
    std::string counts;
    size_t arms = 0;
    for (int p = 0; p < kPoints; ++p) {
      const uint64_t n = reference.calls[p];
      if (n) counts += " " + std::string(PointName(p)) + " " + std::to_string(n);
      for (uint64_t skip = 0; skip < n; skip = skip < kBound ? skip + 1 : skip + kStride) {
        const Arm arm{p, skip};
        SCOPED_TRACE(Describe(arm));
        const Outcomes r = Once(s, arm);
        ++arms;
        ASSERT_TRUE(r.fired) << "the armed call was not reached: the unfaulted run differs from this one";
        ASSERT_EQ(r.before, reference.before);
        std::string reported;
        for (HRESULT hr : r.reported) {
          const char* name = QxHResultName(hr);
          reported += " " + std::string(name ? name : "?");
        }
        SCOPED_TRACE("reported:" + reported);
        if (SUCCEEDED(r.hr)) {
          EXPECT_HR(S_OK, r.hr);
          ExpectSame(r.after, reference.after, "S_OK with another outcome");
        } else {
          if (!r.hostMessage.empty()) {
            // The host double drove the call: its message names the step that failed.
          } else if (!r.refusedByDispatch) {
            EXPECT_NE(std::find(r.reported.begin(), r.reported.end(), r.hr), r.reported.end())
                << std::hex << r.hr << " was not reported";
          }
          if (s.partial) ExpectWithin(r.before, reference.after, r.after);
          else ExpectSame(r.after, r.before, "a failure that changed what it found");
        }
        if (HasFailure()) return;  // the first arm that fails says enough
      }
    }
    std::printf("fault sweep: %s: %zu arms (calls passed:%s)\n", s.name, arms, counts.c_str());
    std::fflush(stdout);
  }

  static void ExpectSame(const Outcome& got, const Outcome& want, const char* what) {
    if (got == want) return;
    std::string diff;
    for (const auto& [k, v] : got)
      if (!want.count(k) || want.at(k) != v) diff += "  has " + k + " = " + v + "\n";
    for (const auto& [k, v] : want)
      if (!got.count(k) || got.at(k) != v) diff += "  wants " + k + " = " + v + "\n";
    ADD_FAILURE() << what << ":\n" << diff;
  }
  // Each item as before the call or as the unfaulted call left it.
  static void ExpectWithin(const Outcome& before, const Outcome& after, const Outcome& got) {
    std::map<std::string, int> keys;
    for (const Outcome* o : {&before, &after, &got})
      for (const auto& kv : *o) keys[kv.first];
    const auto at = [](const Outcome& o, const std::string& k) { return o.count(k) ? o.at(k) : "(none)"; };
    std::string diff;
    for (const auto& [k, unused] : keys)
      if (at(got, k) != at(before, k) && at(got, k) != at(after, k))
        diff += "  " + k + " = " + at(got, k) + ", before " + at(before, k) + ", unfaulted " + at(after, k) + "\n";
    if (!diff.empty()) ADD_FAILURE() << "a failure that wrote what the unfaulted call does not:\n" << diff;
  }

  std::unique_ptr<DataUnitClassRegistration> m_classes;
};

// ---- the calls swept ---------------------------------------------------------------------------

// Statements write cell by cell; the cells written before a failure stay.
constexpr const char* kCellByCell = "a statement keeps the cells it wrote before a failure";

void EastCalculate(World& w) { w.Unit(QXV_RF_CALCULATE, kEast, kValueUSD); }

TEST_F(FaultSweep, ExpSum) {
  Sweep({"QX.Exp of a sum", kCellByCell, EastCalculate,
         [](World& w) { return Call(w, u"Exp", {u"A#Forecast = A#Sales + A#COGS"}); }});
}

TEST_F(FaultSweep, ExpProduct) {
  Sweep({"QX.Exp of a product", kCellByCell, EastCalculate,
         [](World& w) { return Call(w, u"Exp", {u"A#Forecast = A#Sales * A#Price"}); }});
}

TEST_F(FaultSweep, ExpReKeyedOperand) {
  Sweep({"QX.Exp of a re-keyed operand", kCellByCell, EastCalculate, [](World& w) {
           return Call(w, u"Exp", {u"A#Forecast.C2#None.C3#None.C4#None = A#Cash.C1#None.C2#Closing"});
         }});
}

TEST_F(FaultSweep, SetDataWithPOVAdding) {
  Sweep({"QX.SetDataWithPOV adding", nullptr, EastCalculate, [](World& w) {
           return Script(w, w.qx.Get(), u"SetDataWithPOV",
                               {QxArgText(u"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None"), ArgR8(5.0),
                                ArgBool(true)});
         }});
}

// France below West under Consolidate, with the statutory information and the
// elimination component, and a source record made the consolidation source.
void FranceNode(World& w, LONG account, LONG icp, LONG c1, double value) {
  w.Unit(QXV_RF_CONSOLIDATE, kFrance, 3, kWest, false, true);
  w.info = QxvMakeObject<CQxvStatutoryDescendantInfo>();
  QxMemServer& s = *w.server;
  ASSERT_HR(S_OK, w.info->Initialize(s.Metadata(), s.Data(), s.OrgByPeriod(), s.ErrorHandler(), 0.0));
  ASSERT_HR(S_OK, w.info->InitStatutoryDescendantArray(kActual, k2025, kJan, kWest));
  ASSERT_HR(S_OK,
            w.R().InitStatutoryMembers(s.PElims(), nullptr, static_cast<IQxvStatutoryDescendantInfo*>(w.info.Get())));
  ASSERT_HR(S_OK, w.R().InitConsolSourceMembers(kActual, k2025, kJan, kMemViewYTD, kFrance, -1, kValueEUR, account,
                                                icp, c1, 0, 0, 0, value));
}
HRESULT Con(World& w, const char16_t* pov, double factor, const char16_t* nature) {
  return Script(w, w.qx.Get(), u"Con", {QxArgText(pov), ArgR8(factor), QxArgText(nature)});
}
constexpr const char* kConKeepsItsWrite =
    "a QX.Con whose detail row fails keeps its write; the pending rows are dropped";

TEST_F(FaultSweep, ConIntoTheNode) {
  Sweep({"QX.Con into the node", kConKeepsItsWrite,
         [](World& w) { FranceNode(w, kSales, kQxvICPNone, kWidgets, 800); },
         [](World& w) { return Con(w, u"A#Sales", 0.8, u"proportion"); }});
}

TEST_F(FaultSweep, ConIntoAnElimination) {
  Sweep({"QX.Con into an elimination", kConKeepsItsWrite,
         [](World& w) { FranceNode(w, kICPayables, kGermany, 0, 110); },
         [](World& w) { return Con(w, u"E#Germany.V#[Elimination].A#ICPlug.I#France", 0.8, u"plug"); }});
}

TEST_F(FaultSweep, TransIntoTheBuffer) {
  Sweep({"QX.Trans into the data buffer", "a translation keeps the cells it wrote before a failure",
         [](World& w) {
           QxMemRollUpCurrencyTotals(w.App());
           w.Unit(QXV_RF_TRANSLATE, kGermany, kValueUSD);
         },
         [](World& w) { return Call(w, u"Trans", {u"A#Sales", u"A#Sales", u"A#AvgRate", u""}); }});
}

TEST_F(FaultSweep, Alloc) {
  Sweep({"QX.Alloc", "an allocation keeps the entities written before a failure",
         [](World& w) {
           QxTestLoadSampleMemberLists(*w.server);
           w.Unit(QXV_RF_ALLOCATE, kCorporate, kValueGBP);
         },
         [](World& w) {
           return Call(w, u"Alloc",
                       {u"A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", u"E#Group.A#RentAlloc", u"[Base]",
                        u"A#Headcount / QX.Entity.Sum(\"A#Headcount\")", u"A#RentOffset"});
         }});
}

TEST_F(FaultSweep, DistributeBase) {
  Sweep({"QX.DistributeBase", "the statements run before a failing one keep their writes",
         [](World& w) { w.Unit(QXV_RF_ALLOCATE, kWest, kValueEUR); },
         [](World& w) {
           return Call(w, u"DistributeBase",
                       {u"", u"A#Forecast.C1#Widgets.I#[ICP None].C2#None.C3#None.C4#None", u"A#Sales.C1#Widgets * 2"});
         }});
}

TEST_F(FaultSweep, Clear) {
  Sweep({"QX.Clear", "cells cleared before a failure stay cleared", EastCalculate,
         [](World& w) { return Call(w, u"Clear", {u"A#Sales"}); }});
}

TEST_F(FaultSweep, GetCellOverThePool) {
  Sweep({"QX.GetCell", nullptr, EastCalculate, [](World& w) {
           VARIANT result;
           const HRESULT hr = Script(w, w.qx.Get(), u"GetCell",
                                           {QxArgText(u"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None")},
                                           &result);
           if (SUCCEEDED(hr)) w.products.push_back("value: " + Hex(result.vt == VT_R8 ? result.dblVal : -1.0));
           VariantClear(&result);
           return hr;
         }});
}

// A lack of memory or of an array fails the check with its code; it never
// becomes a finding on a sound line.
TEST_F(FaultSweep, RuleFileCheck) {
  Sweep({"the rule-file check", nullptr, EastCalculate, [](World& w) {
           const std::string text =
               "Sub Calculate()\r\n"
               "  QX.Exp \"A#Forecast = A#Sales * 2\"\r\n"
               "  QX.Exp \"A#Nothing = A#Sales\"\r\n"
               "  QX.Alloc \"A#Rent\", \"A#Rent\", \"[Base]\", \"A#NoSuch15\", \"\"\r\n"
               "  x = QX.GetCell(\"A#Sales.C1#Widgets\")\r\n"
               "  QX.Clear \"A#Forecast\"\r\n"
               "  y = QX.Account.IsBase(\"Sales\", \"NoSuchAccount\")\r\n"
               "  z = QX.Entity.List(\"\", \"[Base]\") + QX.Account.List(\"\", \"NoSuchList\")\r\n"
               "  QX.Exp(\"A#Forecast = 1\", \"A#Sales\")\r\n"
               "End Sub\r\n";
           VARIANT rules;
           VariantInit(&rules);
           SAFEARRAYBOUND bound{static_cast<ULONG>(text.size()), 0};
           rules.vt = VT_ARRAY | VT_UI1;
           rules.parray = SafeArrayCreate(VT_UI1, 1, &bound);
           std::memcpy(rules.parray->pvData, text.data(), text.size());
           VARIANT_BOOL flags[3] = {};
           VARIANT columns[5];
           for (VARIANT& c : columns) VariantInit(&c);
           const HRESULT hr = Live([&] {
             return w.R().ValidateVBScript(0x0409, rules, &flags[0], &flags[1], &flags[2], &columns[0], &columns[1],
                                           &columns[2], &columns[3], &columns[4]);
           });
           VariantClear(&rules);
           if (SUCCEEDED(hr)) w.products.push_back("flags: " + Join(std::vector<LONG>{flags[0], flags[1], flags[2]}));
           Collect(w, "finding column", columns, 5);
           return hr;
         }});
}

TEST_F(FaultSweep, DataUnitOpening) {
  Sweep({"QX.OpenDataUnit and its items", "the items read before a failing read keep what they handed out", [](World& w) { w.Unit(QXV_RF_CONSOLIDATE, kGermany, kValueEUR); },
         [](World& w) {
           VARIANT unit;
           HRESULT hr = Script(w, w.qx.Get(), u"OpenDataUnit", {QxArgText(u"A#Sales")}, &unit);
           if (FAILED(hr) || unit.vt != VT_DISPATCH) {
             VariantClear(&unit);
             return FAILED(hr) ? hr : E_FAIL;
           }
           VARIANT n;
           hr = Script(w, unit.pdispVal, u"GetNumItems", {}, &n);
           for (LONG i = 0; SUCCEEDED(hr) && n.vt == VT_I4 && i < n.lVal; ++i) {
             VARIANT out[7];
             std::vector<VARIANT> args = {QxArgI4(i)};
             for (VARIANT& o : out) {
               VariantInit(&o);
               args.push_back(QxArgRef(&o));
             }
             hr = Script(w, unit.pdispVal, u"GetItem", args);
             std::string item = "item " + std::to_string(i) + ":";
             for (VARIANT& o : out) {
               if (o.vt == VT_BSTR) item += " " + U8(QxMemText(o.bstrVal));
               if (o.vt == VT_R8) item += " " + Hex(o.dblVal);
               VariantClear(&o);
             }
             if (SUCCEEDED(hr)) w.products.push_back(item);
             // The consolidation source the item made.
             if (SUCCEEDED(hr))
               w.products.push_back("source " + std::to_string(i) + ": " + Join(w.R().m_lConsolSource) +
                                    Hex(w.R().m_dConsolSourceData));
           }
           VariantClear(&n);
           VariantClear(&unit);
           return hr;
         }});
}

TEST_F(FaultSweep, MemberListScript) {
  Sweep({"the member-list script", nullptr, [](World&) {},
         [](World& w) {
           std::ifstream in(QxMemSampleMemberListScript(), std::ios::binary);
           const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
           std::string error;
           const std::string name = "sample-memberlists.vbs";
           auto lists = QxvMakeObject<CQxvDSRulesOM>();
           const HRESULT hr = Live([&] {
             return w.server->LoadMemberListScriptText(static_cast<IQxvDSRulesOMInit*>(lists.Get()), text, name,
                                                       &error);
           });
           if (FAILED(hr)) w.hostMessage = error.empty() ? "(no message)" : error;
           return hr;
         },
         [](World& w) {
           // The lists the service answers from now on, and the members of two of them.
           CMemMemberListHost& host = w.server->MemberListHost();
           for (const auto& [dim, name] : std::vector<std::pair<LONG, const char16_t*>>{{4, u"Regions"},
                                                                                         {6, u"PLAccounts"}}) {
             TestBstr b(name);
             LONG id = -1;
             host.GetMemberListIDFromName(dim, b.Get(), &id);
             VARIANT members, parents;
             VariantInit(&members);
             VariantInit(&parents);
             if (id >= 0) host.EnumMembersInList(dim, id, kActual, k2025, kJan, kEast, &members, &parents);
             w.products.push_back(U8(name) + " " + std::to_string(id) + ": " + Join(Longs(members)) + " / " +
                                  Join(Longs(parents)));
             VariantClear(&members);
             VariantClear(&parents);
           }
         }});
}

TEST_F(FaultSweep, DeclaredCells) {
  Sweep({"the declared cells", "each declaring call empties only its own list on a failure", EastCalculate,
         [](World& w) {
           IQxvDSRulesOMInit* host = w.rules.Get();
           return Steps({[&] { return Live([&] { return host->SetRulesFunction(QXV_RF_NOINPUT); }); },
                         [&] { return Call(w, u"NoInput", {u"A#Sales.C1#Widgets"}); },
                         [&] { return Live([&] { return host->SetRulesFunction(QXV_RF_INPUT); }); },
                         [&] { return Call(w, u"Input", {u"A#Cash"}); },
                         [&] { return Live([&] { return host->SetRulesFunction(QXV_RF_DYNAMIC); }); },
                         [&] { return Call(w, u"Dynamic", {u"A#GrossMarginPct = 1"}); },
                         [&] { return Live([&] { return host->SetRulesFunction(QXV_RF_TRANSACTIONS); }); },
                         [&] { return Call(w, u"SupportsTran", {u"A#Cash"}); },
                         [&] {
                           VARIANT c[12];
                           for (VARIANT& v : c) VariantInit(&v);
                           const HRESULT hr = Live([&] {
                             return host->GetCalculatedCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7],
                                                             &c[8], &c[9], &c[10], &c[11]);
                           });
                           Collect(w, "calculated", c, 12);
                           return hr;
                         }});
         },
         [](World& w) {
           // The lists as the host reads them back afterwards.
           IQxvDSRulesOMInit* host = w.rules.Get();
           VARIANT c[12];
           for (VARIANT& v : c) VariantInit(&v);
           host->GetInputCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10], &c[11]);
           Collect(w, "input list", c, 12);
           host->GetCalculatedCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &c[10],
                                    &c[11]);
           Collect(w, "no-input list", c, 12);
           host->GetDynamicCells(&c[0], &c[1], &c[2]);
           Collect(w, "dynamic list", c, 3);
           host->GetICTransDetailCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
           Collect(w, "transaction list", c, 8);
         }});
}

}  // namespace
