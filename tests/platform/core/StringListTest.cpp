/*
 * Tests the string list: comma and delimited text in both directions, line splitting and file
 * round trips, name and value lookups, index errors and attached objects, sorted lists with their
 * duplicate rules and case handling, custom sorting and change events. Each case builds a list and
 * compares its lines, read out by the Lines helper, with an expected vector.
 */
#include "platform/core/StringList.h"

#include "platform/core/Stream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Reads the lines by index through operator[], so the result keeps the list's order.
std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i)
        result.push_back(list[i]);
    return result;
}

using V = std::vector<std::string>;

} // namespace

TEST(StringList, CommaTextTable) {
    struct Case {
        V items;
        std::string text;
    };
    // Each case is checked both ways: the items must give the text, and the text must give the
    // items back. A single empty item is quoted so that it reads back as one line, while an empty
    // list gives empty text. Items holding a blank, comma, quote, leading blank or tab are quoted,
    // with any inner quote doubled.
    const Case cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
        {{"", ""}, ","},
        {{" lead"}, "\" lead\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"\xC3\xA9t\xC3\xA9"}, "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        TStringList list;
        for (const auto& s : c.items)
            list.Add(s);
        EXPECT_EQ(list.CommaText(), c.text);
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(Lines(back), c.items) << c.text;
    }
}

TEST(StringList, CommaTextParsing) {
    struct Case {
        std::string text;
        V items;
    };
    // Unquoted blanks separate items just as commas do, text straight after a closing quote starts
    // a new item, a missing closing quote lets the item run to the end of the text, and a NUL byte
    // acts as a separator.
    const Case cases[] = {
        {"  a b ,c", {"a", "b", "c"}}, // blanks separate too, leading blanks skipped
        {"\"a, b\"  ,  \"c\"\"d\"", {"a, b", "c\"d"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"unterminated", {"unterminated"}},
        {"a,  ,b", {"a", "", "b"}},
        {std::string("a\0b", 3), {"a", "b"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetCommaText(c.text);
        EXPECT_EQ(Lines(list), c.items) << c.text;
    }
}

TEST(StringList, DelimitedTextWithStrictDelimiter) {
    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // Without strict delimiting, blanks still split items, so "a b" becomes two lines, while the
    // quote character ' keeps "c;d" in one item.
    list.SetDelimitedText("a b;'c;d';e");
    EXPECT_EQ(Lines(list), (V{"a", "b", "c;d", "e"}));
    // With strict delimiting, only ';' splits and blanks are kept. The trailing ';' gives a final
    // empty item, and DelimitedText rebuilds exactly the same text.
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(" a b ;'c;d';");
    EXPECT_EQ(Lines(list), (V{" a b ", "c;d", ""}));
    EXPECT_EQ(list.DelimitedText(), " a b ;'c;d';");
}

TEST(StringList, TextLinesAndStreams) {
    TStringList list;
    // CRLF, LF and CR each end a line, and the empty line between two CRLFs is kept. Text joins
    // lines with LF and also ends the last line with one.
    list.SetText("one\r\ntwo\nthree\rfour\r\n\r\nsix");
    EXPECT_EQ(Lines(list), (V{"one", "two", "three", "four", "", "six"}));
    EXPECT_EQ(list.Text(), "one\ntwo\nthree\nfour\n\nsix\n");

    test::TempDir dir;
    test::WriteFileBytes(dir / "in.txt", std::string("a\xFF\0b\r\nc", 7));
    // Bytes in a line are kept as they are, NUL included. Saving writes LF line ends, so the CRLF
    // read in comes out as LF.
    list.LoadFromFile(dir / "in.txt");
    EXPECT_EQ(Lines(list), (V{std::string("a\xFF\0b", 4), "c"}));
    list.SaveToFile(dir / "out.txt");
    EXPECT_EQ(test::ReadFileBytes(dir / "out.txt"), std::string("a\xFF\0b\nc\n", 7));

    // Loading from a stream starts at its position.
    TStringStream s("skip|x\ny");
    // Position 5 skips "skip|", so only "x\ny" is read.
    s.SetPosition(5);
    list.LoadFromStream(s);
    EXPECT_EQ(Lines(list), (V{"x", "y"}));
}

TEST(StringList, NamesAndValues) {
    TStringList list;
    list.SetText("Key=1\nplain\nOther=a=b\n");
    // Names match without regard to case, and the value is everything after the first '='. A line
    // with no separator has no name, so both its name and its value are empty.
    EXPECT_EQ(list.Values("key"), "1");
    EXPECT_EQ(list.Values("OTHER"), "a=b");
    EXPECT_EQ(list.Values("plain"), "");
    EXPECT_EQ(list.Names(1), "");
    EXPECT_EQ(list.Names(2), "Other");
    EXPECT_EQ(list.ValueFromIndex(1), "");
    EXPECT_EQ(list.IndexOfName("other"), 2);
    list.SetValue("key", "2");
    list.SetValue("new", "3");
    EXPECT_EQ(Lines(list), (V{"key=2", "plain", "Other=a=b", "new=3"}));
    list.SetValue("plain", ""); // no such name: nothing happens
    // Setting an empty value for an existing name deletes that line.
    list.SetValue("Other", "");
    EXPECT_EQ(Lines(list), (V{"key=2", "plain", "new=3"}));
    // Once the separator is ':', the line "x:y" has the name x.
    list.SetNameValueSeparator(':');
    list.Add("x:y");
    EXPECT_EQ(list.Values("X"), "y");

    // Setting a value of a sorted list moves the line to its place.
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.Add("b=1");
    sorted.Add("c=2");
    sorted.SetValue("b", "9");
    // On a sorted list, a new name is inserted at its sorted place rather than at the end.
    sorted.SetValue("a", "0");
    EXPECT_EQ(Lines(sorted), (V{"a=0", "b=9", "c=2"}));
}

TEST(StringList, IndexErrorsAndObjects) {
    TStringList list;
    int objects[3];
    // Each object pointer travels with its line. Inserting at 0 shifts "a" to 1 and "b" to 2, so
    // the object is then put on "b".
    list.AddObject("a", &objects[0]);
    EXPECT_EQ(list.Add("b"), 1);
    list.Insert(0, "first");
    list.PutObject(2, &objects[2]);
    EXPECT_EQ(list.Objects(1), &objects[0]);
    EXPECT_EQ(list.IndexOfObject(&objects[2]), 2);
    // IndexOf ignores case by default, so "B" finds "b".
    EXPECT_EQ(list.IndexOf("B"), 2);
    list.Exchange(0, 2);
    EXPECT_EQ(Lines(list), (V{"b", "a", "first"}));
    // Move takes the line out at 0 and inserts it at 2. Its object goes with it, as the following
    // check shows.
    list.Move(0, 2);
    EXPECT_EQ(Lines(list), (V{"a", "first", "b"}));
    EXPECT_EQ(list.Objects(2), &objects[2]);
    // Each call uses an index outside its range. Get, Delete, Move, Exchange and PutObject need
    // 0..Count-1, while Insert also accepts Count, so 4 fails when Count is 3.
    for (auto action : std::vector<std::function<void()>>{
             [&] { list.Get(3); }, [&] { list.Delete(-1); }, [&] { list.Insert(4, "x"); },
             [&] { list.Move(0, 3); }, [&] { list.Exchange(0, 9); }, [&] { list.PutObject(5, nullptr); }}) {
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const EStringListError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("List index out of bounds ("));
        }
    }
    try {
        list.Get(3);
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    // A refused move keeps every line.
    EXPECT_EQ(Lines(list), (V{"a", "first", "b"}));
}

TEST(StringList, SortedDuplicatesAndFind) {
    TStringList list;
    list.SetText("pear\nApple\nbanana\n");
    // Turning on Sorted sorts the lines at once, without regard to case.
    list.SetSorted(true);
    EXPECT_EQ(Lines(list), (V{"Apple", "banana", "pear"}));
    EXPECT_EQ(list.Add("cherry"), 2);
    // Under the default duplicate rule, adding a line equal to an existing one, ignoring case,
    // returns that line's index and adds nothing, so Count stays 4 after "cherry".
    EXPECT_EQ(list.Add("APPLE"), 0); // dupIgnore: the existing index
    EXPECT_EQ(list.Count(), 4);
    int index = -1;
    EXPECT_TRUE(list.Find("BANANA", index));
    EXPECT_EQ(index, 1);
    // When Find fails, index is set to where the string would be inserted: "c" sorts after
    // "banana" and before "cherry", so it gives 2.
    EXPECT_FALSE(list.Find("c", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("PEAR"), 3);
    // Insert and Put at a chosen index are refused on a sorted list, since either could break the
    // order.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.Put(0, "x"), EStringListError);

    list.SetDuplicates(dupError);
    try {
        // Under dupError, "Pear" equals the existing "pear" when case is ignored, so Add throws.
        list.Add("Pear");
        FAIL() << "no exception";
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    list.SetDuplicates(dupAccept);
    list.Add("PEAR");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.Find("pear", index));
    EXPECT_EQ(index, 3); // the first of equal lines
    // With dupAccept both lines are kept, and PEAR comes before pear in the order shown.
    EXPECT_EQ(list.CommaText(), "Apple,banana,cherry,PEAR,pear");

    // Case-sensitive lists still order as people do and resort when switched.
    TStringList cs;
    // The case-sensitive order keeps each letter's forms together with lower case first, so a < A
    // < b < B.
    cs.SetText("b\nB\na\nA\n");
    cs.SetSorted(true);
    cs.SetCaseSensitive(true);
    EXPECT_EQ(Lines(cs), (V{"a", "A", "b", "B"}));
    EXPECT_EQ(cs.IndexOf("B"), 3);
    EXPECT_EQ(cs.IndexOf("c"), -1);
    // Unsorted, IndexOf scans the lines in order and still respects case, so "b" is at 2.
    cs.SetSorted(false);
    EXPECT_EQ(cs.IndexOf("b"), 2);

    // UTF-8 letters compare without regard to case.
    TStringList u;
    u.Add("\xC3\x89t\xC3\xA9"); // Été
    EXPECT_EQ(u.IndexOf("\xC3\xA9T\xC3\x89"), 0);
    // An invalid byte matches no line.
    EXPECT_EQ(u.IndexOf("\xFF"), -1);
}

TEST(StringList, CustomSortAndEvents) {
    TStringList list;
    list.SetText("ccc\na\nbb\n");
    int changing = 0;
    int changed = 0;
    list.OnChanging = [&](TStrings* sender) {
        EXPECT_EQ(sender, &list);
        ++changing;
    };
    list.OnChange = [&](TStrings*) { ++changed; };
    // The comparer gets two indexes into the list, and a negative result puts i first, so sorting
    // by length gives a, bb, ccc. The whole sort fires OnChanging and OnChange once each.
    list.CustomSort([](TStringList& l, int i, int j) {
        return static_cast<int>(l[i].size()) - static_cast<int>(l[j].size());
    });
    EXPECT_EQ(Lines(list), (V{"a", "bb", "ccc"}));
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    // A comparison that is not consistent gives some order but never a fault.
    list.CustomSort([](TStringList&, int, int) { return -1; });
    EXPECT_EQ(list.Count(), 3);

    changing = changed = 0;
    // Between BeginUpdate and EndUpdate no change event fires. EndUpdate fires each of them once
    // for the whole batch.
    list.BeginUpdate();
    list.Add("d");
    list.Delete(0);
    list.SetCommaText("x,y");
    EXPECT_EQ(changed, 0);
    list.EndUpdate();
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    list.OnChange = nullptr; // an event that is not set is not called
    list.Add("z");
    // OnChanging still fires on its own after OnChange has been cleared.
    EXPECT_EQ(changing, 2);

    TStringList copy;
    // Assign copies the lines, and Equals compares them line by line, so changing one line makes
    // the lists differ.
    copy.Assign(list);
    EXPECT_TRUE(copy.Equals(list));
    copy.Put(0, "X");
    EXPECT_FALSE(copy.Equals(list));
    // AddStrings appends every line of the other list: X,y,z followed by x,y,z.
    copy.AddStrings(list);
    EXPECT_EQ(copy.CommaText(), "X,y,z,x,y,z");
}
