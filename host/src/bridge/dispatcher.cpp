/*
 * Turns the text of one page message into one call of a registered operation. dispatch checks
 * size, JSON, run key and the shape of cmd and args in that order, and the first failed check
 * rejects the reply and ends there. route then picks the table by whether the access rights know
 * the name as a service operation, and runs the operation on the calling thread.
 */
#include "bridge/dispatcher.h"

#include <exception>

#include "util/json_text.h"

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

void Dispatcher::dispatch(std::string_view message, const CallerInfo& caller, Reply reply) const {
    if (message.size() > kMaxMessageBytes) return reply.reject("invalid message: too large");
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
    // args refers to the parsed message, which is gone once dispatch returns, so an operation that
    // answers later must copy what it needs first.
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
