#pragma once
// Event<Args...>: a list of handlers invoked in subscription order.
//
// Invoke works on the subscribers as they were when it was called: a handler may subscribe or
// unsubscribe any handler, itself included, and the running dispatch still calls exactly the
// handlers of its snapshot. The list is shared copy-on-write with the dispatches in flight, so a
// dispatch costs one counter increment and a change outside a dispatch edits the list in place.
//
// A member that listens for its owner's lifetime holds a ScopedSubscription:
//
//   engine::ScopedSubscription resized_ = Screen::SizeChanged.Connect([this] { Fit(); });
//
// It unsubscribes when it is destroyed or Reset, and does nothing when the event went first.
// The snapshot rule holds for it too: a connection dropped during a raise (by its own handler,
// or with its owner by an earlier one) leaves its handler alive until that raise ends, and the
// raise still calls it; so a handler that can outlive its owner in a raise reads the owner
// through a Ref. (Destroy waits for the end of the frame, so components live through a raise.)

#include <cstdint>
#include <functional>
#include <memory>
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
class Event;

namespace detail {

// Shared by an event and its scoped subscriptions: points at the event while it lives (it
// follows a move), null once it is gone. Only Connect, moves and the end touch it, never Invoke.
struct EventAnchor {
  void* event = nullptr;
  bool (*unsubscribe)(void* event, Subscription token) = nullptr;
};

}  // namespace detail

// Owns one subscription: unsubscribes when destroyed, reset or assigned over. Movable, not
// copyable; a moved-from one owns nothing.
class ScopedSubscription {
 public:
  ScopedSubscription() = default;
  ScopedSubscription(const ScopedSubscription&) = delete;
  ScopedSubscription& operator=(const ScopedSubscription&) = delete;
  ScopedSubscription(ScopedSubscription&& other) noexcept
      : anchor_(std::move(other.anchor_)), token_(std::exchange(other.token_, {})) {}
  ScopedSubscription& operator=(ScopedSubscription&& other) noexcept {
    if (this != &other) {
      Reset();
      anchor_ = std::move(other.anchor_);
      token_ = std::exchange(other.token_, {});
    }
    return *this;
  }
  ~ScopedSubscription() { Reset(); }

  // Unsubscribes now (when the event still lives) and owns nothing after.
  void Reset() {
    // Emptied first: dropping the handler may destroy whatever holds this connection.
    const std::shared_ptr<detail::EventAnchor> anchor = std::move(anchor_);
    const Subscription token = std::exchange(token_, {});
    if (anchor != nullptr && anchor->event != nullptr) anchor->unsubscribe(anchor->event, token);
  }
  // Gives up ownership: the handler stays subscribed for the event's life (or until the token
  // is unsubscribed by hand).
  Subscription Release() {
    anchor_.reset();
    return std::exchange(token_, {});
  }

  [[nodiscard]] Subscription token() const { return token_; }
  // True while it owns a token of a live event (the event may have been cleared since).
  [[nodiscard]] explicit operator bool() const { return token_ && anchor_ != nullptr && anchor_->event != nullptr; }

 private:
  template <class... Args>
  friend class Event;
  ScopedSubscription(std::shared_ptr<detail::EventAnchor> anchor, Subscription token)
      : anchor_(std::move(anchor)), token_(token) {}

  std::shared_ptr<detail::EventAnchor> anchor_;
  Subscription token_;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  // The scoped subscriptions move along with the list.
  Event(Event&& other) noexcept
      : list_(std::exchange(other.list_, nullptr)), nextId_(other.nextId_), anchor_(std::move(other.anchor_)) {
    if (anchor_ != nullptr) anchor_->event = this;
  }
  // This event's own scoped subscriptions are left owning nothing live.
  Event& operator=(Event&& other) noexcept {
    if (this != &other) {
      Detach();
      List* old = std::exchange(list_, std::exchange(other.list_, nullptr));
      nextId_ = other.nextId_;
      anchor_ = std::move(other.anchor_);
      if (anchor_ != nullptr) anchor_->event = this;
      Release(old);
    }
    return *this;
  }
  // Detached before the handlers go, so a connection a handler owns sees the event gone.
  ~Event() {
    Detach();
    Release(std::exchange(list_, nullptr));
  }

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

  // Subscribe, with the subscription owned by the result; an empty handler gives an empty one.
  [[nodiscard]] ScopedSubscription Connect(Handler handler) {
    const Subscription token = Subscribe(std::move(handler));
    if (!token) return {};
    if (anchor_ == nullptr) anchor_ = std::make_shared<detail::EventAnchor>(detail::EventAnchor{this, &UnsubscribeAt});
    return ScopedSubscription(anchor_, token);
  }

  // False when the token is not subscribed (already removed, or none).
  bool Unsubscribe(Subscription token) {
    if (!token || !list_) return false;
    const auto& entries = list_->entries;
    std::size_t index = 0;
    while (index < entries.size() && entries[index].id != token.id) ++index;
    if (index == entries.size()) return false;
    List& list = Writable();
    // Destroyed once the list is whole again: its captures may own connections to this event.
    const Handler dropped = std::move(list.entries[index].handler);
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

  // Scoped subscriptions of the cleared handlers stay harmless: their tokens are never reused.
  void Clear() { Release(std::exchange(list_, nullptr)); }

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

  static bool UnsubscribeAt(void* event, Subscription token) { return static_cast<Event*>(event)->Unsubscribe(token); }
  void Detach() {
    if (anchor_ != nullptr) anchor_->event = nullptr;
    anchor_.reset();
  }

  List* list_ = nullptr;
  std::uint64_t nextId_ = 1;
  std::shared_ptr<detail::EventAnchor> anchor_;  // made by the first Connect
};

}  // namespace engine
