#include "store/store_operations.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "bridge/arguments.h"
#include "bridge/dispatcher.h"
#include "store/packed_logs.h"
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
    // This closure outlives onStore, so it owns the command name and the prepare function; prepare
    // runs anew for each call.
    return [&service, command = std::move(command), prepare = std::move(prepare)](const Json& args, const CallerInfo&,
                                                                                  Reply reply) {
        Store& store = service.store(requireUint32(args, "handle", command));
        // prepare(args) is evaluated before the post, so the queued work never touches args, which
        // is only borrowed for this call. An exception from it leaves through the caller, with
        // nothing queued.
        store.post([&store, work = prepare(args), reply] {
            try {
                work(store, reply);
            } catch (const std::exception& e) {
                reply.reject(e.what());
            }
        });
    };
}

// The page's one call waiting for the next change from outside, per store; a later call (a
// reloaded page's) takes its place, and the earlier one is answered with null.
class WaitingPages {
public:
    WaitingPages() = default;
    WaitingPages(const WaitingPages&) = delete;
    WaitingPages& operator=(const WaitingPages&) = delete;
    // The host is ending: a page still waiting hears that nothing more comes.
    ~WaitingPages() {
        for (auto& [_, reply] : waiting_) reply.resolve(nullptr);
    }

    void wait(Store& store, const Reply& reply) {
        std::optional<Reply> replaced;
        {
            std::lock_guard lock(mutex_);
            if (auto it = waiting_.find(&store); it != waiting_.end()) replaced = std::move(it->second);
            waiting_.insert_or_assign(&store, reply);
            if (listening_.insert(&store).second) store.onArrival([this, &store] { answer(store); });
        }
        if (replaced) replaced->resolve(nullptr);
        answer(store);
    }

private:
    // On the store's queue.
    void answer(Store& store) {
        auto arrival = store.nextArrival();
        if (!arrival) return;
        std::optional<Reply> reply;
        {
            std::lock_guard lock(mutex_);
            const auto it = waiting_.find(&store);
            if (it == waiting_.end()) return;
            reply = std::move(it->second);
            waiting_.erase(it);
        }
        reply->resolveText(std::move(*arrival));
    }

    std::mutex mutex_;
    std::map<Store*, Reply> waiting_;
    std::set<Store*> listening_;
};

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
    // The store keeps each value as JSON text, which the answer carries as it is. Asked to pack
    // logs, it answers a third member, whether they are packed.
    dispatcher.addOperation("storeGet", onStore(service, "storeGet", [](const Json& args) -> Work {
                                std::string key = requireString(args, "key", "storeGet");
                                const bool packLogs = optionalBool(args, "packLogs", "storeGet");
                                return [key = std::move(key), packLogs](Store& store, const Reply& reply) {
                                    const auto value = store.getShared(key);
                                    const std::string_view found = packLogs ? ",true,false]" : ",true]";
                                    if (!value)
                                        return reply.resolveText(packLogs ? "[null,false,false]" : "[null,false]");
                                    std::string answer = "[";
                                    if (packLogs && appendPackedLogs(value->text, answer))
                                        return reply.resolveText(std::move(answer.append(",true,true]")));
                                    answer.reserve(value->text.size() + found.size() + 1);
                                    reply.resolveText(answer.append(value->text).append(found));
                                };
                            }));

    // A large value, the whole habit list, arrives as canonical text and is kept as it came.
    const auto setCanonical = [&service](const Json& args, std::shared_ptr<const CanonicalValue> value,
                                         const CallerInfo&, Reply reply) {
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
    // Changes made from outside reach the page through one call that waits for the next of
    // them; the page answers with its merge and then storeMerged.
    auto waiting = std::make_shared<WaitingPages>();
    dispatcher.addOperation("storeNextChange", onStore(service, "storeNextChange", [waiting](const Json&) -> Work {
                                return [waiting](Store& store, const Reply& reply) { waiting->wait(store, reply); };
                            }));
    add("storeMerged", [](const Json& args) -> ValueWork {
        const std::uint32_t id = requireUint32(args, "id", "storeMerged");
        return [id](Store& store) { return Json(store.merged(id)); };
    });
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
