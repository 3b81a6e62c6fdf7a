// FaultSweep.h - a fault sweep over every entry of the component's dispatch
// tables: each row makes one call with arguments that take its main path,
// once unfaulted on fresh objects, counting how often it passes each platform
// fault point and operator new; then, on fresh objects each time, every one
// of those passes is made to fail in turn (every index up to a bound, then
// every stride-th; every one under the sanitizers), and the outcome is held
// against the unfaulted one:
// - S_OK: exactly the unfaulted cells, buffer records, eliminations, detail
//   rows, what the call hands out (results, outputs, findings, lists) and
//   the unfaulted reports (of which a lack of memory may drop one or empty
//   its texts, and before which the heap holder may warn of an allocation it
//   tried again); where the row says why the call may swallow a failure,
//   each item as before the call or as the unfaulted call left it, with the
//   unfaulted reports still among those made;
// - a failure: reported with its code, having changed only what the
//   unfaulted call changes, and only where the call writes item by item and
//   keeps what it wrote before a failure (each row says why it may);
// - always: the rules object's rules function, current data unit and
//   validation mode as the unfaulted call left them (or, after a failure,
//   as they were), the error context empty, no pool slot left lent once the
//   next statement has given the pool back, and, once the objects and the
//   server are released, no object, module lock, heap block, text or array
//   left behind and no reference kept on a class factory (where the free
//   itself was refused, the blocks it kept and, for an array, the objects
//   its elements hold); the sanitizer build also checks for leaks after
//   each row's sweep.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataUnit/CQxvStatutoryDescendantInfo.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "RulesObject/CQxvDSRulesOM.h"

namespace qx_sweep {

// One arm's objects, all fresh: the sample application served in memory and a
// rules object initialised over it, set up by the row.
struct World {
  std::unique_ptr<QxMemServer> server;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  QxComPtr<IDispatch> qx;
  QxMemDataUnit unit;
  QxComPtr<CQxvObject<CQxvStatutoryDescendantInfo>> info;
  // An object the row made to call (a data cache, a data unit, ...).
  QxComPtr<IDispatch> target;
  // What the call hands out (values, findings, lists), one text an item,
  // keyed by its text up to ": ".
  std::vector<std::string> products;
  // The entries the calls reached, as "table.entry".
  std::vector<std::string> invoked;
  // Whether a failure came from the dispatch layer, before any method ran
  // (a script engine's Invoke that fails itself reports nothing).
  bool refusedByDispatch = false;
  // A host double's own account of a failure, where it drives the component
  // (the member-list service's message).
  std::string hostMessage;
  // What the arguments of the call being made free when it ends.
  std::vector<std::function<void()>> afterCall;

  CQxvDSRulesOM& R() { return *rules; }
  CMemApplication& App() { return *server->App(); }
  // The current data unit Actual 2025 Jan of an entity under a rules
  // function, with the objects the host hands over for it.
  void Unit(LONG rulesFunction, LONG entity, LONG value, LONG parent = -1, bool withBuffer = true,
            bool withNodeCube = false);
  // QX.<property>: a dimension object, as a script reaches it (unswept).
  IDispatch* Object(const char16_t* property);
  // The rules object's IDispatch of one of its other interfaces.
  IDispatch* Init();
  IDispatch* Validate();

 private:
  std::map<std::u16string, QxComPtr<IDispatch>> m_objects;
  QxComPtr<IDispatch> m_init, m_validate;
};

// An argument of a call, made by the test's side (unswept) when the call is made.
using Arg = std::function<VARIANT(World&)>;
Arg Text(const char16_t* text);
Arg Long(LONG value);
Arg Real(double value);
Arg Bool(bool value);
// A script variable the callee writes through; what it holds afterwards is a product.
Arg Out();
Arg Longs(std::vector<LONG> values);            // VT_ARRAY | VT_I4
Arg Texts(std::vector<const char16_t*> texts);  // VT_ARRAY | VT_BSTR
Arg Bytes(const std::string& bytes);            // VT_ARRAY | VT_UI1
// A script's array variable, passed by reference (VT_BYREF | VT_ARRAY | VT_VARIANT).
Arg ScriptArray(std::vector<Arg> elements);
// An interface pointer the world holds (VT_UNKNOWN), or null.
Arg Unknown(std::function<IUnknown*(World&)> object);

// Runs one call into the component with the sweep's hooks live; the test's
// own code around it runs with them paused, so that only the component's
// (and its siblings') calls are counted and armed.
HRESULT Live(const std::function<HRESULT()>& call);

// Entry `name` of `object` through IDispatch, as a script engine calls it:
// the arguments in script order (made and freed by the caller's side,
// unswept); after a success, the result and what each Out() holds are
// products (a failure's outputs are its presets, which a script ignores). Answers the
// member's own HRESULT (the exception code when Invoke reports one). With
// `keep`, the result stays there for the caller to use and clear.
HRESULT Invoke(World& w, IDispatch* object, const char16_t* name, const std::vector<Arg>& args,
               VARIANT* keep = nullptr);
// Runs the steps in order until one fails; its HRESULT, or the last one's.
HRESULT Steps(std::initializer_list<std::function<HRESULT()>> steps);

// A value as a product shows it: scalars, texts, objects, and arrays element
// by element; doubles by their bits.
std::string Show(const VARIANT& v);
std::string Hex(double d);

struct Row {
  const char* table;      // the dispatch table, as its interface is named
  const char16_t* entry;  // the entry of that table the row calls
  const char* name;       // the row, as the sweep prints it; unique
  // Why a failure may leave part of the call's writes, or null: then a failed
  // call leaves everything as it found it.
  const char* partial;
  std::function<void(World&)> prepare;  // not swept
  std::function<HRESULT(World&)> run;
  // Products read after the call, unfaulted (lists the call filled).
  std::function<void(World&)> readBack = nullptr;
  // Why a failure's code may be missing from its reports, or null.
  const char* unreported = nullptr;
  // Why a success under a fault may leave part of the unfaulted outcome
  // undone (each item as before the call or as the unfaulted call left it),
  // with the failure's own reports besides the unfaulted ones, whose texts
  // may lack what it left out; or null.
  const char* swallowed = nullptr;
};
// The row with the reason why its failures' codes may go unreported, or why
// its successes may leave part of the outcome undone.
Row Unreported(Row row, const char* why);
Row Swallowed(Row row, const char* why);

// The common row: entry `entry` of the object `target` answers, with the
// arguments given, on a world `prepare` made.
Row Call(const char* table, const char16_t* entry, const char* name, std::function<void(World&)> prepare,
         std::function<IDispatch*(World&)> target, std::vector<Arg> args, const char* partial = nullptr,
         std::function<void(World&)> readBack = nullptr);

// An entry that no row sweeps, and why.
struct Excuse {
  const char* table;
  const char16_t* entry;
  const char* reason;
};

// The rows and the excuses, each group in its own file.
std::vector<Row> RulesObjectRows();
std::vector<Row> HostRows();
std::vector<Row> DimensionRows();
std::vector<Row> ObjectRows();
std::vector<Excuse> Excuses();
const std::vector<Row>& AllRows();
// Where the names of rows made at run time live, as long as the rows do.
std::list<std::string>& Names();

// A dispatch table of the component with its name.
struct Table {
  const char* name;
  const QxDispTable& (*table)();
};
const std::vector<Table>& AllTables();

// The arming of a sweep: every index up to the bound, then every stride-th.
constexpr uint64_t kBound = 300;
uint64_t Stride();
// The indexes armed for a point the unfaulted call passes n times.
uint64_t ArmsFor(uint64_t n);

// The points armed: the platform's and operator new (the last).
constexpr int kPoints = static_cast<int>(QxFault::Count_) + 1;
constexpr int kNewPoint = kPoints - 1;
const char* PointName(int p);

// Everything a call can leave, item by item.
using Outcome = std::map<std::string, std::string>;

struct Arm {
  int point = -1;  // -1: unfaulted
  uint64_t skip = 0;
};

// One report to the error handler, or one entry of the diagnostic log.
struct Report {
  std::string head;                // what was reported: kind, code, line, flags
  std::vector<std::string> texts;  // its file and texts, each empty where its copy could not be made
  bool heapWarning = false;        // the heap holder's warning of an allocation it tries again
  std::string Line() const;
};

struct Outcomes {
  HRESULT hr = S_OK;
  Outcome before, after;
  // The rules function, current data unit and validation mode.
  Outcome stateBefore, stateAfter;
  std::vector<HRESULT> reported;
  // Every report and log entry, in full.
  std::vector<Report> reports;
  std::vector<std::string> invoked;
  uint64_t calls[kPoints] = {};
  bool fired = false;
  bool refusedByDispatch = false;
  long keptObjects = 0;  // in-memory objects a refused array destruction keeps
  std::string hostMessage;
};

// One run of the row on fresh objects, with one call armed or none; the
// counts of what it left behind are checked (gtest failures).
Outcomes Once(const Row& row, const Arm& arm);
// The in-memory objects that refused array destructions keep for good, summed.
long& KeptObjects();
// The whole sweep of a row: the unfaulted run, then every arm. Answers the arms run.
size_t Sweep(const Row& row);

}  // namespace qx_sweep
