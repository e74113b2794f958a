// The pinyin spelling of names, their section letters and the sectioned name order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Utils/Category/ZMPinyin.h"
#include "Classes/Utils/Category/ZMSort.h"
#include "Classes/Utils/Category/ZMStringUtils.h"
#include "platform/foundation/Utf16.h"

namespace {

using namespace ZMPinyin;

std::string Syllable(const std::string& ch) { return pinyinFromChiniseString(ch).value_or("<nil>"); }

TEST(Pinyin, SpellsAsciiAndGb2312AndNothingElse) {
    struct Case {
        std::string text;
        std::optional<std::string> pinyin;
    } cases[] = {
        {"", std::nullopt},
        {"abc123", "ABC123"},
        {"a_b{c}", "A_B[C]"},
        {"二", "ER"}, {"逼", "BI"}, {"长城", "CHANGCHENG"}, {"吕", "LU"}, {"女", "NU"}, {"尬", "GA"}, {"辞祠", "CICI"},
        {"王小明", "WANGXIAOMING"}, {"张三abc", "ZHANGSANABC"}, {"Li 明", "LI MING"},
        {"丨", ""},          // level-2 character without an entry
        {"\xEF\xBC\x8C", ""},  // full-width comma
        {"\xEF\xBC\xA1", ""},  // full-width A
        // Outside GB2312 whole sequences give nothing: no digits or letters from inside them.
        {"a\xF0\xA0\x80\x80" "b", "AB"},    // U+20000, four bytes in GB 18030
        {"x\xE4\xB8\x82" "y", "XY"},        // U+4E02, a two-byte GBK extension
        {"\xC3\x89mile", "MILE"},           // É, a four-byte sequence
        {"\xED\xA0\x80z", "Z"},             // an encoded lone surrogate is not UTF-8
        {"\xCC\x81\xCC\x88", ""},           // only combining marks
        {"\xFF\xFE" "1", "1"},              // bytes that are not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(pinyinFromChiniseString(c.text), c.pinyin) << c.text;
}

TEST(Pinyin, FirstLettersAndSectionTitles) {
    struct Initial {
        char16_t unit;
        char letter;
    } initials[] = {{0x4E00, 'y'}, {u'长', 'z'}, {u'沈', 'c'}, {0x9FA5, 'y'}, {0x9FA6, '#'}, {0x4DFF, '#'}, {u'A', '#'}};
    for (const Initial& c : initials) EXPECT_EQ(hanziFirstLetter(c.unit), c.letter) << int(c.unit);
    struct Title {
        std::string text;
        char title;
    } titles[] = {{"zhang", 'Z'}, {"张三", 'Z'}, {"长城", 'Z'}, {"沈阳", 'C'}, {"1st", '#'},
                  {"", '#'},      {"Émile", '#'}, {"_x", '#'}, {"Bob", 'B'}};
    for (const Title& c : titles) EXPECT_EQ(sortSectionTitle(c.text), c.title) << c.text;
    // The index letter of the app's lists follows the same spelling.
    struct First {
        std::string text, letter;
    } firsts[] = {{"张三", "Z"}, {"长城", "C"}, {"丨", ""}, {"alice", "A"}, {"9lives", "9"}};
    for (const First& c : firsts) EXPECT_EQ(ZMStringUtils::chineseFirstLetter(c.text), c.letter) << c.text;
}

// The readings the tables keep where a character has several, or none.
TEST(Pinyin, ListedReadingsHold) {
    const std::string initials =
        "长z沈c曾c藏z厦s给j柜j翟z颤z吓h蔚y轧y畜c刨b仇c覃t朝c单d行x重z乐l解j区q查c朴p尉w秘m调d传c弹d参c降j率l便b耙p辟p"
        "镐h蛤h咯g壳q吭h哦e炔g刹c一y不b二e儿e而e逼b凑c怠d楔x噶g嘎g张z王w李l赵z刘l陈c杨y黄h吴w周z吕l女n龥y";
    const std::u16string units = zmplatform::Utf16::toUtf16(initials);
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        EXPECT_EQ(hanziFirstLetter(units[i]), static_cast<char>(units[i + 1])) << i / 2;

    const std::vector<std::pair<std::string, std::string>> syllables = {
        // level 1, as GB2312 files them
        {"长", "CHANG"}, {"沈", "SHEN"}, {"曾", "ZENG"}, {"给", "GEI"}, {"厦", "XIA"}, {"藏", "CANG"}, {"翟", "DI"},
        {"柜", "GUI"}, {"吓", "XIA"}, {"蔚", "WEI"}, {"轧", "ZHA"}, {"畜", "XU"}, {"刨", "PAO"}, {"颤", "CHAN"},
        {"耙", "BA"}, {"辟", "BI"}, {"镐", "GAO"}, {"蛤", "GE"}, {"咯", "KA"}, {"壳", "KE"}, {"吭", "KENG"},
        {"哦", "O"}, {"炔", "QUE"}, {"刹", "SHA"}, {"啊", "A"}, {"张", "ZHANG"}, {"三", "SAN"}, {"略", "LUE"},
        {"虐", "NUE"}, {"座", "ZUO"},
        // level 2
        {"鬲", "GE"}, {"刭", "YI"}, {"剡", "SHAN"}, {"冂", "KA"}, {"佴", "ER"}, {"俟", "QI"}, {"僮", "ZHUANG"},
        {"诜", "XIAN"}, {"谮", "ZEN"}, {"陂", "BEI"}, {"圩", "XU"}, {"坻", "DI"}, {"垌", "DONG"}, {"垸", "YUAN"},
        {"埤", "BEI"}, {"芘", "PI"}, {"苕", "SHAO"}, {"荑", "YI"}, {"茈", "CI"}, {"荠", "QI"}, {"荨", "XUN"},
        {"莘", "SHEN"}, {"萁", "QI"}, {"菀", "WAN"}, {"葚", "REN"}, {"蒺", "CU"}, {"蔟", "JI"}, {"揲", "DIE"},
        {"叨", "DAO"}, {"呔", "TAI"}, {"哜", "QI"}, {"喏", "NUO"}, {"喔", "O"}, {"嗌", "YI"}, {"噱", "JUE"},
        {"囝", "NAN"}, {"圜", "HUAN"}, {"峒", "DONG"}, {"峤", "QIAO"}, {"崤", "XIAO"}, {"猹", "ZHA"}, {"廑", "JIN"},
        {"忪", "SONG"}, {"阚", "HAN"}, {"溱", "QIN"}, {"澹", "TAN"}, {"骠", "BIAO"}, {"骣", "CHAN"}, {"纥", "GE"},
        {"绨", "DI"}, {"缲", "SAO"}, {"枞", "CONG"}, {"楂", "CHA"}, {"轳", "JU"}, {"欹", "QI"}, {"於", "YU"},
        {"焘", "TAO"}, {"禅", "CHAN"}, {"硌", "GE"}, {"鸲", "JU"}, {"瘕", "XIA"}, {"窨", "XUN"}, {"矜", "GUAN"},
        {"蛸", "XIAO"}, {"蝤", "QIU"}, {"筠", "JUN"}, {"繇", "YAO"}, {"酢", "CU"}, {"蹊", "QI"}, {"靓", "KUI"},
        {"隹", "CUI"}, {"瞿", "QU"}, {"魉", "KUI"}, {"鼽", "QIU"},
        {"呒", "M"}, {"嗯", "N"}, {"嗲", "DIA"}, {"噢", "O"}, {"唷", "YO"}};
    for (const auto& [ch, syllable] : syllables) EXPECT_EQ(Syllable(ch), syllable) << ch;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"茈呲祠鹚糍", "CI"}, {"尬尕尜旮钆", "GA"}, {"闾榈膂锊稆褛", "LU"}, {"恧钕衄", "NU"},
        {"迩珥铒鸸鲕", "ER"}, {"楱辏腠", "COU"}};
    for (const auto& [chars, syllable] : rows) {
        const std::u16string units16 = zmplatform::Utf16::toUtf16(chars);
        for (char16_t u : units16) EXPECT_EQ(Syllable(zmplatform::Utf16::toUtf8(std::u16string(1, u))), syllable) << chars;
    }
    const std::u16string without = zmplatform::Utf16::toUtf16(
        "丌丨丿丶啬匚刂剌亻仂佧俪俚勹亠羸冫冖讠诔卩阝郦廴凵坜埚塄墚艹苈茯莅莨蓓蓠蒗蔹藜廾奁扌叻呖唠啷唳喱嘞囗囵岚崂崃彳徕彡犭猁夂"
        "饣饧忄怅悝悃惝愣阃阆丬氵泐泱涞溧漤潋濑澧濂灞宀宄辶逦邋彐屮妗娌嫠嫘骊纟纾缡缧巛琏琨枥栎栳椋楝榄檑殓轹攴旯赉攵臁殳斓灬戾"
        "礻肀砺砬睐詈罱罹钅铑铯铹铼锂锒锟镧稂穑鹂疒疠疬痨瘌癞衤裢裣褴耒耢聩虍蛎蛞蜊螂蝰蠊蠡笠篑篥籁粝糸酹醌醪醴跞跬踉跽雳鲡鲢鲲"
        "鳓鳢饕髡黧");
    EXPECT_EQ(without.size(), 183u);
    for (char16_t u : without) EXPECT_EQ(Syllable(zmplatform::Utf16::toUtf8(std::u16string(1, u))), "") << int(u);
    // Codes outside the two levels, and every level-2 character outside the list has an entry.
    for (unsigned code : {0u, 101u, 1600u, 5590u, 5594u, 5600u, 5695u, 8795u, 9401u}) EXPECT_EQ(syllableForGBCode(code), "");
    int entries = 0;
    for (unsigned row = 56; row <= 87; ++row)
        for (unsigned cell = 1; cell <= 94; ++cell) entries += !syllableForGBCode(row * 100 + cell).empty();
    EXPECT_EQ(entries, 2825);
}

std::vector<std::string> SortNames(const std::vector<ZMSort::KeyValue>& names) {
    std::vector<size_t> idx;
    for (size_t i = 0; i < names.size(); ++i) idx.push_back(i);
    std::vector<size_t> out;
    ZMSort::sortWithKeyPath(idx, [&](size_t i) { return names[i]; }, 0, out);
    std::vector<std::string> spelled;
    for (size_t i : out) {
        const ZMSort::KeyValue& v = names[i];
        if (const auto* s = std::get_if<std::string>(&v)) spelled.push_back(*s);
        else if (const auto* n = std::get_if<int64_t>(&v)) spelled.push_back("#" + std::to_string(*n));
        else spelled.push_back("<nil>");
    }
    return spelled;
}

TEST(SectionedSort, OrdersLettersThenDigitsThenTheRestStably) {
    using V = std::vector<ZMSort::KeyValue>;
    using S = std::vector<std::string>;
    struct Case {
        V input;
        S expected;
    } cases[] = {
        {{"Zoe", "张伟", "Amy", "安娜", "bob", "1号", "_x"}, {"Amy", "安娜", "bob", "Zoe", "张伟", "1号", "_x"}},
        {{"abc", "ABC"}, {"abc", "ABC"}},
        {{"ABC", "abc"}, {"ABC", "abc"}},
        {{"Li", "Lin", "李"}, {"李", "Li", "Lin"}},
        {{"Wang", "王五"}, {"Wang", "王五"}},
        {{"张三", "Zs"}, {"张三", "Zs"}},
        {{"Zs", "张三"}, {"Zs", "张三"}},
        {{int64_t{-1}, "2a", int64_t{12}, "b"}, {"b", "#12", "2a", "#-1"}},
        {{"b", std::monostate{}, "", "a", std::monostate{}}, {"<nil>", "", "<nil>", "a", "b"}},
        // other units ascend by value: blank, "_", É, an ideograph beyond U+9FA5, a full-width A
        {{"\xE9\xBE\xA6", "\xEF\xBC\xA1", "\xC3\x89", "_", " "}, {" ", "_", "\xC3\x89", "\xE9\xBE\xA6", "\xEF\xBC\xA1"}},
        {{"ab", "a", "a1", "a-", "aB", "A"}, {"a", "A", "ab", "aB", "a1", "a-"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SortNames(c.input), c.expected);

    // An empty receiver leaves the result; a filled one is appended to.
    std::vector<int> result = {7};
    ZMSort::sortWithKeyPath(std::vector<int>{}, [](int) { return ZMSort::KeyValue{}; }, 0, result);
    EXPECT_EQ(result, std::vector<int>{7});
    ZMSort::sortWithKeyPath(std::vector<int>{2, 1}, [](int i) { return ZMSort::KeyValue(std::to_string(i)); }, 0, result);
    EXPECT_EQ(result, (std::vector<int>{7, 1, 2}));
}

TEST(SectionedSort, VeryLongAndSharedKeysNeedNoDeepStack) {
    // Names of 100,000 characters that differ only at the end, in a large group: the walk down
    // must not grow the call stack with the length.
    std::vector<ZMSort::KeyValue> names;
    const std::string stem(100000, 'm');
    names.push_back(stem + "b");
    names.push_back(stem + "a");
    names.push_back(stem);
    names.push_back(stem + "a");
    std::vector<size_t> idx = {0, 1, 2, 3}, out;
    ZMSort::sortWithKeyPath(idx, [&](size_t i) { return names[i]; }, 0, out);
    EXPECT_EQ(out, (std::vector<size_t>{2, 1, 3, 0}));
}

}  // namespace
