#pragma once
// AI engines served by an OpenAI-compatible chat-completions endpoint (a local model server or
// a hosted service) instead of the program's AI service: per engine name an address, a key and
// a model name, kept in the settings store ("Tools\AI Engines\<engine>"), the key in the secret
// store.
#include <QString>

struct TCompatibleEndpoint {
    // The endpoint's base address, e.g. "http://127.0.0.1:8080/v1/"; empty: the engine goes to
    // the AI service.
    QString Address;
    QString Key;
    // The model name sent as "model".
    QString Model;
    bool IsSet() const { return !Address.trimmed().isEmpty(); }
};

// The endpoint set for Engine; an engine and its thinking variant ("Claude Opus thinking",
// "Claude Opus") share one. An empty one when none is set.
TCompatibleEndpoint CompatibleEndpointFor(const QString& Engine);
// Stores it; an endpoint without an address removes the engine's entry.
void SetCompatibleEndpoint(const QString& Engine, const TCompatibleEndpoint& Endpoint);
