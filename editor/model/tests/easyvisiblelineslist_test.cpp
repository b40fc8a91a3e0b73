/*
 * Runs the visible-lines index and a std::set side by side through the same random operations and
 * compares them as it goes. For each seed, 400 steps add, remove, shift or query lines, and the
 * first mismatch ends the test with the seed and step in its message. One list lives through all
 * steps of a seed, so a query meets whatever the earlier moves left pending.
 */
#include "editor/model/easyvisiblelineslist.h"

#include <QtGlobal>

#include "editor/model/tests/testseeds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <vector>

TEST(EasyVisibleLinesList, MatchesASortedSet) {
    // The index keeps line moves pending; every operation mixed at random must still give
    // what a plain sorted set of line numbers gives.
    for (unsigned seed : TestSeeds(30)) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        TEasyVisibleLinesList list;
        std::set<int> model;
        for (int step = 0; step < 400; ++step) {
            // A range of only 60 numbers makes duplicate adds and removals of present lines
            // frequent.
            const int line = int(rng() % 60);
            switch (rng() % 6) {
            case 0:
            case 1:
                list.Add(line);
                model.insert(line);
                break;
            case 2:
                list.Remove(line);
                model.erase(line);
                break;
            case 3:
            case 4: {
                // As inserting (+1) or deleting (-1) the line after Line does.
                const int delta = rng() % 2 ? 1 : -1;
                if (delta < 0)
                    model.erase(line + 1), list.Remove(line + 1);
                list.LineChanged(line, delta);
                std::set<int> moved;
                for (int v : model)
                    moved.insert(v > line ? v + delta : v);
                model.swap(moved);
                break;
            }
            default: {
                const std::vector<int> items(model.begin(), model.end());
                for (const bool useIndex : {false, true})
                    for (const bool exact : {false, true}) {
                        int expected = -1;
                        for (int i = 0; i < int(items.size()); ++i) {
                            const int key = items[i] - (useIndex ? i : 0);
                            if (exact ? key < line : key <= line)
                                expected = i;
                        }
                        ASSERT_EQ(list.FindNear(line, useIndex, exact), expected)
                            << "step " << step << " line " << line;
                    }
                ASSERT_EQ(list.Contains(line), model.count(line) > 0) << "step " << step;
                break;
            }
            }
            ASSERT_EQ(list.Count(), int(model.size())) << "step " << step;
            if (step % 7 == 0) {
                ASSERT_EQ(list.Items(), std::vector<int>(model.begin(), model.end()))
                    << "step " << step;
            }
        }
    }
}
