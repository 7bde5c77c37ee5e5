// Browse segments measured in the cells of the fixed-pitch list, so that every row's columns
// line up whatever script a value is written in.
#include "columns/ColumnFixture.h"

#include "quorvex/base/Text.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

TEST(BrowseCells, SegmentsFillExactlyTheirWidthInDisplayCells)
{
    struct Case {
        const char* text;
        int width;
        const char* segment;
    };
    const Case cases[] = {
        {"Adams", 8, "Adams   "},
        {"Adams", 3, "Ada"},
        {"  Adams  ", 6, "Adams "},
        {"日本語テ", 4, "日本"},
        {"日本語テ", 5, "日本 "},         // the third would straddle the edge: a blank instead
        {"日本語テ", 9, "日本語テ "},
        {"Ａｂ", 3, "Ａ "},               // fullwidth forms are wide
        {"e\xCC\x81t\xC3\xA9", 4, "e\xCC\x81t\xC3\xA9 "}, // a combining accent takes no cell
        {"a\tb\nc", 6, "a\xC2\xB7" "b\xC2\xB7" "c "},         // control characters: one visible mark each
        {"\xF0\x9F\x98\x80!", 2, "\xF0\x9F\x98\x80"},           // an emoji is wide
        {"한국어", 4, "한국"},
        {"", 2, "  "},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string s = Column::FormatBrowseColumn(c.text, static_cast<std::int16_t>(c.width));
        EXPECT_EQ(s, c.segment) << c.text << " in " << c.width;
        EXPECT_EQ(text::cells(s), static_cast<std::size_t>(c.width)) << c.text;
    }
    EXPECT_EQ(text::length("日本語テ"), 4u) << "lengths of data still count characters";
}

TEST_F(ColumnFixture, BrowseRowsLineUpOverWideCombiningAndControlCharacters)
{
    sql("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(10), City VARCHAR(10));"
        "INSERT INTO T VALUES (1, 'Adams', 'Oslo'), (2, '日本語テスト', 'Tokyo'), (3, 'Zoe\xCC\x88', 'Bern'),"
        " (4, 'Tab' || char(9) || 'Line' || char(10), 'Rome');");
    placeTable("T");
    PropertyBag bag;
    bag.WriteProperty("Browsed", true);
    bag.WriteProperty("BrowseColWidth", std::int16_t{6});
    auto& name = addColumn<ColumnEdit>("ColName", "Name", bag);
    auto& city = addColumn<ColumnEdit>("ColCity", "City", bag);
    start();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    ListBox& list = table().V_List();
    ASSERT_EQ(list.ListCount(), 4);
    for (int i = 0; i < list.ListCount(); ++i)
        EXPECT_EQ(text::cells(list.List(i)), text::cells(list.List(0))) << list.List(i);
    EXPECT_EQ(list.List(1), "日本語 Tokyo  ");
    EXPECT_EQ(list.List(3), "Tab\xC2\xB7Li Rome   ");
    // Typing keeps counting characters: a Text(10) takes ten of them, wide or not.
    EXPECT_EQ(name.FieldText().MaxLength(), 10);
    (void)city;
}

} // namespace
