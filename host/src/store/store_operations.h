#pragma once

namespace ritmora {

class Dispatcher;
class StoreService;
class WorkerPool;

// The fourteen store operations; service and pool must outlive the dispatcher's use.
void registerStoreOperations(Dispatcher& dispatcher, StoreService& service, WorkerPool& pool);

}  // namespace ritmora
