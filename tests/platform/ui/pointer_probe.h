#pragma once
// Test doubles for the pointer routing tests: components that write every pointer event they
// get into a shared journal, one class per set of handler interfaces.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/ui/pointer_handlers.h"

namespace ui_test {

struct Entry {
  std::string who;   // the object's name
  std::string what;  // down, up, click, begin, drag, end
  engine::PointerEventData data;
};

struct Journal {
  std::vector<Entry> entries;
  // "who what" per entry, in order.
  [[nodiscard]] std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.who + " " + e.what);
    return out;
  }
  void Clear() { entries.clear(); }
};

class JournalWriter {
 public:
  explicit JournalWriter(Journal& journal) : journal_(journal) {}

 protected:
  void Write(const engine::Component& self, const char* what, const engine::PointerEventData& data) {
    journal_.entries.push_back({self.name(), what, data});
  }

 private:
  Journal& journal_;
};

// Every pointer event.
class FullProbe : public engine::Component,
                  public JournalWriter,
                  public engine::IPointerDownHandler,
                  public engine::IPointerUpHandler,
                  public engine::IPointerClickHandler,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IEndDragHandler {
 public:
  using JournalWriter::JournalWriter;
  void OnPointerDown(const engine::PointerEventData& d) override { Write(*this, "down", d); }
  void OnPointerUp(const engine::PointerEventData& d) override { Write(*this, "up", d); }
  void OnPointerClick(const engine::PointerEventData& d) override { Write(*this, "click", d); }
  void OnBeginDrag(const engine::PointerEventData& d) override { Write(*this, "begin", d); }
  void OnDrag(const engine::PointerEventData& d) override { Write(*this, "drag", d); }
  void OnEndDrag(const engine::PointerEventData& d) override { Write(*this, "end", d); }
};

// Presses only.
class DownProbe : public engine::Component, public JournalWriter, public engine::IPointerDownHandler {
 public:
  using JournalWriter::JournalWriter;
  void OnPointerDown(const engine::PointerEventData& d) override { Write(*this, "down", d); }
};

// Clicks only.
class ClickProbe : public engine::Component, public JournalWriter, public engine::IPointerClickHandler {
 public:
  using JournalWriter::JournalWriter;
  void OnPointerClick(const engine::PointerEventData& d) override { Write(*this, "click", d); }
};

// A press handler that fails.
class ThrowingDownProbe : public engine::Component, public engine::IPointerDownHandler {
 public:
  void OnPointerDown(const engine::PointerEventData&) override { throw std::runtime_error("press handler failed"); }
};

}  // namespace ui_test
