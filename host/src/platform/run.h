#pragma once

namespace ritmora {

// Starts the host, runs the window until it closes, and saves the stores. Start-up failures
// end the process with status 101 and one line on stderr.
void run();

}  // namespace ritmora
