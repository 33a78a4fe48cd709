#include "bridge/call.h"

#include <exception>

#include "util/log.h"

namespace ritmora {
namespace {

std::string describe(bool ok, const Json& value) {
    return ok ? "a value" : "the error \"" + value.get<std::string>() + "\"";
}

}  // namespace

Reply::State::~State() {
    if (answered.load()) return;
    logError("a page call was dropped without an answer; rejecting it");
    // Destructors must not throw; the sink hands the answer on, so it has to run here.
    try {
        sink(false, Json(kUnanswered));
    } catch (const std::exception& e) {
        logError(std::string("could not reject a dropped page call: ") + e.what());
    }
}

void Reply::finish(bool ok, Json value) const {
    if (state_->answered.exchange(true)) {
        logError("a page call was answered twice; dropped the second answer, " + describe(ok, value));
        return;
    }
    state_->sink(ok, std::move(value));
}

}  // namespace ritmora
