#pragma once
// A small seeded generator for the scanners' random-text tests: the same texts on every run and
// every machine, so a failure names its round and can be repeated.
#include <QtGlobal>

class TSeededRandom {
public:
    explicit TSeededRandom(quint32 Seed) : FSeed(Seed) {}
    // 0 to Range - 1.
    int operator()(int Range) {
        FSeed = FSeed * 1103515245u + 12345u;
        return int((FSeed >> 16) % quint32(Range));
    }

private:
    quint32 FSeed;
};
