/*
 * Tests that TPropsStorage turns the published Qt properties of a form's components into text and
 * back. TSample is a widget that publishes one property of each kind the storage handles.
 * TMemoryStore's callbacks stand in for the settings file and keep values per section, so tests
 * can read and seed them directly. Each test names items as Component.Property, binds them to the
 * form's components with UpdateStoredList, then stores or loads. Values land under
 * Component_Property in the form's section, and each string list gets a section of its own.
 */
#include "components/services/PropsStorage.h"

#include "platform/core/Convert.h"
#include "platform/core/StringList.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace kx {

// Reached through TSample's read-only Font property, so its Color is stored under the holding
// property's name joined to its own, Sample1_FontColor.
class TSampleFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Color MEMBER Color)
public:
    int Color = 0;
};

// A control with one published property of every kind the storage knows.
class TSample : public QWidget {
    Q_OBJECT
public:
    // Q_ENUM registers these names with the meta-object system, and Mode is stored and loaded by
    // name, not by number.
    enum TMode { mdFirst, mdSecond, mdThird };
    Q_ENUM(TMode)
    enum TOpt { opA = 1, opB = 2, opC = 4 };
    // A flag set, stored as a bracketed list of the names of the bits that are set, such as
    // [opA,opC].
    Q_DECLARE_FLAGS(TOpts, TOpt)
    Q_FLAG(TOpts)

private:
    // These are declared in a private section, yet each property is still published to the
    // meta-object system, which is all the storage goes by; Opts goes through accessors and Font
    // has no setter.
    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(bool Checked MEMBER Checked)
    Q_PROPERTY(TMode Mode MEMBER Mode)
    Q_PROPERTY(TOpts Opts READ GetOpts WRITE SetOpts)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(float Scale MEMBER Scale)
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(QChar Letter MEMBER Letter)
    Q_PROPERTY(qlonglong Big MEMBER Big)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(QVariant Var MEMBER Var)
    Q_PROPERTY(QWidget* Buddy MEMBER Buddy)
    Q_PROPERTY(TSampleFont* Font READ GetFont)

public:
    using QWidget::QWidget;
    // Returns the member object itself, so loading writes the nested Color into FontObj and never
    // replaces the object.
    TSampleFont* GetFont() { return &FontObj; }
    TOpts GetOpts() const { return Opts; }
    void SetOpts(TOpts v) { Opts = v; }
    int Count = 0;
    bool Checked = false;
    TMode Mode = mdFirst;
    // Default-constructed with no bits set.
    TOpts Opts;
    double Ratio = 0;
    float Scale = 0;
    QString Text;
    QChar Letter;
    qlonglong Big = 0;
    QStringList Lines;
    QVariant Var;
    QWidget* Buddy = nullptr;
    TSampleFont FontObj;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSample::TOpts)

} // namespace kx

using namespace kx;

namespace {

// Values kept in memory, section by section, as the storage's callbacks see them.
struct TMemoryStore {
    // Section name, then property name, then stored text.
    std::map<std::string, std::map<std::string, std::string>> Sections;
    // Names of erased sections, in the order the storage asked for them.
    std::vector<std::string> Erased;
    void Connect(TPropsStorage& storage) {
        // Answers with the default the storage passes in when the section or the name is absent,
        // so a missing value reads as that default.
        storage.ReadCallback = [this](const std::string& s, const std::string& n, const std::string& d) {
            auto sec = Sections.find(s);
            if (sec == Sections.end() || !sec->second.count(n))
                return d;
            return sec->second[n];
        };
        storage.WriteCallback = [this](const std::string& s, const std::string& n, const std::string& v) {
            Sections[s][n] = v;
        };
        // Records the name before dropping the section, so a test can check both that an erase was
        // asked for and that the data is gone.
        storage.EraseCallback = [this](const std::string& s) {
            Erased.push_back(s);
            Sections.erase(s);
        };
    }
};

class PropsStorageTest : public testing::Test {
protected:
    // Form owns both children and deletes them. Their object names are what the items refer to,
    // and TfrmTest is the section that Value reads and writes.
    PropsStorageTest() {
        Form.setObjectName("frmTest");
        Sample = new TSample(&Form);
        Sample->setObjectName("Sample1");
        Other = new QPushButton(&Form);
        Other->setObjectName("btnOther");
        Storage.SetSectionName("TfrmTest");
        Store.Connect(Storage);
    }
    // Binds the entries to the form's components before storing; an unbound entry is dropped on
    // store, as StoredItemLists shows.
    void StoreItems(const std::string& commaText) {
        Items.SetCommaText(commaText);
        TPropsStorage::UpdateStoredList(&Form, Items, true);
        Storage.StoreObjectsProps(&Form, Items);
    }
    void LoadItems(const std::string& commaText) {
        Items.SetCommaText(commaText);
        TPropsStorage::UpdateStoredList(&Form, Items, true);
        Storage.LoadObjectsProps(&Form, Items);
    }
    // Returns a reference into the form's section, creating the entry if needed, so a test can
    // both read and seed stored text.
    std::string& Value(const std::string& name) { return Store.Sections["TfrmTest"][name]; }

    QWidget Form;
    TSample* Sample;
    QPushButton* Other;
    TPropsStorage Storage;
    TMemoryStore Store;
    TStringList Items;
};

const char* const AllItems = "Sample1.Count,Sample1.Checked,Sample1.Mode,Sample1.Opts,Sample1.Ratio,"
                             "Sample1.Scale,Sample1.Text,Sample1.Letter,Sample1.Big,Sample1.Var,"
                             "Sample1.Buddy,Sample1.Font,Sample1.Lines";

} // namespace

TEST_F(PropsStorageTest, EachKindIsStoredAsText) {
    Sample->Count = -42;
    Sample->Checked = true;
    Sample->Mode = TSample::mdSecond;
    Sample->Opts = TSample::opA | TSample::opC;
    Sample->Ratio = 1.5;
    Sample->Scale = 0.1f;
    // The surrounding spaces are not kept: both the stored and the reloaded text are hello.
    Sample->Text = "  hello ";
    Sample->Letter = QChar(0xE9);
    Sample->Big = 1234567890123LL;
    Sample->Var = QString("v");
    Sample->Buddy = Other;
    Sample->FontObj.Color = 255;
    Sample->Lines = {"one", "", "three"};
    StoreItems(AllItems);

    // Lines is absent because a string list goes to its own section; Font is flattened into
    // Sample1_FontColor, and Buddy is stored as the object name of the component it points to.
    const std::map<std::string, std::string> expected = {
        {"Sample1_Count", "-42"},      {"Sample1_Checked", "True"},    {"Sample1_Mode", "mdSecond"},
        {"Sample1_Opts", "[opA,opC]"}, {"Sample1_Ratio", "1.5"},       {"Sample1_Scale", "0.1"},
        {"Sample1_Text", "hello"},     {"Sample1_Letter", "\xC3\xA9"}, {"Sample1_Big", "1234567890123"},
        {"Sample1_Var", "v"},          {"Sample1_Buddy", "btnOther"},  {"Sample1_FontColor", "255"},
    };
    EXPECT_EQ(Store.Sections["TfrmTest"], expected);
    const std::map<std::string, std::string> lines = {
        {"Count", "3"}, {"Item0", "one"}, {"Item1", ""}, {"Item2", "three"}};
    // The list section is named after the form section, a dot and Component_Property. It holds a
    // Count plus one ItemN per line, and the empty middle line is kept as an empty value.
    EXPECT_EQ(Store.Sections["TfrmTest.Sample1_Lines"], lines);

    // Everything comes back into a control set to other values.
    Sample->Count = 0;
    // Each field gets a value other than the stored one, so every check below proves the load
    // changed it.
    Sample->Checked = false;
    Sample->Mode = TSample::mdFirst;
    Sample->Opts = {};
    Sample->Ratio = 0;
    Sample->Scale = 0;
    Sample->Text.clear();
    Sample->Letter = QChar('x');
    Sample->Big = 0;
    Sample->Var = QString("w");
    Sample->Buddy = nullptr;
    Sample->FontObj.Color = 0;
    Sample->Lines.clear();
    LoadItems(AllItems);
    EXPECT_EQ(Sample->Count, -42);
    EXPECT_TRUE(Sample->Checked);
    EXPECT_EQ(Sample->Mode, TSample::mdSecond);
    EXPECT_EQ(Sample->Opts, TSample::opA | TSample::opC);
    EXPECT_DOUBLE_EQ(Sample->Ratio, 1.5);
    EXPECT_FLOAT_EQ(Sample->Scale, 0.1f);
    EXPECT_EQ(Sample->Text, "hello");
    EXPECT_EQ(Sample->Letter, QChar(0xE9));
    EXPECT_EQ(Sample->Big, 1234567890123LL);
    EXPECT_EQ(Sample->Var.toString(), "v");
    EXPECT_EQ(Sample->Buddy, Other);
    EXPECT_EQ(Sample->FontObj.Color, 255);
    EXPECT_EQ(Sample->Lines, QStringList({"one", "", "three"}));
}

TEST_F(PropsStorageTest, LoadingRules) {
    struct Case {
        const char* Item;
        const char* Text;
        std::function<bool()> Check;
    };
    Sample->Checked = false;
    Sample->Mode = TSample::mdThird;
    Sample->Count = 5;
    Sample->Ratio = 2.5;
    Sample->Opts = TSample::opB;
    Sample->Buddy = Other;
    // The cases run in order on one Sample, and several checks rely on what an earlier case left:
    // mdNone keeps the mdSecond that MDSECOND loaded, and the last two Buddy cases keep the
    // Sample1 reference. Bool, enum and flag names match without regard to case. An integer that
    // fails to parse loads as 0, while a bad double keeps the old 2.5.
    const Case cases[] = {
        {"Sample1.Checked", "tRuE", [&] { return Sample->Checked; }},
        {"Sample1.Checked", "yes", [&] { return Sample->Checked; }}, // other words leave it
        {"Sample1.Mode", "MDSECOND", [&] { return Sample->Mode == TSample::mdSecond; }},
        {"Sample1.Mode", "mdNone", [&] { return Sample->Mode == TSample::mdSecond; }},
        {"Sample1.Count", "abc", [&] { return Sample->Count == 0; }},
        {"Sample1.Ratio", "x1", [&] { return Sample->Ratio == 2.5; }}, // a bad number is skipped
        {"Sample1.Opts", "[opc, junk,OPA]", [&] { return Sample->Opts == (TSample::opA | TSample::opC); }},
        {"Sample1.Opts", "[]", [&] { return Sample->Opts == TSample::TOpts(); }},
        {"Sample1.Buddy", "(NULL)", [&] { return Sample->Buddy == nullptr; }},
        {"Sample1.Buddy", "Sample1", [&] { return Sample->Buddy == Sample; }},
        {"Sample1.Buddy", "frmNowhere.btnOther", [&] { return Sample->Buddy == Sample; }},
        {"Sample1.Buddy", "", [&] { return Sample->Buddy == Sample; }},
    };
    for (const Case& c : cases) {
        std::string comp, prop;
        ParseStoredItem(c.Item, comp, prop);
        // Seeds the text under Component_Property, the key the storage reads for this item.
        Value(comp + "_" + prop) = c.Text;
        LoadItems(c.Item);
        EXPECT_TRUE(c.Check()) << c.Item << " <- " << c.Text;
    }

    // One failing property does not stop the next.
    Value("Sample1_Ratio") = "bad";
    Value("Sample1_Count") = "7";
    // Ratio is listed first, so its failure comes before Count is read.
    LoadItems("Sample1.Ratio,Sample1.Count");
    EXPECT_EQ(Sample->Count, 7);
}

TEST_F(PropsStorageTest, StoredItemLists) {
    std::string comp, prop;
    // Spaces around either part and around the dot are trimmed.
    EXPECT_TRUE(ParseStoredItem(" pzlCurrent . SortedColumn ", comp, prop));
    EXPECT_EQ(comp + "|" + prop, "pzlCurrent|SortedColumn");
    EXPECT_EQ(CreateStoredItem("a", ""), "");

    // The list drops entries with no dot, with an empty component or property, or naming no
    // component of the form. The component name matches without regard to case, so sample1.Checked
    // is kept.
    Items.SetCommaText("Sample1.Count,NoDot,.Count,Sample1.,Missing.Count,sample1.Checked");
    TPropsStorage::UpdateStoredList(&Form, Items, true);
    EXPECT_EQ(Items.CommaText(), "Sample1.Count,sample1.Checked");
    // Each kept entry is bound to its component through the list's object slot.
    EXPECT_EQ(Items.Objects(1), Sample);

    // A rename before saving keeps the entry: it is rewritten with the current name.
    Sample->setObjectName("Renamed");
    Sample->Count = 3;
    Storage.StoreObjectsProps(&Form, Items);
    // Rewriting uses the current object name, so the lower-case sample1 entry also comes out as
    // Renamed.
    EXPECT_EQ(Items.CommaText(), "Renamed.Count,Renamed.Checked");
    EXPECT_EQ(Value("Renamed_Count"), "3");
    // One property list per bound component, found by its name without regard to case.
    std::unique_ptr<TInfoLists> infos = TPropsStorage::CreateInfoList(&Form, Items);
    ASSERT_NE(infos, nullptr);
    // Both entries belong to one component, so there is a single list, holding Count and Checked.
    EXPECT_EQ(infos->size(), 1u);
    EXPECT_NE(infos->at("RENAMED")->Find("checked"), nullptr);

    // An unbound entry is dropped.
    Items.PutObject(0, nullptr);
    Storage.StoreObjectsProps(&Form, Items);
    EXPECT_EQ(Items.CommaText(), "Renamed.Checked");
}

TEST_F(PropsStorageTest, EmptyStringListsAndOwnersOfReferences) {
    Sample->Lines.clear();
    // A stale section is seeded so that the erase caused by storing an empty list can be seen.
    Store.Sections["TfrmTest.Sample1_Lines"]["Count"] = "2";
    StoreItems("Sample1.Lines");
    // An empty list makes the storage erase the list's section through EraseCallback, which leaves
    // no section behind.
    EXPECT_EQ(Store.Erased, std::vector<std::string>{"TfrmTest.Sample1_Lines"});
    EXPECT_FALSE(Store.Sections.count("TfrmTest.Sample1_Lines"));
    Sample->Lines = {"kept"};
    LoadItems("Sample1.Lines"); // a missing section leaves the list
    EXPECT_EQ(Sample->Lines, QStringList{"kept"});
    Store.Sections["TfrmTest.Sample1_Lines"]["Count"] = "999999999";
    LoadItems("Sample1.Lines"); // a huge count reads a bounded number of lines
    // The read stops at 100000 lines, however large the stored Count.
    EXPECT_EQ(Sample->Lines.size(), 100000);

    // A component of another window is named with its owner.
    QWidget other;
    other.setObjectName("frmOther");
    auto* button = new QPushButton(&other);
    button->setObjectName("btnThere");
    Sample->Buddy = button;
    StoreItems("Sample1.Buddy");
    // A component in another window is named as its owner, a dot, and its own name.
    EXPECT_EQ(Value("Sample1_Buddy"), "frmOther.btnThere");
    Sample->Buddy = nullptr;
    other.show(); // a top-level window of the program
    // Loading finds frmOther among the program's shown top-level windows and then btnThere inside
    // it.
    LoadItems("Sample1.Buddy");
    EXPECT_EQ(Sample->Buddy, button);
    Sample->Buddy = nullptr;
    StoreItems("Sample1.Buddy");
    // A null reference is stored as (null); loading accepts it in any case, as the (NULL) case in
    // LoadingRules shows.
    EXPECT_EQ(Value("Sample1_Buddy"), "(null)");
}

// Setting a comma as the decimal separator does not change the stored form: numbers are written
// and read with a dot either way.
TEST_F(PropsStorageTest, FloatsUnderACommaLocale) {
    Storage.SetDecimalSeparator(',');
    Sample->Ratio = 1.25;
    StoreItems("Sample1.Ratio");
    EXPECT_EQ(Value("Sample1_Ratio"), "1.25");
    Value("Sample1_Ratio") = "3.5";
    LoadItems("Sample1.Ratio");
    EXPECT_DOUBLE_EQ(Sample->Ratio, 3.5);
}

// The same with the process's real locale: the test runs itself again under a German locale.
TEST(PropsStorageLocale, FloatsRoundTripUnderTheUsersCommaLocale) {
    // Set only in the child run started below. There the process locale must already give a comma
    // separator, and the same dot-based round trip must hold.
    if (std::getenv("KX_COMMA_LOCALE_CHILD")) {
        ASSERT_EQ(DecimalSeparator(), ',');
        QWidget form;
        auto* sample = new TSample(&form);
        sample->setObjectName("S");
        TPropsStorage storage;
        TMemoryStore store;
        store.Connect(storage);
        sample->Ratio = 0.75;
        TStringList items;
        items.Add("S.Ratio");
        TPropsStorage::UpdateStoredList(&form, items, true);
        storage.StoreObjectsProps(&form, items);
        // There is no SetSectionName call here, so the values go to the section with the empty
        // name.
        ASSERT_EQ(store.Sections[""]["S_Ratio"], "0.75");
        store.Sections[""]["S_Ratio"] = "1.5";
        storage.LoadObjectsProps(&form, items);
        ASSERT_DOUBLE_EQ(sample->Ratio, 1.5);
        return;
    }
    // The old LC_ALL is copied before setenv runs, because the pointer getenv returned may not
    // stay valid once the environment changes.
    const char* oldLocale = std::getenv("LC_ALL");
    const std::string formerLocale = oldLocale ? oldLocale : "";
    setenv("KX_COMMA_LOCALE_CHILD", "1", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Runs this same test binary again, filtered to this suite, and collects its exit code and
    // output.
    const auto result = test::RunTool(QCoreApplication::applicationFilePath().toStdString(),
                                      {"--gtest_filter=PropsStorageLocale.*"});
    unsetenv("KX_COMMA_LOCALE_CHILD");
    // Puts LC_ALL back as it was, either unset or its old value, so later tests in this process
    // see the original environment.
    if (oldLocale)
        setenv("LC_ALL", formerLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
    // The child's output is shown on failure, because its assertions ran in another process.
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
}

#include "PropsStorageTest.moc"
