// QxAssert.h - QX_ASSERT(cond): an invariant the code relies on, checked in
// the sanitizer builds (QX_CHECKED) and compiled out of the plain one.
//
// A failed check prints the condition, the file and the line to stderr and
// aborts: an invariant that no longer holds means that state is already
// corrupt, and carrying on would hide where. In the plain build the
// condition is not evaluated (it must have no effect), only compiled.
//
// A condition only reads: while a thread evaluates one, the checked builds
// abort at a fault point of the platform (an allocation, an array call) and
// at a critical section taken, so that an armed fault never lands in an
// assertion and a checked build passes each fault point as often as the
// plain one.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "QxTypes.h"

#if defined(QX_CHECKED)
[[noreturn]] inline void QxAssertFailed(const char* cond, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: QX_ASSERT(%s) failed\n", file, line, cond);
  std::fflush(stderr);
  std::abort();
}
// Assertions the calling thread is evaluating now (they may nest).
QXP_API int& QxAssertionDepth() noexcept;
// Aborts when the calling thread is inside an assertion: what names a step
// that an assertion may not take.
inline void QxRefuseInAssertion(const char* what) noexcept {
  if (QxAssertionDepth() == 0) return;
  std::fprintf(stderr, "an assertion %s\n", what);
  std::fflush(stderr);
  std::abort();
}
template <class Cond>
bool QxAssertionHolds(Cond&& cond) noexcept {
  struct Depth {
    Depth() { ++QxAssertionDepth(); }
    ~Depth() { --QxAssertionDepth(); }
  } depth;
  return cond();
}
#define QX_ASSERT(cond)                                                          \
  (QxAssertionHolds([&]() -> bool { return static_cast<bool>(cond); })           \
       ? static_cast<void>(0)                                                     \
       : QxAssertFailed(#cond, __FILE__, __LINE__))
inline constexpr bool kQxChecked = true;
#else
#define QX_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
inline constexpr bool kQxChecked = false;
#endif
