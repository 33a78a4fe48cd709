#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "bridge/access_rights.h"
#include "bridge/call.h"
#include "store/store_limits.h"

namespace ritmora {

// Routes one page message ({"key", "cmd", "args"}) to a program command or, after the
// access-rights check, to a service operation. Every message gets exactly one reply.
// Register everything before the first dispatch; dispatch itself may run on any thread.
class Dispatcher {
public:
    // Room for the page to send back any store the host opens: its compact text is shorter
    // than the indented file, and the envelope is small.
    static constexpr std::size_t kMaxMessageBytes = kMaxStoreFileBytes + (std::size_t{1} << 20);

    Dispatcher(const AccessRights& rights, std::string runKey);

    void addProgramCommand(std::string name, Operation op);
    void addOperation(std::string name, Operation op);

    void dispatch(std::string_view message, const CallerInfo& caller, Reply reply) const;

private:
    void route(const std::string& cmd, const Json& args, const CallerInfo& caller, const Reply& reply) const;

    const AccessRights& rights_;
    std::string runKey_;
    std::map<std::string, Operation, std::less<>> programCommands_;
    std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace ritmora
