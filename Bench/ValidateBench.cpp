// ValidateBench.cpp - checking a rule file of N lines through ValidateVBScript
// over the sample application, for N = 10^3 to 10^6, against a hand-written
// loop doing the same checks in the same run: it cuts the same text into
// lines, joins continued ones, skips the comments and resolves the same
// arguments straight through the POV parser and the label lookups. Two files
// of the same calls: one statement a line, and as authors also write them,
// with continuations, statements joined by ":" and one-line Ifs (a line of
// N is then one logical line, some of two physical ones). After the table it
// prints lines per second, the ratio to the hand-written loop and
// t(10N)/t(N). Two more files hold long statements, whose check must stay
// linear in their size: N continued lines of one statement, and N calls on
// one physical line, each call's argument a variable (one information
// finding a call); for them it prints the time per byte, the heap peak and
// the bytes of the findings' texts per byte of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "MemBuilder.h"
#include "MemReports.h"
#include "MemServer.h"
#include "QxBenchHeap.h"
#include "QxBenchHeapCounter.h"
#include "QxBenchRatioReporter.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

using namespace qx_sample;

// The lines of a realistic rule file, repeated: comments, blank lines, cell
// reads and writes, member tests, a variable, and now and then a mistake.
struct Template {
  const char* line;
  const char16_t* argument;  // what the hand-written loop resolves, or null
  bool pov;                  // a POV, else an account label
};
const Template kTemplates[] = {
    {"' Gross margin and the products' share of it", nullptr, false},
    {"dSales = QX.GetCell(\"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\")",
     u"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None", true},
    {"dCogs = QX.GetCell(\"A#COGS.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\") ' the cost side",
     u"A#COGS.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None", true},
    {"", nullptr, false},
    {"If QX.Account.IsBase(\"GrossMargin\", \"Sales\") Then", u"Sales", false},
    {"    QX.SetDataWithPOV \"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", \"1500\", \"False\"",
     u"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", true},
    {"End If", nullptr, false},
    {"dUnits = QX.GetCellNoData(sUnitsPOV, bNoData)", nullptr, false},
    {"REM the units are read above", nullptr, false},
    {"dPrice = QX.GetCell(\"A#Price.I#[ICP None].C1#Gadgets.C2#None.C3#None.C4#None\")",
     u"A#Price.I#[ICP None].C1#Gadgets.C2#None.C3#None.C4#None", true},
};
constexpr size_t kNumTemplates = sizeof kTemplates / sizeof kTemplates[0];
// The same lines with the same checks, written with continuations, ":" and
// one-line Ifs.
const char* const kJoinedLines[kNumTemplates] = {
    "' Gross margin and the products' share of it",
    "dSales = QX.GetCell( _\r\n    \"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\")",
    "dCogs = QX.GetCell(\"A#COGS.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\") : dMargin = dSales - dCogs ' costs",
    "",
    "If QX.Account.IsBase(\"GrossMargin\", \"Sales\") Then bBase = True Else bBase = False",
    "    QX.SetDataWithPOV \"W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", _\r\n        1500, False",
    "End If : dX = 0",
    "dUnits = QX.GetCellNoData(sUnitsPOV, bNoData) : REM the units are read here",
    "REM the units are read above",
    "dPrice = QX.GetCell(\"A#Price.I#[ICP None].C1#Gadgets.C2#None.C3#None.C4#None\")",
};
// Every hundredth line names an account the application does not have.
const char kMistake[] = "dX = QX.GetCell(\"A#Sale.C1#Widgets\")";
const char kJoinedMistake[] = "dX = QX.GetCell( _\r\n    \"A#Sale.C1#Widgets\")";

const Template& TemplateOf(size_t i) { return kTemplates[i % kNumTemplates]; }
bool IsMistake(size_t i) { return i % 100 == 99; }

std::string RuleText(size_t lines, bool joined) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    const char* line = joined ? (IsMistake(i) ? kJoinedMistake : kJoinedLines[i % kNumTemplates])
                              : (IsMistake(i) ? kMistake : TemplateOf(i).line);
    text += std::string(line) + "\r\n";
  }
  return text;
}

// A statement of n calls whose argument is a variable: continued over n
// lines, or all on one physical line.
std::string LongStatementText(size_t n, bool continued) {
  std::string text = "x = QX.GetCell(sPOV)";
  for (size_t i = 1; i < n; ++i) text += continued ? " _\r\n    + QX.GetCell(sPOV)" : " + QX.GetCell(sPOV)";
  return text + "\r\n";
}

// One rules object over the sample application, kept for the whole run.
struct World {
  World() {
    rules = QxvMakeObject<CQxvDSRulesOM>();
    BSTR name = server.NewAppName();
    ok = SUCCEEDED(rules->Initialize(name, server.MemberList(), server.Metadata(), server.Data(),
                                     server.CalcStatus(), server.SystemInfo(), server.SQL(), server.OrgByPeriod(),
                                     server.Security())) &&
         SUCCEEDED(rules->SetRulesFunction(0));
    SysFreeString(name);
  }
  ~World() { rules.Reset(); }
  QxMemClassRegistration classes;
  QxMemServer server{QxMemBuildSampleApp()};
  QxComPtr<CQxvObject<CQxvDSRulesOM>> rules;
  bool ok = false;
};
World* g_world = nullptr;

// The bytes of a text in a VARIANT.
VARIANT BytesOf(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  SAFEARRAYBOUND bound{static_cast<ULONG>(text.size()), 0};
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreate(VT_UI1, 1, &bound);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  std::memcpy(data, text.data(), text.size());
  SafeArrayUnaccessData(v.parray);
  return v;
}

// The bytes of a rule file of n lines in a VARIANT, made once per size and shape.
const VARIANT& RuleBytes(size_t n, bool joined) {
  static std::map<std::pair<size_t, bool>, VARIANT>* files = new std::map<std::pair<size_t, bool>, VARIANT>;
  auto it = files->find({n, joined});
  if (it != files->end()) return it->second;
  return (*files)[{n, joined}] = BytesOf(RuleText(n, joined));
}

// The same for a long statement of n calls.
const VARIANT& LongStatementBytes(size_t n, bool continued) {
  static std::map<std::pair<size_t, bool>, VARIANT>* files = new std::map<std::pair<size_t, bool>, VARIANT>;
  auto it = files->find({n, continued});
  if (it != files->end()) return it->second;
  return (*files)[{n, continued}] = BytesOf(LongStatementText(n, continued));
}

// Runs one check; the number of findings, or -1 when the check failed.
// *textBytes, when given, receives the bytes of the findings' five texts.
LONG Validate(const VARIANT& file, size_t* textBytes = nullptr) {
  VARIANT_BOOL errors, warnings, info;
  VARIANT v[5];
  for (VARIANT& x : v) VariantInit(&x);
  const HRESULT hr =
      g_world->rules->ValidateVBScript(0x0409, file, &errors, &warnings, &info, &v[0], &v[1], &v[2], &v[3], &v[4]);
  LONG upper = -1;
  if (SUCCEEDED(hr) && v[0].vt == (VT_ARRAY | VT_I4)) SafeArrayGetUBound(v[0].parray, 1, &upper);
  if (textBytes) {
    *textBytes = 0;
    for (int a = 2; a < 5 && SUCCEEDED(hr); ++a) {
      BSTR* texts = nullptr;
      if (v[a].vt != (VT_ARRAY | VT_BSTR) || FAILED(SafeArrayAccessData(v[a].parray, reinterpret_cast<void**>(&texts))))
        continue;
      for (LONG i = 0; i <= upper; ++i) *textBytes += SysStringByteLen(texts[i]);
      SafeArrayUnaccessData(v[a].parray);
    }
  }
  for (VARIANT& x : v) VariantClear(&x);
  return SUCCEEDED(hr) ? upper + 1 : -1;
}

// The error handler's record grows with every refused label; it is emptied outside the timing.
void ClearReports(benchmark::State& state) {
  state.PauseTiming();
  QxMemClearReports();
  state.ResumeTiming();
}

// Each benchmark checks its file once untimed first: the heap keeps the
// pages then, so the first timed run of a large file does not pay the
// kernel's first touch of them (a 10^6-line file runs once or twice).
void BM_ValidateVBScript(benchmark::State& state, bool joined) {
  const size_t n = static_cast<size_t>(state.range(0));
  const VARIANT& file = RuleBytes(n, joined);
  Validate(file);
  for (auto _ : state) {
    ClearReports(state);
    if (Validate(file) != static_cast<LONG>(n / 100 + n / kNumTemplates)) state.SkipWithError("wrong findings");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// The same work written by hand: widen the bytes, cut the lines, join the
// continued ones, skip the comments, and resolve the same arguments in
// validation mode.
size_t HandCheck(const VARIANT& file) {
  CQxvDSRulesOM& rules = *g_world->rules;
  QxCriticalSectionLock lock(rules.m_csObject);
  rules.SetValidationMode(1);
  void* data = nullptr;
  SafeArrayAccessData(file.parray, &data);
  const char* bytes = static_cast<const char*>(data);
  const size_t size = file.parray->rgsabound[0].cElements;
  std::u16string text(bytes, bytes + size);
  SafeArrayUnaccessData(file.parray);
  size_t resolved = 0, line = 0;
  for (size_t start = 0; start < text.size(); ++line) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    // A line whose last character before CR LF is an underscore goes on.
    while (end + 1 < text.size() && end >= 2 && text[end - 2] == u'_') {
      end = text.find(u'\n', end + 1);
      if (end == std::u16string::npos) end = text.size();
    }
    CWideString l(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
    l.TrimLeft(u" \t");
    if (l.IsEmpty() || l.GetAt(0) == u'\'' || l.Find(u"QX.") == CWideString::npos) continue;
    LONG id[13];
    if (IsMistake(line)) {
      CWideString pov(u"A#Sale.C1#Widgets");
      resolved += FAILED(rules.GetIDsFromPOVString(pov, FALSE, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5],
                                                   &id[6], &id[7], &id[8], &id[9], &id[10], &id[11], &id[12],
                                                   FALSE, FALSE));
      continue;
    }
    const Template& t = TemplateOf(line);
    if (!t.argument) continue;
    CWideString argument(t.argument);
    HRESULT hr = t.pov ? rules.GetIDsFromPOVString(argument, FALSE, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5],
                                                   &id[6], &id[7], &id[8], &id[9], &id[10], &id[11], &id[12],
                                                   FALSE, FALSE)
                       : rules.m_pAccountObj->GetMemberID(argument, &id[7]);
    resolved += SUCCEEDED(hr);
  }
  rules.SetValidationMode(0);
  return resolved;
}

void BM_HandWrittenLoop(benchmark::State& state, bool joined) {
  const size_t n = static_cast<size_t>(state.range(0));
  const VARIANT& file = RuleBytes(n, joined);
  HandCheck(file);
  for (auto _ : state) {
    ClearReports(state);
    benchmark::DoNotOptimize(HandCheck(file));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// A long statement: one information finding per call. The counters give
// the heap peak of one check and the bytes of its findings' texts, each per
// byte of the file.
void BM_ValidateLongStatement(benchmark::State& state, bool continued) {
  const size_t n = static_cast<size_t>(state.range(0));
  const VARIANT& file = LongStatementBytes(n, continued);
  const double bytes = static_cast<double>(file.parray->rgsabound[0].cElements);
  size_t textBytes = 0;
  qx_bench::StartCounting();
  Validate(file, &textBytes);
  qx_bench::StopCounting();
  state.counters["peak/B"] = static_cast<double>(qx_bench::g_peakBytes.load()) / bytes;
  state.counters["out/B"] = static_cast<double>(textBytes) / bytes;
  for (auto _ : state) {
    ClearReports(state);
    if (Validate(file) != static_cast<LONG>(n)) state.SkipWithError("wrong findings");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// The least a check of such a statement does, by hand: widen the bytes and
// keep each call's argument as the text of its finding.
void BM_HandLongStatement(benchmark::State& state, bool continued) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string file = LongStatementText(n, continued);
  const size_t size = file.size();
  for (auto _ : state) {
    std::u16string text(file.begin(), file.end());
    std::vector<std::u16string> findings;
    const std::u16string_view call(u"QX.GetCell(");
    for (size_t at = text.find(call); at != std::u16string::npos; at = text.find(call, at + 1)) {
      const size_t from = at + call.size(), to = text.find(u')', from);
      findings.emplace_back(text, from, to - from);
    }
    if (findings.size() != n) state.SkipWithError("wrong findings");
    benchmark::DoNotOptimize(findings.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// Three sizes ten times apart (Range would add the powers of ten between them).
#define QX_LONG_STATEMENT_BENCH(f, name, continued, from, to) \
  BENCHMARK_CAPTURE(f, name, continued)->Arg(from)->Arg(from * 10)->Arg(to)->Unit(benchmark::kMillisecond)
QX_LONG_STATEMENT_BENCH(BM_ValidateLongStatement, continued, true, 400, 40000);
QX_LONG_STATEMENT_BENCH(BM_HandLongStatement, continued, true, 400, 40000);
QX_LONG_STATEMENT_BENCH(BM_ValidateLongStatement, oneline, false, 400, 40000);
QX_LONG_STATEMENT_BENCH(BM_HandLongStatement, oneline, false, 400, 40000);

#define QX_VALIDATE_BENCH(f, name, joined) \
  BENCHMARK_CAPTURE(f, name, joined)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)
QX_VALIDATE_BENCH(BM_ValidateVBScript, lines, false);
QX_VALIDATE_BENCH(BM_HandWrittenLoop, lines, false);
QX_VALIDATE_BENCH(BM_ValidateVBScript, joined, true);
QX_VALIDATE_BENCH(BM_HandWrittenLoop, joined, true);

// Prints the table as usual, then per N the lines per second of the check
// and of the hand-written loop, their ratio and t(10N)/t(N) (from the
// medians of the repetitions when there are several).
class ValidateReporter : public QxBenchRatioReporter {
 public:
  ValidateReporter() : QxBenchRatioReporter("BM_HandWrittenLoop", "the hand-written loop") {}

  void PrintSummary() const {
    for (const char* shape : {"lines", "joined"}) {
      std::printf("\n%-7s %8s %14s %16s %9s %12s\n", "file", "lines", "lines/s", "hand lines/s", "ratio",
                  "t(10N)/t(N)");
      for (long n = 1000; n <= 1000000; n *= 10) {
        const std::string name = std::string("/") + shape + "/";
        const double t = TimeOf("BM_ValidateVBScript" + name + std::to_string(n));  // ns per whole file
        if (t <= 0) continue;
        const double bare = TimeOf("BM_HandWrittenLoop" + name + std::to_string(n));
        const double next = TimeOf("BM_ValidateVBScript" + name + std::to_string(n * 10));
        std::printf("%-7s %8ld %14.0f %16.0f %8.2fx", shape, n, n / t * 1e9, bare > 0 ? n / bare * 1e9 : 0.0,
                    bare > 0 ? t / bare : 0.0);
        if (next > 0)
          std::printf(" %12.2f\n", next / t);
        else
          std::printf(" %12s\n", "-");
      }
    }
    // The long statements: N calls, the file's bytes, ns per byte of the
    // check and of the hand-written loop, and t(10N)/t(N).
    for (const auto& [shape, first] : {std::pair<const char*, long>{"continued", 400}, {"oneline", 400}}) {
      std::printf("\n%-10s %8s %10s %10s %12s %9s %12s\n", "statement", "calls", "bytes", "ns/byte", "hand ns/byte",
                  "ratio", "t(10N)/t(N)");
      for (long n = first; n <= first * 100; n *= 10) {
        const std::string name = std::string("/") + shape + "/";
        const double t = TimeOf("BM_ValidateLongStatement" + name + std::to_string(n));
        if (t <= 0) continue;
        const double bytes = static_cast<double>(LongStatementText(static_cast<size_t>(n), shape[0] == 'c').size());
        const double hand = TimeOf("BM_HandLongStatement" + name + std::to_string(n));
        const double next = TimeOf("BM_ValidateLongStatement" + name + std::to_string(n * 10));
        std::printf("%-10s %8ld %10.0f %10.2f %12.2f %8.2fx", shape, n, bytes, t / bytes, hand / bytes,
                    hand > 0 ? t / hand : 0.0);
        if (next > 0)
          std::printf(" %12.2f\n", next / t);
        else
          std::printf(" %12s\n", "-");
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  qx_bench::KeepHeapPages();
  g_world = new World;
  // A hundred lines: ten information findings (the variable) and one mistake.
  if (!g_world->ok || Validate(RuleBytes(100, false)) != 1 + 10 || Validate(RuleBytes(100, true)) != 1 + 10) {
    std::fprintf(stderr, "the rule file did not give the findings it holds\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ValidateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  delete g_world;
  return 0;
}
