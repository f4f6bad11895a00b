// Base of everything that can be destroyed (nodes and components), and Handle<T>, a
// non-owning reference that reads empty once its object is gone.
#pragma once
#include <memory>

class Object {
 public:
  Object() : token_(std::make_shared<char>(0)) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // Shared with the weak views (Handle, Lifetime); it holds 1 once destruction has begun.
  const std::shared_ptr<char>& Token() const { return token_; }
  // True once Destroy() was called on it (or an ancestor); it goes away at the end of the frame.
  bool IsDestroying() const { return destroying_; }

 private:
  friend class Engine;
  friend class Node;
  void MarkDestroying() {
    destroying_ = true;
    *token_ = 1;
  }
  std::shared_ptr<char> token_;
  bool destroying_ = false;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* obj) : ptr_(obj) {
    if (obj) token_ = obj->Token();
  }
  template <class U>
  Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.get())) {}
  T* get() const { return (ptr_ && !token_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* other) const { return get() == other; }
  bool operator==(const Handle& other) const { return get() == other.get(); }
  void reset() {
    ptr_ = nullptr;
    token_.reset();
  }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<char> token_;
};
