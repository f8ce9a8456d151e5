#pragma once
// ScriptedTransport: an HTTP transport for unit tests of code that posts through engine::Http.
// It records every post (URL, fields in order, options) and answers only as the test says:
//
//   testing_support::ScopedScriptedHttp http;
//   http->Queue("/initialize", testing_support::ScriptedAnswer::Response(200, R"({"ServerReturnCode":0})"));
//   ... run frames ...
//   EXPECT_EQ(http->last().field("gameId"), "7");
//   http->RespondLast(500, "");
//
// Answers from Respond, Fail and TimeOut complete the call at once. Queued and standing answers
// are given at the next Poll after the post (the HttpModule polls at the start of each frame), as a
// network answer would come: never inside Post. Answering a call that is already done, or a post
// that does not exist, fails the test.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/http.h"

namespace testing_support {

struct ScriptedAnswer {
  enum class Kind { Response, Failure, TimeOut };

  static ScriptedAnswer Response(long status, std::string body = {}) {
    return ScriptedAnswer{Kind::Response, status, std::move(body), {}};
  }
  static ScriptedAnswer Failure(std::string error) { return ScriptedAnswer{Kind::Failure, 0, {}, std::move(error)}; }
  // The result a transport gives when the post's own time-out runs out.
  static ScriptedAnswer TimeOut() { return ScriptedAnswer{Kind::TimeOut, 0, {}, {}}; }

  [[nodiscard]] engine::HttpResult ResultFor(const engine::HttpPostOptions& options) const {
    switch (kind) {
      case Kind::Response:
        return engine::HttpResult{status, {}, body};
      case Kind::Failure:
        return engine::HttpResult{0, error.empty() ? std::string("Scripted failure") : error, {}};
      case Kind::TimeOut:
        break;
    }
    return engine::HttpResult{0, engine::HttpTimeoutError(options.timeoutSeconds), {}};
  }

  Kind kind = Kind::Response;
  long status = 200;
  std::string body;
  std::string error;
};

class ScriptedTransport final : public engine::HttpTransport {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  struct Request {
    std::string url;
    engine::Form form;
    engine::HttpPostOptions options;
    engine::HttpCallPtr call;

    // The first field of that name.
    [[nodiscard]] std::optional<std::string> field(std::string_view name) const {
      const std::string* v = form.Find(name);
      return v != nullptr ? std::optional<std::string>(*v) : std::nullopt;
    }
    // Every field as (name, value), in the order sent: compares and prints well in assertions.
    [[nodiscard]] Pairs fields() const {
      Pairs out;
      for (const auto& f : form.fields()) out.emplace_back(f.name, f.value);
      return out;
    }
    [[nodiscard]] bool pending() const { return !call->done(); }
    [[nodiscard]] bool EndsWith(std::string_view suffix) const {
      return url.size() >= suffix.size() && std::string_view(url).substr(url.size() - suffix.size()) == suffix;
    }
  };

  [[nodiscard]] engine::HttpCallPtr Post(std::string_view url, const engine::Form& form,
                                         const engine::HttpPostOptions& options) override {
    if (!engine::IsHttpUrl(url)) return engine::RefusedUrlCall();
    requests_.push_back(Request{std::string(url), form, options, std::make_shared<engine::HttpCall>()});
    if (onPost_) onPost_(requests_.back());
    return requests_.back().call;
  }
  // Called with each post as it is made, before the caller goes on: a test looks at the state
  // the post left from.
  void SetOnPost(std::function<void(const Request&)> onPost) { onPost_ = std::move(onPost); }

  // Each pending post takes the first queued answer whose suffix ends its URL, else the first
  // standing answer that matches; otherwise it stays pending.
  void Poll() override {
    for (Request& r : requests_) {
      if (!r.pending()) continue;
      std::optional<ScriptedAnswer> answer;
      for (auto it = queued_.begin(); it != queued_.end(); ++it) {
        if (r.EndsWith(it->first)) {
          answer = std::move(it->second);
          queued_.erase(it);
          break;
        }
      }
      if (!answer) {
        for (const auto& [suffix, standing] : standing_) {
          if (r.EndsWith(suffix)) {
            answer = standing;
            break;
          }
        }
      }
      if (answer) r.call->Complete(answer->ResultFor(r.options));
    }
  }

  // Answers the next pending post whose URL ends with the suffix (empty: any), once, in the order
  // queued.
  void Queue(std::string urlSuffix, ScriptedAnswer answer) { queued_.emplace_back(std::move(urlSuffix), std::move(answer)); }
  // Answers every matching post that no queued answer takes, for the rest of the test.
  void AnswerAll(std::string urlSuffix, ScriptedAnswer answer) {
    standing_.emplace_back(std::move(urlSuffix), std::move(answer));
  }

  void Respond(std::size_t index, long status, std::string body = {}) {
    Answer(index, ScriptedAnswer::Response(status, std::move(body)));
  }
  void RespondLast(long status, std::string body = {}) {
    Answer(LastIndex(), ScriptedAnswer::Response(status, std::move(body)));
  }
  void Fail(std::size_t index, std::string error) { Answer(index, ScriptedAnswer::Failure(std::move(error))); }
  void TimeOut(std::size_t index) { Answer(index, ScriptedAnswer::TimeOut()); }
  void Answer(std::size_t index, const ScriptedAnswer& answer) {
    if (index >= requests_.size()) {
      ADD_FAILURE() << "no post #" << index << " to answer (" << requests_.size() << " made)";
      return;
    }
    Request& r = requests_[index];
    if (!r.pending()) {
      ADD_FAILURE() << "post #" << index << " to " << r.url << " is already done"
                    << (r.call->cancelled() ? " (cancelled)" : "");
      return;
    }
    r.call->Complete(answer.ResultFor(r.options));
  }

  [[nodiscard]] const std::vector<Request>& requests() const { return requests_; }
  [[nodiscard]] std::size_t count() const { return requests_.size(); }
  [[nodiscard]] const Request& request(std::size_t index) const { return requests_.at(index); }
  [[nodiscard]] const Request& last() const { return requests_.at(LastIndex()); }
  // Posts whose URL ends with the suffix, in the order made.
  // The pointers hold until the next post.
  [[nodiscard]] std::vector<const Request*> To(std::string_view urlSuffix) const {
    std::vector<const Request*> out;
    for (const Request& r : requests_)
      if (r.EndsWith(urlSuffix)) out.push_back(&r);
    return out;
  }

 private:
  [[nodiscard]] std::size_t LastIndex() const { return requests_.empty() ? 0 : requests_.size() - 1; }

  std::vector<Request> requests_;
  std::function<void(const Request&)> onPost_;
  std::vector<std::pair<std::string, ScriptedAnswer>> queued_;
  std::vector<std::pair<std::string, ScriptedAnswer>> standing_;
};

// Installs a fresh ScriptedTransport as engine::Http's transport for its lifetime.
class ScopedScriptedHttp {
 public:
  ScopedScriptedHttp() : ScopedScriptedHttp(std::make_unique<ScriptedTransport>()) {}
  ScriptedTransport& operator*() const { return *transport_; }
  ScriptedTransport* operator->() const { return transport_; }

 private:
  explicit ScopedScriptedHttp(std::unique_ptr<ScriptedTransport> t) : transport_(t.get()), scope_(std::move(t)) {}
  ScriptedTransport* transport_;
  engine::ScopedHttpTransport scope_;
};

}  // namespace testing_support
