// A callback as a function takes it: a reference to a callable, never
// owning it, for a callee that calls it only while the call that received
// it runs. Two pointers, copied freely; unlike std::function it allocates
// nothing and costs its users no heavy header.
#pragma once

#include <type_traits>
#include <utility>

namespace ordel {

// Whether a const F is called with Args and gives what converts to R.
template <typename F, typename R, typename... Args>
concept CallableAs = std::is_object_v<F> && std::is_invocable_r_v<R, const F &, Args...>;

template <typename Signature> class FunctionRef;

template <typename R, typename... Args> class FunctionRef<R(Args...)> {
public:
  // Refers to `callable`, usually a lambda written in the call, which must
  // outlive every call through this reference.
  template <CallableAs<R, Args...> F>
  FunctionRef(const F &callable) noexcept : m_callable(&callable), m_call(&call<F>) {}

  R operator()(Args... args) const {
    return m_call(m_callable, std::forward<Args>(args)...);
  }

private:
  template <typename F> static R call(const void *callable, Args... args) {
    return (*static_cast<const F *>(callable))(std::forward<Args>(args)...);
  }

  const void *m_callable;
  R (*m_call)(const void *, Args...);
};

} // namespace ordel
