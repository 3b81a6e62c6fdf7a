// QxAssert.h - QX_ASSERT(cond): an invariant the code relies on, checked in
// the sanitizer builds (QX_CHECKED) and compiled out of the plain one.
//
// A failed check prints the condition, the file and the line to stderr and
// aborts: an invariant that no longer holds means that state is already
// corrupt, and carrying on would hide where. In the plain build the
// condition is not evaluated (it must have no effect), only compiled.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(QX_CHECKED)
[[noreturn]] inline void QxAssertFailed(const char* cond, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: QX_ASSERT(%s) failed\n", file, line, cond);
  std::fflush(stderr);
  std::abort();
}
#define QX_ASSERT(cond) ((cond) ? static_cast<void>(0) : QxAssertFailed(#cond, __FILE__, __LINE__))
inline constexpr bool kQxChecked = true;
#else
#define QX_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
inline constexpr bool kQxChecked = false;
#endif
