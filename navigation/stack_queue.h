#pragma once
// StackQueue<T>: a double-ended wait list. Push and Pop work at the front, Enqueue at the back
// and Dequeue takes from the back; enumeration runs from the front.

#include <cstddef>
#include <list>

namespace TovanNavigation {

template <class T>
class StackQueue {
 public:
  void Push(T obj) { items_.push_front(std::move(obj)); }
  void Enqueue(T obj) { items_.push_back(std::move(obj)); }
  // The front element, removed; T{} when empty.
  T Pop() {
    if (items_.empty()) return T{};
    T front = std::move(items_.front());
    items_.pop_front();
    return front;
  }
  // The back element, removed; T{} when empty.
  T Dequeue() {
    if (items_.empty()) return T{};
    T back = std::move(items_.back());
    items_.pop_back();
    return back;
  }
  [[nodiscard]] T PeekStack() const { return items_.empty() ? T{} : items_.front(); }
  [[nodiscard]] T PeekQueue() const { return items_.empty() ? T{} : items_.back(); }
  [[nodiscard]] std::size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }
  // Whether an element equal to obj (T's equality) is in the list.
  [[nodiscard]] bool CheckIfExists(const T& obj) const {
    for (const T& item : items_)
      if (item == obj) return true;
    return false;
  }
  [[nodiscard]] auto begin() const { return items_.begin(); }
  [[nodiscard]] auto end() const { return items_.end(); }

 private:
  std::list<T> items_;
};

}  // namespace TovanNavigation
