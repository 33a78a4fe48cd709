#include "platform/gtk/page_bridge.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "app/local_origin.h"
#include "assets/embedded_files.h"
#include "bridge/dispatcher.h"
#include "bridge/held_replies.h"
#include "bridge/message_parts.h"
#include "config/page_origin.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"
#include "store/serial_queue.h"
#include "store/store_limits.h"

namespace ritmora::gtk {
namespace {

constexpr const char* kBridgeWorld = "ritmora";
constexpr const char* kHandlerName = "ritmora";

struct BridgeTarget {
    const Dispatcher& dispatcher;
    SerialQueue& calls;
    std::shared_ptr<HeldReplies> held;
    WebKitWebView* view;  // the signal dies with the view's content manager
    std::string windowLabel;
    // A message as large as the store may be arrives in parts, joined here on the main loop.
    MessageParts parts{kMaxStoreFileBytes};
};

// Drops what the page did not fetch in time; the timer may outlast the held answers' owner.
void dropExpiredLater(const std::shared_ptr<HeldReplies>& held) {
    const auto delayMs = std::chrono::duration_cast<std::chrono::milliseconds>(HeldReplies::kLifetime).count();
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delayMs),
        [](gpointer data) -> gboolean {
            if (const auto owner = static_cast<std::weak_ptr<HeldReplies>*>(data)->lock())
                owner->dropExpired(HeldReplies::Clock::now());
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<HeldReplies>(held),
        [](gpointer data) { delete static_cast<std::weak_ptr<HeldReplies>*>(data); });
}

// One pending answer; it is created and destroyed on the main loop only.
class PendingReply {
public:
    // `held` is null when the page cannot fetch from the host's scheme.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<HeldReplies> held)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(GObjectPtr<JSCContext>::retain(context)),
          held_(std::move(held)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply_); }

    void answer(bool ok, std::string text) {
        expectMainLoop("a page call's reply");
        if (!ok) return webkit_script_message_reply_return_error_message(reply_, text.c_str());
        if (held_ && text.size() >= HeldReplies::kMinBytes) return answerHeld(std::move(text));
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

private:
    // The page gets an address to fetch the text from once, instead of the text: a string
    // here would be copied into this process's engine, serialised and copied again in the
    // page's, and this process's copies live until its engine collects them.
    void answerHeld(std::string text) {
        std::string address = std::string(kPageOrigin).append(kHeldReplyPath);
        address += held_->hold(std::move(text), HeldReplies::Clock::now());
        dropExpiredLater(held_);
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context_.get(), nullptr, nullptr));
        auto member = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context_.get(), address.c_str()));
        jsc_value_object_set_property(value.get(), "held", member.get());
        webkit_script_message_reply_return_value(reply_, value.get());
    }

    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
    std::shared_ptr<HeldReplies> held_;
};

std::string replaceOnce(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out(text);
    if (const auto at = out.find(placeholder); at != std::string::npos) out.replace(at, placeholder.size(), value);
    return out;
}

// `world` is null for the page's own world.
void addScript(WebKitUserContentManager* scripts, const char* source, const char* world) {
    constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    const GOwned<WebKitUserScript, webkit_user_script_unref> script(
        world ? webkit_user_script_new_for_world(source, frames, time, world, nullptr, nullptr)
              : webkit_user_script_new(source, frames, time, nullptr, nullptr));
    webkit_user_content_manager_add_script(scripts, script.get());
}

Reply replyFor(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<HeldReplies> held) {
    // Raw in the reply, which may die on any thread; owned by the main-loop task, which dies
    // on the main thread whether it runs or comes too late and is dropped.
    auto* pending = new PendingReply(reply, context, std::move(held));
    // Values go back as JSON text; the relay hands it to the page unparsed.
    return Reply([pending](bool ok, std::string text) {
        onMainLoop([owned = std::shared_ptr<PendingReply>(pending), ok, text = std::move(text)]() mutable {
            owned->answer(ok, std::move(text));
        });
    });
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto& target = *static_cast<BridgeTarget*>(data);
    const char* uri = webkit_web_view_get_uri(target.view);
    // A development server's page is of another origin, and fetches nothing from the scheme.
    const bool servedByHost = uri && std::string_view(uri).starts_with(std::string(kPageOrigin) + "/");
    Reply answer = replyFor(reply, jsc_value_get_context(message), servedByHost ? target.held : nullptr);
    if (!jsc_value_is_string(message)) {
        answer.reject("invalid message: not a JSON string");
        return TRUE;
    }
    CallerInfo caller{
        .isLocalPage = uri && isLocalPage(uri),
        .windowLabel = target.windowLabel,
        .webviewLabel = target.windowLabel,
    };
    // A habit list with years of history takes milliseconds to parse, which the main loop
    // must not spend; one queue keeps the calls in the order the page made them. The engine's
    // copy of a whole message goes to the queue as it is; a large one comes in parts, whose
    // joined text goes instead, so no single message holds up the main loop.
    auto text = std::make_shared<const GCharPtr>(jsc_value_to_string(message));
    const auto queue = [&](auto owner, std::string_view whole) {
        target.calls.post([&dispatcher = target.dispatcher, owner = std::move(owner), whole, caller = std::move(caller),
                           answer = std::move(answer)] { dispatcher.dispatch(whole, caller, answer); });
    };
    const std::string_view received(text->get());
    switch (target.parts.take(received)) {
        case MessageParts::Outcome::Whole:
            queue(std::move(text), received);
            break;
        case MessageParts::Outcome::Pending:
            answer.resolve();
            break;
        case MessageParts::Outcome::Complete: {
            auto joined = std::make_shared<const std::string>(target.parts.complete());
            const std::string_view whole(*joined);
            queue(std::move(joined), whole);
            break;
        }
        case MessageParts::Outcome::Refused:
            answer.reject("invalid message: a part that does not follow, or a call too large");
            break;
    }
    return TRUE;
}

}  // namespace

void addBridgeScripts(WebKitUserContentManager* scripts, const std::string& runKey, bool automation) {
    const std::string relay = replaceOnce(replaceOnce(pageScript("bridge-relay.js"), "@RUN_KEY@", runKey),
                                          "@AUTOMATION@", automation ? "true" : "false");
    addScript(scripts, relay.c_str(), kBridgeWorld);
    addScript(scripts, pageScript("bridge.js").data(), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(scripts, kHandlerName, kBridgeWorld);
}

void connectBridge(WebKitWebView* view, const Dispatcher& dispatcher, SerialQueue& calls,
                   std::shared_ptr<HeldReplies> held, std::string windowLabel) {
    auto* target = new BridgeTarget{dispatcher, calls, std::move(held), view, std::move(windowLabel)};
    const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect_data(
        webkit_web_view_get_user_content_manager(view), signal.c_str(), G_CALLBACK(onMessage), target,
        [](gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); }, GConnectFlags{});
}

void addPageScript(WebKitUserContentManager* scripts, const char* source) { addScript(scripts, source, nullptr); }

}  // namespace ritmora::gtk
