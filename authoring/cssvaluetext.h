#pragma once
// Stand-in until the shared value text rules land.
#include <QString>

QString ReadCssNumber(const QString& Text);
