#include "bridge/dispatcher.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "util/json_text.h"
#include "util/page_buffer.h"

namespace ritmora {

Dispatcher::Dispatcher(const AccessRights& rights, std::string runKey) : rights_(rights), runKey_(std::move(runKey)) {}

void Dispatcher::addProgramCommand(std::string name, Operation op) {
    programCommands_.insert_or_assign(std::move(name), std::move(op));
}

void Dispatcher::addOperation(std::string name, Operation op) {
    operations_.insert_or_assign(std::move(name), std::move(op));
}

void Dispatcher::addTextOperation(std::string name, std::string member, TextOperation op, Operation small) {
    textOperations_.insert_or_assign(name, TextRoute{std::move(member), std::move(op)});
    addOperation(std::move(name), std::move(small));
}

namespace {

// The members of a JSON object text, each as canonical text; nothing when it is no object.
std::optional<std::map<std::string, CanonicalValue>> canonicalMembers(std::string_view text, std::size_t maxDepth) {
    PageBuffer buffer(kUncheckedWriteRoom + text.size());
    std::copy(text.begin(), text.end(), buffer.data() + kUncheckedWriteRoom);
    std::map<std::string, CanonicalValue> members;
    std::string error;
    const bool parsed = canonicalObjectMembers(
        buffer.data(), text.size(), maxDepth,
        [&](std::string name, CanonicalValue value) { members.emplace(std::move(name), std::move(value)); }, error);
    if (!parsed) return std::nullopt;
    return members;
}

// A small member's value as a tree; its text is canonical, so it parses.
std::optional<Json> memberValue(const std::map<std::string, CanonicalValue>& members, const std::string& name) {
    const auto it = members.find(name);
    if (it == members.end()) return std::nullopt;
    return Json::parse(it->second.text);
}

}  // namespace

bool Dispatcher::dispatchText(std::string_view message, const CallerInfo& caller, const Reply& reply) const {
    // Whatever this path cannot take, malformed messages included, goes the tree path's way,
    // which answers it as it answers any other message.
    const auto members = canonicalMembers(message, kMaxJsonDepth);
    if (!members) return false;
    const auto key = memberValue(*members, "key");
    const auto cmd = memberValue(*members, "cmd");
    const auto args = members->find("args");
    if (!key || !key->is_string() || key->get_ref<const std::string&>() != runKey_ || !cmd || !cmd->is_string() ||
        args == members->end() || !args->second.text.starts_with('{'))
        return false;
    const auto& name = cmd->get_ref<const std::string&>();
    const auto text = textOperations_.find(name);
    if (text == textOperations_.end() || !rights_.isServiceOperation(name)) return false;
    if (!rights_.admits(name, caller)) {
        reply.reject("Command " + name + " not allowed by ACL");
        return true;
    }
    // One level less: the arguments sit inside the message.
    auto argMembers = canonicalMembers(args->second.text, kMaxJsonDepth - 1);
    if (!argMembers) return false;
    std::shared_ptr<CanonicalValue> value;
    if (const auto it = argMembers->find(text->second.member); it != argMembers->end()) {
        value = std::make_shared<CanonicalValue>(std::move(it->second));
        argMembers->erase(it);
    }
    Json rest = Json::object();
    for (const auto& [member, canonical] : *argMembers) rest[member] = Json::parse(canonical.text);
    try {
        text->second.op(rest, std::move(value), caller, reply);
    } catch (const std::exception& e) {
        reply.reject(e.what());
    }
    return true;
}

void Dispatcher::dispatch(std::string_view message, const CallerInfo& caller, Reply reply) const {
    if (message.size() > kMaxMessageBytes) return reply.reject("invalid message: too large");
    if (message.size() >= kTextPathBytes && !textOperations_.empty() && dispatchText(message, caller, reply)) return;
    const auto parsed = parseUntrustedJson(message);
    if (!parsed) return reply.reject("invalid message: " + parsed.error());
    if (!parsed->is_object()) return reply.reject("invalid message: not a JSON object");

    const auto key = parsed->find("key");
    if (key == parsed->end() || !key->is_string() || key->get_ref<const std::string&>() != runKey_)
        return reply.reject("invalid message: missing or wrong key");
    const auto cmd = parsed->find("cmd");
    if (cmd == parsed->end() || !cmd->is_string()) return reply.reject("invalid message: `cmd` must be a string");
    const auto args = parsed->find("args");
    if (args != parsed->end() && !args->is_object()) return reply.reject("invalid message: `args` must be an object");

    static const Json noArgs = Json::object();
    route(cmd->get<std::string>(), args == parsed->end() ? noArgs : *args, caller, reply);
}

void Dispatcher::route(const std::string& cmd, const Json& args, const CallerInfo& caller, const Reply& reply) const {
    const Operation* op = nullptr;
    if (!rights_.isServiceOperation(cmd)) {
        const auto it = programCommands_.find(cmd);
        if (it == programCommands_.end()) return reply.reject("Command " + cmd + " not found");
        op = &it->second;
    } else {
        if (!rights_.admits(cmd, caller)) return reply.reject("Command " + cmd + " not allowed by ACL");
        const auto it = operations_.find(cmd);
        if (it == operations_.end()) return reply.reject("Command " + cmd + " not found");
        op = &it->second;
    }
    // A synchronous operation that throws must still answer, and must not take the host down.
    try {
        (*op)(args, caller, reply);
    } catch (const std::exception& e) {
        reply.reject(e.what());
    }
}

}  // namespace ritmora
