#include "app/programicon.h"

#include "shell/fileassociations.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon ProgramIcon() {
    // Drawn once per size: a window manager scales the nearest one, which blurs a small one.
    QSvgRenderer picture(QStringLiteral(":/corvel-php/corvel-php.svg"));
    QIcon icon;
    if (!picture.isValid())
        return icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        picture.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QString ProgramDesktopFileName() {
    QString name = AssociationDesktopId;
    name.chop(int(qstrlen(".desktop")));
    return name;
}
