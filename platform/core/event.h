#pragma once
// Event<Args...>: a list of handlers invoked in subscription order.
//
// Invoke works on the subscribers as they were when it was called: a handler may subscribe or
// unsubscribe any handler, itself included, and the running dispatch still calls exactly the
// handlers of its snapshot. The list is shared copy-on-write with the dispatches in flight, so a
// dispatch costs one counter increment and a change outside a dispatch edits the list in place.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// Token of one subscription; 0 is none.
struct Subscription {
  std::uint64_t id = 0;
  [[nodiscard]] explicit operator bool() const { return id != 0; }
  friend bool operator==(Subscription, Subscription) = default;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  Event(Event&& other) noexcept : list_(std::exchange(other.list_, nullptr)), nextId_(other.nextId_) {}
  Event& operator=(Event&& other) noexcept {
    if (this != &other) {
      Release(list_);
      list_ = std::exchange(other.list_, nullptr);
      nextId_ = other.nextId_;
    }
    return *this;
  }
  ~Event() { Release(list_); }

  // An empty handler is not subscribed and gives the none token.
  Subscription Subscribe(Handler handler) {
    if (!handler) return {};
    List& list = Writable();
    Subscription token{nextId_++};
    list.entries.push_back(Entry{token.id, std::move(handler)});
    return token;
  }

  // A handler for the next raise only: it is unsubscribed just before it runs, so a raise from
  // inside it, or one nested in an earlier handler of the same raise, never runs it twice.
  Subscription SubscribeOnce(Handler handler) {
    if (!handler) return {};
    List& list = Writable();
    Subscription token{nextId_++};
    list.entries.push_back(Entry{token.id, std::move(handler), /*once=*/true});
    return token;
  }

  // False when the token is not subscribed (already removed, or none).
  bool Unsubscribe(Subscription token) {
    if (!token || !list_) return false;
    const auto& entries = list_->entries;
    std::size_t index = 0;
    while (index < entries.size() && entries[index].id != token.id) ++index;
    if (index == entries.size()) return false;
    List& list = Writable();
    list.entries.erase(list.entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }

  void Invoke(Args... args) {
    List* list = list_;
    if (list == nullptr || list->entries.empty()) return;
    ++list->refs;
    struct Hold {
      List* list;
      ~Hold() { Release(list); }
    } hold{list};
    for (const Entry& entry : list->entries) {
      if (entry.once) [[unlikely]] {
        if (!Unsubscribe(Subscription{entry.id})) continue;  // a nested raise already ran it
      }
      entry.handler(args...);
    }
  }

  void Clear() {
    Release(list_);
    list_ = nullptr;
  }

  [[nodiscard]] std::size_t Count() const { return list_ ? list_->entries.size() : 0; }
  [[nodiscard]] bool Empty() const { return Count() == 0; }

 private:
  struct Entry {
    std::uint64_t id;
    Handler handler;
    bool once = false;
  };
  struct List {
    std::uint32_t refs = 1;  // the event's own reference plus one per dispatch in flight
    std::vector<Entry> entries;
  };

  static void Release(List* list) {
    if (list != nullptr && --list->refs == 0) delete list;
  }

  // The list, made private to this event first when a dispatch still reads it.
  List& Writable() {
    if (list_ == nullptr) {
      list_ = new List;
    } else if (list_->refs > 1) {
      List* copy = new List{1, list_->entries};
      --list_->refs;
      list_ = copy;
    }
    return *list_;
  }

  List* list_ = nullptr;
  std::uint64_t nextId_ = 1;
};

}  // namespace engine
