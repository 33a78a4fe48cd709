#pragma once

namespace ritmora {

class Dispatcher;
class NoticeDelivery;

// The notification operations this host answers; the others stay "not found". The delivery
// must outlive the dispatcher.
void registerNotificationOperations(Dispatcher& dispatcher, NoticeDelivery& delivery);

}  // namespace ritmora
