// A value built once and never destroyed: for the process's read-only tables, which threads may
// still read while the process exits (after static destruction has begun).
//
//   const Catalog& builtin() {
//     static const base::NoDestructor<Catalog> catalog(Catalog::load(text));
//     return *catalog;
//   }
//
// A function-local static is built once even when several threads ask first at the same time
// (they wait for the one construction), so no further lock is needed.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace mirvale::base {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  // Never runs T's destructor.
  ~NoDestructor() = default;
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  const T& operator*() const { return *get(); }
  T& operator*() { return *get(); }
  const T* operator->() const { return get(); }
  T* operator->() { return get(); }
  const T* get() const { return std::launder(reinterpret_cast<const T*>(storage_)); }
  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace mirvale::base
