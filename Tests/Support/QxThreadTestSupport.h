// QxThreadTestSupport.h - waiting in tests without sleeping: a one-shot event,
// and a test of whether another thread waits (blocked on a lock, or spinning
// for one). Every wait has a generous bound, so that a lock bug fails the
// test by name instead of hanging the suite.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <cstdlib>
#include <iterator>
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

// Whether the thread of this process with that kernel ID waits: asleep in
// the kernel (a blocked lock), or spinning, which shows as CPU time no
// short call takes (three clock ticks, 30 ms). From /proc/self/task.
inline bool QxTestThreadIsWaiting(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');  // the fields follow the command name in parentheses
  if (end == std::string::npos || end + 2 >= text.size()) return false;
  if (text[end + 2] == 'S') return true;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 0; i <= 12 && fields >> field; ++i)
    if (i == 11 || i == 12) ticks += std::atoll(field.c_str());  // utime and stime
  return ticks >= 3;
}

// Waits until the thread that published its kernel ID in `tid` waits (see
// QxTestThreadIsWaiting), or `finished` says it has returned, or the bound
// passes. True when it was seen waiting before it finished: a test then
// asserts that it has not finished.
template <class Finished>
bool QxTestWaitUntilWaiting(const std::atomic<pid_t>& tid, Finished finished) {
  const auto deadline = std::chrono::steady_clock::now() + kQxTestWaitBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (finished()) return false;
    const pid_t id = tid.load();
    if (id != 0 && QxTestThreadIsWaiting(id)) return !finished();
    std::this_thread::yield();
  }
  return false;
}
