#pragma once

namespace ritmora {

class Dispatcher;

// Installs the program's own commands (only "greet"); they bypass the grant table.
void registerProgramCommands(Dispatcher& dispatcher);

}  // namespace ritmora
