// QxFunctionRef.h - a reference to a callable that a routine runs inside its
// own try block. Unlike std::function, making one never allocates (a lambda
// with more than two captures would otherwise be copied to the heap), so
// nothing can throw before the routine's try begins. It does not own the
// callable: it is for a parameter, whose argument outlives the call.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <class Signature>
class QxFunctionRef;

template <class R, class... Args>
class QxFunctionRef<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, QxFunctionRef>>>
  QxFunctionRef(F&& callable) noexcept  // NOLINT: takes a lambda as std::function does
      : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        m_call([](void* c, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(c))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return m_call(m_callable, std::forward<Args>(args)...); }

 private:
  void* m_callable;
  R (*m_call)(void*, Args...);
};
