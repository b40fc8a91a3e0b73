/*
 * Translates between stored or listed forms and the values the client works with: kind numbers,
 * permission texts, remote paths and names. The functions keep no state, and input they cannot use
 * gives a fallback value instead of an error. The path helpers work on the text alone, so "." and
 * ".." segments stay as they are; IsSafeRemoteName is the check that refuses them as names.
 */
#include "remote/remotetypes.h"

// None: every file travels as its bytes unless the person lists types to convert.
const QString DefaultAsciiExts;

TFtpServerType ServerTypeFromStored(int Value) {
    // The range test relies on the kinds being numbered without gaps up to fstFTPSExplicit. A kind
    // added after it would read as fstFTP until this bound is moved; ProxyTypeFromStored depends
    // on proxSocks5 in the same way.
    return Value >= fstFTP && Value <= fstFTPSExplicit ? static_cast<TFtpServerType>(Value)
                                                       : fstFTP;
}

TFtpProxyType ProxyTypeFromStored(int Value) {
    return Value >= proxNone && Value <= proxSocks5 ? static_cast<TFtpProxyType>(Value) : proxNone;
}

bool IsFtpFamily(TFtpServerType Type) {
    return Type != fstSFTP;
}

int DefaultPort(TFtpServerType Type) {
    switch (Type) {
    case fstSFTP:
        return 22;
    case fstFTPSImplicit:
        return 990;
    // Explicit FTPS shares port 21 with plain FTP because it starts there and then switches to
    // TLS.
    default:
        return 21;
    }
}

int PermissionTextToNumber(const QString& Text) {
    QStringView letters(Text);
    // Ten characters mean a leading type letter, which is dropped. An eleventh, such as a trailing
    // "+", makes the result 0.
    if (letters.size() == 10)
        letters = letters.mid(1);
    if (letters.size() != 9)
        return 0;
    int result = 0;
    for (int group = 0; group < 3; ++group) {
        int digit = 0;
        const QStringView part = letters.mid(group * 3, 3);
        if (part[0] == QLatin1Char('r'))
            digit += 4;
        if (part[1] == QLatin1Char('w'))
            digit += 2;
        // "s" and "t" include execute; "S" and "T" do not.
        const QChar x = part[2];
        if (x == QLatin1Char('x') || x == QLatin1Char('s') || x == QLatin1Char('t'))
            digit += 1;
        // Each octal digit is appended as a decimal one: "rwxr-xr-x" goes 7, 75, 755.
        result = result * 10 + digit;
    }
    return result;
}

QString PermissionNumberToText(int Number) {
    QString result;
    // Digits above the hundreds are dropped, so 1755 gives the same text as 755.
    const int digits[3] = {Number / 100 % 10, Number / 10 % 10, Number % 10};
    for (int d : digits) {
        result += d & 4 ? QLatin1Char('r') : QLatin1Char('-');
        result += d & 2 ? QLatin1Char('w') : QLatin1Char('-');
        result += d & 1 ? QLatin1Char('x') : QLatin1Char('-');
    }
    return result;
}

QString AbsoluteRemotePath(const QString& CurrentDir, const QString& Name) {
    QString result;
    if (Name.startsWith(QLatin1Char('/')))
        result = Name;
    else if (CurrentDir.endsWith(QLatin1Char('/')))
        result = CurrentDir + Name;
    else
        result = CurrentDir + QLatin1Char('/') + Name;
    if (!result.startsWith(QLatin1Char('/')))
        result.prepend(QLatin1Char('/'));
    // The size test keeps the root's own slash.
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QString RemoteParentDir(const QString& Path) {
    QString path = Path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // 0 is an entry directly under the root and -1 a text without a slash; both have "/" as
    // parent.
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString RemoteFileName(const QString& Path) {
    QString path = Path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Without a slash the index is -1, so the whole text is returned; "/" gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString RemoteExtension(const QString& Name) {
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == Name.size() - 1)
        return QString();
    return Name.mid(dot + 1).toUpper();
}

bool IsAsciiExt(const QString& List, const QString& Extension) {
    if (Extension.isEmpty())
        return false;
    // Blanks around an item are ignored, so "css, php" matches "PHP"; an item written with its
    // dot, ".php", does not.
    for (const QString& item : List.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (item.trimmed().compare(Extension, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool HasLineBreakOrNul(const QString& Text) {
    for (QChar c : Text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    return false;
}

bool IsSafeRemoteName(const QString& Name) {
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String(".."))
        return false;
    if (Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')))
        return false;
    return !HasLineBreakOrNul(Name);
}
