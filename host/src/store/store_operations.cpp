#include "store/store_operations.h"

#include <exception>

#include "bridge/arguments.h"
#include "bridge/dispatcher.h"
#include "store/store_service.h"
#include "util/worker_pool.h"

namespace ritmora {
namespace {

// Runs on the store's queue and answers through the reply.
using Work = std::function<void(Store&, const Reply&)>;
// Runs on the store's queue; its result is the answer.
using ValueWork = std::function<Json(Store&)>;

// The page sends whole snapshots without waiting and relies on the last one winning, so every
// call naming a store runs on that store's serial queue in the order dispatch received it.
Operation onStore(StoreService& service, std::string command, std::function<Work(const Json& args)> prepare) {
    return [&service, command = std::move(command), prepare = std::move(prepare)](const Json& args, const CallerInfo&,
                                                                                  Reply reply) {
        Store& store = service.store(requireUint32(args, "handle", command));
        store.post([&store, work = prepare(args), reply] {
            try {
                work(store, reply);
            } catch (const std::exception& e) {
                reply.reject(e.what());
            }
        });
    };
}

}  // namespace

void registerStoreOperations(Dispatcher& dispatcher, StoreService& service, WorkerPool& pool) {
    dispatcher.addOperation("storeOpen", [&service, &pool](const Json& args, const CallerInfo&, Reply reply) {
        std::string path = requireString(args, "path", "storeOpen");
        pool.post([&service, path = std::move(path), reply] {
            try {
                reply.resolve(service.open(path));
            } catch (const std::exception& e) {
                reply.reject(e.what());
            }
        });
    });
    dispatcher.addOperation("storeGetStore", [&service](const Json& args, const CallerInfo&, Reply reply) {
        const auto handle = service.find(requireString(args, "path", "storeGetStore"));
        reply.resolve(handle ? Json(*handle) : Json(nullptr));
    });

    const auto add = [&](const char* name, std::function<ValueWork(const Json&)> prepare) {
        dispatcher.addOperation(name, onStore(service, name, [prepare = std::move(prepare)](const Json& args) -> Work {
                                    return [work = prepare(args)](Store& store, const Reply& reply) {
                                        reply.resolve(work(store));
                                    };
                                }));
    };
    const auto addWithoutArgs = [&](const char* name, Json (*work)(Store&)) {
        add(name, [work](const Json&) -> ValueWork { return work; });
    };
    // The store keeps each value as JSON text, which the answer carries as it is.
    dispatcher.addOperation("storeGet", onStore(service, "storeGet", [](const Json& args) -> Work {
                                std::string key = requireString(args, "key", "storeGet");
                                return [key = std::move(key)](Store& store, const Reply& reply) {
                                    const auto value = store.getShared(key);
                                    if (!value) return reply.resolveText("[null,false]");
                                    std::string answer;
                                    answer.reserve(value->text.size() + 7);
                                    reply.resolveText(answer.append("[").append(value->text).append(",true]"));
                                };
                            }));

    // A large value, the whole habit list, arrives as canonical text and is kept as it came.
    const auto setCanonical = [&service](const Json& args, std::shared_ptr<CanonicalValue> value, const CallerInfo&,
                                         Reply reply) {
        Store& store = service.store(requireUint32(args, "handle", "storeSet"));
        std::string key = requireString(args, "key", "storeSet");
        if (!value) throw ArgumentError("storeSet", "value", "missing required key value");
        store.post([&store, key = std::move(key), value = std::move(value), reply] {
            try {
                store.setCanonical(key, value);
                reply.resolve(nullptr);
            } catch (const std::exception& e) {
                reply.reject(e.what());
            }
        });
    };
    const auto setTree = onStore(service, "storeSet", [](const Json& args) -> Work {
        std::string key = requireString(args, "key", "storeSet");
        Json value = requireValue(args, "value", "storeSet");
        return [key = std::move(key), value = std::move(value)](Store& store, const Reply& reply) {
            store.set(key, value);
            reply.resolve(nullptr);
        };
    });
    dispatcher.addTextOperation("storeSet", "value", setCanonical, setTree);
    add("storeHas", [](const Json& args) -> ValueWork {
        std::string key = requireString(args, "key", "storeHas");
        return [key = std::move(key)](Store& store) { return Json(store.has(key)); };
    });
    add("storeDelete", [](const Json& args) -> ValueWork {
        std::string key = requireString(args, "key", "storeDelete");
        return [key = std::move(key)](Store& store) { return Json(store.erase(key)); };
    });
    // This host gives stores no default values, so a reset empties the store like a clear.
    for (const char* name : {"storeClear", "storeReset"}) {
        addWithoutArgs(name, [](Store& store) {
            store.clear();
            return Json(nullptr);
        });
    }
    addWithoutArgs("storeKeys", [](Store& store) { return Json(store.keys()); });
    addWithoutArgs("storeValues", [](Store& store) { return store.values(); });
    addWithoutArgs("storeEntries", [](Store& store) { return store.entries(); });
    addWithoutArgs("storeLength", [](Store& store) { return Json(store.length()); });
    addWithoutArgs("storeReload", [](Store& store) {
        store.reload();
        return Json(nullptr);
    });
    addWithoutArgs("storeSave", [](Store& store) {
        store.save();
        return Json(nullptr);
    });
}

}  // namespace ritmora
