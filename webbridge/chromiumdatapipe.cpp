/*
 * Keeps the script subscribers of page channels in a list searched by channel name; Subscribe
 * overwrites a channel's entry where it finds one, so that a name does not occur twice.
 */
#include "webbridge/chromiumdatapipe.h"

#include <QJSEngine>

#include <memory>

void TChromiumDataPipe::Subscribe(QJSEngine* FS, const QString& ChannelName,
                                  const QString& Method) {
    const int i = GetSubscriberIndex(ChannelName);
    if (i >= 0) {
        FSubscribers[i].Method = Method;
        FSubscribers[i].FS = FS;
        return;
    }
    FSubscribers.append({ChannelName, Method, FS});
}

void TChromiumDataPipe::Unsubscribe(QJSEngine* FS, const QString& ChannelName) {
    const int i = GetSubscriberIndex(ChannelName);
    // A script whose channel has since been taken over by another cannot remove the new
    // subscriber.
    if (i >= 0 && FSubscribers[i].FS == FS)
        FSubscribers.removeAt(i);
}

int TChromiumDataPipe::GetSubscriberIndex(const QString& ChannelName) const {
    for (int i = 0; i < FSubscribers.size(); ++i)
        if (FSubscribers[i].Channel == ChannelName)
            return i;
    return -1;
}

namespace {
std::unique_ptr<TChromiumDataPipe>& GlobalPipe() {
    static std::unique_ptr<TChromiumDataPipe> pipe;
    return pipe;
}
} // namespace

void InitializeChromeHandlers() {
    // A repeated call keeps the existing pipe together with its subscribers.
    if (!GlobalPipe())
        GlobalPipe() = std::make_unique<TChromiumDataPipe>();
}

TChromiumDataPipe* ChromiumDataPipe() {
    return GlobalPipe().get();
}
