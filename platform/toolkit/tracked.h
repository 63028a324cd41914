// Pointers that know when their object is gone. Windows refer to each other in every direction,
// and a handler may destroy any of them, its own included.
#pragma once

#include <memory>

namespace toolkit {

/// The base of whatever a `Weak` can point to. Such objects stay where they were made.
class Tracked {
 public:
  Tracked() = default;
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  virtual ~Tracked() = default;

 private:
  template <class T>
  friend class Weak;

  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

/// Does not own its object, and becomes null when that is destroyed.
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(T* object) : object_(object) {
    if (object) life_ = static_cast<const Tracked*>(object)->life_;
  }

  T* get() const { return life_.expired() ? nullptr : object_; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  T* object_ = nullptr;
  std::weak_ptr<const bool> life_;
};

}  // namespace toolkit
