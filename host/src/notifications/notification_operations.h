#pragma once

namespace ritmora {

class Dispatcher;
class Notifier;

// The notification operations this host answers; the others stay "not found". The notifier
// must outlive the dispatcher.
void registerNotificationOperations(Dispatcher& dispatcher, Notifier& notifier);

}  // namespace ritmora
