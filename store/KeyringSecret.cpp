#include "store/KeyringSecret.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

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

// One asynchronous libsecret call run to its end on a main context of its own, so the
// caller's thread (the UI's, whose own loop may be GLib's) waits on nothing else. At
// the deadline the call is cancelled; its callback then arrives at once.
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
        start(m_cancellable, &CBoundedCall::Finished, this);
        const guint deadline = static_cast<guint>(CKeyringSecret::kDeadline.count());
        GSource* cancel = Timer(deadline, &CBoundedCall::Cancel);
        GSource* abandon = Timer(2 * deadline, &CBoundedCall::Abandon);
        while (!m_result && !m_abandoned)
            g_main_context_iteration(m_context, TRUE);
        for (GSource* timer : {cancel, abandon}) {
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        g_main_context_pop_thread_default(m_context);
        return m_result;
    }
    bool TimedOut() const { return m_timedOut; }

private:
    static void Finished(GObject*, GAsyncResult* result, gpointer self) {
        static_cast<CBoundedCall*>(self)->m_result = G_ASYNC_RESULT(g_object_ref(result));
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
    bool m_timedOut = false;
    bool m_abandoned = false;
};

std::string Reason(const CBoundedCall& call, GError* error) {
    if (call.TimedOut())
        return "it did not answer within " + std::to_string(CKeyringSecret::kDeadline.count() / 1000) + " s";
    return error && error->message ? error->message : "it gave no answer";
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
        reason = Reason(call, error);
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
        reason = "the session bus cannot be reached: " + Reason(connect, error);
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

} // namespace

CKeyringSecret::Answer CKeyringSecret::Lookup(const std::string& folder) {
    Answer answer;
    if (!SessionBusKnown()) {
        answer.reason = "there is no session bus";
        return answer;
    }
    if (!SecretServiceOnBus(answer.reason))
        return answer;
    GHashTable* attributes = Attributes(folder);
    CBoundedCall call;
    // Locked items are unlocked (the keyring may ask the user), but listed even when
    // the unlock is refused: a locked secret must never be taken for a missing one.
    GAsyncResult* result = call.Run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_search(nullptr, Schema(), attributes,
                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                             SECRET_SEARCH_LOAD_SECRETS),
                              cancellable, done, data);
    });
    g_hash_table_unref(attributes);
    GError* error = nullptr;
    GList* items = result ? secret_service_search_finish(nullptr, result, &error) : nullptr;
    if (!result || error || call.TimedOut()) {
        answer.reason = Reason(call, error);
        g_clear_error(&error);
        g_list_free_full(items, g_object_unref);
        return answer;
    }
    // Found but not usable is still found: the folder's values are the keyring's.
    answer.state = items ? State::Unreadable : State::Missing;
    for (GList* item = items; item; item = item->next) {
        SecretItem* found = SECRET_ITEM(item->data);
        if (secret_item_get_locked(found)) {
            answer.reason = "its secret for the store stayed locked";
            continue;
        }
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

CKeyringSecret::Answer CKeyringSecret::Create(const std::string& folder) {
    Answer answer;
    randombytes_buf(answer.secret.data(), answer.secret.size());
    char text[sodium_base64_ENCODED_LEN(kBytes, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, answer.secret.data(), answer.secret.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    GHashTable* attributes = Attributes(folder);
    const std::string label = "Tolvane saved Wi-Fi passwords (" + folder + ")";
    CBoundedCall call;
    GAsyncResult* result = call.Run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_password_storev(Schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), text,
                               cancellable, done, data);
    });
    sodium_memzero(text, sizeof text);
    g_hash_table_unref(attributes);
    GError* error = nullptr;
    if (result && secret_password_store_finish(result, &error) && !call.TimedOut()) {
        answer.state = State::Present;
    } else {
        answer.reason = Reason(call, error);
        sodium_memzero(answer.secret.data(), answer.secret.size());
    }
    g_clear_error(&error);
    return answer;
}
