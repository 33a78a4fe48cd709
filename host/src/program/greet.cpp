/*
 * Answers the page's "greet" command with a sentence built from its required name: "World" gives a
 * reply that begins "Hello, World!".
 */
#include "program/greet.h"

#include "bridge/arguments.h"
#include "bridge/dispatcher.h"

namespace ritmora {

void registerProgramCommands(Dispatcher& dispatcher) {
    dispatcher.addProgramCommand("greet", [](const Json& args, const CallerInfo&, Reply reply) {
        const std::string& name = requireString(args, "name", "greet");
        reply.resolve("Hello, " + name + "! This greeting comes from Ritmora's native host.");
    });
}

}  // namespace ritmora
