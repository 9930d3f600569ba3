/*
 * Checks the registry that maps file extensions to graphic classes. Two test classes are
 * registered once per process, one extension twice, and then lookups by path, by bare extension,
 * through TPicture's factory and by the first bytes of a stream are checked against them.
 */
#include "imaging/GraphicRegistry.h"

#include "platform/core/Stream.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Test formats: one recognised by the first bytes "KX1", one that recognises nothing.
class TKx1Graphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TKx1Graphic"; }
    // Reads three bytes and seeks back three, so a successful check leaves the stream where it
    // was, as the guessing test expects.
    bool CanRead(TStream& stream) const override {
        char head[3] = {};
        const bool yes = stream.Read(head, 3) == 3 && std::string(head, 3) == "KX1";
        stream.Seek(-3, soCurrent);
        return yes;
    }
};
class TKx2Graphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TKx2Graphic"; }
};

void RegisterOnce() {
    // A function-local static runs its initialiser once, so registration happens only once however
    // many tests call this and in whatever order.
    static const bool done = [] {
        RegisterDibGraphic<TKx2Graphic>("kx2", "Second test format");
        // Registered with a dot and in upper case, yet found below by "Kx1", "KX1" and "kx1":
        // lookups ignore case and the leading dot.
        RegisterDibGraphic<TKx1Graphic>(".KX1", "First test format");
        RegisterDibGraphic<TKx2Graphic>("KX1", "Second test format"); // the first entry wins
        return true;
    }();
    (void)done;
}

} // namespace

TEST(GraphicRegistry, FindsClassByExtension) {
    RegisterOnce();
    const auto kx1 = DibGraphicClassOf<TKx1Graphic>();
    EXPECT_EQ(FindDibGraphicClass("/some/folder/page.Kx1"), kx1);
    EXPECT_EQ(FindDibGraphicClass("KX1"), kx1); // a bare extension
    EXPECT_EQ(FindDibGraphicClass("kx2"), DibGraphicClassOf<TKx2Graphic>());
    EXPECT_FALSE(FindDibGraphicClass("page.gif"));
    // Only the last path component's extension counts; an extension in a folder name finds
    // nothing.
    EXPECT_FALSE(FindDibGraphicClass("/a.kx1/page"));

    const std::unique_ptr<TDibGraphic> made = NewDibGraphic("scan.kx1");
    EXPECT_STREQ(made->ClassName(), "TKx1Graphic");
    try {
        NewDibGraphic("/tmp/picture.xyz");
        FAIL() << "no exception";
    } catch (const EImagingError& e) {
        EXPECT_EQ(e.Message(), "Graphic files of .xyz format are not supported or not registered");
    }
}

TEST(GraphicRegistry, AnnouncesFormatsToPicture) {
    RegisterOnce();
    const TGraphicFactory factory = TPicture::FindGraphicClass("kx1");
    ASSERT_TRUE(factory);
    EXPECT_STREQ(factory()->ClassName(), "TKx1Graphic");
}

TEST(GraphicRegistry, GuessesClassFromStream) {
    RegisterOnce();
    TMemoryStream stream;
    stream.WriteString("xxKX1rest");
    stream.SetPosition(2);
    EXPECT_EQ(GuessDibGraphicClass(stream), DibGraphicClassOf<TKx1Graphic>());
    // Guessing the class leaves the stream's position as it was.
    EXPECT_EQ(stream.Position(), 2);
    stream.SetPosition(0);
    EXPECT_FALSE(GuessDibGraphicClass(stream));
    EXPECT_EQ(stream.Position(), 0);
}
