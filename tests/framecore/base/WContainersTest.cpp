#include "framecore/base/WString.h"
#include "framecore/base/WVector.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using WBASELIB::TStringBase;
using WBASELIB::Vector;
using Str = TStringBase<char>;

TEST(TStringBase, CopiesShareOneTextAndEveryEmptyTextIsTheConstant) {
    Str a("meeting");
    Str b = a;
    Str c;
    c = b;
    EXPECT_TRUE(a.SharesText(b));
    EXPECT_TRUE(a.SharesText(c));
    EXPECT_EQ(a.c_str(), c.c_str());
    EXPECT_STREQ(c.c_str(), "meeting");
    EXPECT_EQ(c.GetLength(), 7u);

    // A new string from the same characters is a text of its own, equal by value.
    Str d("meeting");
    EXPECT_FALSE(a.SharesText(d));
    EXPECT_EQ(a, d);

    Str empties[] = {Str(), Str(""), Str(nullptr), Str("abc", 0), Str(std::string_view())};
    for (const Str& e : empties) {
        EXPECT_TRUE(e.SharesText(empties[0]));
        EXPECT_TRUE(e.IsEmpty());
        EXPECT_STREQ(e.c_str(), "");
    }

    // Moving leaves the source empty; the text goes with the move.
    const char* text = a.c_str();
    Str moved(std::move(a));
    EXPECT_EQ(moved.c_str(), text);
    EXPECT_TRUE(a.IsEmpty());
    a = moved;  // a moved-from string can be assigned again
    EXPECT_TRUE(a.SharesText(moved));
}

TEST(TStringBase, HoldsLengthBoundedTextsWithZerosAndComparesByValue) {
    const char raw[] = {'a', '\0', 'b', 'x'};
    Str s(raw, 3);  // three characters, one of them a zero byte
    EXPECT_EQ(s.GetLength(), 3u);
    EXPECT_EQ(s.View(), std::string_view(raw, 3));
    EXPECT_EQ(s.c_str()[3], '\0');

    struct Case {
        const char* a;
        const char* b;
        bool equal, less;
    };
    const Case cases[] = {
        {"", "", true, false}, {"a", "", false, false}, {"", "a", false, true},
        {"ab", "abc", false, true}, {"abd", "abc", false, false}, {"abc", "abc", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Str(c.a) == Str(c.b), c.equal);
        EXPECT_EQ(Str(c.a) == c.b, c.equal);
        EXPECT_EQ(Str(c.a) != c.b, !c.equal);
        EXPECT_EQ(Str(c.a) < Str(c.b), c.less);
    }
    EXPECT_TRUE(Str() == nullptr);
}

TEST(TStringBase, CopiesMadeAndDroppedOnManyThreadsKeepTheTextAlive) {
    Str shared("a text several threads copy at once");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                Str copy = shared;
                Str again;
                again = copy;
                if (again.GetLength() != shared.GetLength()) std::abort();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_STREQ(shared.c_str(), "a text several threads copy at once");
}

TEST(TStringBase, WideTexts) {
    TStringBase<wchar_t> w(L"\u4E2D\u6587");
    TStringBase<wchar_t> copy = w;
    EXPECT_TRUE(copy.SharesText(w));
    EXPECT_EQ(copy.GetLength(), 2u);
    EXPECT_EQ(std::wstring(copy.c_str()), L"\u4E2D\u6587");
}

TEST(Vector, GrowsByTwiceAndThreeEighthsPlus32WhenFull) {
    Vector<int> v;
    EXPECT_EQ(v.GetCapacity(), 0u);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t before = v.GetCapacity();
        ASSERT_TRUE(v.Add(i));
        if (v.GetCapacity() != before) {
            EXPECT_EQ(v.GetCount(), before + 1u) << "grew only when full";
            capacities.push_back(v.GetCapacity());
        }
    }
    // 0 -> 32 -> 32*2+12+32 -> 108*2+40+32 -> 288*2+108+32 -> 716*2+268+32 -> 1732*2+649+32
    EXPECT_EQ(capacities, (std::vector<uint32_t>{32, 108, 288, 716, 1732, 4145}));
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(v[i], i);

    EXPECT_EQ(Vector<int>::NextCapacity(0), 32u);
    EXPECT_EQ(Vector<int>::NextCapacity(100), 269u);
    // Past the largest vector of the type the rule gives no capacity: the add fails.
    EXPECT_EQ(Vector<int>::NextCapacity(0x30000000u), 0u);
    EXPECT_EQ(Vector<uint8_t>::NextCapacity(0x70000000u), 0u);
}

TEST(Vector, KeepsItemsOfClassTypeThroughGrowthRemovalAndCopies) {
    Vector<Str> v;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(v.Add(Str(std::to_string(i).c_str())));
    ASSERT_EQ(v.GetCount(), 40u);
    EXPECT_EQ(v[39], "39");

    ASSERT_TRUE(v.RemoveAt(0));
    EXPECT_FALSE(v.RemoveAt(39));  // out of range now
    EXPECT_EQ(v.GetCount(), 39u);
    EXPECT_EQ(v[0], "1");
    EXPECT_EQ(v[38], "39");

    Vector<Str> copy = v;
    EXPECT_EQ(copy.GetCount(), 39u);
    EXPECT_TRUE(copy[5].SharesText(v[5]));  // the items are copies: their texts are shared
    v.Clear();
    EXPECT_EQ(v.GetCount(), 0u);
    EXPECT_EQ(v.GetCapacity(), 108u);  // clearing keeps the room
    EXPECT_EQ(copy[38], "39");

    Vector<Str> moved = std::move(copy);
    EXPECT_EQ(moved.GetCount(), 39u);
    EXPECT_EQ(copy.GetCount(), 0u);
    std::string joined;
    for (const Str& s : moved) joined += s.c_str();
    EXPECT_EQ(joined.substr(0, 6), "123456");
}

TEST(Vector, AddingOneOfItsOwnItemsWhileFull) {
    Vector<Str> v;
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(v.Add(Str("item")));
    ASSERT_EQ(v.GetCount(), v.GetCapacity());
    ASSERT_TRUE(v.Add(v[0]));  // the growth moves v[0] away while it is being copied
    EXPECT_EQ(v[32], "item");
}
