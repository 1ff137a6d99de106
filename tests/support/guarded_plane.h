// A buffer whose last byte sits just before an inaccessible page, so that a kernel reading or
// writing one byte past its plane faults at once instead of passing unnoticed.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace lumesse::testing {

class GuardedPlane {
 public:
  explicit GuardedPlane(size_t bytes, uint8_t fill = 0) : bytes_(bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    mapped_ = (bytes + page - 1) / page * page + page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("mmap");
    base_ = static_cast<uint8_t*>(p);
    mprotect(base_ + mapped_ - page, page, PROT_NONE);
    data_ = base_ + mapped_ - page - bytes;
    std::memset(data_, fill, bytes);
  }
  GuardedPlane(const GuardedPlane&) = delete;
  GuardedPlane& operator=(const GuardedPlane&) = delete;
  ~GuardedPlane() { munmap(base_, mapped_); }

  uint8_t* data() { return data_; }
  size_t size() const { return bytes_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(data_);
  }

 private:
  size_t bytes_;
  size_t mapped_;
  uint8_t* base_;
  uint8_t* data_;
};

// Deterministic bytes: a different pattern for each seed.
inline void fillPattern(uint8_t* p, size_t n, unsigned seed) {
  uint32_t s = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    p[i] = static_cast<uint8_t>(s >> 23);
  }
}

}  // namespace lumesse::testing
