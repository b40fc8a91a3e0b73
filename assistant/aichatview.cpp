/*
 * Supplies do-nothing defaults for tool rounds and usage, reporting no open round, so a view need
 * not override them; the shared panel pointer starts null.
 */
#include "assistant/aichatview.h"

TAIChatView* AIChatPanel = nullptr;

TAIChatView::~TAIChatView() = default;

void TAIChatView::ProcessToolsRequest(const QString&) {}
bool TAIChatView::HasOpenRound() const {
    return false;
}
bool TAIChatView::RoundHasRunningSlots() const {
    return false;
}
void TAIChatView::CancelRoundSilently(const QString&) {}
void TAIChatView::ShowUsage(qint64, qint64) {}
void TAIChatView::ReplyInsteadOfRound(const QString&, const QString&, int, const QStringList&, bool,
                                      bool) {}
