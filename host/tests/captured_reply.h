/*
 * Lets a test send a call through a Dispatcher and block until the answer comes. sendCall packs
 * the key, command and arguments into JSON text, dispatches it with a Reply made by CapturedReply,
 * and hands that CapturedReply back. The Reply fulfils a promise, and the test reads the matching
 * future.
 */
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

#include "bridge/call.h"
#include "bridge/dispatcher.h"

namespace ritmora::testing {

struct Answer {
    bool ok = false;
    Json value;
};

// A Reply whose answer the test can wait for, from whichever thread gives it.
class CapturedReply {
public:
    CapturedReply() : promise_(std::make_shared<std::promise<Answer>>()), future_(promise_->get_future()) {}

    Reply reply() const {
        // The callback holds its own share of the promise, so an answer given after the
        // CapturedReply is gone still has a place to go.
        return Reply([promise = promise_](bool ok, std::string text) {
            // A promise takes one value, so a second answer throws std::future_error. Failure text
            // is not parsed but kept as a JSON string.
            promise->set_value({ok, ok ? Json::parse(text) : Json(std::move(text))});
        });
    }
    bool answered() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    Answer wait() {
        if (future_.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            throw std::runtime_error("no answer within 5 s");
        // get() empties the future, so wait() can fetch the answer only once.
        return future_.get();
    }

private:
    std::shared_ptr<std::promise<Answer>> promise_;
    std::future<Answer> future_;
};

inline const CallerInfo kMainWindow{.isLocalPage = true, .windowLabel = "main", .webviewLabel = "main"};

// Sends one well-formed call, as the page's bridge script would.
inline CapturedReply sendCall(const Dispatcher& dispatcher, const std::string& runKey, const std::string& cmd,
                              const Json& args, const CallerInfo& caller = kMainWindow) {
    CapturedReply captured;
    dispatcher.dispatch(Json{{"key", runKey}, {"cmd", cmd}, {"args", args}}.dump(), caller, captured.reply());
    return captured;
}

}  // namespace ritmora::testing
