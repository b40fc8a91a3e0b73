#pragma once
// The plug-ins' signals: subscriptions (a plug-in's function for a signal name, in subscription
// order) and the firers the rest of the program calls. Every handler gets the signal's
// arguments and, last, the argument array all handlers share; what the program reads back comes
// from that array after the last handler.
#include <QJSValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QPainter;
class TChildForm;
class TDataActions;
class TLarkwell;
class TPluginScript;

// One subscription: PS's function FuncToCall for the signal named Signal (letter case counts).
class TSignalEvent {
public:
    TSignalEvent(const QString& ASignal, TPluginScript* APS, const QString& AFuncToCall)
        : FSignal(ASignal), FFuncToCall(AFuncToCall), FPS(APS) {}
    const QString& Signal() const { return FSignal; }
    const QString& FuncToCall() const { return FFuncToCall; }
    TPluginScript* PS() const { return FPS; }

    enum TCallOutcome { coNotCalled, coDone, coFailed, coStopped };
    // When Signal is this subscription's, calls its function with Args' elements and then the
    // shared array; Args takes the array's elements back and Result the return value. A
    // function the script does not have is not called. Stopped: the watchdog ended the call.
    TCallOutcome Call(const QString& Signal, QVariantList& Args, QVariant& Result);
    // Errors of this handler in a row (a call without one starts again from 0).
    int ErrorsInARow = 0;

private:
    QString FSignal;
    QString FFuncToCall;
    TPluginScript* FPS;
    // A value of the engine held while the subscription lives: the engine then keeps the
    // storage of its values between calls instead of mapping it afresh for each.
    QJSValue FAnchor;
};

// Script.ConnectSignal: appends a subscription of PS's function Method to Signal.
void AddSignalEvent(const QString& Signal, TPluginScript* PS, const QString& Method);
// Drops every subscription of PS (its unloading).
void RemoveSignalEvents(TPluginScript* PS);
// The subscriptions in their order.
int SignalEventCount();
const TSignalEvent& SignalEvent(int Index);

// Calls the subscribed functions of Signal (only PS's when Filter is given) with Args, which
// receives the final values; the result is the last called function's return value. An error
// in a handler is reported and the next handler runs; a handler the watchdog had to stop loses
// its subscription (every later key would wait for it again), and so does one that failed
// HandlerErrorLimit times in a row (every later key would report it again).
constexpr int HandlerErrorLimit = 3;
QVariant FireSignal(const QString& Signal, QVariantList& Args, TPluginScript* Filter = nullptr);
// A signal without arguments to every plug-in.
QVariant FireSimpleSignal(const QString& Signal, TPluginScript* Filter = nullptr);

// ---- the firers --------------------------------------------------------------------------------

// Form as the document object.
QVariant FireDocumentSignal(const QString& Signal, TChildForm* Form);
// "keypress" with Text (one character); Text becomes what the handlers left.
void FireKeyPressSignal(QString& Text);
// "keydown" with the key's name and the shift bits; KeyName becomes what the handlers left.
void FireKeyDownSignal(QString& KeyName, int Shift);
void FireExitSignal();
void FireReadySignal();
void FireUpdateCodeTypeSignal(int CodeType);
// The handlers may fill Strings and change AllowPopup and ShowImages.
// The completion list the "auto_complete" handlers are lent now; null outside their call.
const QStringList* LentCompletionList();
void FireAutoCompleteSignal(int CodeType, int ACType, QStringList& Strings, const QString& Key,
                            bool& AllowPopup, bool& ShowImages);
void FireShowHintSignal(int CodeType, QString& Hint, const QString& Key, bool& AllowPopup);
// Handled is false before the handlers run.
void FireAutoCompleteInsertSignal(int ACType, const QString& ListItem, QString& InsertText,
                                  int& WordStart, int& WordLength, int& LineOffset, bool& Handled);
// Canvas is the painter the handlers draw with, during this call only.
void FireGutterImageSignal(int Line, int Char, int Left, int Top, int Width, int Height,
                           QPainter& Canvas);

// Joins the firers to the points where the program raises the signals: the document windows'
// keys, completion, hints, document events and gutter pictures, the projects, the command
// table's code type, the main window's first showing ("ready") and closing ("exit"). The hooks
// found set are kept and called first.
void ConnectPluginSignalFirers(TLarkwell& Window, TDataActions& Actions);
