// The one owner of an object or array on the heap: a move-only pointer that
// frees what it holds as it goes, for a class that keeps its parts out of
// its header. It does what std::unique_ptr does here without <memory>,
// which is slow to compile for every file that includes it.
#pragma once

#include <type_traits>
#include <utility>

namespace ordel {

// Frees what `new` made; an array, what `new[]` made.
template <typename T> struct Delete {
  void operator()(T *object) const noexcept {
    delete object;
  }
};
template <typename T> struct Delete<T[]> {
  void operator()(T *array) const noexcept {
    delete[] array;
  }
};

// With the default `Free`, the object's type must be complete where the
// owner is destroyed or assigned: a class that declares its parts in its
// header and defines them in its source defines its destructor and move
// operations there too.
template <typename T, typename Free = Delete<T>> class Owner {
  using Element = std::remove_extent_t<T>;

public:
  Owner() = default;
  explicit Owner(Element *object) noexcept : m_object(object) {}
  Owner(Owner &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  Owner &operator=(Owner &&other) noexcept {
    if (this != &other) {
      free();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }
  Owner(const Owner &) = delete;
  Owner &operator=(const Owner &) = delete;
  ~Owner() {
    free();
  }

  Element *get() const noexcept {
    return m_object;
  }
  Element &operator*() const noexcept {
    return *m_object;
  }
  Element *operator->() const noexcept {
    return m_object;
  }
  explicit operator bool() const noexcept {
    return m_object != nullptr;
  }

private:
  void free() noexcept {
    if (m_object != nullptr) {
      Free{}(m_object);
    }
  }

  Element *m_object = nullptr;
};

} // namespace ordel
