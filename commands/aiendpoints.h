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

// What is wrong with Address as an endpoint's base address, a sentence for the person; empty
// when it will do (also when it is empty: the engine then goes to the AI service).
QString EndpointAddressProblem(const QString& Address);
// Whether Address is plain http to a host other than this machine: a key sent there crosses
// the network unencrypted.
bool PlainHttpToAnotherMachine(const QString& Address);
// The model the engine's requests name, with the endpoint's address ("qwen2.5-coder at
// http://10.0.0.5:8080/v1/"); empty when the engine goes to the AI service.
QString EndpointModelInUse(const QString& Engine);
