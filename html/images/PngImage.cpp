/*
 * Loads, saves, copies and registers the PNG picture. Loading checks the signature, lets the chunk
 * list read chunks up to IEND, refuses a header without pixels at once, requires IHDR first and
 * some IDAT, then runs every chunk's DoAction in file order, where the IDAT chunk decodes into the
 * bitmap. Saving first puts the list in shape (header first; palette, tRNS and image data inserted
 * after it; an end chunk), then lets each chunk write itself, the IDAT chunk encoding the bitmap
 * as it does. The chunk-class registry is a function-local static built by the first image.
 */
#include "html/images/PngImage.h"

#include "platform/core/AllocationBudget.h"
#include "platform/graphics/Graphic.h"

#include <cstring>

namespace kx {

namespace {

const std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// efUp is left out of the default; SetFilter adds efNone to any set.
constexpr TEncodeFilterSet DefaultFilter =
    EncodeFilterBit(efNone) | EncodeFilterBit(efSub) | EncodeFilterBit(efAverage) | EncodeFilterBit(efPaeth);

// The unit's chunk classes and the picture format, registered once; the picture format leaves the
// list again at exit.
struct TPngRegistry {
    TChunkClasses Classes;
    TPngRegistry() {
        Classes.Add(ChunkTypeOf("IEND"), ChunkClassOf<TChunkIEND>());
        Classes.Add(ChunkTypeOf("IHDR"), ChunkClassOf<TChunkIHDR>());
        Classes.Add(ChunkTypeOf("gAMA"), ChunkClassOf<TChunkGAMA>());
        Classes.Add(ChunkTypeOf("IDAT"), ChunkClassOf<TChunkIDAT>());
        Classes.Add(ChunkTypeOf("PLTE"), ChunkClassOf<TChunkPLTE>());
        Classes.Add(ChunkTypeOf("tEXt"), ChunkClassOf<TChunkTEXT>());
        Classes.Add(ChunkTypeOf("tRNS"), ChunkClassOf<TChunkTRNS>());
        Classes.Add(ChunkTypeOf("tIME"), ChunkClassOf<TChunkTIME>());
        // Registered here so that making any TPNGImage also makes the format known.
        TPicture::RegisterFileFormat<TPNGImage>("png", "Portable Network Graphics");
    }
    // Runs at static destruction, after the last use of the registry.
    ~TPngRegistry() { TPicture::UnregisterGraphicClass(typeid(TPNGImage)); }
    TPngRegistry(const TPngRegistry&) = delete;
    TPngRegistry& operator=(const TPngRegistry&) = delete;
};

} // namespace

void RaisePNGError(const std::string& message) {
    throw EPNGImageException("Portable Network Graphics format handler error\r\n\r\n" + message);
}

TChunkClasses& ChunkClasses() {
    // Built on the first call only; later calls return the same registry.
    static TPngRegistry registry;
    return registry.Classes;
}

void RegisterPNGImage() {
    (void)ChunkClasses();
}

// The list must exist before Clear, which adds the default chunks to it.
TPNGImage::TPNGImage() : FFilter(DefaultFilter), FChunkList(std::make_unique<TChunkList>(this)) {
    RegisterPNGImage();
    Clear();
}

TPNGImage::~TPNGImage() = default;

void TPNGImage::Clear() {
    FChunkList->Clear();
    TChunkIHDR* header = FChunkList->Add<TChunkIHDR>();
    // Bit depth 2 and colour type 3; the header's width and height stay 0.
    header->SetValue(0, 2);
    header->SetValue(1, 3);
    FChunkList->Add<TChunkIDAT>();
    FChunkList->Add<TChunkIEND>();
    SetPalette({});
    FAlpha.clear();
}

void TPNGImage::SetFilter(TEncodeFilterSet value) {
    // efNone is always in the set, so EncodeFilterRow's starting choice, efNone, always has a
    // filtered buffer to return.
    FFilter = TEncodeFilterSet(value | EncodeFilterBit(efNone));
}

void TPNGImage::RegisterChunkClass(const TChunkClass& chunkClass, const TChunkType& chunkType) {
    ChunkClasses().Add(chunkType, chunkClass);
}

void TPNGImage::Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect,
                         const std::string& msg) {
    if (OnProgress)
        OnProgress(this, stage, percentDone, redrawNow, rect, msg);
}

void TPNGImage::LoadFromStream(TStream& stream) {
    Clear();
    // Clear leaves default chunks behind; emptying again keeps only the file's chunks, while
    // Clear's palette and alpha reset still holds.
    FChunkList->Clear();
    std::uint8_t signature[8] = {};
    if (stream.Read(signature, 8) != 8 || std::memcmp(signature, PngSignature, 8) != 0)
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_HEADER);

    const TChunkType iend = ChunkTypeOf("IEND");
    // The IEND chunk is added to the list before the loop stops; trailing bytes after it are not
    // read.
    while (stream.Position() < stream.Size()) {
        const TChunk* chunk = FChunkList->AddStream(stream);
        if (chunk->ChunkType == iend)
            break;
        // A picture without pixels is refused at its header, before anything is sized for it.
        if (const auto* header = dynamic_cast<const TChunkIHDR*>(chunk); header && FChunkList->Count() == 1)
            if (const std::string reason = NoPixelsReason(header->GetWidth(), header->GetHeight());
                !reason.empty())
                RaisePNGError(reason);
    }
    if (FChunkList->Count() == 0 || !dynamic_cast<TChunkIHDR*>(FChunkList->GetItem(0)))
        RaisePNGError(pngmsg::PNG_ERROR_IHDR_NOT_FIRST);
    if (!FChunkList->Find<TChunkIDAT>())
        RaisePNGError(pngmsg::PNG_ERROR_NO_IDAT);

    // gAMA's tables fill on first use, so an IDAT before a gAMA still finds them ready.
    for (int i = 0; i < FChunkList->Count(); ++i)
        FChunkList->GetItem(i)->DoAction();

    const TChunkIHDR* header = static_cast<TChunkIHDR*>(FChunkList->GetItem(0));
    // Only colour type 2: GetRGBColor raises for any other type.
    if (const TChunkTRNS* trns = FChunkList->Find<TChunkTRNS>(); trns && header->ColorType() == 2) {
        SetTransparentColor(static_cast<TColor>(trns->GetRGBColor()));
        SetTransparent(true);
    }
}

void TPNGImage::SaveToStream(TStream& stream) {
    stream.WriteBuffer(PngSignature, 8);
    // An empty list gets the default chunks, so item 0 exists below.
    if (FChunkList->Count() == 0)
        Clear();
    if (!dynamic_cast<TChunkIHDR*>(FChunkList->GetItem(0))) {
        FChunkList->Add<TChunkIHDR>();
        FChunkList->Move(FChunkList->Count() - 1, 0);
    }
    const TPixelFormat format = PixelFormat();
    if ((format == pf1bit || format == pf4bit || format == pf8bit) && !FChunkList->Find<TChunkPLTE>()) {
        FChunkList->Add<TChunkPLTE>();
        FChunkList->Move(FChunkList->Count() - 1, 1);
    }
    if (Transparent()) {
        FChunkList->Add<TChunkTRNS>();
        FChunkList->Move(FChunkList->Count() - 1, 1);
    } else {
        // Find returns the first tRNS each time, so the loop removes every one.
        while (TChunkTRNS* trns = FChunkList->Find<TChunkTRNS>())
            FChunkList->Remove(trns);
    }
    if (!FChunkList->Find<TChunkIEND>())
        FChunkList->Add<TChunkIEND>();
    if (!FChunkList->Find<TChunkIDAT>()) {
        FChunkList->Add<TChunkIDAT>();
        FChunkList->Move(FChunkList->Count() - 1, 1);
    }
    // Each chunk writes its own length, type, data and CRC; chunks with a lower-case fourth type
    // letter are skipped by TChunk::SaveToStream.
    for (int i = 0; i < FChunkList->Count(); ++i)
        FChunkList->GetItem(i)->SaveToStream(stream);
}

void TPNGImage::Assign(const TGraphic& source) {
    // Assigning an image to itself keeps its chunks and only runs the bitmap part.
    if (const auto* other = dynamic_cast<const TPNGImage*>(&source); other && other != this) {
        FChunkList->Clear();
        TChunkClasses& registry = ChunkClasses();
        for (int i = 0; i < other->Chunks().Count(); ++i) {
            const TChunk* from = other->Chunks().GetItem(i);
            // Lookup compares only the dynamic type; a class not in the registry gets a plain
            // TChunk, which still copies data and type.
            const int classIndex = registry.IndexOfClass(TChunkClass{typeid(*from), nullptr});
            std::unique_ptr<TChunk> chunk =
                classIndex >= 0 ? registry.GetItem(classIndex)->ChunkClass.Make(FChunkList.get())
                                : std::make_unique<TChunk>(FChunkList.get());
            chunk->Assign(*from);
            FChunkList->AddItem(std::move(chunk));
        }
        FFilter = other->FFilter;
        FInterlaced = other->FInterlaced;
        FAlpha = other->FAlpha;
    }
    // Runs for every source, PNG or not.
    TBitmap::Assign(source);
}

} // namespace kx
