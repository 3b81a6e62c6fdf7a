// FaultSweep.cpp - the sweep's machinery: the world of one arm, the calls
// through IDispatch, what a call leaves, and the arms.
#include "FaultSweep.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <regex>

#include "DataUnitClassRegistration.h"
#include "MemSupport.h"
#include "Module/QxvDSRulesOMDispatchTables.h"
#include "Module/QxvDSRulesOMModule.h"
#include "QxFailingNew.h"
#include "QxScriptCallSupport.h"

namespace qx_sweep {

using namespace qx_sample;

// Runs a row's call again and again, each time with a different platform call or operator new made
// to fail, and checks what the call leaves. Sweep takes an unfaulted reference first; its count of
// calls at each fault point decides how many arms follow. Once builds a fresh World for every arm,
// lets the row prepare it, observes it, arms the fault, runs the call, observes again and looks
// for leaks when the World is gone. Fault points stay paused except inside Live, so building
// arguments and observing results neither count nor fail. Invoke gathers the entries called and
// the values returned in the World, where Observe picks them up.
void World::Unit(LONG rulesFunction, LONG entity, LONG value, LONG parent, bool withBuffer, bool withNodeCube) {
  unit = server->MakeDataUnit(kActual, k2025, entity, parent, value);
  ASSERT_HR(S_OK, rules->SetRulesFunction(rulesFunction));
  TestBstr user(u"admin");
  ASSERT_HR(S_OK, rules->InitMembers(
                      user.Get(), kActual, k2025, kJan, entity, parent, value, 0.0,
                      withNodeCube ? nullptr : unit.currencyCube.Get(), withNodeCube ? unit.nodeCube.Get() : nullptr,
                      withBuffer ? unit.dataBuffer.Get() : nullptr, unit.tempCubeCache.Get(), server->ErrorHandler()));
}

IDispatch* World::Object(const char16_t* property) {
  // A reference into the map, so the object fetched below is stored for later calls. The World
  // keeps ownership and the caller gets a borrowed pointer. A failed fetch leaves the slot empty,
  // and the next call tries again.
  QxComPtr<IDispatch>& object = m_objects[property];
  if (!object) {
    object = QxScriptObject(qx.Get(), property);
    EXPECT_TRUE(object) << "QX." << U8(property);
  }
  return object.Get();
}

IDispatch* World::Init() {
  // Fetched on first use and then kept. The returned pointer is borrowed from the World, so
  // callers must not release it.
  if (!m_init) {
    EXPECT_HR(S_OK, rules->QueryInterface(IID_IQxvDSRulesOMInit, m_init.PutVoid()));
  }
  return m_init.Get();
}

IDispatch* World::Validate() {
  if (!m_validate) {
    EXPECT_HR(S_OK, rules->QueryInterface(IID_IQxvDSRulesOMValidate, m_validate.PutVoid()));
  }
  return m_validate.Get();
}

// ---- arguments ------------------------------------------------------------------

namespace {

VARIANT Of(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

// An Out() argument before the call gives it a variable: a by-reference VARIANT to nothing.
bool IsOutSlot(const VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) && !v.pvarVal; }

// Captures the values and builds a new array at each call, because a row's arguments are made
// afresh for every arm. The returned VARIANT owns the array until Invoke clears it.
template <class T>
Arg Array(VARTYPE vt, std::vector<T> values) {
  return [vt, values](World&) {
    VARIANT v = Of(VT_ARRAY | vt);
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 0};
    v.parray = SafeArrayCreate(vt, 1, &bound);
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
      if constexpr (std::is_same_v<T, const char16_t*>) {
        // SafeArrayPutElement takes a BSTR itself, not its address, and stores a copy, so the
        // local text has to be freed here. Plain values are passed by address in the other branch.
        BSTR b = SysAllocString(values[i]);
        SafeArrayPutElement(v.parray, &i, b);
        SysFreeString(b);
      } else {
        T value = values[i];
        SafeArrayPutElement(v.parray, &i, &value);
      }
    }
    return v;
  };
}

}  // namespace

// Keeps the pointer, not the characters, so the text must outlive the row; a literal does. Each
// call allocates a BSTR, which Invoke frees with the argument.
Arg Text(const char16_t* text) {
  return [text](World&) {
    VARIANT v = Of(VT_BSTR);
    v.bstrVal = SysAllocString(text);
    return v;
  };
}
Arg Long(LONG value) {
  return [value](World&) {
    VARIANT v = Of(VT_I4);
    v.lVal = value;
    return v;
  };
}
Arg Real(double value) {
  return [value](World&) {
    VARIANT v = Of(VT_R8);
    v.dblVal = value;
    return v;
  };
}
Arg Bool(bool value) {
  return [value](World&) {
    VARIANT v = Of(VT_BOOL);
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  };
}
// Has no variable to point at yet. Invoke recognizes the null pointer and fills in a result slot
// of its own.
Arg Out() {
  return [](World&) { return Of(VT_BYREF | VT_VARIANT); };
}
Arg Longs(std::vector<LONG> values) { return Array<LONG>(VT_I4, std::move(values)); }
Arg Texts(std::vector<const char16_t*> texts) { return Array<const char16_t*>(VT_BSTR, std::move(texts)); }
Arg Bytes(const std::string& bytes) {
  return [bytes](World&) {
    VARIANT v = Of(VT_ARRAY | VT_UI1);
    SAFEARRAYBOUND bound{static_cast<ULONG>(bytes.size()), 0};
    v.parray = SafeArrayCreate(VT_UI1, 1, &bound);
    // Copied as one block by length, so zero bytes inside the string survive. An empty string
    // gives an array without elements and skips the copy.
    if (!bytes.empty()) std::memcpy(v.parray->pvData, bytes.data(), bytes.size());
    return v;
  };
}
// Imitates a script's array variable with two steps of indirection: the argument refers to a
// VARIANT, which refers to the array pointer. A callee can therefore replace the array itself. As
// the outer pointer is set, Invoke does not mistake the argument for an Out().
Arg ScriptArray(std::vector<Arg> elements) {
  return [elements](World& w) {
    // A script variable holding the array, which the call's end destroys.
    struct Variable {
      SAFEARRAY* array;
      VARIANT inner;
    };
    SAFEARRAYBOUND bound{static_cast<ULONG>(elements.size()), 0};
    auto* variable = new Variable{SafeArrayCreate(VT_VARIANT, 1, &bound), Of(VT_BYREF | VT_ARRAY | VT_VARIANT)};
    // Points into the same struct, so the struct must stay at one address until the call has
    // ended; hence the heap allocation.
    variable->inner.pparray = &variable->array;
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
      VARIANT e = elements[i](w);
      SafeArrayPutElement(variable->array, &i, &e);
      VariantClear(&e);
    }
    // Invoke does not clear by-reference arguments, so the array needs this separate cleanup. It
    // destroys whatever array the variable holds by then, which may not be the one created here.
    w.afterCall.push_back([variable] {
      SafeArrayDestroy(variable->array);
      delete variable;
    });
    VARIANT v = Of(VT_BYREF | VT_VARIANT);
    v.pvarVal = &variable->inner;
    return v;
  };
}
Arg Unknown(std::function<IUnknown*(World&)> object) {
  return [object](World& w) {
    VARIANT v = Of(VT_UNKNOWN);
    v.punkVal = object ? object(w) : nullptr;
    // Invoke clears the argument and so releases the interface once. This reference balances that
    // and leaves the object's owner with its own. An empty function or a null result gives a null
    // interface argument.
    if (v.punkVal) v.punkVal->AddRef();
    return v;
  };
}

// ---- calls ----------------------------------------------------------------------

HRESULT Live(const std::function<HRESULT()>& call) {
  // The faults armed by Once can strike between this pair of calls and the pair below that pauses
  // them again. Code that belongs to the test and not to the component should stay outside.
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
  // Recorded after the pause, because building the failure message allocates and would otherwise
  // be counted as the component's work. The code returned is then still E_UNEXPECTED.
  if (!escaped.empty()) ADD_FAILURE() << "an exception left the component: " << escaped;
  return hr;
}

namespace {

// "table.entry" of the entry `id` of the interface `object` serves, by its table.
std::string EntryOf(IDispatch* object, DISPID id) {
  // An object may serve the interfaces of several tables. The table wanted is the one whose
  // interface pointer equals the pointer being called, since the id has to be read against that
  // interface's entries.
  for (const Table& t : AllTables()) {
    const QxDispTable& table = t.table();
    void* itf = nullptr;
    if (FAILED(object->QueryInterface(*table.iid, &itf)) || !itf) continue;
    // The reference goes back at once; the pointer is needed just for the comparison, and the
    // caller keeps the object alive.
    static_cast<IUnknown*>(itf)->Release();
    if (itf != static_cast<void*>(object)) continue;
    for (size_t i = 0; i < table.count; ++i)
      if (table.entries[i].dispid == id) return std::string(t.name) + "." + U8(table.entries[i].name);
  }
  return "(an entry of no table)";
}

}  // namespace

// Calls by name as a script does: look up the id, build the arguments, invoke, then record and
// free. With `keep` the result passes to the caller, who must clear it; without it the result is
// cleared here. After a failed name lookup `keep` is left empty.
HRESULT Invoke(World& w, IDispatch* object, const char16_t* name, const std::vector<Arg>& args, VARIANT* keep) {
  if (keep) VariantInit(keep);
  if (!object) return E_POINTER;
  // The number is taken before this call is added to the list, so the first is "call 0". It keeps
  // the products of two calls to one name under different keys.
  const std::string call = "call " + std::to_string(w.invoked.size()) + " " + U8(name);
  std::u16string n(name);
  LPOLESTR names[1] = {n.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = Live([&] { return object->GetIDsOfNames(IID_NULL, names, 1, 0, &id); });
  w.invoked.push_back(SUCCEEDED(hr) ? EntryOf(object, id) : "(unknown name " + U8(name) + ")");
  if (FAILED(hr)) {
    w.refusedByDispatch = true;
    return hr;
  }
  // Each Out() gets a variable of its own; the arguments travel last first.
  std::vector<VARIANT> argv;
  // Sized once and not resized afterwards, because the arguments hold pointers to its elements.
  std::vector<VARIANT> outs(args.size());
  for (VARIANT& o : outs) VariantInit(&o);
  for (size_t i = 0; i < args.size(); ++i) {
    VARIANT v = args[i](w);
    if (IsOutSlot(v)) v.pvarVal = &outs[i];
    argv.push_back(v);
  }
  std::reverse(argv.begin(), argv.end());
  DISPPARAMS params{argv.empty() ? nullptr : argv.data(), nullptr, static_cast<UINT>(argv.size()), 0};
  EXCEPINFO info{};
  VARIANT result;
  VariantInit(&result);
  hr = Live([&] {
    return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, &info, nullptr);
  });
  // This code means the method ran and failed, and its own code is in scode. Other failures come
  // from the dispatch layer before the method's own reporting, so they are marked and Sweep
  // expects no report for them.
  if (hr == DISP_E_EXCEPTION)
    hr = info.scode;
  else if (FAILED(hr))
    w.refusedByDispatch = true;
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // Must come before the result is handed over or cleared. Products are recorded for successful
  // calls, so a failed call adds no value to compare.
  if (SUCCEEDED(hr)) w.products.push_back(call + " result: " + Show(result));
  if (keep)
    *keep = result;
  else
    VariantClear(&result);
  for (size_t i = 0; i < args.size(); ++i) {
    if (SUCCEEDED(hr) && outs[i].vt != VT_EMPTY)
      w.products.push_back(call + " out " + std::to_string(i) + ": " + Show(outs[i]));
    VariantClear(&outs[i]);
  }
  // By-reference arguments own nothing here: an Out() refers to a slot cleared above, and a script
  // array is freed by the cleanup below.
  for (VARIANT& v : argv)
    if (!(v.vt & VT_BYREF)) VariantClear(&v);
  for (const auto& cleanup : w.afterCall) cleanup();
  // Emptied so that the next call in the same World does not free these variables a second time.
  w.afterCall.clear();
  return hr;
}

// The reason given lifts one demand in Sweep: that a failure's code be found among the reports.
Row Unreported(Row row, const char* why) {
  row.unreported = why;
  return row;
}
// Marks a row whose call may return S_OK although a step failed inside it. Sweep then lets each
// observed item be as before the call or as the unfaulted call leaves it, instead of demanding the
// full result.
Row Swallowed(Row row, const char* why) {
  row.swallowed = why;
  return row;
}

std::string Report::Line() const {
  std::string s = head;
  for (const std::string& t : texts) s += " '" + t + "'";
  return s;
}

HRESULT Steps(std::initializer_list<std::function<HRESULT()>> steps) {
  HRESULT hr = S_OK;
  // The assignment inside the test keeps the failing code for the return, and later steps are not
  // run. An empty list gives S_OK.
  for (const auto& step : steps)
    if (FAILED(hr = step())) break;
  return hr;
}

// The target is a function and not an object because each arm has a new World with new objects. It
// is looked up before Invoke opens the fault window, so fetching it is not part of the swept call.
Row Call(const char* table, const char16_t* entry, const char* name, std::function<void(World&)> prepare,
         std::function<IDispatch*(World&)> target, std::vector<Arg> args, const char* partial,
         std::function<void(World&)> readBack) {
  return Row{table,
             entry,
             name,
             partial,
             std::move(prepare),
             [target, entry, args](World& w) { return Invoke(w, target(w), entry, args); },
             std::move(readBack)};
}

// ---- what a call leaves ------------------------------------------------------------

std::string Hex(double d) {
  // Comparing bits catches differences that decimal text would round away. 1.0 becomes
  // 3ff0000000000000, and -0.0 becomes 8000000000000000, distinct from 0.0.
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, bits);
  return buf;
}

namespace {

std::string ShowArray(const VARIANT& v) {
  SAFEARRAY* psa = v.parray;
  if (!psa) return "(null array)";
  const VARTYPE vt = v.vt & VT_TYPEMASK;
  std::string s = "array of " + std::to_string(vt);
  for (UINT dim = 1; dim <= SafeArrayGetDim(psa); ++dim) {
    // These starting values describe an empty range, so a bound that cannot be read yields no
    // elements.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(psa, dim, &lower);
    SafeArrayGetUBound(psa, dim, &upper);
    s += " [" + std::to_string(lower) + ".." + std::to_string(upper) + "]";
  }
  // Arrays of several dimensions are shown by type and bounds alone.
  if (SafeArrayGetDim(psa) != 1) return s;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(psa, 1, &lower);
  SafeArrayGetUBound(psa, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT e;
    VariantInit(&e);
    // Set first because most element types are fetched straight into the payload. A VARIANT
    // element overwrites the whole of e, type included.
    e.vt = vt;
    HRESULT hr = S_OK;
    switch (vt) {
      case VT_VARIANT:
        hr = SafeArrayGetElement(psa, &i, &e);
        break;
      case VT_BSTR:
        hr = SafeArrayGetElement(psa, &i, &e.bstrVal);
        break;
      case VT_I4:
        hr = SafeArrayGetElement(psa, &i, &e.lVal);
        break;
      case VT_R8:
        hr = SafeArrayGetElement(psa, &i, &e.dblVal);
        break;
      case VT_UI1:
        hr = SafeArrayGetElement(psa, &i, &e.bVal);
        break;
      case VT_I2:
      case VT_BOOL:
        hr = SafeArrayGetElement(psa, &i, &e.iVal);
        break;
      default:
        return s + " (elements unshown)";
    }
    s += (i > lower ? ", " : " ") + (SUCCEEDED(hr) ? Show(e) : std::string("(unreadable)"));
    // Frees the copy that SafeArrayGetElement made, such as a text or the contents of a VARIANT.
    VariantClear(&e);
  }
  return s;
}

}  // namespace

std::string Show(const VARIANT& v) {
  // Tested before the switch, whose cases name plain types and would not match a type with the
  // array flag.
  if (v.vt & VT_ARRAY) return ShowArray(v);
  switch (v.vt) {
    case VT_EMPTY:
      return "(empty)";
    case VT_NULL:
      return "(null)";
    case VT_I2:
      return "short " + std::to_string(v.iVal);
    case VT_I4:
      return std::to_string(v.lVal);
    case VT_UI1:
      return "byte " + std::to_string(v.bVal);
    case VT_R8:
      return "double " + Hex(v.dblVal);
    case VT_BOOL:
      // A BOOL other than -1 or 0, for example 1, is shown as "?BOOL", so a wrongly formed truth
      // value differs from TRUE.
      return v.boolVal == VARIANT_TRUE ? "TRUE" : v.boolVal == VARIANT_FALSE ? "FALSE" : "?BOOL";
    case VT_BSTR:
      // A null BSTR and an empty one are kept apart here, although COM treats them alike as texts.
      return v.bstrVal ? "'" + U8(QxMemText(v.bstrVal)) + "'" : "null text";
    case VT_DISPATCH:
      // Shows whether there is an object and not its address, which would differ from run to run.
      return v.pdispVal ? "(object)" : "Nothing";
    case VT_UNKNOWN:
      return v.punkVal ? "(interface)" : "null interface";
    default:
      return "(VARIANT type " + std::to_string(v.vt) + ")";
  }
}

namespace {

template <class Ids>
std::string Join(const Ids& ids) {
  std::string s;
  for (LONG id : ids) s += std::to_string(id) + ",";
  return s;
}

// Flattens what the call can change into keyed texts, so that two runs can be compared item by
// item and a difference can be named. Lists are keyed by position: an added or missing element
// appears as a key of its own, and a changed order as changed values.
Outcome Observe(World& w) {
  Outcome o;
  const LONG open = kMemOpen;
  for (const auto& [key, cell] :
       w.App().FindCells({open, open, open, open, open, open, open, open, open, open, open, open, open}))
    o["cell " + Join(key)] = Hex(cell.value) + " " + std::to_string(cell.status);
  // The buffer is missing when the row has set up no data unit with one.
  if (w.unit.buffer)
    for (const auto& [ids, record] : w.unit.buffer->Records())
      o["record " + Join(ids)] = Hex(record.value) + (record.noData ? " no data" : "");
  const std::vector<CMemElimination> elims = w.App().Eliminations();
  for (size_t i = 0; i < elims.size(); ++i) {
    const CMemElimination& e = elims[i];
    o["elimination " + std::to_string(i)] =
        Join(std::vector<LONG>{e.entity, e.destEntity, e.account, e.icp}) + Join(e.custom) + Hex(e.amount);
  }
  const std::vector<CMemConsolDetailRow> rows = w.App().ConsolDetailRows();
  for (size_t i = 0; i < rows.size(); ++i)
    o["detail row " + std::to_string(i)] = Join(rows[i].ids) + Hex(rows[i].amounts[0]) + U8(rows[i].nature);
  const std::vector<CMemImpact> impacts = w.App().Status().Impacts();
  for (size_t i = 0; i < impacts.size(); ++i) {
    const CMemImpact& m = impacts[i];
    o["impact " + std::to_string(i)] =
        Join(std::vector<LONG>{m.scenario, m.year, m.period, m.toPeriod, m.entity, m.parent, m.value}) + Join(m.flags);
  }
  o["pending detail rows"] = std::to_string(w.R().m_lNumConDetails);
  // A product is keyed by its text up to ": ", so that one left out keeps the others' keys.
  for (const std::string& p : w.products) {
    // "call 0 Member result: 'YTD'" becomes the key "product call 0 Member result" with the value
    // "'YTD'". A product without the separator is all key, with an empty value.
    const size_t colon = p.find(": ");
    o["product " + p.substr(0, colon)] = colon == std::string::npos ? "" : p.substr(colon + 2);
  }
  return o;
}

// What the next call of the rules object reads: its rules function, current
// data unit and validation mode.
Outcome State(World& w) {
  // Kept apart from Observe because Sweep judges it by another rule: a failed call may leave it as
  // it was or as the unfaulted call sets it, but not as a mixture of the two.
  CQxvDSRulesOM& q = w.R();
  return {{"rules function", std::to_string(q.m_lRulesFunction)},
          {"data unit", Join(std::vector<LONG>{q.m_lScenario, q.m_lYear, q.m_lPeriod, q.m_lEntity, q.m_lParent,
                                               q.m_lValue, q.m_lDefaultView})},
          {"validation mode", std::to_string(q.m_lValidationMode)}};
}

// A text with the times in it (a summary's start and end) as "(time)": two
// runs seldom start in the same second.
std::string Timeless(const std::u16string& text) {
  static const std::regex time("[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9]+:[0-9]+( [AP]M)?");
  return std::regex_replace(U8(text), time, "(time)");
}

std::vector<Report> Reports() {
  // Messages come first and log entries after them, so the comparisons check the order within each
  // group, not how the two were interleaved. The head must match exactly, while single texts may
  // be lost when memory runs out.
  std::vector<Report> out;
  for (const QxMemReport& r : QxMemReports())
    out.push_back({"report kind " + std::to_string(r.kind) + " " + QxHrText(r.hr) + " line " + std::to_string(r.line) +
                       " flags " + std::to_string(r.flag1) + "," + std::to_string(r.flag2),
                   {U8(r.file), U8(r.text0), Timeless(r.message), U8(r.param)},
                   r.kind == QX_MSG_WARNING && r.file == u"QxMemory"});
  for (const QxMemLogEntry& e : QxMemLogEntries())
    out.push_back({std::string("log ") + (e.error ? "error " : "warning ") + std::to_string(e.category),
                   {U8(e.file), U8(e.line), U8(e.message)},
                   !e.error && e.file == u"QxMemory"});
  return out;
}

// Whether the reports of a success under a fault are the unfaulted ones. Two
// differences are the component's own rules: a report whose own making failed
// for lack of memory is dropped or loses texts, as the reporting routine
// ignores its own failure; and the heap holder warns of a failed allocation
// before it tries again (the retry is what succeeded).
// Whether the unfaulted reports are all still made, in their order, each
// with the same kind, code, line and flags (what a swallowed failure keeps).
bool KeptReports(const std::vector<Report>& got, const std::vector<Report>& want) {
  // Walks both lists once. Reports in between are skipped, so extra ones are allowed: A, B, C
  // keeps A, C, but C, A does not. Stepping past each match stops one report from serving for two.
  size_t i = 0;
  for (const Report& w : want) {
    while (i < got.size() && got[i].head != w.head) ++i;
    if (i++ >= got.size()) return false;
  }
  return true;
}

bool SameReports(const std::vector<Report>& got, const std::vector<Report>& want, bool lackOfMemory) {
  // Stays just past the last match. With A, B, C wanted and A, C made, C is found after skipping
  // B, which passes for a lack of memory; for other faults the mismatch at B fails at once. The
  // final test catches wanted reports missing from the end.
  size_t j = 0;
  for (const Report& g : got) {
    if (g.heapWarning && lackOfMemory) continue;
    bool found = false;
    for (; j < want.size() && !found; ++j) {
      const Report& w = want[j];
      found = g.head == w.head && g.texts.size() == w.texts.size();
      for (size_t t = 0; found && t < g.texts.size(); ++t)
        found = g.texts[t] == w.texts[t] || (lackOfMemory && g.texts[t].empty());
      if (!found && !lackOfMemory) return false;  // only a lack of memory drops one
    }
    if (!found) return false;
  }
  return lackOfMemory || j == want.size();
}

// The references each registered class factory holds now: a creation that
// failed must give back the reference it took to the factory.
std::vector<ULONG> FactoryReferences() {
  std::vector<ULONG> refs;
  for (const CLSID& clsid : {CLSID_QxvRulesDataUnit, CLSID_QxvMDDataBuffer, CLSID_QMRErrorHandler,
                             CLSID_QxvDiagnosticLog, CLSID_QMRRulesInfo}) {
    IUnknown* factory = nullptr;
    if (FAILED(
            CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, reinterpret_cast<void**>(&factory))) ||
        !factory) {
      refs.push_back(0);
      continue;
    }
    // Release returns the count that is left, so this is the number held by others once our own
    // reference is gone. Once compares it before and after a run.
    refs.push_back(factory->Release());
  }
  return refs;
}

// What every call leaves however it ended: no allocation context, and a
// pool that the next statement's end gives back whole (a slot whose
// give-back failed stays lent until then).
void ExpectLeftClean(World& w) {
  CQxvDSRulesOM& q = w.R();
  EXPECT_EQ(q.m_bstrAllocEntityList, nullptr);
  EXPECT_EQ(q.m_bstrAllocEntityLabel, nullptr);
  if (!q.m_bInitialized) return;  // a failed Initialize leaves no pool
  // Does what the end of the next statement would do, so a slot still lent after this is one that
  // cannot be recovered.
  if (q.m_lentSlots != 0) {
    EXPECT_HR(S_OK, q.ReleaseAllDataCaches());
  }
  EXPECT_EQ(q.m_lentSlots, 0u) << "a pool slot stayed lent";
  for (LONG i = 0; i < 10; ++i) {
    // Starts as in use, so a read that fails without writing is not taken for a free slot.
    BYTE inUse = 1;
    EXPECT_TRUE(q.m_dataCacheInUse.GetAtUI1(i, &inUse));
    EXPECT_EQ(inUse, 0) << "pool slot " << i;
  }
}

}  // namespace

const char* PointName(int p) {
  static const char* const names[] = {"Allocation",          "ProcessHeap",         "HeapFree",
                                      "HeapCompact",         "SafeArrayCreate",     "SafeArrayRedim",
                                      "SafeArrayDestroy",    "SafeArrayGetElement", "SafeArrayPutElement",
                                      "SafeArrayAccessData", "SafeArrayGetBound",   "CreateMutex",
                                      "operator new"};
  // Checks the number of names, not their order. The order must follow the values of QxFault, with
  // operator new last, or a failing arm is described by the wrong name.
  static_assert(std::size(names) == kPoints);
  return names[p];
}

Outcomes Once(const Row& row, const Arm& arm) {
  Outcomes r;
  // Taken before the World exists and compared after it has been destroyed, so whatever the setup,
  // the call or the teardown keeps shows as a difference.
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
    row.prepare(w);
    // Preparation may inject faults and make reports of its own. Both are dropped so that the
    // reports read after the run belong to the row's call.
    QxMemResetFaults();
    QxMemClearReports();
    if (row.readBack) row.readBack(w);
    r.before = Observe(w);
    r.stateBefore = State(w);
    // The first read-back has added products to the list. They are already in `before` and must
    // not be counted again in `after`.
    w.products.clear();

    QxTestClearFaults();
    QxTestCountFaultPoints(true);
    QxTestCountNews(true);
    // operator new has a switch of its own; the other points share one. A negative point arms
    // nothing and gives the reference run, which still counts the calls.
    if (arm.point == kNewPoint)
      QxTestFailNewAfter(arm.skip);
    else if (arm.point >= 0)
      QxTestInjectFault(static_cast<QxFault>(arm.point), static_cast<unsigned>(arm.skip), 1, E_OUTOFMEMORY);
    // Counting and arming are set up first and then paused. From here on Live opens the window for
    // each call into the component.
    QxTestPauseFaultPoints(true);
    QxTestPauseNews(true);
    r.hr = row.run(w);
    r.refusedByDispatch = w.refusedByDispatch;
    for (int p = 0; p < kNewPoint; ++p) r.calls[p] = QxTestFaultPointCalls(static_cast<QxFault>(p));
    r.calls[kNewPoint] = QxTestNewCalls();
    // The skip is the number of calls let through, so a skip of 3 fails the fourth call and needs
    // at least four to have been made.
    r.fired = arm.point == kNewPoint ? QxTestNewFailureFired() : arm.point >= 0 && r.calls[arm.point] > arm.skip;
    // Cleared once the counts are read and before the read-back, which must show the state without
    // being struck itself.
    QxTestClearNewFaults();
    QxTestClearFaults();

    // Collected before the second read-back, which could add reports that are not the call's.
    for (const QxMemReport& report : QxMemReports()) r.reported.push_back(report.hr);
    r.reports = Reports();
    r.invoked = w.invoked;
    r.hostMessage = w.hostMessage;
    r.stateAfter = State(w);
    if (row.readBack) row.readBack(w);
    r.after = Observe(w);
    ExpectLeftClean(w);
  }
  EXPECT_EQ(FactoryReferences(), factories) << "a class factory kept a reference";
  if (arm.point == static_cast<int>(QxFault::SafeArrayDestroy)) {
    // A refused destruction keeps the array's blocks, and what its elements
    // hold: the objects of an array of interfaces stay for good.
    r.keptObjects = QxMemLiveObjects() - objects;
    KeptObjects() += r.keptObjects;
    EXPECT_GE(r.keptObjects, 0) << "in-memory objects over-released";
    EXPECT_GE(QxvModuleLockCount(), locks) << "component objects over-released";
  } else {
    EXPECT_EQ(QxMemLiveObjects(), objects) << "in-memory objects left behind";
    EXPECT_EQ(QxvModuleLockCount(), locks) << "component objects left behind";
    // A refused heap free leaves its block allocated by the nature of the fault, so blocks are not
    // counted for that arm. Object and lock counts are still held to the starting values.
    if (arm.point != static_cast<int>(QxFault::HeapFree)) {
      EXPECT_EQ(QxTestHeapBlocks(), heap) << "heap blocks left behind";
      EXPECT_EQ(QxTestPlatformBlocks(), blocks) << "texts or arrays left behind";
    }
  }
  return r;
}

// ---- the arms ---------------------------------------------------------------------

long& KeptObjects() {
  // A running total for the whole process, returned by reference so that Once can add to it.
  static long kept = 0;
  return kept;
}

// Under the sanitizers every call is armed: the whole sweep takes little
// more than a minute there on two cores. The plain build, the quick one,
// arms every tenth past the bound.
uint64_t Stride() {
#if defined(__SANITIZE_ADDRESS__)
  return 1;
#else
  return 10;
#endif
}

uint64_t ArmsFor(uint64_t n) {
  // Must count the same arms as the loop in Sweep. With 25 calls past the bound and a stride of
  // 10, the rounding up gives 3 more, at offsets 0, 10 and 20. The condition keeps the unsigned
  // subtraction from wrapping when n is below the bound.
  const uint64_t bound = std::min(n, kBound);
  return bound + (n > kBound ? (n - kBound + Stride() - 1) / Stride() : 0);
}

namespace {

std::string Describe(const Arm& a) {
  return std::string(PointName(a.point)) + " failing at call " + std::to_string(a.skip);
}

std::string Diff(const Outcome& got, const Outcome& want) {
  std::string diff;
  // A changed value appears twice, once as what the run has and once as what was wanted; an item
  // on one side appears once.
  for (const auto& [k, v] : got)
    if (!want.count(k) || want.at(k) != v) diff += "  has " + k + " = " + v + "\n";
  for (const auto& [k, v] : want)
    if (!got.count(k) || got.at(k) != v) diff += "  wants " + k + " = " + v + "\n";
  return diff;
}

void ExpectSame(const Outcome& got, const Outcome& want, const char* what) {
  if (got != want) ADD_FAILURE() << what << ":\n" << Diff(got, want);
}

// Each item as before the call or as the unfaulted call left it.
void ExpectWithin(const Outcome& before, const Outcome& after, const Outcome& got, const char* what) {
  // Takes the keys of all three outcomes, so that an item that vanished or appeared is checked
  // too, with "(none)" standing for its absence. If a cell was 1 before and 2 after the unfaulted
  // call, 1 and 2 pass and 3 does not.
  std::map<std::string, int> keys;
  for (const Outcome* o : {&before, &after, &got})
    for (const auto& kv : *o) keys[kv.first];
  const auto at = [](const Outcome& o, const std::string& k) { return o.count(k) ? o.at(k) : "(none)"; };
  std::string diff;
  for (const auto& [k, unused] : keys)
    if (at(got, k) != at(before, k) && at(got, k) != at(after, k))
      diff += "  " + k + " = " + at(got, k) + ", before " + at(before, k) + ", unfaulted " + at(after, k) + "\n";
  if (!diff.empty()) ADD_FAILURE() << what << ":\n" << diff;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s.empty() ? "  (none)\n" : s;
}
std::string Lines(const std::vector<Report>& reports) {
  std::vector<std::string> lines;
  for (const Report& r : reports) lines.push_back(r.Line());
  return Lines(lines);
}

}  // namespace

size_t Sweep(const Row& row) {
  Once(row, {});  // the first run of the process makes what later runs find made
  const Outcomes reference = Once(row, {});
  EXPECT_HR(S_OK, reference.hr) << row.name << " fails unfaulted; reports:\n" << Lines(reference.reports);
  const std::string entry = std::string(row.table) + "." + U8(row.entry);
  // Ties the row to the table entry it claims to cover; otherwise a row could pass while calling
  // something else.
  EXPECT_NE(std::find(reference.invoked.begin(), reference.invoked.end(), entry), reference.invoked.end())
      << row.name << " does not call " << entry << "; it calls:\n"
      << Lines(reference.invoked);
  // If the unfaulted call left no trace, a faulted run that did nothing would look just like a
  // complete one.
  EXPECT_NE(reference.after, reference.before) << row.name << " changes nothing to compare";
  // The arms are judged against the reference, so they are not run when it is wrong. This also
  // stops after a failure recorded earlier in the same test.
  if (::testing::Test::HasFailure()) return 0;
  std::string counts;
  size_t arms = 0;
  for (int p = 0; p < kPoints; ++p) {
    const uint64_t n = reference.calls[p];
    if (n) counts += " " + std::string(PointName(p)) + " " + std::to_string(n);
    // Arms every call up to the bound and then one in each stride. ArmsFor has to be changed along
    // with this step.
    for (uint64_t skip = 0; skip < n; skip = skip < kBound ? skip + 1 : skip + Stride()) {
      const Arm arm{p, skip};
      SCOPED_TRACE(Describe(arm));
      const Outcomes r = Once(row, arm);
      ++arms;
      if (!r.fired) {
        ADD_FAILURE() << "the armed call was not reached: the unfaulted run differs from this one";
        return arms;
      }
      // Every arm must start from the same data, or the comparisons with the reference below would
      // mean nothing.
      EXPECT_EQ(r.before, reference.before);
      std::string reported;
      for (HRESULT hr : r.reported) {
        const char* name = QxHResultName(hr);
        reported += " " + std::string(name ? name : "?");
      }
      SCOPED_TRACE("reported:" + reported);
      if (SUCCEEDED(r.hr)) {
        // SUCCEEDED also lets through codes such as S_FALSE; a faulted success must be plain S_OK
        // like the reference.
        EXPECT_HR(S_OK, r.hr);
        if (row.swallowed)
          ExpectWithin(r.before, reference.after, r.after, "S_OK that wrote what the unfaulted call does not");
        else
          ExpectSame(r.after, reference.after, "S_OK with another outcome");
        ExpectSame(r.stateAfter, reference.stateAfter, "S_OK with another state");
        // Every platform fault is injected with E_OUTOFMEMORY, but just these three points count
        // as a real lack of memory. At the others, reports must not be dropped or lose their
        // texts.
        const bool lackOfMemory = arm.point == kNewPoint || arm.point == static_cast<int>(QxFault::Allocation) ||
                                  arm.point == static_cast<int>(QxFault::ProcessHeap);
        // A swallowed lack of memory may take any report with it.
        if (row.swallowed ? !lackOfMemory && !KeptReports(r.reports, reference.reports)
                          : !SameReports(r.reports, reference.reports, lackOfMemory))
          ADD_FAILURE() << "S_OK with other reports:\n"
                        << Lines(r.reports) << "where the unfaulted call made:\n"
                        << Lines(reference.reports);
      } else {
        if (!r.hostMessage.empty()) {
          // The host double drove the call: its message names the step that failed.
        } else if (!r.refusedByDispatch && !row.unreported) {
          EXPECT_NE(std::find(r.reported.begin(), r.reported.end(), r.hr), r.reported.end())
              << std::hex << r.hr << " was not reported";
        }
        // A row marked partial may have written some of its items before failing. Without the
        // mark, a failed call must leave everything that Observe sees untouched.
        if (row.partial)
          ExpectWithin(r.before, reference.after, r.after, "a failure that wrote what the unfaulted call does not");
        else
          ExpectSame(r.after, r.before, "a failure that changed what it found");
        if (r.stateAfter != reference.stateAfter && r.stateAfter != r.stateBefore)
          ADD_FAILURE() << "a failure that left the state neither as it was nor as the unfaulted call leaves it:\n"
                        << Diff(r.stateAfter, reference.stateAfter);
      }
      // Also keeps a broken row from repeating the same failure over hundreds of arms.
      if (::testing::Test::HasFailure()) return arms;  // the first arm that fails says enough
    }
  }
  std::printf("fault sweep: %s: %zu arms (calls passed:%s)\n", row.name, arms, counts.c_str());
  std::fflush(stdout);
  return arms;
}

// ---- the tables ------------------------------------------------------------------

const std::vector<Table>& AllTables() {
  // Every table the component declares, so that a new one has no row and fails.
#define QXV_SWEEP_TABLE(Itf) {#Itf, &QxDispTableOf<Itf>},
  // The macro turns each interface into its name and a pointer to its table function. That spelled
  // name is what a row's table must match, since Sweep compares it with what EntryOf returns.
  static const std::vector<Table> tables = {QXV_FOR_EACH_DISPATCH_INTERFACE(QXV_SWEEP_TABLE)};
#undef QXV_SWEEP_TABLE
  return tables;
}

std::list<std::string>& Names() {
  // A list does not move its elements when it grows, so pointers into stored names, such as a
  // row's name, stay valid.
  static std::list<std::string> names;
  return names;
}

const std::vector<Row>& AllRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> all;
    // Each group's temporary vector lives until its inner loop ends, so its rows can be moved out.
    // The whole collection is built once, on first use.
    for (auto group : {&RulesObjectRows, &HostRows, &DimensionRows, &ObjectRows})
      for (Row& r : group()) all.push_back(std::move(r));
    return all;
  }();
  return rows;
}

}  // namespace qx_sweep
