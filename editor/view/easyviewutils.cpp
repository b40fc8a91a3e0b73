/*
 * Completes typed addresses into URLs for the desktop and reads the modifier keys as bit flags.
 * Both ways of opening an address go through UrlOf, so the check and the opening see the same URL.
 */
#include "editor/view/easyviewutils.h"

#include "foundation/sysprocs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {

// The address as the desktop gets it: "www." names a web page, a bare mail address a mail.
QUrl UrlOf(const QString& S) {
    QString text = S.trimmed();
    if (text.startsWith(QLatin1String("WWW."), Qt::CaseInsensitive))
        text.prepend(QLatin1String("http://"));
    else if (!text.contains(QLatin1Char(':')) && IsMailAddress(text))
        text.prepend(QLatin1String("mailto:"));
    return QUrl(text, QUrl::StrictMode);
}

} // namespace

bool UrlOpensDirectly(const QString& S) {
    return OpensWithoutAsking(UrlOf(S));
}

bool OpenUrl(const QString& S) {
    if (!UrlOpensDirectly(S))
        return false;
    return QDesktopServices::openUrl(UrlOf(S));
}

bool OpenUrlConfirmed(const QString& S) {
    const QUrl url = UrlOf(S);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

// ---- keyboard ---------------------------------------------------------------------------------

namespace {

// The cast gives null both without an application object and with a plain QCoreApplication.
bool HaveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

bool IsAltDown() {
    return HaveGuiApplication() && (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
}

int GetShiftFlags() {
    if (!HaveGuiApplication())
        return 0;
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    // Shift and Ctrl together give 1 | 4 = 5.
    int flags = 0;
    if (mods & Qt::ShiftModifier)
        flags |= ssShiftFlag;
    if (IsAltDown())
        flags |= ssAltFlag;
    if (mods & Qt::ControlModifier)
        flags |= ssCtrlFlag;
    return flags;
}
