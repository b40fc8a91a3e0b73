/*
 * Counts how often a model announces a change: the constructor ties six of the model's change
 * signals to one counter, which a test clears before an action and reads after it.
 */
#pragma once
// What the navigation tests share: a count of every change notice a model sends its views.
#include "editor/model/tests/qstringprint.h"

#include <QAbstractItemModel>
#include <QObject>

class SignalCounter {
public:
    // The lambda keeps this object's address, so the counter must stay where it was built.
    explicit SignalCounter(QAbstractItemModel& Model) {
        const auto count = [this] { ++FCount; };
        QObject::connect(&Model, &QAbstractItemModel::rowsInserted, &FContext, count);
        QObject::connect(&Model, &QAbstractItemModel::rowsRemoved, &FContext, count);
        QObject::connect(&Model, &QAbstractItemModel::rowsMoved, &FContext, count);
        QObject::connect(&Model, &QAbstractItemModel::dataChanged, &FContext, count);
        QObject::connect(&Model, &QAbstractItemModel::layoutChanged, &FContext, count);
        QObject::connect(&Model, &QAbstractItemModel::modelReset, &FContext, count);
    }
    int Count() const { return FCount; }
    void Reset() { FCount = 0; }

private:
    // Context object of the connections: its destruction ends them.
    QObject FContext;
    int FCount = 0;
};
