/*
 * Carries closures from other threads to the GTK thread, where an idle source runs them in
 * batches. Once the queue is closed, nothing queued is run any more; tasks pile up until
 * releaseLate destroys them on its caller's thread. One process-wide queue serves all the free
 * functions.
 */
#include "platform/gtk/main_loop.h"

#include <glib.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "util/log.h"

namespace ritmora::gtk {
namespace {

using Task = std::function<void()>;

// Not g_main_context_invoke: once the loop has ended nobody owns the context, and invoke then
// runs the task on the calling worker thread.
class MainLoopQueue {
public:
    void post(Task task) {
        // Checked before locking, since the check takes the same mutex. A task run here goes ahead
        // of those still queued.
        if (isRunningLoopThread()) return task();
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        // One wake-up serves a whole batch: three posts before it fires add a single idle source.
        if (!open_ || wakeScheduled_) return;
        wakeScheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoopQueue::drain, this, nullptr);
    }

    void end() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

    void releaseLate() {
        std::deque<Task> late;
        {
            std::lock_guard lock(mutex_);
            // Swapped out so that the tasks' destructors run without the lock.
            late.swap(tasks_);
        }
        if (!late.empty()) logDebug("dropped " + std::to_string(late.size()) + " answers that came after exit");
    }

    bool isRunningLoopThread() {
        std::lock_guard lock(mutex_);
        // Until the loop runs, no thread normally owns the context, so even the main thread's
        // posts are queued.
        return open_ && g_main_context_is_owner(g_main_context_default());
    }

private:
    static gboolean drain(gpointer data) {
        auto& queue = *static_cast<MainLoopQueue*>(data);
        std::deque<Task> batch;
        {
            std::lock_guard lock(queue.mutex_);
            // Cleared under the lock that empties the queue, so a post made while the batch runs
            // schedules its own wake-up.
            queue.wakeScheduled_ = false;
            if (!queue.open_) return G_SOURCE_REMOVE;
            batch.swap(queue.tasks_);
        }
        for (auto& task : batch) task();
        return G_SOURCE_REMOVE;
    }

    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool open_ = true;
    bool wakeScheduled_ = false;
};

MainLoopQueue& queue() {
    static MainLoopQueue instance;
    return instance;
}

}  // namespace

void onMainLoop(Task task) { queue().post(std::move(task)); }

void endMainLoop() { queue().end(); }

void releaseLateMainLoopTasks() { queue().releaseLate(); }

void expectMainLoop([[maybe_unused]] const char* what) {
#ifdef RITMORA_WEBDRIVER
    if (queue().isRunningLoopThread()) return;
    logError(std::string(what) + " called WebKit off the running main loop");
    std::abort();
#endif
}

}  // namespace ritmora::gtk
