#pragma once

namespace ritmora {

class Dispatcher;
struct AppContext;

// Read-only facts about the application from its compiled-in context, which must outlive the
// dispatcher.
void registerAppInfoOperations(Dispatcher& dispatcher, const AppContext& context);

}  // namespace ritmora
