// QxThreadTestSupport.h - waiting in tests without sleeping: a one-shot event,
// a test of whether another thread waits (blocked on a lock, or spinning for
// one), and a step run on a thread of its own within a bound. Every wait has a
// generous bound, so that a lock bug fails the test by name instead of hanging
// the suite.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

// Long enough for a loaded machine under a sanitizer; a correct test waits far less.
inline constexpr std::chrono::seconds kQxTestWaitBound{20};

// Set once; Wait answers whether it was set within the bound.
class QxTestEvent {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_set = true;
    }
    m_cv.notify_all();
  }
  bool Wait(std::chrono::milliseconds bound = kQxTestWaitBound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, bound, [this] { return m_set; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_set = false;
};

// The calling thread's kernel ID, for QxTestThreadIsWaiting.
inline pid_t QxTestKernelThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The fields of /proc/self/task/TID/stat after the command name, the state
// first; empty when the thread is gone.
inline std::string QxTestThreadStat(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');  // the fields follow the command name in parentheses
  return end == std::string::npos || end + 2 >= text.size() ? std::string() : text.substr(end + 2);
}

// Whether the thread of this process with that kernel ID is asleep in the
// kernel ('S'); a thread that spins shows 'R'.
inline bool QxTestThreadIsAsleep(pid_t tid) { return QxTestThreadStat(tid).rfind('S', 0) == 0; }

// Whether the thread of this process with that kernel ID waits: asleep in
// the kernel (a blocked lock), or spinning, which shows as CPU time no
// short call takes (three clock ticks, 30 ms).
inline bool QxTestThreadIsWaiting(pid_t tid) {
  const std::string fields = QxTestThreadStat(tid);
  if (fields.empty()) return false;
  if (fields[0] == 'S') return true;
  std::istringstream in(fields);
  std::string field;
  long long ticks = 0;
  for (int i = 0; i <= 12 && in >> field; ++i)
    if (i == 11 || i == 12) ticks += std::atoll(field.c_str());  // utime and stime
  return ticks >= 3;
}

// Waits until the thread that published its kernel ID in `tid` waits (see
// QxTestThreadIsWaiting; or as `seen` tells, such as QxTestThreadIsAsleep),
// or `finished` says it has returned, or the bound passes. True when it was
// seen waiting before it finished: a test then asserts that it has not finished.
template <class Finished>
bool QxTestWaitUntilWaiting(const std::atomic<pid_t>& tid, Finished finished,
                            bool (*seen)(pid_t) = QxTestThreadIsWaiting) {
  const auto deadline = std::chrono::steady_clock::now() + kQxTestWaitBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (finished()) return false;
    const pid_t id = tid.load();
    if (id != 0 && seen(id)) return !finished();
    std::this_thread::yield();
  }
  return false;
}

// Runs step on a thread of its own and answers whether it returned within the
// bound, so that a step that waits for ever (a lock that waits for itself, a
// wake that never comes) fails its test by name. A step that does not return
// keeps its thread, detached, and what it captured: it captures by value what
// it uses (objects through a shared_ptr), which the process then leaks.
template <class Step>
bool QxTestReturnsInTime(Step step) {
  auto returned = std::make_shared<QxTestEvent>();
  std::thread runner([returned, step = std::move(step)]() mutable {
    step();
    returned->Set();
  });
  if (!returned->Wait()) {
    runner.detach();
    return false;
  }
  runner.join();
  return true;
}
