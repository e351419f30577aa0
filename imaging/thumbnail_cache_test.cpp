#include "imaging/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using imaging::CacheEntry;
using imaging::PaintState;
using imaging::ThumbnailCache;

TEST(ThumbnailCache, RequestCreatesPendingEntriesAndRecordsTheLastRow) {
    ThumbnailCache cache;
    EXPECT_TRUE(cache.Empty());
    EXPECT_EQ(cache.Request(u"b", 4), -1);
    EXPECT_EQ(cache.Find(u"b"), (CacheEntry{-1, 4, PaintState::kPending}));
    EXPECT_EQ(cache.Request(u"b", 9), -1);
    EXPECT_EQ(cache.Find(u"b")->row, 9);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_FALSE(cache.Find(u"a").has_value());
}

TEST(ThumbnailCache, PaintedEntriesAnswerTheirImageIndex) {
    ThumbnailCache cache;
    cache.Request(u"k", 2);
    cache.StorePainted(u"k", 7, 5);
    // An existing entry keeps the row the view asked with.
    EXPECT_EQ(cache.Find(u"k"), (CacheEntry{5, 2, PaintState::kPainted}));
    EXPECT_EQ(cache.Request(u"k", 3), 5);
    // The painter may store under a key nobody asked for yet.
    cache.StorePainted(u"new", 8, -1);
    EXPECT_EQ(cache.Find(u"new"), (CacheEntry{-1, 8, PaintState::kPainted}));
}

TEST(ThumbnailCache, SetStateOnlyOnExistingEntries) {
    ThumbnailCache cache;
    EXPECT_FALSE(cache.SetState(u"x", PaintState::kHidden));
    EXPECT_TRUE(cache.Empty());
    cache.Request(u"x", 0);
    EXPECT_TRUE(cache.SetState(u"x", PaintState::kHidden));
    EXPECT_EQ(cache.Find(u"x")->state, PaintState::kHidden);
}

TEST(ThumbnailCache, WalkInCodeUnitOrderSurvivesChanges) {
    ThumbnailCache cache;
    // Code-unit order: 'B' (0x42) < 'a' (0x61) < U+00E9 < U+4E00
    for (const std::u16string key : {u"\u4e00", u"a", u"B", u"\u00e9"}) cache.Request(key, 0);
    std::vector<std::u16string> walked;
    std::optional<std::u16string> after;
    while (auto next = cache.Next(after)) {
        walked.push_back(next->first);
        after = next->first;
        if (next->first == u"a") {
            cache.Request(u"Z", 0);    // before the position: not visited in this walk
            cache.Request(u"ab", 0);   // after it: visited
        }
    }
    EXPECT_EQ(walked, (std::vector<std::u16string>{u"B", u"a", u"ab", u"\u00e9", u"\u4e00"}));
    cache.Clear();
    EXPECT_TRUE(cache.Empty());
    EXPECT_FALSE(cache.Next(std::nullopt).has_value());
}

}  // namespace
