// TEMPORARY stub until the real one lands
#include "assistant/aitoolexec.h"
TToolRoundHost::~TToolRoundHost() = default;
void ExecuteToolAction(TToolRoundHost& Host, const QString& Action, const QString& CommandJson) {
    const auto call = nlohmann::ordered_json::parse(CommandJson.toStdString(), nullptr, false);
    const QString id = QString::fromStdString(call.value("id", std::string()));
    Host.FinishSlot(Host.RoundGeneration(), id, {}, {}, false, "stub " + Action, "x");
}
std::optional<nlohmann::ordered_json> GetJsonArrayParam(nlohmann::ordered_json& Args,
                                                        const std::string& Key) {
    if (Args.is_object() && Args.contains(Key) && Args.at(Key).is_array())
        return Args.at(Key);
    return std::nullopt;
}
