#pragma once
// Seeds of the random-sequence tests. Fixed seeds keep CI repeatable; CORVEL_SEED replays a
// seed a failure printed, and CORVEL_RANDOM_SEEDS=1 adds a fresh one for exploring.
#include <QRandomGenerator>
#include <QtGlobal>

#include <vector>

// One run's seed: the replayed one, a fresh one, or Fixed.
inline quint32 TestSeed(quint32 Fixed) {
    if (qEnvironmentVariableIsSet("CORVEL_SEED"))
        return quint32(qEnvironmentVariable("CORVEL_SEED").toUInt());
    if (qEnvironmentVariableIntValue("CORVEL_RANDOM_SEEDS") == 1)
        return QRandomGenerator::global()->generate();
    return Fixed;
}

// Seeds 1..Count, plus a fresh one when exploring; only the replayed one when replaying.
inline std::vector<unsigned> TestSeeds(unsigned Count) {
    if (qEnvironmentVariableIsSet("CORVEL_SEED"))
        return {qEnvironmentVariable("CORVEL_SEED").toUInt()};
    std::vector<unsigned> Seeds;
    for (unsigned S = 1; S <= Count; ++S)
        Seeds.push_back(S);
    if (qEnvironmentVariableIntValue("CORVEL_RANDOM_SEEDS") == 1)
        Seeds.push_back(QRandomGenerator::global()->generate());
    return Seeds;
}
