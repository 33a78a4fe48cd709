#pragma once

#include <map>
#include <string>
#include <string_view>

#include "bridge/access_rights.h"
#include "bridge/call.h"

namespace ritmora {

// Routes one page message ({"key", "cmd", "args"}) to a program command or, after the
// access-rights check, to a service operation. Every message gets exactly one reply.
class Dispatcher {
public:
    Dispatcher(const AccessRights& rights, std::string runKey);

    void addProgramCommand(std::string name, Operation op);
    void addOperation(std::string name, Operation op);

    void dispatch(std::string_view message, const CallerInfo& caller, Reply reply) const;

private:
    const AccessRights& rights_;
    std::string runKey_;
    std::map<std::string, Operation, std::less<>> programCommands_;
    std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace ritmora
