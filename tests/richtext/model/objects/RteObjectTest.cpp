/*
 * Checks the object data stream and the routines around objects. Save writes a short header with a
 * possibly cut class name, then component data that Str, Int8 and Int16 rebuild byte by byte, then
 * an extension tag. The checks cover reading those data back, including foreign and truncated
 * data, and objects named by stream names that ask OnLoadStream for their contents. They also
 * cover deep copies through the class registry, class lookup by extension and HTML tag, loading
 * from files, HTML helpers, horizontal lines, the painting path, tag-field marks and the property
 * dialog's host. A global flag, hook or host is set back at the end of the test that sets it.
 */
#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/EmbeddedControl.h"

#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Component.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include "../store/StoreChecker.h"
#include "ObjectTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using kx::test::StreamBytes;

// An object whose class name is longer than the data stream keeps (120 characters).
class
    TRteObjectWithAVeryLongClassNameThatGoesOnAndOnPastTheNinetyEightCharactersTheObjectDataStreamKeepsOfItXYExtraCharacters
    : public TRteObject {
    Q_OBJECT
public:
    using TRteObject::TRteObject;
};
using TLongNamed =
    TRteObjectWithAVeryLongClassNameThatGoesOnAndOnPastTheNinetyEightCharactersTheObjectDataStreamKeepsOfItXYExtraCharacters;

namespace {

// A short string: one length byte, then the bytes, so it only fits strings of up to 255 bytes.
std::string Str(const std::string& s) {
    return std::string(1, char(s.size())) + s;
}

// A property named name holding one byte: the name, type byte 2, then the value.
std::string Int8(const std::string& name, int v) {
    return Str(name) + '\x02' + char(v);
}

// A two-byte property: type byte 3, then the value low byte first, so 1440 (0x05A0) is written as
// 0xA0 0x05.
std::string Int16(const std::string& name, int v) {
    return Str(name) + '\x03' + char(v & 0xFF) + char((v >> 8) & 0xFF);
}

// The component data of a new TRteObject named name.
std::string FreshComponent(const std::string& className) {
    // The signature, the class name, an empty component name, WidthTW 1440 and HeightTW 720,
    // ObjTag 0, WriteRTFMode as an identifier after type byte 7, and two closing zero bytes.
    return "TPF0" + Str(className) + Str("") + Int16("WidthTW", 1440) + Int16("HeightTW", 720) +
           Int8("ObjTag", 0) + Str("WriteRTFMode") + '\x07' + Str("wobOnlyStandard") + '\0' + '\0';
}

// Counts the requests for stream data.
struct TLoadRequests {
    std::vector<TRteOCurrState> States;
    bool Deliver = false;
    TRteTextObjectLoadStreamEvent Handler() {
        // Each call records the state it was asked in and answers done = Deliver, so a test can
        // refuse the data at first and supply them later. The lambda holds this, so the requests
        // must outlive the object using the handler.
        return [this](QObject*, const std::string&, TRteOCurrState state, bool& done) {
            States.push_back(state);
            done = Deliver;
        };
    }
};

} // namespace

TEST(RteObject, DataStreamLayout) {
    TRteObject o(nullptr);
    TMemoryStream s;
    o.Save(s);
    const std::string expected = std::string("\x11\x0e\x0b\x00", 4) + "TRteObject" + '\0' +
                                 FreshComponent("TRteObject") + std::string("???\0", 4);
    EXPECT_EQ(StreamBytes(s), expected);
    // Save records the extension it wrote and marks the data as written.
    EXPECT_EQ(o.StoredExt, "???");
    EXPECT_TRUE(o.DataWritten);

    // The class name is cut to 98 characters; the component data carry the whole name.
    TLongNamed longNamed(nullptr);
    TMemoryStream l;
    longNamed.Save(l);
    const std::string bytes = StreamBytes(l);
    const std::string name = longNamed.ClassName();
    ASSERT_EQ(name.size(), 120u);
    // The 98 kept characters plus the zero make 99 (0x63). The name fills bytes 4 to 102, so the
    // component data start at byte 103.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x11\x0e\x63\x00", 4));
    EXPECT_EQ(bytes.substr(4, 99), name.substr(0, 98) + '\0');
    EXPECT_EQ(bytes.substr(103, 4), "TPF0");
}

TEST(RteObject, PublishedPropertiesRoundTrip) {
    TRteObject o(nullptr);
    o.SetName("Logo");
    o.SetTag(-7);
    o.SetUsePageWidth(true);
    o.SetHeightTW(100000);
    o.SetObjName("pic1");
    o.SetObjTag(42);
    o.SetWriteRTFMode(TRteObject::wobBoth);
    // A name that is not ASCII must come back with the same UTF-8 bytes.
    o.SetStreamName("K\xc3\xa4se.bmp"); // not ASCII: written as UTF-8
    // 300 bytes do not fit the one-byte length of a short string, so Extra has to be stored in a
    // longer form.
    o.SetExtra(std::string(300, 'x'));  // longer than a short string
    TMemoryStream s;
    // SaveData and LoadData work on the component data alone, and LoadData reads from the current
    // position, hence the rewind.
    o.SaveData(s);

    TRteObject back(nullptr);
    s.SetPosition(0);
    back.LoadData(s);
    EXPECT_EQ(back.GetName(), "Logo");
    EXPECT_EQ(back.GetTag(), -7);
    EXPECT_TRUE(back.GetUsePageWidth());
    EXPECT_EQ(back.GetHeightTW(), 100000);
    EXPECT_EQ(back.GetObjName(), "pic1");
    EXPECT_EQ(back.GetObjTag(), 42);
    EXPECT_EQ(back.GetWriteRTFMode(), TRteObject::wobBoth);
    EXPECT_EQ(back.GetStreamName(), "K\xc3\xa4se.bmp");
    EXPECT_EQ(back.GetExtra(), std::string(300, 'x'));
}

TEST(RteObject, ComponentDataFromElsewhereAreReadAsFarAsTheyGo) {
    // Unknown properties of every value type are skipped, known ones after them still count.
    std::string data = "TPF0" + Str("TRteObject") + Str("") + Str("Unknown") + '\x05' +
                       std::string(10, '\x01') + Str("Listed") + '\x01' + '\x02' + '\x05' + '\x06' +
                       Str("abc") + '\0' + Str("Flags") + '\x0b' + Str("a") + Str("b") + Str("") +
                       Str("Blob") + '\x0a' + std::string("\x03\0\0\0xyz", 7) + Str("Items") + '\x0e' +
                       '\x01' + Int8("X", 1) + '\0' + '\0' + Int16("WidthTW", 999) + Str("ObjTag") + '\x06' +
                       Str("not a number") + Int8("HeightTW", 77) + '\0' + '\0';
    // Before and among the known properties lie unknown ones of many value types. The reader must
    // skip each by its type and still apply WidthTW 999 and HeightTW 77 after them.
    TRteObject o(nullptr);
    TStringStream s(data);
    o.LoadData(s);
    EXPECT_EQ(o.WidthTW, 999);
    EXPECT_EQ(o.HeightTW, 77);
    // ObjTag is given a string, not a number, so it keeps its default 0.
    EXPECT_EQ(o.ObjTag, 0);

    // Cut anywhere, the data never take the reader past their end.
    for (std::size_t n = 0; n < data.size(); ++n) {
        TRteObject cut(nullptr);
        TStringStream part(data.substr(0, n));
        cut.LoadData(part);
    }
}

TEST(RteObject, LoadReadsHeaderPropertiesAndData) {
    TRteOImage image(nullptr);
    image.GetPicture()->Bitmap().SetSize(3, 2);
    image.SetObjName("img");
    TMemoryStream s;
    image.Save(s);
    // A bitmap image stores its data under the extension "BMP".
    EXPECT_EQ(image.StoredExt, "BMP");

    TRteOImage back(nullptr);
    back.Load(&s);
    EXPECT_EQ(back.GetObjName(), "img");
    EXPECT_EQ(back.StoredExt, "BMP");
    // The picture data are in the stream itself, so they are loaded at once and the 3-pixel width
    // comes back.
    EXPECT_TRUE(back.DataLoaded);
    EXPECT_EQ(back.GetPicture()->Width(), 3);

    // A class-name length of 100 or more counts as no name: no component data are read.
    std::string bytes = StreamBytes(s);
    // Byte 2 is the name-length byte; at 100 it counts as no name, the component data are skipped,
    // and ObjName stays empty.
    bytes[2] = 100;
    TStringStream damaged(bytes);
    TRteOImage none(nullptr);
    none.Load(&damaged);
    EXPECT_EQ(none.GetObjName(), "");
    // A null stream must be passed over quietly.
    none.Load(nullptr);
}

TEST(RteObject, StreamNamesAskForTheDataOnce) {
    TRteObject o(nullptr);
    o.SetStreamName("key-1");
    TMemoryStream s;
    o.Save(s);
    const std::string bytes = StreamBytes(s);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));

    TLoadRequests requests;
    TRteObject back(nullptr);
    back.OnLoadStream = requests.Handler();
    back.SetStreamName("key-1");
    back.Load(&s);
    // Loading asks once in the loading state; the handler declines, so the data stay unloaded.
    EXPECT_EQ(requests.States, std::vector<TRteOCurrState>{wobLoading});
    EXPECT_FALSE(back.DataLoaded);
    requests.Deliver = true;
    // The first paint asks again in the painting state and now gets the data. The second asks
    // nothing, because DataLoaded is set.
    back.PaintObject(); // no engine: asks, then paints nothing
    back.PaintObject();
    EXPECT_EQ(requests.States, (std::vector<TRteOCurrState>{wobLoading, wobPainting}));
    EXPECT_TRUE(back.DataLoaded);

    // Ignoring stream names, the object carries its data and asks for nothing.
    FRteIgnoreObjStreamNames = true;
    TMemoryStream carried;
    o.Save(carried);
    TLoadRequests none;
    TRteObject loaded(nullptr);
    loaded.OnLoadStream = none.Handler();
    loaded.Load(&carried);
    FRteIgnoreObjStreamNames = false;
    // The carried stream ends like that of an object without a stream name, and loading it needs
    // no request.
    EXPECT_EQ(StreamBytes(carried).substr(carried.Size() - 4), std::string("???\0", 4));
    EXPECT_TRUE(none.States.empty());
    EXPECT_TRUE(loaded.DataLoaded);
}

TEST(RteObject, CreateCopyIsDeep) {
    // Registers the object classes; CreateCopy builds its copy from the registry, so an
    // unregistered class cannot be copied.
    RteObjectsInit();
    kx::test::TTestEngine engine;
    TRteOImage image(nullptr);
    image.RTFEngine = &engine;
    image.GetPicture()->Bitmap().SetSize(5, 4);
    image.FileName = "a.bmp";
    image.SetObjName("x");
    image.SetObjTag(3);
    image.SetWidthTW(2000);
    image.SetHeightTW(1000);
    std::unique_ptr<TRteObject> copy(image.CreateCopy(nullptr));
    ASSERT_TRUE(copy);
    auto* c = dynamic_cast<TRteOImage*>(copy.get());
    ASSERT_NE(c, nullptr);
    // The copy keeps the engine and every property set on the original.
    EXPECT_EQ(c->RTFEngine, &engine);
    EXPECT_EQ(c->FileName, "a.bmp");
    EXPECT_EQ(c->ObjName, "x");
    EXPECT_EQ(c->ObjTag, 3);
    EXPECT_EQ(c->WidthTW, 2000);
    EXPECT_EQ(c->HeightTW, 1000);
    EXPECT_EQ(c->GetPicture()->Width(), 5);
    // A different graphic object means the picture was duplicated, not shared.
    EXPECT_NE(c->GetPicture()->Graphic(), image.GetPicture()->Graphic());

    // A class the registry does not know cannot be copied.
    TLongNamed unregistered(nullptr);
    EXPECT_EQ(unregistered.CreateCopy(nullptr), nullptr);
    // The store copies objects through the base.
    std::unique_ptr<TRteObjectBase> viaBase(static_cast<TRteObjectBase&>(image).CreateCopy(nullptr));
    EXPECT_TRUE(dynamic_cast<TRteOImage*>(viaBase.get()));
}

TEST(RteObject, FindClassByExtension) {
    // Lookup ignores case and an optional leading dot; an unknown extension gives an empty name.
    EXPECT_EQ(RteOFindClass("gif"), "TRteOGifImage");
    EXPECT_EQ(RteOFindClass(".GIF"), "TRteOGifImage");
    EXPECT_EQ(RteOFindClass(".XYZ"), "");
    EXPECT_EQ(RteOFindClass(".JP"), "G=TRteOJpgImage");
    EXPECT_EQ(RteOFindClass(".jpeg"), "TRteOJpgImage");
    EXPECT_EQ(RteOFindClass("BMP"), "TRteOImage");
    EXPECT_EQ(RteOFindClass(".txt"), "TRteOMemo");
    // An HTML tag is unknown until registered; lookup then ignores case, so "img" is found as
    // "IMG".
    EXPECT_EQ(RteOFindClassHTML("IMG"), "");
    RteORegisterHTMLObject("TRteOImage", "img");
    EXPECT_EQ(RteOFindClassHTML("IMG"), "TRteOImage");

    // An unknown class name throws EClassNotFound; a known class that is not an object throws a
    // plain Exception.
    EXPECT_THROW(CreateTRteTOClass(nullptr, "TNoSuchObject"), EClassNotFound);
    EXPECT_THROW(CreateTRteTOClass(nullptr, "TComponent"), Exception);
    // The object is created for the extension's class and sized to its empty contents.
    std::unique_ptr<TRteObject> png = RteCreateObjectForExtension(nullptr, ".png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->ClassName(), "TRteOPNGImage");
    EXPECT_EQ(png->WidthTW, 1001); // sized to its (empty) contents
    EXPECT_EQ(RteCreateObjectForExtension(nullptr, ".JP"), nullptr);
    EXPECT_TRUE(RteCreateObjectForHTMLTag(nullptr, "img"));
}

TEST(RteObject, LoadObjectFromFile) {
    const std::string png = kx::test::FixturePath("richtext/quad.png");
    std::unique_ptr<TRteObject> o = RteLoadObjectFromFile(nullptr, png, false);
    ASSERT_TRUE(o);
    // The loaded object also becomes the global current object.
    EXPECT_EQ(GlobalRteObject, o.get());
    EXPECT_EQ(o->ClassName(), "TRteOPNGImage");
    // 32 pixels at 96 per inch is a third of an inch, and at 1440 twips per inch that is 480
    // twips.
    EXPECT_EQ(o->WidthTW, 480); // 32 pixels at 96 per inch
    EXPECT_EQ(o->HeightTW, 480);
    EXPECT_EQ(o->GetColor(), clWindow);

    // As a link, the file's path becomes the stream name and the object is left unsized, with
    // width 0.
    std::unique_ptr<TRteObject> link = RteLoadObjectFromFile(nullptr, png, true);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetStreamName(), png);
    EXPECT_EQ(link->WidthTW, 0);

    // A path with no extension or an unknown one gives no object. A known extension whose file is
    // missing still gives an object, sized like an empty one (1001).
    EXPECT_EQ(RteLoadObjectFromFile(nullptr, "/tmp/no-extension", false), nullptr);
    EXPECT_EQ(RteLoadObjectFromFile(nullptr, "/tmp/a.xyz", false), nullptr);
    std::unique_ptr<TRteObject> missing = RteLoadObjectFromFile(nullptr, "/tmp/missing-file.gif", false);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->WidthTW, 1001);
}

TEST(RteObject, ReadRteObjectGivesTagNameAndSize) {
    kx::test::TTestEngine engine;
    TRteObjectField field(nullptr);
    field.SetFieldName("PAGE");
    field.SetObjName("f1");
    field.SetObjTag(9);
    field.SetWidthTW(300);
    field.SetHeightTW(200);
    TMemoryStream s;
    field.Save(s);
    int tag = 0, w = 0, h = 0;
    std::string name;
    // Reads the header and data, creates the named class attached to the given engine, and reports
    // ObjTag, ObjName, WidthTW and HeightTW through the output arguments.
    std::unique_ptr<TRteObject> read = ReadRteObject(&engine, nullptr, s, tag, name, w, h);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->RTFEngine, &engine);
    EXPECT_EQ(dynamic_cast<TRteObjectField&>(*read).GetFieldName(), "PAGE");
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(name, "f1");
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);

    for (const std::string& bad :
         {std::string(), std::string("\x11\x0e\x05\x00TNo\0", 9), std::string("xxxxxxxx")}) {
        TStringStream d(bad);
        EXPECT_EQ(ReadRteObject(&engine, nullptr, d, tag, name, w, h), nullptr);
    }
}

TEST(RteObject, HtmlTextRoutines) {
    // Leading blanks and the opening quote are skipped and the text ends at the closing quote;
    // unquoted text is kept whole, and null gives "".
    EXPECT_EQ(RteGetString("\"  pic.gif\" WIDTH"), "pic.gif");
    EXPECT_EQ(RteGetString("plain"), "plain");
    EXPECT_EQ(RteGetString(nullptr), "");
    EXPECT_EQ(RteGetInt("\"120\""), 120);
    // Text that is no number gives 0; a number past the int range is clamped to INT32_MAX.
    EXPECT_EQ(RteGetInt("x"), 0);
    EXPECT_EQ(RteGetInt("99999999999"), INT32_MAX);
    // A path under the base, compared without regard to case, keeps only its part below the base.
    // Any other path keeps only its file name, and an empty base leaves the path unchanged;
    // forward slashes work the same way.
    EXPECT_EQ(RtePathRelative("C:\\Out\\", "c:\\out\\img\\a.gif"), "img\\a.gif");
    EXPECT_EQ(RtePathRelative("C:\\Other\\", "c:\\out\\img\\a.gif"), "a.gif");
    EXPECT_EQ(RtePathRelative("/srv/out/", "/srv/out/p/a.gif"), "p/a.gif");
    EXPECT_EQ(RtePathRelative("", "c:\\out\\a.gif"), "c:\\out\\a.gif");
}

TEST(RteObject, HorizontalLine) {
    struct TCase {
        int Height;
        const char* Html;
    };
    // The HTML size follows the height in twips: 29 gives a plain <hr>, 30 and 40 give SIZE=2, and
    // 50 gives SIZE=3.
    for (const TCase c : {TCase{29, "<hr>\r\n"}, TCase{30, "<hr SIZE=2>\r\n"}, TCase{40, "<hr SIZE=2>\r\n"},
                          TCase{50, "<hr SIZE=3>\r\n"}}) {
        TRteOHorzLine line(nullptr);
        line.SetHeightTW(c.Height);
        TStringStream s;
        line.WriteHTMLCode(s, "");
        EXPECT_EQ(s.DataString(), c.Html) << c.Height;
    }
    kx::test::TTestEngine engine;
    engine.Header()->SetPageWidth(11906);
    engine.Header()->SetLeftMargin(1440);
    engine.Header()->SetRightMargin(1440);
    TRteOHorzLine line(nullptr);
    // A new line is 40 twips high.
    EXPECT_EQ(line.GetHeightTW(), 40);
    line.RTFEngine = &engine;
    // The width given is ignored; with an engine, the line takes its width from the page and its
    // margins.
    line.SetWidthTW(5); // follows the page
    EXPECT_EQ(line.GetWidthTW(), 9016);

    QImage image = kx::test::FilledImage(20, 10);
    TCanvas canvas(&image);
    line.PaintTo(canvas, Rect(2, 2, 18, 4));
    // The canvas is released before the image's pixels are read.
    canvas.Release();
    // The line fills the rectangle's rows 2 to 4 in black; row 5 lies outside it and stays white.
    EXPECT_EQ(image.pixel(10, 3), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(10, 5), qRgb(255, 255, 255));
}

namespace {

// An engine that gives objects a canvas rectangle and records which painting they chose.
class TPaintEngine : public kx::test::TObjectEngine {
public:
    bool PaintsOnlyLine() const override { return OnlyLine; }
    bool PaintIgnoresSelections() const override { return IgnoreSelections; }
    bool OnlyLine = false, IgnoreSelections = false;
    // Every object gets the test canvas and a 10 by 10 rectangle, and the call returns 1.
    int UpdateObjectBoundCanvas(TRteObjectBase* o) override {
        o->Canvas = Canvas;
        o->Bounds = Rect(0, 0, 10, 10);
        return 1;
    }
    TCanvas* Canvas = nullptr;
};

// Records each drawing call as a letter: P for the picture, F for the selection frame, W for the
// live window.
class TPaintRecorder : public TRteObject {
public:
    using TRteObject::TRteObject;
    void Paint() override { Calls += "P"; }
    void DrawFrame() override { Calls += "F"; }
    void PaintWindow() override { Calls += "W"; }
    std::string Calls;
};

} // namespace

TEST(RteObject, PaintObjectChoosesHowToPaint) {
    QImage image = kx::test::FilledImage(10, 10);
    TCanvas canvas(&image);
    TPaintEngine engine;
    engine.Canvas = &canvas;
    auto* o = new TPaintRecorder(nullptr);
    TTextObj* e = engine.TxtObjAdd(o);
    o->RTFEngine = &engine;
    o->TextObj = e;
    auto paint = [&] {
        o->Calls.clear();
        o->PaintObject();
        return o->Calls;
    };
    // On screen, an unselected object shows its live control.
    EXPECT_EQ(paint(), "W"); // on screen: the live control
    engine.PrintingPage = true;
    // Printing, or painting objects as pictures, draws the picture instead.
    EXPECT_EQ(paint(), "P");
    engine.PrintingPage = false;
    engine.PaintObjectsAsPictures = true;
    EXPECT_EQ(paint(), "P");
    engine.PaintObjectsAsPictures = false;
    e->Selected = true;
    // A selected object is drawn as a picture followed by its frame.
    EXPECT_EQ(paint(), "PF");
    engine.IgnoreSelections = true;
    // When selections are ignored, the selected object shows its live control again; when only the
    // line is painted, it shows the picture.
    EXPECT_EQ(paint(), "W");
    engine.OnlyLine = true;
    EXPECT_EQ(paint(), "P");
    engine.OnlyLine = engine.IgnoreSelections = false;
    engine.SelectedTextObj = e; // the editor draws it
    // When the editor's selected entry is this one, the object draws nothing itself yet counts as
    // painted, and its paint guard is released.
    EXPECT_EQ(paint(), "");
    EXPECT_TRUE(o->Painted);
    EXPECT_FALSE(o->PaintGuard);
}

TEST(RteObject, TagFieldMarksItsTextObjectEntry) {
    kx::test::TTestEngine engine;
    auto* tag = new TRteTagField(nullptr);
    TTextObj* e = engine.TxtObjAdd(tag);
    // A plain tag field sets both flags of its entry; with rtefoCornersLeft only the second is
    // set; an object that is no tag field sets neither.
    EXPECT_EQ(e->TagFlag1, 1);
    EXPECT_EQ(e->TagFlag2, 1);
    auto* left = new TRteTagField(nullptr);
    left->SetBoxOpt(TRteTagField::rtefoCornersLeft);
    TTextObj* l = engine.TxtObjAdd(left);
    EXPECT_EQ(l->TagFlag1, 0);
    EXPECT_EQ(l->TagFlag2, 1);
    TTextObj* plain = engine.TxtObjAdd(new TRteObject(nullptr));
    EXPECT_EQ(plain->TagFlag1 + plain->TagFlag2, 0);
}

// The caption is asked of the user through the control host the view installs; without a host the
// object asks nothing and keeps its caption.
TEST(RteObject, PropertyDialogAsksTheControlHost) {
    // A host that makes no widgets; AskText records the caption, prompt and current text, answers
    // "new" and reports success.
    struct THost : TRteControlHost {
        std::unique_ptr<TEmbeddedWidget> MakeWidget(TEmbeddedControl&, QObject*) override { return nullptr; }
        bool AskText(QObject*, const std::string& caption, const std::string& prompt,
                     std::string& text) override {
            Asked = caption + "|" + prompt + "|" + text;
            text = "new";
            return true;
        }
        std::string Asked;
    } host;
    // The host is global, so the installed one is kept and put back afterwards.
    TRteControlHost* const installed = RteControlHost();
    TRteObject o(nullptr);
    o.SetText("old");
    RteSetControlHost(nullptr);
    // With no host, the dialog asks nothing and the caption stays "old".
    o.PropertyDialog();
    EXPECT_EQ(o.GetText(), "old");
    RteSetControlHost(&host);
    o.PropertyDialog();
    RteSetControlHost(installed);
    // The host is asked with caption "Caption", prompt "?" and the current text.
    EXPECT_EQ(host.Asked, "Caption|?|old");
    EXPECT_EQ(o.GetText(), "new");
}

TEST(RteObject, ExtraTravelsWithTheEntryDescription) {
    kx::test::TTestEngine engine;
    auto* o = new TRteObject(nullptr);
    TTextObj* e = engine.TxtObjAdd(o);
    o->TextObj = e;
    e->Description = "A photo";
    TMemoryStream s;
    // Saving copies the entry's description into Extra, so it travels in the data.
    o->Save(s);
    EXPECT_EQ(o->GetExtra(), "A photo");

    auto* back = new TRteObject(nullptr);
    TTextObj* b = engine.TxtObjAdd(back);
    back->TextObj = b;
    // Loading puts Extra back into the description of the new object's entry.
    back->Load(&s);
    EXPECT_EQ(b->Description, "A photo");
}

#include "RteObjectTest.moc"
