// ParseBench.cpp - the cost of splitting and tokenizing a typical statement,
// and of a hit, a miss and a miss with its addition in each parse cache with
// 1, 2, 4 and 8 threads on one cache, against a bare loop that turns the same
// statement into postfix over its characters. The ratios to the loop are
// printed after the table, then the hits and the misses
// with additions per second of each cache by threads, and the first fill of
// an empty cache at three sizes.
// A hit copies the entry's value out, as the expression engine takes it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "QxBenchHeap.h"
#include "QxBenchRatioReporter.h"
#include "QxTokenizer.h"
#include "QxvMemberIDs.h"
#include "WideString.h"

namespace {

const char16_t kStatement[] =
    u"A#NetSales.C1#AllProducts = A#GrossSales.C1#AllProducts - A#Returns.C1#AllProducts * 1.5 + "
    u"(A#Rebates - A#Fees) / 2";
constexpr size_t kStatementLength = sizeof(kStatement) / sizeof(kStatement[0]) - 1;

// Entries in each cache before the runs: a rule file's worth of statements.
constexpr int kEntries = 1000;

// ---- the yardstick --------------------------------------------------------------

struct BareToken {
  uint16_t start;
  uint16_t length;
  uint8_t kind;
};

int Precedence(char16_t op) { return op == u'*' || op == u'/' ? 2 : 1; }

// Splits at "=" and turns the right side into postfix tokens: no locale, no
// relative offsets, no embedded calls, no checks, no allocation.
size_t BareLoopPostfix(const char16_t* s, size_t n, BareToken* out, size_t* destinationEnd) {
  size_t i = 0, count = 0, top = 0;
  char16_t stack[64];
  while (i < n && s[i] != u'=') ++i;
  *destinationEnd = i++;
  while (i < n) {
    const char16_t c = s[i];
    if (c == u' ') {
      ++i;
    } else if (c == u'(') {
      stack[top++] = c;
      ++i;
    } else if (c == u')') {
      while (top > 0 && stack[top - 1] != u'(') out[count++] = {0, 1, static_cast<uint8_t>(stack[--top])};
      if (top > 0) --top;
      ++i;
    } else if (c == u'+' || c == u'-' || c == u'*' || c == u'/') {
      while (top > 0 && stack[top - 1] != u'(' && Precedence(stack[top - 1]) >= Precedence(c))
        out[count++] = {0, 1, static_cast<uint8_t>(stack[--top])};
      stack[top++] = c;
      ++i;
    } else {
      const size_t start = i;
      const bool number = c >= u'0' && c <= u'9';
      while (i < n && s[i] != u' ' && s[i] != u')' && s[i] != u'+' && s[i] != u'-' && s[i] != u'*' && s[i] != u'/')
        ++i;
      out[count++] = {static_cast<uint16_t>(start), static_cast<uint16_t>(i - start),
                      static_cast<uint8_t>(number ? QXV_TOKEN_NUMBER : QXV_TOKEN_POV)};
    }
  }
  while (top > 0) out[count++] = {0, 1, static_cast<uint8_t>(stack[--top])};
  return count;
}

// ---- the real thing ---------------------------------------------------------------

struct Tokenized {
  CWideString destination;
  CStringArray texts;
  CByteArray kinds;
};

bool Tokenize(const char16_t* statement, Tokenized& t) {
  CWideString text(statement);
  t.texts.clear();
  t.kinds.clear();
  return SUCCEEDED(QxSplitAssignment(text, t.destination)) && SUCCEEDED(QxParseExpression(text, t.texts, t.kinds));
}

// The base text with a number after its first member label, where the keys
// of one rule file tend to differ.
CWideString NumberedKey(const char16_t* base, int i) {
  const std::u16string text(base);
  const size_t at = std::min(text.find_first_of(u". "), text.size());
  CWideString key;
  key.Format(u"%s%d%s", text.substr(0, at), i, text.substr(at));
  return key;
}

struct Caches {
  CQxvExpParseCache statements{100000};
  CQxvExpParseCache expressions{100000};
  CQxvPOVParseCache povs{100000};
  // Limit kEntries: every addition of a new key past it evicts.
  CQxvExpParseCache statementsFull{kEntries};
  CQxvExpParseCache expressionsFull{kEntries};
  CQxvPOVParseCache povsFull{kEntries};
  std::vector<CWideString> statementKeys, expressionKeys, povKeys;
  Tokenized parsed;
  CWideString app{u"Finance"};
};

Caches* g_caches = nullptr;

void Fill() {
  g_caches = new Caches;
  Caches& c = *g_caches;
  if (!Tokenize(kStatement, c.parsed)) std::abort();
  const LONG ids[6] = {100, kQxvICPNone, 0, 0, 0, 0};
  for (int i = 0; i < kEntries; ++i) {
    c.statementKeys.push_back(NumberedKey(kStatement, i));
    c.expressionKeys.push_back(NumberedKey(u"A#GrossSales.C1#AllProducts - A#Returns", i));
    c.povKeys.push_back(NumberedKey(u"A#NetSales.C1#AllProducts", i));
    c.statements.AddLocked(c.statementKeys.back(), c.parsed.destination, c.parsed.texts, c.parsed.kinds);
    c.expressions.AddLocked(c.expressionKeys.back(), CWideString(), c.parsed.texts, c.parsed.kinds);
    c.povs.AddLocked(c.app, c.povKeys.back(), ids);
    c.statementsFull.AddLocked(c.statementKeys.back(), c.parsed.destination, c.parsed.texts, c.parsed.kinds);
    c.expressionsFull.AddLocked(c.expressionKeys.back(), CWideString(), c.parsed.texts, c.parsed.kinds);
    c.povsFull.AddLocked(c.app, c.povKeys.back(), ids);
  }
}

// ---- benchmarks -----------------------------------------------------------------

void BM_BareLoop(benchmark::State& state) {
  BareToken tokens[64];
  size_t destinationEnd = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BareLoopPostfix(kStatement, kStatementLength, tokens, &destinationEnd));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareLoop);

void BM_Tokenize(benchmark::State& state) {
  Tokenized t;
  for (auto _ : state) {
    if (!Tokenize(kStatement, t)) state.SkipWithError("the statement did not parse");
    benchmark::DoNotOptimize(t.texts.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tokenize);

enum class Cache { Statement, Expression, POV };

const std::vector<CWideString>& KeysOf(Cache which) {
  return which == Cache::Statement ? g_caches->statementKeys
                                   : which == Cache::Expression ? g_caches->expressionKeys : g_caches->povKeys;
}

// A hit copies the entry's value out, as the expression engine and the POV
// parser take it: into the thread's one result, whose room the next copy reuses.
bool Find(Cache which, bool full, const CWideString& key, CQxvExpParseResult& r) {
  Caches& c = *g_caches;
  if (which == Cache::POV) {
    LONG ids[6];
    return (full ? c.povsFull : c.povs).FindLocked(c.app, key, ids);
  }
  CQxvExpParseCache& cache = which == Cache::Statement ? (full ? c.statementsFull : c.statements)
                                                       : (full ? c.expressionsFull : c.expressions);
  return cache.FindLocked(key, r) && r.tokenTexts.size() == c.parsed.texts.size();
}

void Add(Cache which, const CWideString& key) {
  Caches& c = *g_caches;
  static const LONG ids[6] = {100, kQxvICPNone, 0, 0, 0, 0};
  if (which == Cache::POV)
    c.povsFull.AddLocked(c.app, key, ids);
  else
    (which == Cache::Statement ? c.statementsFull : c.expressionsFull)
        .AddLocked(key, which == Cache::Statement ? c.parsed.destination : CWideString(), c.parsed.texts,
                   c.parsed.kinds);
}

void BM_HitCopied(benchmark::State& state, Cache which) {
  const std::vector<CWideString>& keys = KeysOf(which);
  size_t i = static_cast<size_t>(state.thread_index()) * 131;
  CQxvExpParseResult r;
  for (auto _ : state) {
    if (!Find(which, false, keys[i++ % keys.size()], r)) state.SkipWithError("a present key missed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Miss(benchmark::State& state, Cache which) {
  const CWideString key = NumberedKey(u"A#NotThere", state.thread_index());
  CQxvExpParseResult r;
  for (auto _ : state) {
    if (Find(which, false, key, r)) state.SkipWithError("an absent key hit");
  }
  state.SetItemsProcessed(state.iterations());
}

// A miss as its caller meets it: the lookup fails, and the parsed result is added
// to a full cache, whose additions keep evicting.
void BM_MissAndAdd(benchmark::State& state, Cache which) {
  std::vector<CWideString> fresh;
  for (int i = 0; i < 4096; ++i) fresh.push_back(NumberedKey(u"A#New", state.thread_index() * 100000 + i));
  size_t i = 0;
  CQxvExpParseResult r;
  for (auto _ : state) {
    const CWideString& key = fresh[i++ % fresh.size()];
    if (!Find(which, true, key, r)) Add(which, key);
  }
  state.SetItemsProcessed(state.iterations());
}

// The first fill of an empty cache whose limit is the number of keys: N
// additions of new keys, none of which evicts. Its cost per addition must not
// grow with N.
const std::vector<CWideString>& FillKeys(size_t n) {
  static std::vector<CWideString> keys;
  while (keys.size() < n) keys.push_back(NumberedKey(u"A#GrossSales.C1#AllProducts - A#Returns", static_cast<int>(keys.size())));
  return keys;
}

// One fill runs untimed first: with the heap's pages kept, the timed fills
// measure the cache, not the kernel's first touch of a gigabyte.
void BM_FirstFill(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<CWideString>& keys = FillKeys(n);
  const Caches& c = *g_caches;
  const auto fill = [&] {
    auto cache = std::make_unique<CQxvExpParseCache>(static_cast<ULONG>(n));
    for (size_t i = 0; i < n; ++i)
      if (!cache->AddLocked(keys[i], CWideString(), c.parsed.texts, c.parsed.kinds)) state.SkipWithError("an addition failed");
    return cache;
  };
  fill().reset();
  for (auto _ : state) {
    auto cache = fill();
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_FirstFill)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void PrintFirstFill(const QxBenchRatioReporter& reporter) {
  std::printf("\nFirst fill of an empty cache, time per addition:\n");
  const double base = reporter.TimeOf("BM_FirstFill/10000/min_time:0.500") / 1e4;
  for (long n : {10000L, 100000L, 1000000L}) {
    const double t = reporter.TimeOf("BM_FirstFill/" + std::to_string(n) + "/min_time:0.500") / static_cast<double>(n);
    if (t > 0) std::printf("  N = %7ld  %8.1f ns/addition  (%.2fx N = 10000)\n", n, t, base > 0 ? t / base : 0.0);
  }
}

#define QX_CACHE_BENCHMARKS(op, cache) \
  BENCHMARK_CAPTURE(op, cache, Cache::cache)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()
QX_CACHE_BENCHMARKS(BM_HitCopied, Statement);
QX_CACHE_BENCHMARKS(BM_HitCopied, Expression);
QX_CACHE_BENCHMARKS(BM_HitCopied, POV);
QX_CACHE_BENCHMARKS(BM_Miss, Statement);
QX_CACHE_BENCHMARKS(BM_Miss, Expression);
QX_CACHE_BENCHMARKS(BM_Miss, POV);
QX_CACHE_BENCHMARKS(BM_MissAndAdd, Statement);
QX_CACHE_BENCHMARKS(BM_MissAndAdd, Expression);
QX_CACHE_BENCHMARKS(BM_MissAndAdd, POV);

// Operations per second of each cache with 1 to 8 threads, and each as a
// multiple of one thread's (wall time per operation over all threads).
void PrintScaling(const QxBenchRatioReporter& reporter, const char* title, const char* op,
                  std::initializer_list<const char*> caches, bool againstTokenizing) {
  const double tokenize = reporter.TimeOf("BM_Tokenize");
  std::printf("\n%s (and against one thread):\n", title);
  for (const char* cache : caches) {
    const std::string base = std::string(op) + "/" + cache + "/real_time/threads:";
    const double one = reporter.TimeOf(base + "1");
    if (one <= 0) continue;
    std::printf("  %-10s", cache);
    for (int threads : {1, 2, 4, 8}) {
      const double ns = reporter.TimeOf(base + std::to_string(threads));
      if (ns > 0) std::printf("  %d: %6.2f M/s (%4.2fx)", threads, 1e3 / ns, one / ns);
    }
    if (againstTokenizing && tokenize > 0 && std::string(cache) != "POV")
      std::printf("  a hit is %.1fx cheaper than tokenizing", tokenize / one);
    std::printf("\n");
  }
}

void PrintScalings(const QxBenchRatioReporter& reporter) {
  PrintScaling(reporter, "Hits per second on one cache, values copied out", "BM_HitCopied",
               {"Statement", "Expression", "POV"}, true);
  PrintScaling(reporter, "Misses with their additions per second on a full cache", "BM_MissAndAdd",
               {"Statement", "Expression", "POV"}, false);
}

}  // namespace

int main(int argc, char** argv) {
  qx_bench::KeepHeapPages();
  Fill();
  Tokenized check;
  BareToken tokens[64];
  size_t destinationEnd = 0;
  if (!Tokenize(kStatement, check) ||
      BareLoopPostfix(kStatement, kStatementLength, tokens, &destinationEnd) != check.texts.size()) {
    std::fprintf(stderr, "the bare loop and the tokenizer disagree on the statement\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QxBenchRatioReporter reporter("BM_BareLoop", "the bare loop");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  PrintScalings(reporter);
  PrintFirstFill(reporter);
  benchmark::Shutdown();
  delete g_caches;
  return 0;
}
