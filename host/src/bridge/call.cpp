/*
 * Gives a page call's sink a single answer: finish passes on the first and drops later ones, and
 * the State destructor rejects a call that got none.
 */
#include "bridge/call.h"

#include <exception>

#include "util/log.h"

namespace ritmora {
namespace {

std::string describe(bool ok, const std::string& text) { return ok ? "a value" : "the error \"" + text + "\""; }

// With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
// throw.
std::string jsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Reply::State::~State() {
    if (answered.load()) return;
    logError("a page call was dropped without an answer; rejecting it");
    // Destructors must not throw; the sink hands the answer on, so it has to run here.
    try {
        sink(false, kUnanswered);
    } catch (const std::exception& e) {
        logError(std::string("could not reject a dropped page call: ") + e.what());
    }
}

void Reply::resolve(const Json& value) const { finish(true, jsonText(value)); }

void Reply::finish(bool ok, std::string text) const {
    // The exchange tests and sets in one step, so two threads answering together can't both reach
    // the sink.
    if (state_->answered.exchange(true)) {
        logError("a page call was answered twice; dropped the second answer, " + describe(ok, text));
        return;
    }
    state_->sink(ok, std::move(text));
}

// The value is serialised once, when the operation is made, and not on each call.
Operation fixedAnswer(const Json& value) {
    return [text = jsonText(value)](const Json&, const CallerInfo&, Reply reply) { reply.resolveText(text); };
}

}  // namespace ritmora
