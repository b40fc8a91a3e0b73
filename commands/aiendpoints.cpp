/*
 * Reads, writes and checks the per-engine settings that send an AI engine to an endpoint of the
 * person's own. Storing and reading both build the entry's name through EndpointKey, so they meet
 * at the same place, and the address alone decides whether an entry counts as set. The key takes a
 * separate path through the secret store functions, while address and model are plain values. The
 * address checks touch no settings and work on the text alone.
 */
#include "commands/aiendpoints.h"

#include "commands/preferenceservices.h"
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QUrl>

namespace {

const QString AddressValue = QStringLiteral("Address");
const QString ModelValue = QStringLiteral("Model");
const QString KeyValue = QStringLiteral("Key");

// An engine and its thinking variant share one entry. A "\" would open a sub-key of its own,
// so it is kept out of the key's name.
QString EndpointKey(const QString& Engine) {
    QString name = PlainEngineName(Engine);
    name.replace(u'\\', u'_');
    return SettingsRootPath + QStringLiteral("Tools\\AI Engines\\") + name;
}

// Expects the host as QUrl::host() gives it, an IPv6 address without its brackets, hence the bare
// "::1".
bool ThisMachine(const QString& Host) {
    const QString host = Host.toLower();
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
           host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
}

} // namespace

TCompatibleEndpoint CompatibleEndpointFor(const QString& Engine) {
    TCompatibleEndpoint endpoint;
    // A blank name has no entry of its own; its key could come down to the folder that holds the
    // entries of all engines.
    if (Engine.trimmed().isEmpty())
        return endpoint;
    TRegistryAPI reg(PortableMode);
    const QString key = EndpointKey(Engine);
    if (!reg.OpenKey(key, false))
        return endpoint;
    endpoint.Address = reg.ReadString(AddressValue).trimmed();
    endpoint.Model = reg.ReadString(ModelValue).trimmed();
    // The key may be there as a value or only as the marker of a secret kept elsewhere; with
    // neither, Key stays empty and the secret store is not asked.
    if (reg.ValueExists(KeyValue) || reg.ValueExists(SecretMarkerName(KeyValue)))
        endpoint.Key = ReadSecret(reg, key, KeyValue);
    return endpoint;
}

void SetCompatibleEndpoint(const QString& Engine, const TCompatibleEndpoint& Endpoint) {
    if (Engine.trimmed().isEmpty())
        return;
    TRegistryAPI reg(PortableMode);
    const QString key = EndpointKey(Engine);
    // Without an address, the model and key passed in are ignored and the entry goes. The secrets
    // are forgotten while the entry still exists, then the key is deleted.
    if (!Endpoint.IsSet()) {
        if (reg.KeyExists(key)) {
            ForgetSecrets(reg, key);
            reg.DeleteKey(key);
            reg.Save();
        }
        return;
    }
    if (!reg.OpenKey(key, true))
        return;
    reg.WriteString(AddressValue, Endpoint.Address.trimmed());
    reg.WriteString(ModelValue, Endpoint.Model.trimmed());
    WriteSecret(reg, key, KeyValue, Endpoint.Key.trimmed(),
                QStringLiteral("key of the AI endpoint of %1").arg(PlainEngineName(Engine)));
    reg.Save();
}

QString EndpointAddressProblem(const QString& Address) {
    const QString text = Address.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty() || url.host().isEmpty()) {
        if (!text.contains(QLatin1String("://")))
            return QStringLiteral("\"%1\" is no address: it starts with http:// or https://, "
                                  "as in http://127.0.0.1:8080/v1/.")
                .arg(text);
        return QStringLiteral("\"%1\" is no valid address.").arg(text);
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("\"%1\" is neither an http nor an https address.").arg(text);
    // A bare "?" at the end is refused too, since QUrl counts an empty query as one.
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("The address \"%1\" ends at its path: a \"?\" or \"#\" part "
                              "has no place in it.")
            .arg(text);
    return {};
}

bool PlainHttpToAnotherMachine(const QString& Address) {
    const QUrl url(Address.trimmed());
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty() && !ThisMachine(url.host());
}

QString EndpointModelInUse(const QString& Engine) {
    const TCompatibleEndpoint endpoint = CompatibleEndpointFor(Engine);
    if (!endpoint.IsSet())
        return {};
    const QString model =
        endpoint.Model.isEmpty() ? QStringLiteral("the server's own model") : endpoint.Model;
    return QStringLiteral("%1 at %2").arg(model, endpoint.Address);
}
