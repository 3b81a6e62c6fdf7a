// QxThreadsWorkload.h - the statements a consolidation runs for every entity,
// for one rules object per thread over one in-memory server, as a server
// calculates many data units at once. Shared by QxThreadsBench and the
// concurrency tests.
//
// The application: a parent Group (USD) over the entities E0 to E7 (EUR),
// each with kMembers Custom1 members of data in Src and Src2, its currency
// total of Src (what translation reads) and one rate. A pass over an entity:
//   Calculate   (<Entity Currency>): QX.Exp copies, products, a broadcast and
//               a sum; GetCell and SetDataWithPOV;
//   Translate   (USD): QX.Trans of Src at the average rate;
//   Consolidate (the entity's [Proportion] below Group): QX.Con of each
//               source record (the entity's USD cells of Src) into the node.
// Each thread has its own rules object and data units and its own entity.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxBenchApp.h"
#include "Module/QxvDSRulesOMModule.h"
#include "QxvRulesFunction.h"

namespace qx_threads {

using namespace qx_bench;

inline constexpr int kMaxThreads = 8;
inline constexpr LONG kMembers = 50;  // Custom1 members with data per entity
inline constexpr LONG kEUR = 2;
inline constexpr LONG kGroup = 90, kFirstEntity = 100;  // En = 100 + n
inline constexpr LONG kSrc = 300, kSrc2 = 301, kCopy = 302, kProd = 303, kBcast = 304, kSum = 305, kSet = 306,
                      kRate = 307, kAvgRate = 350;
inline constexpr LONG kFirstMember = 1000;  // the Custom1 members P0 to P(kMembers - 1)
inline constexpr LONG kProportion = 3;
inline constexpr double kAvgRateValue = 1.08, kRateValue = 1.25;

inline LONG EntityOf(int n) { return kFirstEntity + n; }

inline std::shared_ptr<CMemApplication> BuildThreadsApp() {
  CMemAppBuilder b(u"THREADSBENCH");
  AddOnePeriodFrame(b);
  b.Currency(kEUR, u"EUR");
  b.Settings().appCurrency = kUSD;
  b.Entity(kGroup, u"Group", kUSD);
  for (int n = 0; n < kMaxThreads; ++n) b.Entity(EntityOf(n), u"E" + QxFromUtf8(std::to_string(n)), kEUR, {kGroup});
  for (auto [id, label] : {std::pair{kSrc, u"Src"}, std::pair{kSrc2, u"Src2"}, std::pair{kCopy, u"Copy"},
                           std::pair{kProd, u"Prod"}, std::pair{kBcast, u"Bcast"}, std::pair{kSum, u"Sum"},
                           std::pair{kSet, u"Set"}, std::pair{kRate, u"Rate"}})
    b.Account(id, label, kMemAccountRevenue).account.customTop = {-2, -2, 0, 0};
  b.Account(kAvgRate, u"AvgRate", kMemAccountCurrencyRate).account.customTop = {-2, -2, 0, 0};
  for (LONG i = 0; i < kMembers; ++i) b.Custom(1, kFirstMember + i, u"P" + QxFromUtf8(std::to_string(i)));
  return b.Build();
}

inline BSTR NewBstr(const char16_t* text) { return SysAllocString(text); }

// One application with its server, its input cells for every entity and the
// parse caches.
struct ThreadsServer {
  ThreadsServer() : server(BuildThreadsApp()) {
    CreateStatementParseCache();
    CreateExpressionParseCache();
    CreatePOVParseCache();
    CMemApplication& app = *server.App();
    eur = app.CurrencyValueMember(kEUR);
    eurTotal = eur - 2;
    usd = app.CurrencyValueMember(kUSD);
    app.SetCell({kActual, k2025, kJan, kMemViewYTD, 0, -1, 0, kAvgRate, kQxvICPNone, kMemCustomCurrencyBase + kEUR,
                 kMemCustomCurrencyBase + kUSD, 0, 0},
                kAvgRateValue, 0, false);
    for (int n = 0; n < kMaxThreads; ++n) {
      for (LONG i = 0; i < kMembers; ++i) {
        app.SetCell(Key(n, eur, kSrc, kFirstMember + i), i + 0.5, 0, false);
        app.SetCell(Key(n, eur, kSrc2, kFirstMember + i), i + 0.25, 0, false);
        app.SetCell(Key(n, eurTotal, kSrc, kFirstMember + i), i + 0.5, 0, false);
      }
      app.SetCell(Key(n, eur, kRate, kFirstMember), kRateValue, 0, false);
    }
  }
  CMemCellKey Key(int n, LONG value, LONG account, LONG custom1) const {
    return {kActual, k2025, kJan, kMemViewYTD, EntityOf(n), -1, value, account, kQxvICPNone, custom1, 0, 0, 0};
  }
  // Every cell of entity n, its entity set to -1 so that two entities compare.
  std::vector<std::pair<CMemCellKey, CMemCell>> CellsOf(int n) const {
    CMemCellKey all;
    all.fill(kMemOpen);
    all[kE] = EntityOf(n);
    auto cells = server.App()->FindCells(all);
    for (auto& [key, cell] : cells) key[kE] = -1;
    return cells;
  }

  QxMemClassRegistration classes;
  QxMemServer server;
  LONG eur = -1, eurTotal = -1, usd = -1;
};

// The rules object of one thread, its data units and its statements.
class ThreadsWorker {
 public:
  static constexpr int kStatementsBeforeCon = 11;  // 4 QX.Exp, 4 GetCell, 2 SetDataWithPOV, 1 QX.Trans

  ThreadsWorker(const ThreadsServer& s, int n) : m_s(s), m_n(n) {
    const QxMemServer& server = s.server;
    const LONG e = EntityOf(n);
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    m_calc = server.MakeDataUnit(kActual, k2025, e, -1, s.eur);
    m_trans = server.MakeDataUnit(kActual, k2025, e, -1, s.usd);
    m_node = server.MakeDataUnit(kActual, k2025, e, kGroup, kProportion);
    m_ok = SUCCEEDED(server.InitializeRules(m_rules.Get()));
    for (const char16_t* text : {u"A#Copy = A#Src", u"A#Prod = A#Src * A#Src2", u"A#Bcast = A#Src * A#Rate.C1#P0",
                                 u"A#Sum = A#Src + A#Src2 - A#Copy"})
      m_exp.push_back(NewBstr(text));
    for (const char16_t* text : {u"A#Src.I#[ICP None].C1#P3.C2#None.C3#None.C4#None",
                                 u"A#Src2.I#[ICP None].C1#P7.C2#None.C3#None.C4#None",
                                 u"A#Copy.I#[ICP None].C1#P1.C2#None.C3#None.C4#None",
                                 u"A#Rate.I#[ICP None].C1#P0.C2#None.C3#None.C4#None"})
      m_get.push_back(NewBstr(text));
    for (const char16_t* text : {u"A#Set.I#[ICP None].C1#P1.C2#None.C3#None.C4#None",
                                 u"A#Set.I#[ICP None].C1#P2.C2#None.C3#None.C4#None"})
      m_set.push_back(NewBstr(text));
    m_transDest = NewBstr(u"A#Src");
    m_empty = NewBstr(u"");
    m_avgRate = NewBstr(u"A#AvgRate");
    // The source records of the node: what translation leaves in USD.
    for (LONG i = 0; i < kMembers; ++i) m_sources.push_back(s.Key(n, s.usd, kSrc, kFirstMember + i));
  }
  ~ThreadsWorker() {
    for (auto* list : {&m_exp, &m_get, &m_set})
      for (BSTR b : *list) SysFreeString(b);
    for (BSTR b : {m_transDest, m_empty, m_avgRate}) SysFreeString(b);
    m_rules.Reset();
  }
  ThreadsWorker(const ThreadsWorker&) = delete;
  ThreadsWorker& operator=(const ThreadsWorker&) = delete;

  bool Ok() const { return m_ok; }
  static int StatementsPerPass() { return kStatementsBeforeCon + static_cast<int>(kMembers); }
  // Cells a pass writes: four statements over every member, the two set
  // cells, the translated and the consolidated members.
  static long CellsPerPass() { return 6 * kMembers + 2; }

  // One pass over the thread's entity; false with *failed naming the first
  // step that failed.
  bool Pass(const char** failed) {
    CQxvDSRulesOM& q = *m_rules;
    const LONG e = EntityOf(m_n);
    auto step = [&](HRESULT hr, const char* what) {
      if (SUCCEEDED(hr)) return true;
      *failed = what;
      return false;
    };
    if (!step(q.SetRulesFunction(QXV_RF_CALCULATE), "SetRulesFunction(Calculate)") ||
        !step(Enter(m_calc, e, -1, m_s.eur), "InitMembers(Calculate)"))
      return false;
    for (BSTR st : m_exp)
      if (!step(q.Exp(st), "QX.Exp")) return false;
    double sum = 0;
    for (BSTR pov : m_get) {
      DOUBLE v = 0;
      if (!step(q.GetCell(pov, &v), "GetCell")) return false;
      sum += v;
    }
    for (BSTR pov : m_set)
      if (!step(q.SetDataWithPOV(pov, sum, FALSE), "SetDataWithPOV")) return false;
    if (!step(q.SubCalculatePostProcessing(), "SubCalculatePostProcessing")) return false;

    if (!step(q.SetRulesFunction(QXV_RF_TRANSLATE), "SetRulesFunction(Translate)") ||
        !step(Enter(m_trans, e, -1, m_s.usd), "InitMembers(Translate)") ||
        !step(q.Trans(m_transDest, m_empty, m_avgRate, m_empty), "QX.Trans") ||
        !step(q.SubTranslatePostProcessing(), "SubTranslatePostProcessing"))
      return false;

    if (!step(q.SetRulesFunction(QXV_RF_CONSOLIDATE), "SetRulesFunction(Consolidate)") ||
        !step(Enter(m_node, e, kGroup, kProportion), "InitMembers(Consolidate)") ||
        !step(q.InitStatutoryMembers(m_s.server.PElims(), nullptr, nullptr), "InitStatutoryMembers"))
      return false;
    for (size_t i = 0; i < m_sources.size(); ++i) {
      const CMemCellKey& k = m_sources[i];
      const double value = (static_cast<double>(i) + 0.5) * kAvgRateValue;
      if (!step(q.InitConsolSourceMembers(k[kS], k[kY], k[kP], k[kW], k[kE], k[kPar], k[kV], k[kA], k[kI], k[kC1],
                                          k[kC2], k[kC3], k[kC4], value),
                "InitConsolSourceMembers") ||
          !step(q.Con(m_empty, 1.0, m_empty), "QX.Con"))
        return false;
    }
    return step(q.SubConsolidatePostProcessing(), "SubConsolidatePostProcessing");
  }

 private:
  HRESULT Enter(const QxMemDataUnit& u, LONG entity, LONG parent, LONG value) {
    return m_rules->InitMembers(nullptr, kActual, k2025, kJan, entity, parent, value, 0.0, u.currencyCube.Get(),
                                u.nodeCube.Get(), nullptr, u.tempCubeCache.Get(), m_s.server.ErrorHandler());
  }

  const ThreadsServer& m_s;
  int m_n;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  QxMemDataUnit m_calc, m_trans, m_node;
  std::vector<BSTR> m_exp, m_get, m_set;
  BSTR m_transDest = nullptr, m_empty = nullptr, m_avgRate = nullptr;
  std::vector<CMemCellKey> m_sources;
  bool m_ok = false;
};

// Runs `passes` passes on each of `threads` threads side by side (thread n
// over entity n) on a fresh server, and answers each entity's cells
// afterwards; an empty answer with *error set when a step failed.
inline std::vector<std::vector<std::pair<CMemCellKey, CMemCell>>> RunSideBySide(int threads, int passes,
                                                                                 std::string* error) {
  ThreadsServer s;
  std::vector<std::unique_ptr<ThreadsWorker>> workers(static_cast<size_t>(threads));
  std::vector<const char*> failed(static_cast<size_t>(threads), nullptr);
  std::vector<std::thread> running;
  // Each worker is made on the thread that runs it, as a server's pool thread
  // makes its rules object.
  for (int n = 0; n < threads; ++n)
    running.emplace_back([&, n] {
      auto& w = workers[static_cast<size_t>(n)];
      w = std::make_unique<ThreadsWorker>(s, n);
      const char* what = nullptr;
      if (!w->Ok()) what = "Initialize";
      for (int p = 0; p < passes && !what; ++p) w->Pass(&what);
      failed[static_cast<size_t>(n)] = what;
    });
  for (std::thread& t : running) t.join();
  std::vector<std::vector<std::pair<CMemCellKey, CMemCell>>> cells;
  for (int n = 0; n < threads; ++n) {
    if (failed[static_cast<size_t>(n)]) {
      *error = "thread " + std::to_string(n) + ": " + failed[static_cast<size_t>(n)] + " failed";
      return {};
    }
    cells.push_back(s.CellsOf(n));
  }
  workers.clear();
  return cells;
}

// The cells of every thread of a side-by-side run against those of one
// thread alone, after the same passes; empty when they agree, else what differs.
inline std::string CompareWithOneThread(int threads, int passes) {
  std::string error;
  const auto one = RunSideBySide(1, passes, &error);
  if (!error.empty()) return "one thread: " + error;
  const auto many = RunSideBySide(threads, passes, &error);
  if (!error.empty()) return error;
  for (size_t n = 0; n < many.size(); ++n) {
    if (many[n].size() != one[0].size())
      return "thread " + std::to_string(n) + " holds " + std::to_string(many[n].size()) + " cells, one thread " +
             std::to_string(one[0].size());
    for (size_t i = 0; i < many[n].size(); ++i)
      if (many[n][i].first != one[0][i].first || many[n][i].second.value != one[0][i].second.value ||
          many[n][i].second.status != one[0][i].second.status)
        return "thread " + std::to_string(n) + " differs from one thread at cell " + std::to_string(i);
  }
  // The entity's input cells (Src and Src2 in EUR, Src in the EUR total, and Rate), then every cell a pass writes.
  const size_t expected = static_cast<size_t>(3 * kMembers + 1 + ThreadsWorker::CellsPerPass());
  if (one[0].size() != expected)
    return "one thread holds " + std::to_string(one[0].size()) + " cells, not " + std::to_string(expected);
  return {};
}

}  // namespace qx_threads
