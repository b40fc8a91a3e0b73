#include "foundation/secretstore.h"

#include "foundation/registryapi.h"
#include "foundation/stringsu.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QtDebug>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <optional>

namespace {

// Long enough for a keyring daemon that D-Bus starts on the first request; short enough that a
// session whose bus or keyring does not answer costs a pause, not a frozen program.
constexpr int ProbeTimeoutMs = 3000;
constexpr int RequestTimeoutMs = 5000;
// After a cancelled request: how long its answer may take to arrive before it is abandoned.
constexpr int CancelGraceMs = 1000;

const char* const MarkerValue = "SecretService";

const SecretSchema* Schema() {
    static const SecretSchema schema = {"com.quillmere.CorvelPHP.Setting",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"settings", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"value", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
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

QMutex& StateLock() {
    static QMutex lock;
    return lock;
}
// Guarded by StateLock.
std::optional<TSecretPlace>& KnownPlace() {
    static std::optional<TSecretPlace> place;
    return place;
}
// Entries whose reading failed this run ("file|key|value"): a save must not wipe them.
QSet<QString>& UnreadEntries() {
    static QSet<QString> entries;
    return entries;
}

// One asynchronous GIO request run to its end on a context of its own, so that nothing else of
// the program runs meanwhile (the user-interface loop is not pumped), bounded in time. Start is
// given the cancellable, the callback and its data. The state lives on the heap: a request
// whose answer never comes even after the cancel is abandoned with it.
struct TBoundedCall {
    GAsyncResult* Result = nullptr;
    bool TimedOut = false;
};

template <class TStart> GAsyncResult* RunBounded(int TimeoutMs, TStart Start, bool& GaveUp) {
    GaveUp = false;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto* call = new TBoundedCall;
    GCancellable* cancellable = g_cancellable_new();
    Start(
        cancellable,
        [](GObject*, GAsyncResult* Result, gpointer Data) {
            static_cast<TBoundedCall*>(Data)->Result = G_ASYNC_RESULT(g_object_ref(Result));
        },
        call);
    auto wait = [&](int Ms) {
        call->TimedOut = false;
        GSource* timer = g_timeout_source_new(guint(Ms));
        g_source_set_callback(
            timer,
            [](gpointer Data) -> gboolean {
                static_cast<TBoundedCall*>(Data)->TimedOut = true;
                return G_SOURCE_REMOVE;
            },
            call, nullptr);
        g_source_attach(timer, context);
        while (!call->Result && !call->TimedOut)
            g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    };
    wait(TimeoutMs);
    if (!call->Result) {
        GaveUp = true;
        g_cancellable_cancel(cancellable);
        wait(CancelGraceMs);
    }
    g_main_context_pop_thread_default(context);
    g_object_unref(cancellable);
    GAsyncResult* result = call->Result;
    if (result || !GaveUp) {
        delete call;
        g_main_context_unref(context);
    }
    // Otherwise the callback may still come, to this state on this context: both are left.
    return result;
}

// The session bus's address as GLib finds it, without starting one: the environment, else the
// session's socket in the runtime folder. Empty when the session has no bus.
QByteArray SessionBusAddress() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        // A socket path that is not there has no bus behind it: nothing to ask, and no GLib
        // connection (with its worker threads) to open only to find that out.
        static const QByteArray unixPath = "unix:path=";
        if (address.startsWith(unixPath) && !address.contains(';')) {
            QByteArray path = address.mid(unixPath.size());
            path.truncate(path.indexOf(',') < 0 ? path.size() : path.indexOf(','));
            // A path with escapes is left for GLib to read.
            if (!path.contains('%') && !QFileInfo::exists(QString::fromLocal8Bit(path)))
                return QByteArray();
        }
        return address;
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime + "/bus")).exists())
        return "unix:path=" + runtime + "/bus";
    return QByteArray();
}

// Whether the session bus answers and a Secret Service on it answers a ping (D-Bus starts a
// service that is installed but not running yet). A connection of our own: a bus that does
// not answer is given up on the clock, which GLib's shared connection would not do.
bool SecretServiceAnswers() {
    const QByteArray address = SessionBusAddress();
    if (address.isEmpty())
        return false;
    bool gaveUp = false;
    GAsyncResult* opened = RunBounded(
        ProbeTimeoutMs,
        [&](GCancellable* Cancel, GAsyncReadyCallback Done, gpointer Data) {
            g_dbus_connection_new_for_address(
                address.constData(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, Cancel, Done, Data);
        },
        gaveUp);
    if (!opened)
        return false;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(opened, &error);
    g_object_unref(opened);
    if (!connection) {
        g_clear_error(&error);
        return false;
    }
    GAsyncResult* pinged = RunBounded(
        ProbeTimeoutMs,
        [&](GCancellable* Cancel, GAsyncReadyCallback Done, gpointer Data) {
            g_dbus_connection_call(connection, "org.freedesktop.secrets",
                                   "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping",
                                   nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, ProbeTimeoutMs, Cancel,
                                   Done, Data);
        },
        gaveUp);
    bool answered = false;
    if (pinged) {
        GVariant* reply = g_dbus_connection_call_finish(connection, pinged, &error);
        answered = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        g_clear_error(&error);
        g_object_unref(pinged);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return answered;
}

// The request did not answer in time: the file is in charge for the rest of the run.
void GiveUpOnSecretService() {
    QMutexLocker lock(&StateLock());
    KnownPlace() = TSecretPlace::SettingsFile;
    qWarning() << "The Secret Service did not answer; passwords are kept in the settings file "
                  "for the rest of this run.";
}

QString EntryId(const QByteArray& File, const QByteArray& Key, const QByteArray& Name) {
    return QString::fromUtf8(File + '|' + Key + '|' + Name);
}

// The attributes of an entry; without a value name, those of every value of the key.
GHashTable* Attributes(const QByteArray& File, const QByteArray& Key,
                       const QByteArray* Name = nullptr) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(table, const_cast<char*>("settings"), g_strdup(File.constData()));
    g_hash_table_insert(table, const_cast<char*>("key"), g_strdup(Key.constData()));
    if (Name)
        g_hash_table_insert(table, const_cast<char*>("value"), g_strdup(Name->constData()));
    return table;
}

QByteArray FileOf(TRegistryAPI& Reg) {
    return QFileInfo(Reg.FileName()).absoluteFilePath().toUtf8();
}

// The secret of an entry; nullopt when the Secret Service could not say.
std::optional<QString> Lookup(const QByteArray& File, const QByteArray& Key,
                              const QByteArray& Name) {
    GHashTable* attributes = Attributes(File, Key, &Name);
    bool gaveUp = false;
    GAsyncResult* done = RunBounded(
        RequestTimeoutMs,
        [&](GCancellable* Cancel, GAsyncReadyCallback Done, gpointer Data) {
            secret_password_lookupv(Schema(), attributes, Cancel, Done, Data);
        },
        gaveUp);
    g_hash_table_unref(attributes);
    if (gaveUp)
        GiveUpOnSecretService();
    if (!done)
        return std::nullopt;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(done, &error);
    g_object_unref(done);
    if (error) {
        qWarning() << "The Secret Service could not read a password:" << error->message;
        g_error_free(error);
        return std::nullopt;
    }
    const QString text = secret ? QString::fromUtf8(secret) : QString();
    secret_password_free(secret);
    return text;
}

bool Store(const QByteArray& File, const QByteArray& Key, const QByteArray& Name,
           const QString& Secret, const QString& Label) {
    GHashTable* attributes = Attributes(File, Key, &Name);
    // The password manager lists it under the program's name first.
    const QByteArray label = QStringLiteral("Corvel PHP: %1").arg(Label).toUtf8();
    const QByteArray secret = Secret.toUtf8();
    bool gaveUp = false;
    GAsyncResult* done = RunBounded(
        RequestTimeoutMs,
        [&](GCancellable* Cancel, GAsyncReadyCallback Done, gpointer Data) {
            secret_password_storev(Schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                   label.constData(), secret.constData(), Cancel, Done, Data);
        },
        gaveUp);
    g_hash_table_unref(attributes);
    if (gaveUp)
        GiveUpOnSecretService();
    if (!done)
        return false;
    GError* error = nullptr;
    const bool stored = secret_password_store_finish(done, &error);
    g_object_unref(done);
    if (error) {
        qWarning() << "The Secret Service could not keep a password:" << error->message;
        g_error_free(error);
    }
    return stored;
}

void Clear(const QByteArray& File, const QByteArray& Key, const QByteArray* Name) {
    GHashTable* attributes = Attributes(File, Key, Name);
    bool gaveUp = false;
    GAsyncResult* done = RunBounded(
        RequestTimeoutMs,
        [&](GCancellable* Cancel, GAsyncReadyCallback Done, gpointer Data) {
            secret_password_clearv(Schema(), attributes, Cancel, Done, Data);
        },
        gaveUp);
    g_hash_table_unref(attributes);
    if (gaveUp)
        GiveUpOnSecretService();
    if (!done)
        return;
    GError* error = nullptr;
    secret_password_clear_finish(done, &error);
    g_clear_error(&error);
    g_object_unref(done);
}

} // namespace

TSecretPlace SecretPlace() {
    {
        QMutexLocker lock(&StateLock());
        if (KnownPlace())
            return *KnownPlace();
    }
    const TSecretPlace place =
        SecretServiceAnswers() ? TSecretPlace::SecretService : TSecretPlace::SettingsFile;
    QMutexLocker lock(&StateLock());
    if (!KnownPlace())
        KnownPlace() = place;
    return *KnownPlace();
}

void RecheckSecretPlace() {
    QMutexLocker lock(&StateLock());
    KnownPlace().reset();
    UnreadEntries().clear();
    // The shared connection to the service of the old bus is not reused for the new one.
    secret_service_disconnect();
}

QString SecretPlaceText(TSecretPlace Place) {
    return Place == TSecretPlace::SecretService
               ? QStringLiteral("A saved password is kept in the desktop's keyring (Secret "
                                "Service), not in the settings file.")
               : QStringLiteral("No keyring (Secret Service) runs: a saved password is kept "
                                "scrambled in the settings file, which only you can read.");
}

QString SecretMarkerName(const QString& Name) {
    return Name + QStringLiteral("Store");
}

QString ReadSecret(TRegistryAPI& Reg, const QString& Key, const QString& Name) {
    const QString stored = ScrambleText(Reg.ReadString(Name));
    if (Reg.ReadString(SecretMarkerName(Name)) != QLatin1String(MarkerValue))
        return stored;
    const QByteArray file = FileOf(Reg), key = Key.toUtf8(), name = Name.toUtf8();
    std::optional<QString> secret;
    if (SecretPlace() == TSecretPlace::SecretService)
        secret = Lookup(file, key, name);
    if (!secret) {
        QMutexLocker lock(&StateLock());
        UnreadEntries().insert(EntryId(file, key, name));
        return stored;
    }
    return *secret;
}

void WriteSecret(TRegistryAPI& Reg, const QString& Key, const QString& Name, const QString& Secret,
                 const QString& Label) {
    const QString marker = SecretMarkerName(Name);
    const QByteArray file = FileOf(Reg), key = Key.toUtf8(), name = Name.toUtf8();
    bool unread = false;
    {
        QMutexLocker lock(&StateLock());
        unread = UnreadEntries().contains(EntryId(file, key, name));
    }
    if (Secret.isEmpty() && unread) {
        // Read as empty because the keyring did not answer: the entry stays where it is.
        Reg.WriteString(Name, QString());
        Reg.WriteString(marker, QString::fromLatin1(MarkerValue));
        return;
    }
    const bool service = !Reg.UseFile() && SecretPlace() == TSecretPlace::SecretService;
    if (service && !Secret.isEmpty() && Store(file, key, name, Secret, Label)) {
        Reg.WriteString(Name, QString());
        Reg.WriteString(marker, QString::fromLatin1(MarkerValue));
    } else {
        if (service && Secret.isEmpty())
            Clear(file, key, &name);
        Reg.WriteString(Name, ScrambleText(Secret));
        if (Reg.ValueExists(marker))
            Reg.DeleteValue(marker);
    }
    QMutexLocker lock(&StateLock());
    UnreadEntries().remove(EntryId(file, key, name));
}

void ForgetSecrets(TRegistryAPI& Reg, const QString& Key) {
    if (SecretPlace() != TSecretPlace::SecretService)
        return;
    Clear(FileOf(Reg), Key.toUtf8(), nullptr);
}
