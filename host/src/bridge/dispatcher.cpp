#include "bridge/dispatcher.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "bridge/message_members.h"
#include "util/json_text.h"
#include "util/page_buffer.h"

namespace ritmora {

// rights is kept by reference and must outlive the dispatcher.
Dispatcher::Dispatcher(const AccessRights& rights, std::string runKey) : rights_(rights), runKey_(std::move(runKey)) {}

// Registering a name again replaces its earlier operation.
void Dispatcher::addProgramCommand(std::string name, Operation op) {
    programCommands_.insert_or_assign(std::move(name), std::move(op));
}

void Dispatcher::addOperation(std::string name, Operation op) {
    operations_.insert_or_assign(std::move(name), std::move(op));
}

void Dispatcher::addTextOperation(std::string name, std::string member, TextOperation op, Operation small) {
    textOperations_.insert_or_assign(name,
                                     TextRoute{std::move(member), std::move(op), std::make_unique<RecordTexts>()});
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

struct Dispatcher::TextCall {
    std::map<std::string, CanonicalValue> top, args;
    // The text operation's argument when the scan read it already.
    std::shared_ptr<const CanonicalValue> value;
};

std::optional<Dispatcher::TextCall> Dispatcher::scanTextCall(std::string_view message) const {
    TextCall call;
    std::string_view readMember;
    const auto split = splitMessage(
        message, [&](std::string_view cmd, std::string_view name, std::string_view rest) -> std::optional<std::size_t> {
            if (cmd.size() < 2) return std::nullopt;
            const auto route = textOperations_.find(cmd.substr(1, cmd.size() - 2));
            if (route == textOperations_.end() || "\"" + route->first + "\"" != cmd || route->second.member != name)
                return std::nullopt;
            // Two levels in: inside the arguments, inside the message.
            auto read = route->second.records->read(rest, kMaxJsonDepth - 2);
            if (!read) return 0;
            call.value = std::move(read->value);
            readMember = route->second.member;
            return read->length;
        });
    if (!split) return std::nullopt;
    const auto canonical = [](const MessageMembers::Members& members, std::size_t maxDepth,
                              std::map<std::string, CanonicalValue>& into) {
        for (const auto& [name, text] : members) {
            std::string error;
            auto value = canonicalJson(text, maxDepth, error);
            if (!value) return false;
            into.emplace(name, std::move(*value));
        }
        return true;
    };
    if (!canonical(split->top, kMaxJsonDepth - 1, call.top)) return std::nullopt;
    MessageMembers::Members args = split->args;
    // The member read as the scan met it; the scan saw no other of its name.
    std::erase_if(args, [&](const auto& argument) { return call.value && argument.first == readMember; });
    if (!canonical(args, kMaxJsonDepth - 2, call.args)) return std::nullopt;
    return call;
}

std::optional<Dispatcher::TextCall> Dispatcher::readTextCall(std::string_view message) const {
    auto top = canonicalMembers(message, kMaxJsonDepth);
    if (!top) return std::nullopt;
    const auto args = top->find("args");
    if (args == top->end() || !args->second.text.starts_with('{')) return std::nullopt;
    // One level less: the arguments sit inside the message.
    auto argMembers = canonicalMembers(args->second.text, kMaxJsonDepth - 1);
    if (!argMembers) return std::nullopt;
    return TextCall{.top = std::move(*top), .args = std::move(*argMembers), .value = nullptr};
}

bool Dispatcher::dispatchText(std::string_view message, const CallerInfo& caller, const Reply& reply) const {
    // Whatever this path cannot take, malformed messages included, goes the tree path's way,
    // which answers it as it answers any other message. The scan takes the messages the relay
    // writes; the full read, those it cannot.
    auto call = scanTextCall(message);
    if (!call) call = readTextCall(message);
    if (!call) return false;
    const auto key = memberValue(call->top, "key");
    const auto cmd = memberValue(call->top, "cmd");
    if (!key || !key->is_string() || key->get_ref<const std::string&>() != runKey_ || !cmd || !cmd->is_string())
        return false;
    const auto& name = cmd->get_ref<const std::string&>();
    const auto text = textOperations_.find(name);
    if (text == textOperations_.end() || !rights_.isServiceOperation(name)) return false;
    if (!rights_.admits(name, caller)) {
        reply.reject("Command " + name + " not allowed by ACL");
        return true;
    }
    std::shared_ptr<const CanonicalValue> value = std::move(call->value);
    if (const auto it = call->args.find(text->second.member); it != call->args.end()) {
        value = std::make_shared<const CanonicalValue>(std::move(it->second));
        call->args.erase(it);
    }
    Json rest = Json::object();
    for (const auto& [member, canonical] : call->args) rest[member] = Json::parse(canonical.text);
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
        // Checked before the lookup, so a refused caller gets the same answer whether or not the
        // operation is registered.
        if (!rights_.admits(cmd, caller)) return reply.reject("Command " + cmd + " not allowed by ACL");
        const auto it = operations_.find(cmd);
        if (it == operations_.end()) return reply.reject("Command " + cmd + " not found");
        op = &it->second;
    }
    // A synchronous operation that throws must still answer, and must not take the host down.
    try {
        (*op)(args, caller, reply);
    } catch (const std::exception& e) {
        // If the operation answered before it threw, this second answer is dropped.
        reply.reject(e.what());
    }
}

}  // namespace ritmora
