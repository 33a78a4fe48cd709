#pragma once

namespace ritmora {

class Dispatcher;
class UrlLauncher;

// linkOpen and shellOpen: scope check, then the launcher; answered once the launch ended.
void registerLinkOperations(Dispatcher& dispatcher, UrlLauncher& launcher);

}  // namespace ritmora
