#include "commands/aiendpoints.h"

#include "commands/preferenceservices.h"
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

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

} // namespace

TCompatibleEndpoint CompatibleEndpointFor(const QString& Engine) {
    TCompatibleEndpoint endpoint;
    if (Engine.trimmed().isEmpty())
        return endpoint;
    TRegistryAPI reg(PortableMode);
    const QString key = EndpointKey(Engine);
    if (!reg.OpenKey(key, false))
        return endpoint;
    endpoint.Address = reg.ReadString(AddressValue).trimmed();
    endpoint.Model = reg.ReadString(ModelValue).trimmed();
    if (reg.ValueExists(KeyValue) || reg.ValueExists(SecretMarkerName(KeyValue)))
        endpoint.Key = ReadSecret(reg, key, KeyValue);
    return endpoint;
}

void SetCompatibleEndpoint(const QString& Engine, const TCompatibleEndpoint& Endpoint) {
    if (Engine.trimmed().isEmpty())
        return;
    TRegistryAPI reg(PortableMode);
    const QString key = EndpointKey(Engine);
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
