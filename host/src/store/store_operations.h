#pragma once

namespace ritmora {

class Dispatcher;
class StoreService;
class WorkerPool;

// The store operations, with the two that carry changes made from outside; service and pool must outlive the
// dispatcher's use.
void registerStoreOperations(Dispatcher& dispatcher, StoreService& service, WorkerPool& pool);

}  // namespace ritmora
