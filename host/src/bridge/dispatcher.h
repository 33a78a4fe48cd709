#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/access_rights.h"
#include "bridge/call.h"
#include "store/json_canonical.h"
#include "store/record_texts.h"
#include "store/store_limits.h"

namespace ritmora {

// A service operation taking one argument as canonical JSON text (null when it is missing) and
// the others as a tree.
using TextOperation = std::function<void(const Json& args, std::shared_ptr<const CanonicalValue> text,
                                         const CallerInfo& caller, Reply reply)>;

// Routes one page message ({"key", "cmd", "args"}) to a program command or, after the
// access-rights check, to a service operation. Every message gets exactly one reply.
// Register everything before the first dispatch; dispatch itself may run on any thread.
class Dispatcher {
public:
    // Room for the page to send back any store the host opens: its compact text is shorter
    // than the indented file, and the envelope is small.
    static constexpr std::size_t kMaxMessageBytes = kMaxStoreFileBytes + (std::size_t{1} << 20);

    // From this size on, a message naming a text operation is read without building a tree.
    static constexpr std::size_t kTextPathBytes = std::size_t{64} << 10;

    Dispatcher(const AccessRights& rights, std::string runKey);

    void addProgramCommand(std::string name, Operation op);
    void addOperation(std::string name, Operation op);
    // A service operation whose argument `member` may be large: in a message of kTextPathBytes
    // or more it arrives as canonical JSON text, checked and copied but never built into a tree
    // (null when the arguments lack it), and the other arguments as a tree. Smaller messages
    // reach `small`, the same operation taking all its arguments as a tree.
    void addTextOperation(std::string name, std::string member, TextOperation op, Operation small);

    void dispatch(std::string_view message, const CallerInfo& caller, Reply reply) const;

private:
    struct TextRoute {
        std::string member;
        TextOperation op;
        // The canonical text of each record the member's last value held.
        std::unique_ptr<RecordTexts> records;
    };
    struct TextCall;

    void route(const std::string& cmd, const Json& args, const CallerInfo& caller, const Reply& reply) const;
    // False when the message is not one the text path takes; the tree path then answers it.
    bool dispatchText(std::string_view message, const CallerInfo& caller, const Reply& reply) const;
    // A large message's members: found by a scan that reuses the records kept from the last
    // one, or read whole; nothing when it cannot.
    std::optional<TextCall> scanTextCall(std::string_view message) const;
    std::optional<TextCall> readTextCall(std::string_view message) const;

    const AccessRights& rights_;
    std::string runKey_;
    std::map<std::string, Operation, std::less<>> programCommands_;
    std::map<std::string, Operation, std::less<>> operations_;
    std::map<std::string, TextRoute, std::less<>> textOperations_;
};

}  // namespace ritmora
