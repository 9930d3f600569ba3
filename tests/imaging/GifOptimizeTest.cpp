// Optimisation: colour maps sorted and merged, repeated pixels made transparent, transparent
// borders cropped, empty extensions and frames removed, and what a viewer shows kept the same.
#include "GifTestSupport.h"

#include "imaging/ImagingTestSupport.h"
#include "imaging/codecs/GifPainter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LoadGif;
using test::TGifBytes;

// Loads one-row frames built from LZW codes and checks that colour map optimisation reorders
// entries by how often pixels use them, drops colours no pixel uses, and rewrites the pixels to
// the new indexes.
TEST(GifOptimize, ColorMapsByUse) {
    // Five colours, two unused, not in order of use: three remain, sorted.
    TGifBytes gif;
    // With five colours the map rounds up to 8 entries, so the code size is 3: 8 is the clear
    // code, 9 the end code, and the pixels are 3, 1, 3, 3.
    gif.Header(4, 1, 5).Image(0, 0, 4, 1, {8, 3, 1, 3, 3, 9}, 3).Trailer();
    auto image = LoadGif(gif.Data);
    TGIFColorMap& map = image->ColorMap();
    // The colours are copied out first because optimising moves entries, so they can't be looked
    // up by their old indexes afterwards.
    const TGIFColor three = map.Data(3), one = map.Data(1);
    ASSERT_TRUE(map.Optimize());
    EXPECT_TRUE(map.Optimized());
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Data(0), three);
    EXPECT_EQ(map.Data(1), one);
    // Colour 3 is used three times and colour 1 once, so colour 3 moves to entry 0 and colour 1 to
    // entry 1; the pixel that held index 1 still points at the same colour.
    EXPECT_EQ(image->Images()[0]->Pixels(1, 0), 1);

    // Already in order of use: kept whole, unused colours too.
    TGifBytes ordered;
    // Index 0 is used twice and index 1 once, already in order of use, so the check below expects
    // all four entries to stay.
    ordered.Header(3, 1, 4).Image(0, 0, 3, 1, {4, 0, 0, 1, 5}, 2).Trailer();
    auto sorted = LoadGif(ordered.Data);
    ASSERT_TRUE(sorted->ColorMap().Optimize());
    EXPECT_EQ(sorted->ColorMap().Count(), 4);

    // Two frames with local maps: one global map of their colours, no local maps left.
    TGifBytes locals;
    // A colour count of 0 writes no global map; each frame below brings its own local table, of 2
    // and of 4 entries.
    locals.Header(2, 1, 0);
    locals.Image(0, 0, 2, 1, {4, 0, 1, 5}, 2, false, 2)
        .Image(0, 0, 2, 1, {4, 1, 2, 5}, 2, false, 4)
        .Trailer();
    auto merged = LoadGif(locals.Data);
    // Coalescing renders each frame as a viewer would show it; comparing before and after with a
    // difference of 0 shows the merged map changed no visible colour.
    const std::vector<QImage> before = CoalesceGIFFrames(*merged);
    merged->OptimizeColorMap();
    EXPECT_EQ(merged->ColorMap().Count(), 3); // entries 0, 1 and 2 of the local tables; 1 is shared
    EXPECT_EQ(merged->Images()[0]->ColorMap().Count(), 0);
    EXPECT_EQ(merged->Images()[1]->ColorMap().Count(), 0);
    const std::vector<QImage> after = CoalesceGIFFrames(*merged);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(test::MaxRgbaDifference(before[i], after[i]), 0);
}

// Uses three frames, where frame 1 repeats frame 0 and frame 2 is all index 2, to check frame
// merging, cropping and the clean-up of extensions and transparency.
TEST(GifOptimize, MergeCropAndCleanup) {
    // Frame 1 repeats frame 0: all its pixels become transparent, then it is cropped away and
    // its delay goes to frame 0.
    TGifBytes gif;
    // The loop extension's sub-block holds 3 bytes: 1, then a 16-bit loop count of 0, and then the
    // block terminator.
    gif.Header(2, 2, 4).Raw("!\xFF\x0BNETSCAPE2.0\x03\x01").Word(0).Byte(0).Comment("note");
    // Frame 0 is transparent with index 3, which none of its pixels 0, 1, 2, 0 use.
    gif.Control(1, 10, true, 3).Image(0, 0, 2, 2, {4, 0, 1, 2, 0, 5}, 2);
    gif.Control(1, 20, false, 0).Image(0, 0, 2, 2, {4, 0, 1, 2, 0, 5}, 2);
    gif.Control(1, 30, false, 0).Image(0, 0, 2, 2, {4, 2, 2, 2, 2, 5}, 2).Trailer();
    auto image = LoadGif(gif.Data);
    // Merging compares each pixel with the frame before it, and every pixel that matches becomes
    // the transparent index.
    image->Images()[1]->Merge(image->Images()[0]);
    EXPECT_TRUE(image->Images()[1]->Transparent());
    EXPECT_EQ(image->Images()[1]->Pixels(1, 1), image->Images()[1]->TransparentIndex());

    auto optimized = LoadGif(gif.Data);
    // After the merge, frame 1 is fully transparent and cropping drops it, so 3 frames become 2,
    // and its delay of 20 adds to frame 0's 10, giving 30.
    optimized->Optimize(ooMerge | ooCrop, rmNone, dmNearest, 8);
    ASSERT_EQ(optimized->Images().Count(), 2);
    EXPECT_EQ(optimized->Images()[0]->GraphicControlExtension()->Delay(), 30);
    optimized->Optimize(ooCleanup, rmNone, dmNearest, 8);
    EXPECT_FALSE(optimized->Images()[0]->Transparent()); // its transparent index is not used
    // The comment goes, the loop extension of the first frame stays.
    TGIFExtensionList& first = optimized->Images()[0]->Extensions();
    bool loop = false, comment = false;
    for (int e = 0; e < first.Count(); ++e) {
        loop = loop || dynamic_cast<TGIFAppExtNSLoop*>(first[e]) != nullptr;
        comment = comment || dynamic_cast<TGIFCommentExtension*>(first[e]) != nullptr;
    }
    EXPECT_TRUE(loop);
    EXPECT_FALSE(comment);

    // A single frame loses its loop extension and a plain control extension too.
    TGifBytes single;
    // One frame, with a loop extension and a control extension that is not transparent, and a
    // delay of 5.
    single.Header(1, 1, 2).Raw("!\xFF\x0BNETSCAPE2.0\x03\x01").Word(0).Byte(0).Control(1, 5, false, 0);
    single.Image(0, 0, 1, 1, {4, 1, 5}, 2).Trailer();
    auto one = LoadGif(single.Data);
    one->Optimize(ooCleanup, rmNone, dmNearest, 8);
    // Clean-up removes both extensions, since a single frame neither loops nor needs control data.
    EXPECT_EQ(one->Images()[0]->Extensions().Count(), 0);
    // With no extensions left, saving writes the older 87a signature.
    EXPECT_EQ(test::SaveGif(*one).substr(0, 6), "GIF87a");

    // Nothing to do, nothing reported; a palette reduction without clean-up is refused.
    TGIFImage empty;
    int reports = 0;
    empty.OnProgress = [&](const void*, TProgressStage, std::uint8_t, bool, const TRect&,
                           const std::string&) { ++reports; };
    // An image with no frames gives the optimiser no work, so the progress callback must never be
    // called.
    empty.Optimize(ooCrop | ooMerge | ooCleanup | ooColorMap, rmNone, dmNearest, 8);
    EXPECT_EQ(reports, 0);
    // Asking for palette reduction without clean-up is refused with an exception rather than
    // ignored.
    EXPECT_THROW(one->Optimize(ooReduceColors, rmPalette, dmNearest, 8), GIFException);
}

// Builds an animation with the external convert tool and checks that full optimisation shrinks the
// file while both this reader and convert show exactly the same frames.
TEST(GifOptimize, KeepsWhatAViewerShows) {
    if (!test::HaveTool("convert"))
        GTEST_SKIP() << "convert is needed";
    test::TempDir dir;
    const std::string path = dir / "anim.gif";
    // Frames that repeat much of each other, with every disposal method.
    ASSERT_EQ(test::RunGifTool("convert", {"-delay",
                                           "5",
                                           "-dispose",
                                           "none",
                                           "-size",
                                           "48x32",
                                           "gradient:red-blue",
                                           "-dispose",
                                           "none",
                                           "(",
                                           "-size",
                                           "48x32",
                                           "gradient:red-blue",
                                           "-fill",
                                           "yellow",
                                           "-draw",
                                           "rectangle 4,4 12,12",
                                           ")",
                                           "-dispose",
                                           "background",
                                           "(",
                                           "-size",
                                           "48x32",
                                           "gradient:red-blue",
                                           "-fill",
                                           "green",
                                           "-draw",
                                           "circle 30,16 36,16",
                                           ")",
                                           "-dispose",
                                           "previous",
                                           "-page",
                                           "+10+10",
                                           "-size",
                                           "8x8",
                                           "xc:white",
                                           "-dispose",
                                           "none",
                                           "-page",
                                           "+0+0",
                                           "(",
                                           "-size",
                                           "48x32",
                                           "gradient:red-blue",
                                           "-fill",
                                           "black",
                                           "-draw",
                                           "point 40,30",
                                           ")",
                                           "-colors",
                                           "64",
                                           path})
                  .ExitCode,
              0);
    auto image = LoadGif(test::ReadFileBytes(path));
    const std::vector<QImage> before = CoalesceGIFFrames(*image);
    // The original file's size is the baseline that the optimised output must beat.
    const std::size_t original = test::ReadFileBytes(path).size();
    // Frame optimisation runs first, then the colour maps are merged, so the global map is built
    // from the pixels that remain after merging and cropping.
    image->Optimize(ooMerge | ooCrop | ooColorMap | ooCleanup, rmNone, dmNearest, 8);
    image->OptimizeColorMap();
    const std::string saved = test::SaveGif(*image);
    EXPECT_LT(saved.size(), original);
    auto reread = LoadGif(saved);
    const std::vector<QImage> after = CoalesceGIFFrames(*reread);
    // Optimisation may crop or merge frames, but the coalesced sequence must keep the same number
    // of displayed frames.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(test::MaxRgbaDifference(before[i], after[i]), 0) << "frame " << i;
    test::WriteFileBytes(dir / "optimized.gif", saved);
    // Reading the saved file back through convert checks that the output is shown the same way by
    // another reader, not only by this one.
    const std::vector<QImage> magick = test::MagickCoalesce(dir / "optimized.gif");
    ASSERT_EQ(magick.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(test::MaxRgbaDifference(before[i], magick[i]), 0) << "frame " << i;
}

} // namespace
} // namespace kx
