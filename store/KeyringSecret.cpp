#include "store/KeyringSecret.h"

#include "store/CallerWait.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace {

const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.tolvane.CryptoSSIDList",
        SECRET_SCHEMA_NONE,
        {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// The same, for finding the store's items: by their folder alone. GNOME Keyring does
// not match the schema's name on an item of a keyring file it has not unlocked yet,
// and an item missed so would read as no secret, and a new one would replace it.
const SecretSchema* FolderOnlySchema() {
    static const SecretSchema schema = [] {
        SecretSchema folderOnly = *Schema();
        folderOnly.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        return folderOnly;
    }();
    return &schema;
}

bool IsOurs(SecretItem* item) {
    gchar* name = secret_item_get_schema_name(item);
    const bool ours = name != nullptr && std::strcmp(name, Schema()->name) == 0;
    g_free(name);
    return ours;
}

// Without a session bus address GLib would start one through X11 autolaunch; a
// process that has no bus has no keyring either.
bool SessionBusKnown() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

class CBoundedCall;

// The call running on this thread, told by the keyring service below when a prompt of
// the keyring comes up and when it is answered.
thread_local CBoundedCall* t_runningCall = nullptr;

// One asynchronous libsecret call run to its end on a main context of its own, so the
// thread waits on nothing else. At the deadline the call is cancelled; its callback
// then arrives at once. While the keyring's prompt is up the deadline is the prompt's.
class CBoundedCall {
public:
    CBoundedCall() : m_context(g_main_context_new()), m_cancellable(g_cancellable_new()) {}
    ~CBoundedCall() {
        if (m_abandoned)
            return; // still referred to by the call left behind
        if (m_result)
            g_object_unref(m_result);
        g_object_unref(m_cancellable);
        g_main_context_unref(m_context);
    }
    CBoundedCall(const CBoundedCall&) = delete;
    CBoundedCall& operator=(const CBoundedCall&) = delete;

    // Runs start(cancellable, callback, data) and returns its result, or null when
    // it did not finish even a deadline after its cancellation. Then the call is
    // left behind on a context nobody runs again, so its callback can never come.
    template <typename Start> GAsyncResult* Run(Start start) {
        g_main_context_push_thread_default(m_context);
        CBoundedCall* const outer = std::exchange(t_runningCall, this);
        start(m_cancellable, &CBoundedCall::Finished, this);
        Arm(CKeyringSecret::kDeadline);
        while (!m_result && !m_abandoned)
            g_main_context_iteration(m_context, TRUE);
        // The prompt's Completed signal reaches libsecret and this call apart; what is
        // already queued is taken in, so a dismissal is never missed.
        if (m_promptWatch && !m_abandoned)
            while (g_main_context_iteration(m_context, FALSE))
                continue;
        EndPromptWatch();
        Disarm();
        t_runningCall = outer;
        g_main_context_pop_thread_default(m_context);
        return m_result;
    }
    bool TimedOut() const { return m_timedOut; }
    bool Dismissed() const { return m_dismissed; }
    std::string WhyNot(GError* error) const {
        if (m_timedOut && m_prompted)
            return "its prompt was not answered within " + Seconds(CKeyringSecret::kPromptDeadline);
        if (m_timedOut)
            return "it did not answer within " + Seconds(CKeyringSecret::kDeadline);
        if (m_dismissed)
            return "its prompt was dismissed";
        return error && error->message ? error->message : "it gave no answer";
    }

    // The keyring asks the user: the deadline is the prompt's from now on, until the
    // prompt's Completed signal comes from the keyring that owns it.
    void PromptShown(GDBusConnection* bus, const char* owner, const char* path) {
        EndPromptWatch();
        m_prompted = true;
        m_bus = G_DBUS_CONNECTION(g_object_ref(bus));
        m_promptWatch = g_dbus_connection_signal_subscribe(
            bus, owner, "org.freedesktop.Secret.Prompt", "Completed", path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &CBoundedCall::PromptCompleted, this, nullptr);
        if (!m_timedOut)
            Arm(CKeyringSecret::kPromptDeadline);
    }

private:
    static std::string Seconds(std::chrono::milliseconds limit) {
        return std::to_string(limit.count() / 1000) + " s";
    }
    static void Finished(GObject*, GAsyncResult* result, gpointer self) {
        static_cast<CBoundedCall*>(self)->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }
    static void PromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self) {
        auto* call = static_cast<CBoundedCall*>(self);
        gboolean dismissed = TRUE;
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)")))
            g_variant_get_child(parameters, 0, "b", &dismissed);
        // A prompt withdrawn at the deadline was not the user's refusal.
        call->m_dismissed = dismissed && !call->m_timedOut;
        call->EndPromptWatch();
        if (!call->m_timedOut)
            call->Arm(CKeyringSecret::kDeadline);
    }
    void EndPromptWatch() {
        if (!m_promptWatch)
            return;
        g_dbus_connection_signal_unsubscribe(m_bus, m_promptWatch);
        g_object_unref(m_bus);
        m_promptWatch = 0;
        m_bus = nullptr;
    }
    // The call is cancelled at the limit from now, and left behind a deadline later.
    void Arm(std::chrono::milliseconds limit) {
        Disarm();
        m_cancel = Timer(static_cast<guint>(limit.count()), &CBoundedCall::Cancel);
        m_abandon =
            Timer(static_cast<guint>((limit + CKeyringSecret::kDeadline).count()), &CBoundedCall::Abandon);
    }
    void Disarm() {
        for (GSource** timer : {&m_cancel, &m_abandon}) {
            if (*timer) {
                g_source_destroy(*timer);
                g_source_unref(*timer);
                *timer = nullptr;
            }
        }
    }
    GSource* Timer(guint milliseconds, GSourceFunc function) {
        GSource* timer = g_timeout_source_new(milliseconds);
        g_source_set_callback(timer, function, this, nullptr);
        g_source_attach(timer, m_context);
        return timer;
    }
    static gboolean Abandon(gpointer self) {
        static_cast<CBoundedCall*>(self)->m_abandoned = true;
        return G_SOURCE_REMOVE;
    }
    static gboolean Cancel(gpointer self) {
        auto* call = static_cast<CBoundedCall*>(self);
        call->m_timedOut = true;
        g_cancellable_cancel(call->m_cancellable);
        return G_SOURCE_REMOVE;
    }

    GMainContext* m_context;
    GCancellable* m_cancellable;
    GAsyncResult* m_result = nullptr;
    GSource* m_cancel = nullptr;
    GSource* m_abandon = nullptr;
    GDBusConnection* m_bus = nullptr;
    guint m_promptWatch = 0;
    bool m_prompted = false;
    bool m_dismissed = false;
    bool m_timedOut = false;
    bool m_abandoned = false;
};

// The Secret Service as libsecret reaches it, but telling the running call when the
// keyring puts up a prompt: libsecret runs every prompt through this class's
// prompt_async, and says nothing of it otherwise.
struct KeyringServiceClass {
    SecretServiceClass parent;
};
SecretServiceClass* g_serviceParent = nullptr;

void PromptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType* returnType,
                 GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    if (t_runningCall) {
        GDBusProxy* proxy = G_DBUS_PROXY(prompt);
        gchar* owner = g_dbus_proxy_get_name_owner(proxy);
        if (owner)
            t_runningCall->PromptShown(g_dbus_proxy_get_connection(proxy), owner,
                                       g_dbus_proxy_get_object_path(proxy));
        g_free(owner);
    }
    g_serviceParent->prompt_async(self, prompt, returnType, cancellable, callback, data);
}

void KeyringServiceClassInit(gpointer klass, gpointer) {
    g_serviceParent = static_cast<SecretServiceClass*>(g_type_class_peek_parent(klass));
    static_cast<SecretServiceClass*>(klass)->prompt_async = &PromptAsync;
}

GType KeyringServiceType() {
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "TolvaneKeyringService", sizeof(KeyringServiceClass), &KeyringServiceClassInit,
        sizeof(SecretService), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

GHashTable* Attributes(const std::string& folder) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attributes, g_strdup("folder"), g_strdup(folder.c_str()));
    return attributes;
}

// The secret travels as Base64 text, the form the keyring's own tools show.
bool Decode(const gchar* text, gsize length, CKeyringSecret::Bytes& secret) {
    size_t decoded = 0;
    return text &&
           sodium_base642bin(secret.data(), secret.size(), text, length, nullptr, &decoded, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           decoded == secret.size();
}

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// One call to the bus itself, bounded by the deadline as well.
GVariant* AskBus(GDBusConnection* bus, const char* method, GVariant* arguments, std::string& reason) {
    CBoundedCall call;
    GAsyncResult* result = call.Run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                               static_cast<gint>(CKeyringSecret::kDeadline.count()), cancellable, done, data);
    });
    GError* error = nullptr;
    GVariant* reply = result ? g_dbus_connection_call_finish(bus, result, &error) : nullptr;
    if (!reply)
        reason = call.WhyNot(error);
    g_clear_error(&error);
    return reply;
}

// Whether anything on the session bus can answer for the Secret Service: its name
// has an owner, or the bus can start one. Asked first, so that a session without a
// keyring is told apart at once and plainly.
bool SecretServiceOnBus(std::string& reason) {
    CBoundedCall connect;
    GAsyncResult* result =
        connect.Run([](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
        });
    GError* error = nullptr;
    GDBusConnection* bus = result ? g_bus_get_finish(result, &error) : nullptr;
    if (!bus) {
        reason = "the session bus cannot be reached: " + connect.WhyNot(error);
        g_clear_error(&error);
        return false;
    }
    bool found = false;
    if (GVariant* reply = AskBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName), reason)) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        found = owned;
        g_variant_unref(reply);
    }
    if (!found && reason.empty()) {
        if (GVariant* reply = AskBus(bus, "ListActivatableNames", nullptr, reason)) {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const gchar* name = nullptr;
            while (g_variant_iter_loop(names, "&s", &name))
                found = found || g_strcmp0(name, kSecretServiceName) == 0;
            g_variant_iter_free(names);
            g_variant_unref(reply);
        }
    }
    g_object_unref(bus);
    if (!found && reason.empty())
        reason = "no Secret Service is on the session bus";
    return found;
}

// A Secret Service of our own type (see KeyringServiceType), for this one question.
SecretService* OpenService(std::string& reason) {
    CBoundedCall call;
    GAsyncResult* result = call.Run([](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_open(KeyringServiceType(), nullptr, SECRET_SERVICE_NONE, cancellable, done, data);
    });
    GError* error = nullptr;
    SecretService* service = result ? secret_service_open_finish(result, &error) : nullptr;
    if (!service)
        reason = call.WhyNot(error);
    g_clear_error(&error);
    return service;
}

using Answer = CKeyringSecret::Answer;
using State = CKeyringSecret::State;

Answer LookupNow(const std::string& folder) {
    Answer answer;
    if (!SecretServiceOnBus(answer.reason))
        return answer;
    SecretService* service = OpenService(answer.reason);
    if (!service)
        return answer;
    GHashTable* attributes = Attributes(folder);
    CBoundedCall call;
    // Locked items are unlocked (the keyring may ask the user), but listed even when
    // the unlock is refused: a locked secret must never be taken for a missing one.
    GAsyncResult* result = call.Run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_search(service, FolderOnlySchema(), attributes,
                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                             SECRET_SEARCH_LOAD_SECRETS),
                              cancellable, done, data);
    });
    g_hash_table_unref(attributes);
    GError* error = nullptr;
    GList* items = result ? secret_service_search_finish(service, result, &error) : nullptr;
    g_object_unref(service);
    if (!result || error || call.TimedOut()) {
        answer.reason = call.WhyNot(error);
        g_clear_error(&error);
        g_list_free_full(items, g_object_unref);
        return answer;
    }
    // Found but not usable is still found: the folder's values are the keyring's. A
    // locked item's schema cannot be read, so any locked one counts as ours.
    answer.state = State::Missing;
    for (GList* item = items; item; item = item->next) {
        SecretItem* found = SECRET_ITEM(item->data);
        if (secret_item_get_locked(found)) {
            answer.state = State::Unreadable;
            answer.reason = "its secret for the store stayed locked";
            continue;
        }
        if (!IsOurs(found))
            continue;
        answer.state = State::Unreadable;
        if (SecretValue* value = secret_item_get_secret(found)) {
            gsize length = 0;
            const gchar* text = secret_value_get(value, &length);
            if (Decode(text, length, answer.secret))
                answer.state = State::Present;
            else
                answer.reason = "its secret for the store is damaged";
            secret_value_unref(value);
        }
        if (answer.state == State::Present)
            break;
    }
    g_list_free_full(items, g_object_unref);
    if (answer.state == State::Unreadable) {
        sodium_memzero(answer.secret.data(), answer.secret.size());
        if (answer.reason.empty())
            answer.reason = "its secret for the store could not be read";
    }
    return answer;
}

Answer CreateNow(const std::string& folder) {
    Answer answer;
    SecretService* service = OpenService(answer.reason);
    if (!service)
        return answer;
    randombytes_buf(answer.secret.data(), answer.secret.size());
    char text[sodium_base64_ENCODED_LEN(CKeyringSecret::kBytes, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, answer.secret.data(), answer.secret.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    GHashTable* attributes = Attributes(folder);
    const std::string label = "Tolvane saved Wi-Fi passwords (" + folder + ")";
    SecretValue* value = secret_value_new(text, -1, "text/plain");
    sodium_memzero(text, sizeof text);
    CBoundedCall call;
    // Where the keyring has no default collection yet, or keeps it locked, it asks the
    // user to make or unlock one: the prompt this waits for.
    GAsyncResult* result = call.Run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_store(service, Schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                             cancellable, done, data);
    });
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    GError* error = nullptr;
    if (result && secret_service_store_finish(service, result, &error) && !call.TimedOut()) {
        answer.state = State::Present;
    } else {
        answer.reason = call.WhyNot(error);
        answer.dismissed = call.Dismissed();
        sodium_memzero(answer.secret.data(), answer.secret.size());
    }
    g_clear_error(&error);
    g_object_unref(service);
    return answer;
}

} // namespace

CKeyringSecret::Answer CKeyringSecret::Lookup(const std::string& folder) {
    Answer answer;
    // Told at once, with nothing to wait for.
    if (!SessionBusKnown()) {
        answer.reason = "there is no session bus";
        return answer;
    }
    RunWhileCallerWaits([&] { answer = LookupNow(folder); });
    return answer;
}

CKeyringSecret::Answer CKeyringSecret::Create(const std::string& folder) {
    Answer answer;
    RunWhileCallerWaits([&] { answer = CreateNow(folder); });
    return answer;
}
