// A Windows handle that is closed when its owner goes away. Windows
// platform code only.
#pragma once

#include <windows.h>

namespace ordel::sys {

class UniqueHandle {
public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
  UniqueHandle(UniqueHandle &&other) noexcept : m_handle(other.release()) {}
  UniqueHandle &operator=(UniqueHandle &&other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle &) = delete;
  UniqueHandle &operator=(const UniqueHandle &) = delete;
  ~UniqueHandle() {
    reset();
  }

  HANDLE get() const {
    return m_handle;
  }
  // Functions that fail return either null or INVALID_HANDLE_VALUE.
  bool valid() const {
    return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE;
  }
  HANDLE release() {
    const HANDLE handle = m_handle;
    m_handle = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) {
      ::CloseHandle(m_handle);
    }
    m_handle = handle;
  }

private:
  HANDLE m_handle = nullptr;
};

} // namespace ordel::sys
