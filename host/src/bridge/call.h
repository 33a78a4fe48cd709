#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace ritmora {

using Json = nlohmann::json;

// Who made a call: decided by the platform layer from the calling view.
struct CallerInfo {
    bool isLocalPage = false;  // the view shows a page served by the host itself
    std::string windowLabel;   // e.g. "main"
    std::string webviewLabel;
};

// The answer to one page call, given exactly once: the first resolve or reject reaches the
// sink, from whichever thread gives it, and later ones are logged and dropped. Copies share
// one answer; when the last copy goes without one, the call is rejected, so the page's
// promise never waits forever on an operation that forgot it or threw it away.
class Reply {
public:
    // `text` is the value as JSON text when `ok`, else the error message: the page takes
    // answers as text, so a value that already is text goes on without becoming a tree.
    using Sink = std::function<void(bool ok, std::string text)>;
    static constexpr const char* kUnanswered = "the host dropped this call without answering it";

    explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(const Json& value = nullptr) const;
    // `json` must be one JSON value; it reaches the page byte for byte.
    void resolveText(std::string json) const { finish(true, std::move(json)); }
    void reject(std::string message) const { finish(false, std::move(message)); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State();
        Sink sink;
        std::atomic<bool> answered = false;
    };
    void finish(bool ok, std::string text) const;

    std::shared_ptr<State> state_;
};

// A service operation: reads its JSON argument object and answers through the reply,
// synchronously or later from a worker thread.
using Operation = std::function<void(const Json& args, const CallerInfo& caller, Reply reply)>;

// An operation that ignores its arguments and always gives the same answer.
Operation fixedAnswer(const Json& value);

}  // namespace ritmora
