// A value or an error, for code that reports failures as values.
#pragma once

#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace ordel {

// Holds either a T or an E. T and E must be different types, so that either
// converts implicitly: `return value;` and `return error;` both work. It is a
// tagged union of its own rather than a std::variant, whose visit tables
// every one of the many Result types would otherwise compile.
template <typename T, typename E> class [[nodiscard]] Result {
  static constexpr bool k_copyable =
      std::is_copy_constructible_v<T> && std::is_copy_constructible_v<E>;
  static constexpr bool k_nothrow_move =
      std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>;

public:
  Result(T value) : m_ok(true), m_value(std::move(value)) {}
  Result(E error) : m_ok(false), m_error(std::move(error)) {}

  Result(const Result &other) requires k_copyable {
    construct_from(other);
  }
  Result(Result &&other) noexcept(k_nothrow_move) {
    construct_from(std::move(other));
  }
  Result &operator=(const Result &other) requires k_copyable {
    if (this != &other) {
      *this = Result(other);
    }
    return *this;
  }
  Result &operator=(Result &&other) noexcept(k_nothrow_move) {
    if (this == &other) {
      return *this;
    }
    if (m_ok && other.m_ok) {
      m_value = std::move(other.m_value);
    } else if (!m_ok && !other.m_ok) {
      m_error = std::move(other.m_error);
    } else {
      destroy();
      construct_from(std::move(other));
    }
    return *this;
  }
  ~Result() {
    destroy();
  }

  bool ok() const {
    return m_ok;
  }
  explicit operator bool() const {
    return ok();
  }

  T &value() & {
    return m_value;
  }
  const T &value() const & {
    return m_value;
  }
  T &&value() && {
    return std::move(m_value);
  }
  T &operator*() & {
    return value();
  }
  const T &operator*() const & {
    return value();
  }
  T &&operator*() && {
    return std::move(*this).value();
  }
  T *operator->() {
    return &value();
  }
  const T *operator->() const {
    return &value();
  }

  const E &error() const & {
    return m_error;
  }
  E &&error() && {
    return std::move(m_error);
  }

private:
  // Sets up this object, whose union holds nothing, as a copy of `other`, or
  // with its contents moved when `other` is an rvalue.
  template <typename Other> void construct_from(Other &&other) {
    m_ok = other.m_ok;
    if (m_ok) {
      ::new (static_cast<void *>(&m_value)) T(std::forward<Other>(other).m_value);
    } else {
      ::new (static_cast<void *>(&m_error)) E(std::forward<Other>(other).m_error);
    }
  }

  void destroy() {
    if (m_ok) {
      m_value.~T();
    } else {
      m_error.~E();
    }
  }

  bool m_ok;
  // Exactly one member lives, the one that m_ok names.
  union {
    T m_value;
    E m_error;
  };
};

// Success without a value, or an error.
template <typename E> class [[nodiscard]] Result<void, E> {
public:
  Result() = default;
  Result(E error) : m_error(std::move(error)) {}

  bool ok() const {
    return !m_error.has_value();
  }
  explicit operator bool() const {
    return ok();
  }

  const E &error() const & {
    return *m_error;
  }
  E &&error() && {
    return std::move(*m_error);
  }

private:
  std::optional<E> m_error;
};

} // namespace ordel
