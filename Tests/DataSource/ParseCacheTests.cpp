// ParseCacheTests.cpp - eviction order at small limits and against a plain
// usage list, overwrite and clearing, creation from ParseCacheSize and its
// failure, the POV cache's keying by application, and the reset of a rules
// object.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <latch>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "QxFailingNew.h"
#include "QxParseCacheTestSupport.h"
#include "QxRegistryProfile.h"
#include "Module/QxvDSRulesOM.h"
#include "QxvDSRulesOMInterfaces.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

CWideString Key(int i) { return CWideString(u"A#K" + std::u16string(QxFromUtf8(std::to_string(i)))); }

// The value stored under a key: the key as text and two tokens derived from it.
void AddKeyed(CQxvExpParseCache& cache, const CWideString& key) {
  ASSERT_TRUE(cache.AddLocked(key, key, {key, CWideString(u"*")}, {QXV_TOKEN_POV, QXV_TOKEN_OPERATOR}));
}

bool HoldsItsOwnValue(const CWideString& key, const CQxvExpParseResult& r) {
  return r.text == key && r.tokenTexts.size() == 2 && r.tokenTexts[0] == key && r.tokenKinds.size() == 2 &&
         r.tokenKinds[0] == QXV_TOKEN_POV && r.tokenKinds[1] == QXV_TOKEN_OPERATOR;
}

// The usage list from head (evicted first) to tail, as "K3 K2 ...".
std::string Order(CQxvExpParseCache& cache) {
  std::string out;
  for (const CWideString& k : cache.UsageOrder()) out += (out.empty() ? "" : " ") + U8(k.Str()).substr(2);
  return out;
}

// call()'s answer while the next allocation of any size is armed to fail:
// true only when the call allocates nothing.
template <class Call>
bool AnswerWhenAllocationFails(Call call) {
  QxTestFailNextNew(1);
  const bool answer = call();
  QxTestFailNextNew(0);
  return answer;
}

// Whether call() allocates: the next allocation of any size is armed to fail,
// and is still armed after the call only when the call made none.
template <class Call>
bool Allocates(Call call) {
  QxTestFailNextNew(1);
  call();
  bool made = true;
  try {
    ::operator delete(::operator new(1));
  } catch (const std::bad_alloc&) {
    made = false;
  }
  QxTestFailNextNew(0);
  return made;
}

void CreateAll() {
  CreateStatementParseCache();
  CreateExpressionParseCache();
  CreatePOVParseCache();
}

class ParseCacheTest : public QxMemTest {
 protected:
  void TearDown() override {
    DestroyAllParseCaches();
    QxvTestFailParseCacheCreation(0, 0);
    QxMemTest::TearDown();
  }
};

TEST_F(ParseCacheTest, LimitTenEvictsTheNewestNeverHitEntries) {
  CQxvExpParseCache cache(10);
  for (int i = 1; i <= 11; ++i) AddKeyed(cache, Key(i));
  EXPECT_EQ(cache.GetCount(), 11u) << "the count may pass the limit by one";
  AddKeyed(cache, Key(12));
  EXPECT_EQ(cache.GetCount(), 10u);
  EXPECT_EQ(Order(cache), "K12 K9 K8 K7 K6 K5 K4 K3 K2 K1") << "K11 and K10 went first";
  EXPECT_TRUE(cache.IsConsistent());

  CQxvExpParseCache hit(10);
  for (int i = 1; i <= 11; ++i) {
    AddKeyed(hit, Key(i));
    if (i == 1) {
      CQxvExpParseResult r;
      ASSERT_TRUE(hit.FindLocked(Key(1), r));
      EXPECT_TRUE(HoldsItsOwnValue(Key(1), r));
    }
  }
  CQxvExpParseResult r;
  ASSERT_TRUE(hit.FindLocked(Key(11), r));
  AddKeyed(hit, Key(12));
  EXPECT_EQ(Order(hit), "K12 K8 K7 K6 K5 K4 K3 K2 K1 K11") << "hit entries sit at the tail, evicted last";
  EXPECT_FALSE(hit.FindLocked(Key(10), r));
  EXPECT_FALSE(hit.FindLocked(Key(9), r));
  EXPECT_TRUE(hit.FindLocked(Key(1), r));
}

// An entry hit once stays, wherever the hit falls among the additions; only
// the two newest never-hit entries go.
TEST_F(ParseCacheTest, LimitTenKeepsTheFirstKeyHitOnce) {
  struct Case {
    const char* name;
    int hitAfterAddition;  // K1 is looked up right after this addition
  } cases[] = {{"right after its own addition", 1}, {"after all eleven", 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQxvExpParseCache cache(10);
    CQxvExpParseResult r;
    for (int i = 1; i <= 11; ++i) {
      AddKeyed(cache, Key(i));
      if (i == c.hitAfterAddition) {
        ASSERT_TRUE(cache.FindLocked(Key(1), r));
      }
    }
    AddKeyed(cache, Key(12));
    EXPECT_EQ(cache.GetCount(), 10u);
    EXPECT_EQ(Order(cache), "K12 K9 K8 K7 K6 K5 K4 K3 K2 K1");
    EXPECT_FALSE(cache.FindLocked(Key(11), r));
    EXPECT_FALSE(cache.FindLocked(Key(10), r));
    ASSERT_TRUE(cache.FindLocked(Key(1), r));
    EXPECT_TRUE(HoldsItsOwnValue(Key(1), r));
    EXPECT_TRUE(cache.IsConsistent());
  }
}

TEST_F(ParseCacheTest, LimitOneEvictsOneBeforeEachAddition) {
  CQxvExpParseCache cache(1);
  AddKeyed(cache, Key(1));
  AddKeyed(cache, Key(2));
  EXPECT_EQ(Order(cache), "K2 K1");
  AddKeyed(cache, Key(3));
  EXPECT_EQ(Order(cache), "K3 K1");
  CQxvExpParseResult r;
  ASSERT_TRUE(cache.FindLocked(Key(3), r));
  AddKeyed(cache, Key(4));
  EXPECT_EQ(Order(cache), "K4 K3");
  EXPECT_EQ(cache.GetCount(), 2u);
}

// A hit that meets the table held alone by another call (an addition) waits
// for it, and is kept. A hit that meets the policy lock held (by a drain)
// passes: the one that fills its thread's stripe leaves the drain to the
// holder, and the next, which finds the stripe still full, is dropped; side
// by side, that is the price of hits that never wait for the list. The hits
// kept move their entries to the tail, in the order of the hits.
TEST_F(ParseCacheTest, HitsThatMeetALockHeldWaitOrAreDroppedWhenTheirStripeIsFull) {
  constexpr int kHits = CQxvParseCacheBase::kHitsPerStripe + 1, kKeys = 33;
  struct Case {
    const char* name;
    bool table;      // the table's lock held; else the policy lock
    int passedHeld;  // hits that pass while it is held
    int kept;        // the first hits, kept
  } cases[] = {{"the table held alone", true, 0, kHits}, {"the policy held", false, kHits, kHits - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQxvExpParseCache cache(100);
    for (int i = 1; i <= 40; ++i) AddKeyed(cache, Key(i));
    std::atomic<int> found{0};
    std::thread hitter;
    {
      std::unique_lock<CQxSharedLock> table(cache.LockForTests(), std::defer_lock);
      std::unique_lock<QxMutex> policy(cache.PolicyLockForTests(), std::defer_lock);
      c.table ? table.lock() : policy.lock();
      hitter = std::thread([&] {
        CQxvExpParseResult r;
        for (int i = 0; i < kHits; ++i) found += cache.FindLocked(Key(i % kKeys + 1), r) ? 1 : 0;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // pacing: the hitter reaches the lock meanwhile
      EXPECT_EQ(found.load(), c.passedHeld);
    }
    hitter.join();
    EXPECT_EQ(found.load(), kHits) << "a hit missed";
    std::string order = "K40 K39 K38 K37 K36 K35 K34";  // never hit; then by the latest hits kept
    for (int i = c.kept - kKeys; i < c.kept; ++i) order += " K" + std::to_string(i % kKeys + 1);
    EXPECT_EQ(Order(cache), order);
    EXPECT_TRUE(cache.IsConsistent());
  }
}

TEST_F(ParseCacheTest, OverwriteMissAndClear) {
  CQxvExpParseCache cache(10);
  for (int i = 1; i <= 3; ++i) AddKeyed(cache, Key(i));
  ASSERT_TRUE(cache.AddLocked(Key(2), CWideString(u"A#Dest"), {CWideString(u"7")}, {QXV_TOKEN_NUMBER}));
  EXPECT_EQ(cache.GetCount(), 3u) << "an overwrite keeps the count";
  EXPECT_EQ(Order(cache), "K3 K1 K2") << "and moves the entry to the tail";
  CQxvExpParseResult r;
  ASSERT_TRUE(cache.FindLocked(Key(2), r));
  EXPECT_EQ(U8(r.text.Str()), "A#Dest");
  ASSERT_EQ(r.tokenTexts.size(), 1u);
  EXPECT_EQ(U8(r.tokenTexts[0].Str()), "7");

  CQxvExpParseResult untouched{CWideString(u"mine"), {}, {}};
  EXPECT_FALSE(cache.FindLocked(CWideString(u"A#K1 "), untouched)) << "keys are exact";
  EXPECT_EQ(U8(untouched.text.Str()), "mine");
  EXPECT_EQ(Order(cache), "K3 K1 K2") << "a miss changes nothing";
  EXPECT_FALSE(cache.AddLocked(Key(9), Key(9), {Key(9)}, {})) << "halves of a token list must agree";
  EXPECT_EQ(cache.GetCount(), 3u);

  ASSERT_TRUE(cache.Clear());
  EXPECT_EQ(cache.GetCount(), 0u);
  EXPECT_EQ(cache.GetLimit(), 10u);
  EXPECT_FALSE(cache.FindLocked(Key(1), r));
  AddKeyed(cache, Key(5));
  EXPECT_EQ(Order(cache), "K5");
  EXPECT_TRUE(cache.IsConsistent());

  // Without the room for fresh slots, Clear empties the old ones in place.
  QxTestFailNextNew(32 * 2 * sizeof(void*));  // the slots of a cache of limit 10
  ASSERT_TRUE(cache.Clear());
  QxTestFailNextNew(0);
  EXPECT_FALSE(cache.FindLocked(Key(5), r));
  AddKeyed(cache, Key(6));
  EXPECT_EQ(Order(cache), "K6");
  EXPECT_TRUE(cache.IsConsistent());
}

// The eviction rule kept the plain way, as a usage list: a new key linked at
// the head, a hit key (or one added again) moved to the tail, and an addition
// that finds more than the limit first takes a tenth of the limit plus one
// from the head.
class UsageListModel {
 public:
  explicit UsageListModel(ULONG limit) : m_limit(limit) {}
  bool Find(const std::u16string& key) {
    auto it = std::find(m_list.begin(), m_list.end(), key);
    if (it == m_list.end()) return false;
    m_list.erase(it);
    m_list.push_back(key);
    return true;
  }
  void Add(const std::u16string& key) {
    if (Find(key)) return;
    if (m_list.size() > m_limit)
      for (ULONG n = m_limit / 10 + 1; n > 0 && !m_list.empty(); --n) m_list.pop_front();
    m_list.push_front(key);
  }
  std::vector<std::u16string> Order() const { return {m_list.begin(), m_list.end()}; }

 private:
  ULONG m_limit;
  std::list<std::u16string> m_list;
};

// Runs steps one at a time on threads of its own: each step waits for the
// one before it, whichever thread ran that, as pool threads take turns.
class StepThreads {
 public:
  explicit StepThreads(int threads) {
    for (int t = 0; t < threads; ++t)
      m_threads.emplace_back([this, t] {
        std::unique_lock lock(m_mutex);
        for (;;) {
          m_cv.wait(lock, [&] { return m_stop || (m_step && m_on == t); });
          if (m_stop) return;
          m_step();
          m_step = nullptr;
          m_cv.notify_all();
        }
      });
  }
  ~StepThreads() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  // Runs step on thread `on` (none: the calling thread) and waits for it.
  void Run(int on, const std::function<void()>& step) {
    if (on < 0 || m_threads.empty()) return step();
    std::unique_lock lock(m_mutex);
    m_on = on % static_cast<int>(m_threads.size());
    m_step = step;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return !m_step; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::function<void()> m_step;
  int m_on = 0;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

// Four threads hit their shares of the present keys at once, each in its own
// order. Every hit must be kept: the keys hit come last, each thread's in its
// order, the others as they were; the model then takes the order the cache
// chose among the threads. Empty when all that holds.
std::string HitSideBySide(CQxvExpParseCache& cache, UsageListModel& model, std::mt19937& random) {
  constexpr size_t kThreads = 4, kHitsEach = 25;
  static_assert(kHitsEach < CQxvParseCacheBase::kHitsPerStripe, "no stripe fills, so no hit is dropped");
  std::vector<std::u16string> keys = model.Order();
  std::shuffle(keys.begin(), keys.end(), random);
  keys.resize(std::min(keys.size(), kThreads * kHitsEach));
  std::vector<std::vector<std::u16string>> shares(kThreads);
  for (size_t i = 0; i < keys.size(); ++i) shares[i % kThreads].push_back(keys[i]);
  std::atomic<int> missed{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (const std::vector<std::u16string>& share : shares)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      CQxvExpParseResult r;
      for (const std::u16string& key : share) missed += cache.FindLocked(CWideString(key), r) ? 0 : 1;
    });
  for (std::thread& t : threads) t.join();
  if (missed > 0) return std::to_string(missed.load()) + " hits missed";
  std::vector<std::u16string> order, before = model.Order();
  for (const CWideString& k : cache.UsageOrder()) order.push_back(k.Str());
  std::erase_if(before, [&](const std::u16string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); });
  if (order.size() != before.size() + keys.size() || !std::equal(before.begin(), before.end(), order.begin()))
    return "the keys not hit moved, or a hit key is missing";
  for (const std::vector<std::u16string>& share : shares) {
    auto at = order.begin() + static_cast<std::ptrdiff_t>(before.size());
    for (const std::u16string& key : share)
      if ((at = std::find(at, order.end(), key)) == order.end()) return "a thread's hits out of its order";
  }
  for (size_t i = before.size(); i < order.size(); ++i) model.Find(order[i]);
  return "";
}

// Random lookups and additions, one at a time: the cache holds exactly the
// model's keys in the model's eviction order, and every lookup hits exactly
// when the model's does. The same when the first hit is another thread's,
// when every step runs on one of four threads in turn, and when now and then
// four threads hit side by side, fewer hits than a stripe holds, where no
// hit may be lost and the drain merges the threads' hits by moment (a hit
// that finds its stripe full while another thread drains is dropped: see
// HitsThatMeetALockHeldWaitOrAreDroppedWhenTheirStripeIsFull).
TEST_F(ParseCacheTest, EvictionFollowsTheUsageListExactly) {
  struct Case {
    const char* name;
    int threads;        // step threads; 0: every step on this thread
    bool firstHitOnly;  // only the first hit on another thread
    int checkEvery;     // steps between two reads of the order
    int sideBySide;     // steps between two rounds of hits side by side; 0: none
  } cases[] = {{"one thread", 0, false, 1, 0},
               {"another thread made the first hit", 1, true, 1, 0},
               {"another thread made the first hit, order read seldom", 1, true, 97, 0},
               {"four threads in turn", 4, false, 1, 0},
               {"four threads in turn, order read seldom", 4, false, 97, 0},
               {"four threads side by side now and then", 0, false, 1, 50}};
  for (const Case& c : cases) {
    for (ULONG limit : {1u, 2u, 10u, 25u, 100u}) {
      SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(limit));
      CQxvExpParseCache cache(limit);
      UsageListModel model(limit);
      StepThreads threads(c.threads);
      std::mt19937 random(limit);
      const int keys = static_cast<int>(limit) * 3 + 2;
      bool hitYet = false;
      for (int step = 0; step < 4000; ++step) {
        const CWideString key = Key(static_cast<int>(random() % static_cast<unsigned>(keys)));
        const int on = c.firstHitOnly ? (hitYet ? -1 : 0) : static_cast<int>(random() % 4);
        if (c.sideBySide > 0 && step % c.sideBySide == 0) {
          ASSERT_EQ(HitSideBySide(cache, model, random), "") << "step " << step;
        } else if (random() % 2) {
          bool found = false;
          threads.Run(on, [&] {
            CQxvExpParseResult r;
            found = cache.FindLocked(key, r);
          });
          ASSERT_EQ(found, model.Find(key.Str())) << "step " << step;
          hitYet = hitYet || found;
        } else {
          threads.Run(on, [&] { AddKeyed(cache, key); });
          model.Add(key.Str());
        }
        if (step % c.checkEvery != 0) continue;
        std::vector<std::u16string> order;
        for (const CWideString& k : cache.UsageOrder()) order.push_back(k.Str());
        ASSERT_EQ(order, model.Order()) << "step " << step;
      }
      EXPECT_TRUE(cache.IsConsistent());
    }
  }
}

// A hit gives back exactly what was stored, whatever the result held before:
// empty texts and lists, a zero inside a text, texts longer and shorter than
// the result's own; and into a result that held as long texts and a list as
// long, it allocates nothing.
TEST_F(ParseCacheTest, AHitCopiesTheStoredValueExactlyIntoAnyResult) {
  struct Value {
    std::u16string text;
    std::vector<std::u16string> tokens;
  };
  const std::u16string longText(300, u'L');
  const std::vector<Value> values = {
      {u"", {}},
      {u"A#Dest", {}},
      {u"", {u"1"}},
      {u"", {u"", u"+", u""}},
      {std::u16string(u"A#x\0y", 5), {std::u16string(u"a\0b", 3), u"*"}},
      {longText, {longText, u"A#GrossSales.C1#AllProducts", u"-", longText + u"x"}},
      {std::u16string(70000, u'W'), {u"A#x", std::u16string(65536, u'y')}},  // lengths past 16 bits
  };
  CQxvExpParseCache cache(100);
  for (size_t v = 0; v < values.size(); ++v) {
    CStringArray texts;
    CByteArray kinds;
    for (size_t i = 0; i < values[v].tokens.size(); ++i) {
      texts.emplace_back(values[v].tokens[i]);
      kinds.push_back(static_cast<BYTE>(QXV_TOKEN_POV + i % 3));
    }
    ASSERT_TRUE(cache.AddLocked(Key(static_cast<int>(v)), CWideString(values[v].text), texts, kinds));
  }
  const auto holds = [&](const CQxvExpParseResult& r, size_t v) {
    if (r.text.Str() != values[v].text || r.tokenTexts.size() != values[v].tokens.size() ||
        r.tokenKinds.size() != values[v].tokens.size())
      return false;
    for (size_t i = 0; i < values[v].tokens.size(); ++i)
      if (r.tokenTexts[i].Str() != values[v].tokens[i] || r.tokenKinds[i] != QXV_TOKEN_POV + i % 3) return false;
    return true;
  };
  // Every value over every other, the same result reused.
  for (size_t before = 0; before < values.size(); ++before)
    for (size_t v = 0; v < values.size(); ++v) {
      CQxvExpParseResult r;
      ASSERT_TRUE(cache.FindLocked(Key(static_cast<int>(before)), r));
      ASSERT_TRUE(holds(r, before));
      ASSERT_TRUE(cache.FindLocked(Key(static_cast<int>(v)), r)) << before << " " << v;
      EXPECT_TRUE(holds(r, v)) << before << " then " << v;
    }

  CQxvExpParseResult r;
  ASSERT_TRUE(cache.FindLocked(Key(5), r));
  const bool reused = AnswerWhenAllocationFails([&] { return cache.FindLocked(Key(5), r); });
  EXPECT_TRUE(reused) << "a hit into a result of as long a list allocates nothing";
  EXPECT_TRUE(holds(r, 5));
  CQxvExpParseResult empty;
  const bool grown = AnswerWhenAllocationFails([&] { return cache.FindLocked(Key(5), empty); });
  EXPECT_FALSE(grown) << "a hit that cannot make room counts as a miss";

  // An addition whose value cannot be made leaves the cache as it was.
  const CStringArray big = {CWideString(longText)};
  QxTestFailNextNew(longText.size() * sizeof(char16_t));
  const bool added = cache.AddLocked(Key(99), CWideString(), big, {QXV_TOKEN_POV});
  QxTestFailNextNew(0);
  EXPECT_FALSE(added);
  EXPECT_FALSE(cache.FindLocked(Key(99), r));
  EXPECT_EQ(cache.GetCount(), values.size());
  EXPECT_TRUE(cache.IsConsistent());
}

// A POV entry is looked up by its application and POV in two parts, and found
// whatever their lengths.
TEST_F(ParseCacheTest, LookupsFindWhatAdditionsStored) {
  CQxvPOVParseCache povs(100);
  for (int a = 0; a <= 5; ++a)
    for (int p = 1; p <= 9; ++p) {
      const CWideString app(std::u16string(static_cast<size_t>(a), u'F'));
      const CWideString pov(u"A#" + std::u16string(static_cast<size_t>(p), u'x'));
      const LONG value[6] = {a, p, 0, 0, 0, a * 10 + p};
      ASSERT_TRUE(povs.AddLocked(app, pov, value));
      LONG ids[6] = {};
      ASSERT_TRUE(povs.FindLocked(app, pov, ids)) << a << " " << p;
      EXPECT_EQ(ids[5], a * 10 + p);
    }
  LONG ids[6] = {};
  EXPECT_FALSE(povs.FindLocked(CWideString(u"F"), CWideString(u"FA#xx"), ids))
      << "the border between application and POV belongs to the key";
}

// Additions, overwrites and hits among evictions: every entry left holds its
// own key and value, whatever the lengths of the keys.
TEST_F(ParseCacheTest, AdditionsAfterEvictionsHoldTheirOwnKeysAndValues) {
  CQxvExpParseCache cache(10);
  CQxvPOVParseCache povs(3);
  std::map<std::pair<std::u16string, std::u16string>, LONG> povsAdded;
  std::vector<CWideString> keys;
  for (int i = 0; i < 60; ++i) {
    const size_t tail = i % 3 == 0 ? 150 : i % 3 == 1 ? 0 : 20;
    const CWideString key(std::u16string(Key(i).Str()) + std::u16string(tail, u'x'));
    keys.push_back(key);
    AddKeyed(cache, key);
    if (i % 4 == 0) AddKeyed(cache, key);  // an overwrite now and then
    CQxvExpParseResult hit;
    if (i >= 3) cache.FindLocked(keys[static_cast<size_t>(i - 3)], hit);  // a hit keeps an older entry longer
    for (const CWideString& present : cache.UsageOrder()) {
      CQxvExpParseResult r;
      ASSERT_TRUE(cache.FindLocked(present, r));
      EXPECT_TRUE(HoldsItsOwnValue(present, r)) << i << " " << U8(present.Str());
    }
    CQxvExpParseResult r;
    ASSERT_TRUE(cache.FindLocked(key, r)) << i;
    ASSERT_TRUE(HoldsItsOwnValue(key, r)) << i;
    ASSERT_TRUE(cache.IsConsistent()) << i;

    const std::u16string app(static_cast<size_t>(i % 4) * 5, u'F'), pov(u"A#" + std::u16string(static_cast<size_t>(i % 7) * 9, u'x') + u"." + std::u16string(Key(i).Str()));
    const LONG ids[6] = {i, 1, 2, 3, 4, 1000 + i};
    ASSERT_TRUE(povs.AddLocked(CWideString(app), pov, ids));
    povsAdded[{app, pov}] = 1000 + i;
    size_t hits = 0;
    for (const auto& [added, value] : povsAdded) {
      LONG found[6] = {};
      if (!povs.FindLocked(CWideString(added.first), added.second, found)) continue;
      ++hits;
      EXPECT_EQ(found[5], value) << i << " " << U8(added.second);
    }
    LONG found[6] = {};
    ASSERT_TRUE(povs.FindLocked(CWideString(app), pov, found)) << i;
    EXPECT_EQ(found[5], 1000 + i);
    EXPECT_EQ(hits, povs.GetCount()) << i;
    ASSERT_TRUE(povs.IsConsistent()) << i;
  }
}

// A limit past a million outgrows the slots made at the start: the table
// grows as the cache fills, and every entry stays found.
TEST_F(ParseCacheTest, ALimitPastAMillionGrowsAsItFills) {
  constexpr ULONG kLimit = 1u << 20;
  CQxvExpParseCache cache(kLimit);
  for (int i = 0; i <= static_cast<int>(kLimit); ++i)
    ASSERT_TRUE(cache.AddLocked(Key(i), CWideString(), {}, {})) << i;
  EXPECT_EQ(cache.GetCount(), kLimit + 1);
  EXPECT_TRUE(cache.IsConsistent());
  CQxvExpParseResult r;
  for (int i = 0; i <= static_cast<int>(kLimit); i += 997) EXPECT_TRUE(cache.FindLocked(Key(i), r)) << i;
  AddKeyed(cache, Key(-1));  // evicts a tenth of the limit plus one first
  EXPECT_EQ(cache.GetCount(), kLimit + 1 - (kLimit / 10 + 1) + 1);
  EXPECT_TRUE(cache.IsConsistent());
}

// The cache keeps to its limit: the addition that evicts frees what leaves,
// and Clear frees every entry.
TEST_F(ParseCacheTest, WhatLeavesTheCacheIsFreed) {
  const auto key = [](int i) { return CWideString(std::u16string(Key(i).Str()) + u".C1#AllProducts"); };
  CQxvExpParseCache cache(10);
  AddKeyed(*std::make_unique<CQxvExpParseCache>(1), key(12));  // the thread's room to flatten a value, which stays
  const long empty = QxTestLiveNews();
  for (int i = 1; i <= 10; ++i) AddKeyed(cache, key(i));
  const long ten = QxTestLiveNews();
  const long perEntry = (ten - empty) / 10;
  ASSERT_EQ(perEntry, 1) << "an entry is one block: links, key and value";
  ASSERT_EQ(ten - empty, 10 * perEntry);
  AddKeyed(cache, key(11));
  EXPECT_EQ(QxTestLiveNews(), ten + perEntry);
  AddKeyed(cache, key(12));  // evicts two, then adds
  EXPECT_EQ(cache.GetCount(), 10u);
  EXPECT_EQ(QxTestLiveNews(), ten) << "an evicted entry outlived its eviction";
  cache.Clear();
  EXPECT_EQ(QxTestLiveNews(), empty);
}

TEST_F(ParseCacheTest, POVEntriesBelongToTheirApplication) {
  CQxvPOVParseCache cache(10);
  const LONG salesA[6] = {1, 2, 3, 4, 5, 6}, salesB[6] = {11, 12, 13, 14, 15, 16};
  const CWideString appA(u"Finance"), appB(u"Planning"), pov(u"A#Sales.C1#Product");
  ASSERT_TRUE(cache.AddLocked(appA, pov, salesA));
  ASSERT_TRUE(cache.AddLocked(appB, pov, salesB));
  LONG ids[6] = {};
  ASSERT_TRUE(cache.FindLocked(appA, pov, ids));
  EXPECT_EQ(std::vector<LONG>(ids, ids + 6), std::vector<LONG>(salesA, salesA + 6));
  ASSERT_TRUE(cache.FindLocked(appB, pov, ids));
  EXPECT_EQ(std::vector<LONG>(ids, ids + 6), std::vector<LONG>(salesB, salesB + 6));
  EXPECT_FALSE(cache.FindLocked(CWideString(u"finance"), pov, ids));
  EXPECT_FALSE(cache.FindLocked(CWideString(u""), pov, ids));
  EXPECT_FALSE(cache.FindLocked(appA, CWideString(u" A#Sales.C1#Product"), ids)) << "keys are exact";
  EXPECT_EQ(cache.GetCount(), 2u);
}

TEST_F(ParseCacheTest, StartUpReadsTheLimitAndMakesEachCacheOnce) {
  CreateAll();
  ASSERT_TRUE(g_pStatementParseCache && g_pExpressionParseCache && g_pPOVParseCache);
  EXPECT_EQ(g_pStatementParseCache->GetLimit(), 100000u) << "ParseCacheSize missing";
  EXPECT_EQ(g_pPOVParseCache->GetLimit(), 100000u);
  CQxvExpParseCache* first = g_pStatementParseCache;
  QxTestSetParseCacheSize(1);
  CreateAll();
  EXPECT_EQ(g_pStatementParseCache, first) << "a cache that exists stays";
  DestroyAllParseCaches();
  EXPECT_TRUE(!g_pStatementParseCache && !g_pExpressionParseCache && !g_pPOVParseCache);
  CreateAll();
  EXPECT_EQ(g_pExpressionParseCache->GetLimit(), 1u);
  QxTestSetParseCacheSize(0);
  EXPECT_EQ(GetParseCacheSize(), 100000u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ParseCacheTest, ClearAllEmptiesEveryCacheAndKeepsTheLimits) {
  QxTestSetParseCacheSize(50);
  CreateAll();
  AddKeyed(*g_pStatementParseCache, Key(1));
  AddKeyed(*g_pExpressionParseCache, Key(2));
  const LONG ids[6] = {};
  ASSERT_TRUE(g_pPOVParseCache->AddLocked(CWideString(u"App"), Key(3), ids));
  ClearAllParseCaches();
  CQxvExpParseResult r;
  LONG out[6];
  EXPECT_FALSE(g_pStatementParseCache->FindLocked(Key(1), r));
  EXPECT_FALSE(g_pExpressionParseCache->FindLocked(Key(2), r));
  EXPECT_FALSE(g_pPOVParseCache->FindLocked(CWideString(u"App"), Key(3), out));
  EXPECT_EQ(g_pStatementParseCache->GetLimit(), 50u);
  EXPECT_EQ(g_pPOVParseCache->GetLimit(), 50u);
  EXPECT_FALSE(Allocates(ClearAllParseCaches)) << "as every rules object's reset finds them, empty caches stay as they are";
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ParseCacheTest, ACacheThatCannotBeMadeIsReportedAndStaysAbsent) {
  QxvTestFailParseCacheCreation(1);  // the expression cache, the second made
  CreateAll();
  EXPECT_NE(g_pStatementParseCache, nullptr);
  EXPECT_EQ(g_pExpressionParseCache, nullptr);
  EXPECT_NE(g_pPOVParseCache, nullptr);
  std::vector<QxMemReport> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, 0);
  EXPECT_HR(QXV_E_UNEXPECTED, reports[0].hr);
  EXPECT_EQ(reports[0].flag1, 1);
  EXPECT_EQ(reports[0].flag2, 1);
  EXPECT_EQ(U8(reports[0].file), "CQxvDSRulesOMParseCache");
  EXPECT_TRUE(reports[0].message.empty() && reports[0].param.empty());

  ClearReports();
  ClearAllParseCaches();
  DestroyAllParseCaches();
  EXPECT_TRUE(Reports().empty()) << "an absent cache is skipped quietly";
  EXPECT_EQ(g_pStatementParseCache, nullptr);
}

TEST_F(ParseCacheTest, DestroyingARulesObjectEmptiesTheCachesOfAll) {
  CreateAll();
  AddKeyed(*g_pStatementParseCache, Key(1));
  QxComPtr<IClassFactory> factory;
  ASSERT_HR(S_OK, DllGetClassObject(CLSID_QxvDSRulesOM, IID_IClassFactory, factory.PutVoid()));
  QxComPtr<IUnknown> rules;
  ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, rules.PutVoid()));
  CQxvExpParseResult r;
  EXPECT_TRUE(g_pStatementParseCache->FindLocked(Key(1), r));
  rules.Reset();
  EXPECT_FALSE(g_pStatementParseCache->FindLocked(Key(1), r));
}

TEST_F(ParseCacheTest, ASecondInitializeEmptiesTheCachesOfAll) {
  CreateAll();
  QxMemServer server(QxMemBuildSampleApp());
  auto rules = QxvMakeObject<CQxvDSRulesOM>();
  TestBstr name(u"SAMPLEAPP");
  auto initialize = [&](BSTR appName) {
    return rules->Initialize(appName, server.MemberList(), server.Metadata(), server.Data(), server.CalcStatus(),
                             server.SystemInfo(), server.SQL(), server.OrgByPeriod(), server.Security());
  };
  ASSERT_HR(S_OK, initialize(name.Get()));
  AddKeyed(*g_pStatementParseCache, Key(1));
  AddKeyed(*g_pExpressionParseCache, Key(2));
  const LONG ids[6] = {};
  ASSERT_TRUE(g_pPOVParseCache->AddLocked(CWideString(u"SAMPLEAPP"), Key(3), ids));

  EXPECT_HR(E_INVALIDARG, initialize(nullptr));
  EXPECT_EQ(g_pStatementParseCache->GetCount() + g_pExpressionParseCache->GetCount() + g_pPOVParseCache->GetCount(),
            3u)
      << "a refused call changes nothing";

  ASSERT_HR(S_OK, initialize(name.Get()));
  EXPECT_TRUE(rules->m_bInitialized);
  EXPECT_EQ(g_pStatementParseCache->GetCount(), 0u);
  EXPECT_EQ(g_pExpressionParseCache->GetCount(), 0u);
  EXPECT_EQ(g_pPOVParseCache->GetCount(), 0u);
  EXPECT_TRUE(Reports().empty());
}


}  // namespace
