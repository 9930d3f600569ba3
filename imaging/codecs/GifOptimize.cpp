// Making GIF images smaller: colour maps sorted by use and merged into one, pixels that repeat
// the frame before made transparent, transparent borders cropped, and extensions and frames
// that carry nothing removed.
#include "imaging/codecs/GifImage.h"

#include "imaging/codecs/GifPainter.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kx {

namespace {

TDisposalMethod DisposalOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
    return gce != nullptr ? gce->Disposal() : dmNone;
}

// Rectangles are half-open, with Right and Bottom excluded, so rectangles that only touch do not
// count: for {0,0,10,10} and {10,0,20,10} the larger Left is 10, which is not below the smaller
// Right of 10.
bool Intersects(const TRect& a, const TRect& b) {
    return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) &&
           std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

// Only meaningful after Intersects returned true; for rectangles apart from each other the result
// is inverted or empty.
TRect Intersection(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

// Compares addresses. ActiveColorMap yields the global map only when the frame's local map is
// empty and the global one has entries, so this is false for a frame with local colours and for an
// image without any colours.
bool UsesGlobalMap(TGIFSubImage& frame, TGIFImage& image) {
    return &frame.ActiveColorMap() == &image.ColorMap();
}

// One entry of one colour map: the pixels counted for it, its index in that map, its index in the
// merged table, and the record it was folded into when another map held the same colour.
struct THistogramRecord {
    std::int64_t Count = 0;
    int OldIndex = 0;
    int NewIndex = 0;
    TGIFColor Color;
    THistogramRecord* Link = nullptr;
};

// Records are index-aligned with the map's entries (Records[i].OldIndex == i); Frames are the
// frames whose pixels index this map.
struct THistogram {
    TGIFColorMap* Map = nullptr;
    std::vector<TGIFSubImage*> Frames;
    std::vector<THistogramRecord> Records;
    std::vector<THistogramRecord*> Used;
};

} // namespace

// ---- frames ----

void TGIFSubImage::Crop() {
    if (Empty() || !FTransparent)
        return;
    // First pass finds the column span of non-transparent pixels over all rows.
    const int transparent = TransparentIndex();
    const int w = Width(), h = Height();
    int firstX = w, lastX = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = FData.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            if (row[x] != transparent) {
                firstX = std::min(firstX, x);
                lastX = std::max(lastX, x);
            }
    }
    // Every pixel is transparent: Clear leaves the frame Empty, and Optimize deletes such frames.
    if (lastX < 0) {
        Clear();
        return;
    }
    // Second pass scans only the known column span and stops at each row's first hit, since it
    // needs only the row range.
    int firstY = h, lastY = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = FData.data() + std::size_t(y) * std::size_t(w);
        for (int x = firstX; x <= lastX; ++x)
            if (row[x] != transparent) {
                firstY = std::min(firstY, y);
                lastY = std::max(lastY, y);
                break;
            }
    }
    // Example: a 10x8 frame with visible pixels in columns 2..5 and rows 1..3 gives nw 4 and nh 3,
    // and its Left and Top move by 2 and 1.
    const int nw = lastX - firstX + 1, nh = lastY - firstY + 1;
    if (nw == w && nh == h)
        return;
    // Copies the kept slice of each kept row into a buffer of the new size.
    std::vector<std::uint8_t> data(std::size_t(nw) * std::size_t(nh));
    for (int y = 0; y < nh; ++y)
        std::copy_n(FData.data() + std::size_t(firstY + y) * std::size_t(w) + std::size_t(firstX), nw,
                    data.data() + std::size_t(y) * std::size_t(nw));
    FData = std::move(data);
    // The descriptor is written directly; DoSetBounds would replace the pixels with zeroed ones on
    // a size change and could enlarge the logical screen.
    FImageDescriptor.Left = std::uint16_t(Left() + firstX);
    FImageDescriptor.Top = std::uint16_t(Top() + firstY);
    FImageDescriptor.Width = std::uint16_t(nw);
    FImageDescriptor.Height = std::uint16_t(nh);
    // The cached bitmap and mask still have the old size.
    FreeBitmap();
    FreeMask();
}

void TGIFSubImage::Merge(TGIFSubImage* previous) {
    // Needs both frames with pixels and an owning image, since makeTarget reads the image's frames
    // and global map.
    if (previous == nullptr || Empty() || previous->Empty() || FImage == nullptr)
        return;
    // A previous frame cleared or restored after it shows is not what this frame is drawn over, so
    // its pixels cannot stand in for this frame's.
    const TDisposalMethod disposal = DisposalOf(*previous);
    if (previous->GraphicControlExtension() != nullptr &&
        (disposal == dmBackground || disposal == dmPrevious))
        return;
    // Without overlap there are no pixels to compare.
    if (!Intersects(BoundsRect(), previous->BoundsRect()))
        return;
    TGIFColorMap& map = ActiveColorMap();
    TGIFColorMap& previousMap = previous->ActiveColorMap();
    // target is the index that will mean transparent. A transparent frame reuses its own; an
    // opaque frame needs a non-empty map with a free slot to add one, else nothing is done.
    int target = -1;
    if (FTransparent) {
        target = TransparentIndex();
    } else if (map.Count() < 1 || map.Count() >= TGIFColorMap::MaxColors) {
        return;
    }
    // Kept so that transparency is recorded afterwards only when this call introduced it.
    const bool wasTransparent = FTransparent;
    // Made only when the first repeated pixel is found. A frame on the global map reuses the
    // transparent index of another transparent global-map frame, avoiding a new colour; otherwise
    // black is added to the active map and the index Add returns is used.
    auto makeTarget = [&] {
        if (UsesGlobalMap(*this, *FImage))
            for (int i = 0; i < FImage->Images().Count(); ++i) {
                TGIFSubImage* other = FImage->Images()[i];
                if (other != this && other->Transparent() && UsesGlobalMap(*other, *FImage))
                    return other->TransparentIndex();
            }
        return map.Add(clBlack);
    };
    // The overlap in logical-screen coordinates; each frame's row and column come from subtracting
    // its own Top and Left.
    const TRect area = Intersection(BoundsRect(), previous->BoundsRect());
    const int previousTransparent = previous->TransparentIndex();
    for (int y = area.Top; y < area.Bottom; ++y) {
        std::uint8_t* row = FData.data() + std::size_t(y - Top()) * std::size_t(Width());
        const std::uint8_t* previousRow =
            previous->FData.data() + std::size_t(y - previous->Top()) * std::size_t(previous->Width());
        for (int x = area.Left; x < area.Right; ++x) {
            std::uint8_t& pixel = row[x - Left()];
            const std::uint8_t previousPixel = previousRow[x - previous->Left()];
            // Pixels that are already transparent stay as they are.
            if (target >= 0 && pixel == target)
                continue;
            // Where the previous frame is transparent, what shows through it is not known here, so
            // the pixel is kept.
            if (previous->Transparent() && previousPixel == previousTransparent)
                continue;
            // On a shared map equal indexes mean equal colours; across maps the colours are
            // compared, and indexes beyond either map never match.
            bool same;
            if (&map == &previousMap)
                same = pixel == previousPixel;
            else
                same = pixel < map.Count() && previousPixel < previousMap.Count() &&
                       map.Data(pixel) == previousMap.Data(previousPixel);
            if (!same)
                continue;
            if (target < 0)
                target = makeTarget();
            pixel = std::uint8_t(target);
        }
    }
    // An opaque frame that gained a target records it in its graphic control extension, made and
    // added to the extensions when the frame had none.
    if (!wasTransparent && target >= 0) {
        TGIFGraphicControlExtension* gce = FGCE;
        if (gce == nullptr) {
            auto made = std::make_unique<TGIFGraphicControlExtension>(this);
            gce = made.get();
            FExtensions.Add(std::move(made));
        }
        gce->SetTransparentColorIndex(target);
        gce->SetTransparent(true);
    }
    // The pixels changed, so the caches are stale.
    FreeBitmap();
    FreeMask();
}

// ---- the image ----

namespace {

// Merges every colour map of an image into one global map: the colours the frames use are
// counted per map, equal colours of different maps become one, the most used ones (at most 256,
// 255 with a transparent entry) form the new map, and the rest take the kept colour nearest by
// brightness sum. Then every frame's pixels are renumbered into the new map.
class TColorMapOptimizer {
public:
    explicit TColorMapOptimizer(TGIFImage& image) : FImage(image) {}
    void Optimize() {
        BuildHistograms();
        MergeColors();
        BuildColorTable();
        MapImages();
    }

private:
    std::unique_ptr<THistogram> NewHistogram(TGIFColorMap& map);
    void CountFrame(THistogram& histogram, TGIFSubImage& frame);
    void BuildHistograms();
    void MergeColors();
    void BuildColorTable();
    void MapImages();

    TGIFImage& FImage;
    std::vector<std::unique_ptr<THistogram>> FHistograms;
    // Every colour in use, the same colours merged, by decreasing use.
    std::vector<THistogramRecord*> FRecords;
    std::vector<TGIFColor> FColors;
    // Set when any counted frame really has a transparent pixel; one slot of the table is then
    // reserved.
    bool FTransparencyUsed = false;
    // The reserved slot's index, set to the number of kept colours.
    int FNewTransparentIndex = 0;
};

// Records start with count 0 and carry the map's colour at each index.
std::unique_ptr<THistogram> TColorMapOptimizer::NewHistogram(TGIFColorMap& map) {
    auto histogram = std::make_unique<THistogram>();
    histogram->Map = &map;
    histogram->Records.resize(std::size_t(map.Count()));
    for (int i = 0; i < map.Count(); ++i) {
        histogram->Records[std::size_t(i)].OldIndex = i;
        histogram->Records[std::size_t(i)].Color = map.Data(i);
    }
    return histogram;
}

// Transparent pixels are not counted but noted; a pixel beyond the map is repaired to 0 with a
// warning; a transparent frame without a transparent pixel becomes opaque.
void TColorMapOptimizer::CountFrame(THistogram& histogram, TGIFSubImage& frame) {
    const int count = histogram.Map->Count();
    const int transparent = frame.TransparentIndex();
    bool found = false, warned = false;
    std::uint8_t* data = frame.Data();
    for (std::size_t p = 0; p < frame.DataSize(); ++p) {
        // Transparent pixels are left out so the transparent colour takes no slot of its own.
        if (frame.Transparent() && data[p] == transparent) {
            found = true;
            continue;
        }
        // An out-of-range pixel becomes 0 and is counted as entry 0; the warning is given once per
        // frame.
        if (data[p] >= count) {
            data[p] = 0;
            if (!warned)
                FImage.Warning(&FImage, gsWarning, gifmsg::sInvalidColor);
            warned = true;
        }
        // An empty map has no records to count into.
        if (count == 0)
            continue;
        THistogramRecord& record = histogram.Records[data[p]];
        // Once an entry reaches INT_MAX, counting of this frame stops at that pixel.
        if (record.Count == INT_MAX)
            break;
        ++record.Count;
    }
    // The frame loses its transparency and its index returns to 0, so it does not claim the
    // reserved slot.
    if (frame.Transparent() && !found) {
        frame.GraphicControlExtension()->SetTransparentColorIndex(0);
        frame.GraphicControlExtension()->SetTransparent(false);
    }
    FTransparencyUsed = FTransparencyUsed || found;
}

// One histogram for the global map (the non-empty frames without colours of their own, kept only
// when there are any) and one for each non-empty frame with local colours.
void TColorMapOptimizer::BuildHistograms() {
    TGIFImageList& frames = FImage.Images();
    // The global map is counted only when it has entries.
    if (FImage.ColorMap().Count() > 0) {
        auto histogram = NewHistogram(FImage.ColorMap());
        for (int i = 0; i < frames.Count(); ++i) {
            TGIFSubImage* frame = frames[i];
            if (!frame->Empty() && frame->ColorMap().Count() == 0) {
                histogram->Frames.push_back(frame);
                CountFrame(*histogram, *frame);
            }
        }
        // Dropped when no frame uses it, so its colours do not enter the table.
        if (!histogram->Frames.empty())
            FHistograms.push_back(std::move(histogram));
    }
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage* frame = frames[i];
        if (frame->Empty() || frame->ColorMap().Count() == 0)
            continue;
        auto histogram = NewHistogram(frame->ColorMap());
        histogram->Frames.push_back(frame);
        CountFrame(*histogram, *frame);
        FHistograms.push_back(std::move(histogram));
    }
}

// The records in use of all maps in one list; a record of the same colour as the one kept before
// it (by descending colour value) adds its count to that one and links to it. Then by
// decreasing use.
void TColorMapOptimizer::MergeColors() {
    // Pointers into the histograms' Records vectors, which are not resized after this, so the
    // pointers stay valid.
    for (auto& histogram : FHistograms)
        for (auto& record : histogram->Records)
            if (record.Count > 0)
                FRecords.push_back(&record);
    // Packs red, green and blue into one number, so equal colours get equal keys and sort next to
    // each other: (1,2,3) gives 1 + 512 + 196608 = 197121.
    auto key = [](const THistogramRecord* r) {
        return r->Color.Red + 256 * r->Color.Green + 65536 * r->Color.Blue;
    };
    // Stable, so equal colours keep their histogram order and the first one stays the kept record.
    std::stable_sort(FRecords.begin(), FRecords.end(), [&](auto* a, auto* b) { return key(a) > key(b); });
    THistogramRecord* kept = nullptr;
    for (THistogramRecord* record : FRecords) {
        // The later equal colour moves its count to the kept record and links to it; with count 0
        // it sorts to the end below.
        if (kept != nullptr && kept->Color == record->Color) {
            kept->Count += record->Count;
            record->Count = 0;
            record->Link = kept;
        } else {
            kept = record;
        }
    }
    std::stable_sort(FRecords.begin(), FRecords.end(), [](auto* a, auto* b) { return a->Count > b->Count; });
}

// The most used colours become the table; every record gets its new index.
void TColorMapOptimizer::BuildColorTable() {
    int finalCount = 0;
    // After the sort by count, the records with a count come first, so this counts the distinct
    // colours in use.
    while (finalCount < int(FRecords.size()) && FRecords[std::size_t(finalCount)]->Count > 0)
        ++finalCount;
    // One slot is left for transparency: 300 colours used with transparency keep 255, and index
    // 255 is made transparent.
    finalCount = std::min(finalCount, FTransparencyUsed ? 255 : 256);
    for (int i = 0; i < finalCount; ++i) {
        FRecords[std::size_t(i)]->NewIndex = i;
        FColors.push_back(FRecords[std::size_t(i)]->Color);
    }
    // Colours beyond the cap are mapped to a kept one; merged records, with count 0, are handled
    // by the link pass instead.
    for (std::size_t i = std::size_t(finalCount); i < FRecords.size(); ++i) {
        THistogramRecord* record = FRecords[i];
        if (record->Count == 0)
            continue;
        // The kept colour nearest by brightness sum takes over.
        const int sum = record->Color.Red + record->Color.Green + record->Color.Blue;
        // 766 is above the largest possible difference of 765 (3 x 255), so the first kept colour
        // always sets best.
        int best = 0, bestDifference = 766;
        for (int k = 0; k < finalCount; ++k) {
            const int d = std::abs(sum - (FColors[std::size_t(k)].Red + FColors[std::size_t(k)].Green +
                                          FColors[std::size_t(k)].Blue));
            if (d < bestDifference) {
                bestDifference = d;
                best = k;
            }
        }
        record->NewIndex = best;
    }
    // Runs after every kept and mapped record has its index, so a linked record copies its final
    // one.
    for (THistogramRecord* record : FRecords)
        if (record->Link != nullptr)
            record->NewIndex = record->Link->NewIndex;
    if (FTransparencyUsed) {
        FNewTransparentIndex = int(FColors.size());
        // The transparent entry is black and comes after the kept colours.
        FColors.push_back({0, 0, 0});
    }
}

// The table becomes the global map and the only one; every frame's pixels are renumbered and
// its cached bitmap, mask and palette dropped.
void TColorMapOptimizer::MapImages() {
    TGIFImageList& frames = FImage.Images();
    // Local maps are cleared first, so every frame then indexes the global map.
    for (int i = 0; i < frames.Count(); ++i)
        frames[i]->ColorMap().Clear();
    FImage.ColorMap().ImportColorMap(FColors.data(), int(FColors.size()));
    FImage.ColorMap().SetOptimized(true);

    for (auto& histogram : FHistograms) {
        // 256 entries, so any pixel byte is a valid index; entries beyond the old map stay 0,
        // matching CountFrame's repair to 0.
        std::vector<int> map(256, 0);
        for (auto& record : histogram->Records)
            map[std::size_t(record.OldIndex)] = record.NewIndex;
        for (TGIFSubImage* frame : histogram->Frames) {
            // Transparent pixels go to the reserved slot; the frame's transparent index then moves
            // there as well.
            const bool transparent = frame->Transparent() && FTransparencyUsed;
            const int oldTransparent = frame->TransparentIndex();
            std::uint8_t* data = frame->Data();
            for (std::size_t p = 0; p < frame->DataSize(); ++p) {
                if (transparent && data[p] == oldTransparent)
                    data[p] = std::uint8_t(FNewTransparentIndex);
                else
                    data[p] = std::uint8_t(map[data[p]]);
            }
            if (transparent)
                frame->GraphicControlExtension()->SetTransparentColorIndex(FNewTransparentIndex);
        }
    }
    // Bitmaps, masks and palettes were built from the old indexes.
    for (int i = 0; i < frames.Count(); ++i) {
        frames[i]->FreeBitmap();
        frames[i]->FreeMask();
        frames[i]->SetPalette(nullptr);
    }
    FImage.SetPalette(nullptr);
}

} // namespace

void TGIFImage::OptimizeColorMap() {
    // Painting is stopped and the painter lock held while pixels and maps are renumbered.
    PaintStop();
    std::lock_guard lock(FPainterLock);
    TColorMapOptimizer(*this).Optimize();
}

void TGIFImage::Optimize(TGIFOptimizeOptions options, TColorReduction colorReduction, TDitherMode, int) {
    // An image without frames returns before any progress is reported.
    if (FImages.Count() == 0)
        return;
    PaintStop();
    std::lock_guard lock(FPainterLock);
    Progress(this, psStarting, 0, false, gifmsg::sProgressOptimizing);
    bool done = false;
    // TEnd reports the end on every exit, including a throw: 100 only when the run finished. A
    // throw from Progress is swallowed, since throwing from a destructor during unwinding would
    // terminate.
    struct TEnd {
        TGIFImage* Image;
        bool& Done;
        ~TEnd() {
            try {
                Image->Progress(Image, psEnding, Done ? 100 : 0, false, gifmsg::sProgressOptimizing);
            } catch (...) {
            }
        }
    } end{this, done};
    // Six reports of ++step * 100 / 6: 16, 33, 50, 66, 83 and 100.
    const int steps = 6;
    int step = 0;
    auto stepDone = [&] {
        Progress(this, psRunning, std::uint8_t(++step * 100 / steps), false, gifmsg::sProgressOptimizing);
    };

    // Each non-empty map is optimised on its own, the global map first.
    if (options & ooColorMap) {
        if (ColorMap().Count() > 0)
            ColorMap().Optimize();
        for (int i = 0; i < FImages.Count(); ++i)
            if (FImages[i]->ColorMap().Count() > 0)
                FImages[i]->ColorMap().Optimize();
    }
    stepDone();

    if (options & ooCleanup) {
        // A frame marked transparent without any transparent pixel is made opaque.
        for (int i = 0; i < FImages.Count(); ++i) {
            TGIFSubImage* frame = FImages[i];
            if (!frame->Transparent() || frame->GraphicControlExtension() == nullptr)
                continue;
            const int transparent = frame->TransparentIndex();
            if (std::find(frame->Data(), frame->Data() + frame->DataSize(), transparent) ==
                frame->Data() + frame->DataSize())
                frame->GraphicControlExtension()->SetTransparent(false);
        }
        // A frame cleared or restored after it shows, followed by an opaque frame, is a candidate
        // for plain disposal.
        for (int i = 0; i + 1 < FImages.Count(); ++i) {
            TGIFSubImage* frame = FImages[i];
            TGIFSubImage* next = FImages[i + 1];
            TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
            if (gce == nullptr || (gce->Disposal() != dmBackground && gce->Disposal() != dmPrevious) ||
                next->Transparent() || !Intersects(frame->BoundsRect(), next->BoundsRect()))
                continue;
            // Only when the next, opaque frame covers this frame whole is nothing restored that
            // would still show.
            if (Intersection(frame->BoundsRect(), next->BoundsRect()) == frame->BoundsRect())
                gce->SetDisposal(dmNone);
        }
    }
    stepDone();

    if (options & ooMerge) {
        // Runs backwards so that frame i is compared with a frame not yet merged itself; a merged
        // previous frame would have transparent pixels where it repeats its own predecessor, and
        // those are skipped.
        for (int i = FImages.Count() - 1; i >= 1; --i) {
            // Frames restored with dmPrevious do not stay on screen, so the frame before them is
            // compared; frame 0 is taken whatever its disposal.
            int j = i - 1;
            while (j > 0 && FImages[j]->GraphicControlExtension() != nullptr &&
                   DisposalOf(*FImages[j]) == dmPrevious)
                --j;
            FImages[i]->Merge(FImages[j]);
        }
    }
    stepDone();

    if (options & ooCrop) {
        // Backwards, so deleting frame i shifts no frame still to be visited.
        for (int i = FImages.Count() - 1; i >= 0; --i) {
            TGIFSubImage* frame = FImages[i];
            // A frame cleared to the background after it shows clears its whole area: cutting its
            // borders would change what the next frames are drawn over.
            if (frame->Empty() || !frame->Transparent() || DisposalOf(*frame) == dmBackground)
                continue;
            // Read before Crop, because a wholly transparent frame is cleared, which deletes its
            // extensions.
            const int delay =
                frame->GraphicControlExtension() != nullptr ? frame->GraphicControlExtension()->Delay() : 0;
            frame->Crop();
            if (frame->Empty()) {
                // The removed frame's delay is added to a transparent previous frame with a
                // graphic control extension, capped at 0xFFFF.
                FImages.Delete(i);
                if (i > 0 && FImages[i - 1]->Transparent() &&
                    FImages[i - 1]->GraphicControlExtension() != nullptr) {
                    TGIFGraphicControlExtension* previous = FImages[i - 1]->GraphicControlExtension();
                    previous->SetDelay(std::min(previous->Delay() + delay, 0xFFFF));
                }
            }
        }
    }
    stepDone();

    if (options & ooCleanup) {
        // A single frame is not animated, so loops, delays and disposal do not matter for it.
        const bool single = FImages.Count() == 1;
        for (int i = FImages.Count() - 1; i >= 0; --i) {
            TGIFSubImage* frame = FImages[i];
            TGIFExtensionList& extensions = frame->Extensions();
            // Backwards, so deleting an extension does not shift the ones still to be checked.
            for (int e = extensions.Count() - 1; e >= 0; --e) {
                TGIFExtension* extension = extensions[e];
                // A loop extension is kept only on the first frame of an animation.
                const bool loop = dynamic_cast<TGIFAppExtNSLoop*>(extension) != nullptr;
                if (dynamic_cast<TGIFCommentExtension*>(extension) ||
                    dynamic_cast<TGIFTextExtension*>(extension) ||
                    dynamic_cast<TGIFUnknownAppExtension*>(extension) || (loop && (i != 0 || single)))
                    extensions.Delete(e);
            }
            if (TGIFGraphicControlExtension* gce = frame->GraphicControlExtension()) {
                const bool plainDisposal = gce->Disposal() == dmNone || gce->Disposal() == dmNoDisposal;
                // The graphic control extension goes when it carries nothing that matters: no
                // transparency or user input, and no delay or special disposal unless the image is
                // a single frame.
                if ((gce->Delay() == 0 || single) && !gce->Transparent() && !gce->UserInput() &&
                    (plainDisposal || single))
                    extensions.Delete(extensions.IndexOf(gce));
            }
            // A frame without pixels and without extensions is removed.
            if (frame->Empty() && extensions.Count() == 0)
                FImages.Delete(i);
        }
    }
    stepDone();

    // Thrown after the earlier steps have already changed the image; TEnd then reports 0.
    if ((options & ooReduceColors) && !(options & ooCleanup) && colorReduction == rmPalette)
        throw GIFException(gifmsg::sInvalidReduction);
    stepDone();
    // Frames were merged, cropped, deleted or renumbered, so every cache is dropped.
    for (int i = 0; i < FImages.Count(); ++i) {
        FImages[i]->FreeBitmap();
        FImages[i]->FreeMask();
    }
    FBitmap.reset();
    done = true;
    Changed();
}

} // namespace kx
