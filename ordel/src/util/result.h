// A value or an error, for code that reports failures as values.
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace ordel {

// Holds either a T or an E. T and E must be different types, so that either
// converts implicitly: `return value;` and `return error;` both work.
template <typename T, typename E> class [[nodiscard]] Result {
public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

  bool ok() const {
    return m_state.index() == 0;
  }
  explicit operator bool() const {
    return ok();
  }

  T &value() & {
    return std::get<0>(m_state);
  }
  const T &value() const & {
    return std::get<0>(m_state);
  }
  T &&value() && {
    return std::get<0>(std::move(m_state));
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
    return std::get<1>(m_state);
  }
  E &&error() && {
    return std::get<1>(std::move(m_state));
  }

private:
  std::variant<T, E> m_state;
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
