#pragma once
// Reference pictures of the editor control: a control's picture is compared with a stored one
// within a small tolerance (font rasterisers differ by a few levels at glyph edges);
// CORVEL_REGENERATE=1 rewrites the pictures, which must then be looked at before they are
// committed. The token colours and the gutter the pictures are made with.
#include "editor/view/easyeditor.h"

#include "editor/model/easyparserstyles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// A look for every kind of token the page shows, in distinct colours.
inline void SetRefStyles(TEasyEditorParser& P) {
    const struct {
        const char* Name;
        quint32 Font;
        TEasyFontStyles Style;
    } styles[] = {
        {"tresword", 0x0000FF, 0},        {"tident", 0x000080, 0},
        {"tstring", 0x008080, 0},         {"tcomment", 0x808080, fsItalic},
        {"tsymbol", 0x0000FF, 0},         {"tentity", 0x008000, 0},
        {"tdoctype", 0x808000, fsItalic}, {"tphpresword", 0x000080, fsBold},
        {"tphpvar", 0xFF0000, 0},         {"tphpstring", 0x008000, 0},
        {"tphpinteger", 0x800080, 0},     {"tphpcomment", 0x808080, fsItalic},
        {"tphpsymbol", 0x808080, 0},      {"tphptag", 0x000080, fsBold},
    };
    for (const auto& s : styles) {
        const int k = P.Styles().IndexOfName(QString::fromLatin1(s.Name));
        ASSERT_GE(k, 0) << s.Name;
        P.Styles().Items(k)->SetFontColor(EasyRgbHex(s.Font));
        P.Styles().Items(k)->SetFontStyle(s.Style);
        P.Styles().Items(k)->SetColor(EasyRgbHex(0xFFFFFF));
    }
}

// Pixels whose channels differ by more than 48 levels; a picture of another size differs
// everywhere.
inline qint64 DifferentPixels(const QImage& A, const QImage& B) {
    if (A.size() != B.size())
        return qint64(std::max(A.width() * A.height(), B.width() * B.height()));
    qint64 n = 0;
    for (int y = 0; y < A.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(A.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(B.constScanLine(y));
        for (int x = 0; x < A.width(); ++x)
            if (std::abs(qRed(a[x]) - qRed(b[x])) > 48 ||
                std::abs(qGreen(a[x]) - qGreen(b[x])) > 48 ||
                std::abs(qBlue(a[x]) - qBlue(b[x])) > 48)
                ++n;
    }
    return n;
}

// Compares the control's picture with the stored one (at most 0.2 % of the pixels may differ).
inline void ExpectLooksLike(QWidget& W, const char* Name) {
    const QImage shot = W.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path =
        QStringLiteral(CORVEL_TEST_DATA "/reference/") + QString::fromLatin1(Name) + ".png";
    if (qEnvironmentVariable("CORVEL_REGENERATE") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        return;
    }
    QImage ref(path);
    ASSERT_FALSE(ref.isNull()) << "missing " << path.toStdString()
                               << " (run with CORVEL_REGENERATE=1 and look at it)";
    ref = ref.convertToFormat(QImage::Format_RGB32);
    const qint64 diff = DifferentPixels(shot, ref);
    EXPECT_LE(diff, qint64(shot.width()) * shot.height() / 500)
        << Name << ": " << diff << " pixels differ";
    if (diff > qint64(shot.width()) * shot.height() / 500)
        shot.save(QDir::tempPath() + QStringLiteral("/") + QString::fromLatin1(Name) +
                  QStringLiteral("-actual.png"));
}

// The look of the pictures: the token colours above, line numbers right-aligned on the gutter.
inline void SetReferenceLook(TCustomEasyEdit& E, TEasyEditorParser& Parser) {
    SetRefStyles(Parser);
    E.SetParser(&Parser);
    E.SetScrollBars(ssHorizontal);
    E.LineNumbers().SetVisible(true);
    E.LineNumbers().SetStartFrom(1);
    E.LineNumbers().SetOptions({lnPaintOnGutter});
    E.LineNumbers().SetAlignment(lnRight);
    E.Gutter().SetIndent(4);
    E.UpdateScrollBars();
}
