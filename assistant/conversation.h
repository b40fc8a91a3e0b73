#pragma once
// The AI conversation as the client holds it: the messages in the form the AI service exchanges
// them, and their files.
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

using TAIJson = nlohmann::ordered_json;

struct TAIMessage {
    // "system", "user" or "assistant".
    QString role;
    // Text, or the JSON text of a content-block array.
    QString content;
    // The tool calls of an assistant message; the tool results a user message carries.
    std::optional<TAIJson> tool_use;
    std::optional<TAIJson> tool_response;
    QString thought;
    // Thinking data the service returned, kept as it came.
    std::optional<TAIJson> thinking_blocks;
    // Files attached to this message (not sent as such: they become content blocks) and the
    // project root their shown names are made relative to.
    QStringList attached_files;
    QString attached_files_base;
    // The message only carries attached files.
    bool is_file_content = false;
    // The service's data for this message; the client's (e.g. {"is_file_content": true}).
    std::optional<TAIJson> meta;
    std::optional<TAIJson> client_meta;
};

using TAIMessagesHistory = std::vector<TAIMessage>;
