#pragma once
// The plug-ins' signals: subscriptions (a plug-in's function for a signal name, in subscription
// order) and the firers the rest of the program calls. Every handler gets the signal's
// arguments and, last, the argument array all handlers share; what the program reads back comes
// from that array after the last handler.
#include <QString>
#include <QVariant>
#include <QVariantList>

class TDataActions;
class TLarkwell;
class TPluginScript;

// Script.ConnectSignal: appends a subscription of PS's function Method to Signal.
void AddSignalEvent(const QString& Signal, TPluginScript* PS, const QString& Method);
// Drops every subscription of PS (its unloading).
void RemoveSignalEvents(TPluginScript* PS);
// Calls the subscribed functions of Signal (only PS's when Filter is given) with Args, which
// receives the final values; the result is the last called function's return value.
QVariant FireSignal(const QString& Signal, QVariantList& Args, TPluginScript* Filter = nullptr);
// A signal without arguments to every plug-in.
QVariant FireSimpleSignal(const QString& Signal, TPluginScript* Filter = nullptr);

// Joins the firers to the points where the program raises the signals: the document windows'
// keys, completion, hints, document events and gutter pictures, the projects, the command
// table's code type, the main window's first showing ("ready") and closing ("exit").
void ConnectPluginSignalFirers(TLarkwell& Window, TDataActions& Actions);
