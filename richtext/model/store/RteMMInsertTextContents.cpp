/*
 * Holds the merge field's state while the application's handler runs. The handler gives the new
 * contents in one of three ways: as a string, as a stream copied into a NUL-terminated buffer, or
 * as an object, with FSource recording which text source is live. The Get* methods read the
 * field's old contents by walking from Par/Line/Pos with the shared merge walk, either over
 * automatic characters or up to the field-end character.
 */
#include "richtext/model/store/RteMMInsertTextContents.h"

#include "richtext/model/store/RteMergeContents_p.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Component.h"
#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <tuple>

namespace kx {

namespace {

// The style bits that decide whether old contents are plain: everything that changes the look.
constexpr std::uint32_t PlainStyleMask = 0x2DE7F;

} // namespace

TRteMMInsertTextContents::TRteMMInsertTextContents() : Buffer(std::make_unique<TMemoryStream>()) {}

TRteMMInsertTextContents::~TRteMMInsertTextContents() = default;

void TRteMMInsertTextContents::Clear() {
    Flags = 0;
    Obj = nullptr;
    ObjEngine = nullptr;
    FSource = TSource::None;
    StringValue.clear();
    Buffer->Clear();
}

// The object takes over from any text given before; the object flag is only ever set here, never
// cleared.
void TRteMMInsertTextContents::SetObj(TComponent* obj) {
    Buffer->Clear();
    StringValue.clear();
    Obj = obj;
    ObjEngine = nullptr;
    FSource = TSource::None;
    if (obj)
        Flags |= rtemmObject;
}

void TRteMMInsertTextContents::SetObj(TRteRTFText* engine) {
    Buffer->Clear();
    StringValue.clear();
    Obj = nullptr;
    ObjEngine = engine;
    FSource = TSource::None;
    if (engine)
        Flags |= rtemmObject;
}

// Only the buffer is dropped; an object set earlier and its flag stay.
void TRteMMInsertTextContents::SetStringValue(const std::string& text) {
    Buffer->Clear();
    StringValue = text;
    FSource = TSource::String;
}

void TRteMMInsertTextContents::LoadTextFromStream(TStream& stream) {
    StringValue.clear();
    Buffer->Clear();
    // A count of 0 copies the whole stream from its start.
    Buffer->CopyFrom(stream, 0);
    const char nul = 0;
    // The trailing NUL lets Contents hand out the buffer memory as a C string.
    Buffer->WriteBuffer(&nul, 1);
    FSource = TSource::Buffer;
}

// The pointer lives only until the next Set, Load or Clear call.
const char* TRteMMInsertTextContents::Contents() const {
    switch (FSource) {
    case TSource::String:
        return StringValue.c_str();
    case TSource::Buffer:
        return static_cast<const char*>(Buffer->Memory());
    default:
        return nullptr;
    }
}

TAttr TRteMMInsertTextContents::GetAttr() const {
    // Without an engine, a default attribute is returned.
    return Text ? Text->MergeFieldAttr : TAttr{};
}

std::string TRteMMInsertTextContents::GetOldText() const {
    std::u32string s;
    merge::WalkOldContents(Par, Line, Pos, Flags & rtemmToFieldEnd,
                           [&](char32_t ch, const TAttr*, bool newPar) {
                               // The line break goes before the first character of a new
                               // paragraph, so several paragraph ends with no characters between
                               // them give one break, and trailing empty paragraphs give none.
                               if (newPar)
                                   s += U"\r\n";
                               s += ch;
                               return true;
                           });
    return Utf32ToUtf8(s);
}

bool TRteMMInsertTextContents::GetOldIsPlain() const {
    const TAttr* first = nullptr;
    bool plain = true;
    auto look = [](const TAttr& a) {
        return std::tuple(a.Font, a.Size, a.TextColorNo, a.BKColorNo, a.Style.Bits & PlainStyleMask);
    };
    merge::WalkOldContents(Par, Line, Pos, Flags & rtemmToFieldEnd, [&](char32_t, const TAttr* a, bool) {
        // Characters without attributes are skipped and do not decide plainness.
        if (!a)
            return true;
        if (!first)
            first = a;
        else if (look(*a) != look(*first))
            plain = false;
        // Returning false stops the walk at the first difference; empty contents count as plain.
        return plain;
    });
    return plain;
}

std::string TRteMMInsertTextContents::GetOldRTFText() const {
    if (!Text || !Par || !Line)
        return {};
    // This walk only finds where the contents end, for the section save below.
    const merge::TContentsEnd end = merge::WalkOldContents(Par, Line, Pos, Flags & rtemmToFieldEnd,
                                                           [](char32_t, const TAttr*, bool) { return true; });
    std::unique_ptr<TRteCustomTextWriter> writer =
        RteMakeWriter(WriterClass.empty() ? DefaultReaderWriter.RTFWriter : WriterClass);
    // The writer is initialised before the save uses it.
    writer->Init();
    TStringStream s;
    Text->SaveSectionToStreamWithWriter(Par, end.Par, Line, end.Line, Pos, end.Pos, s, writer.get());
    return s.DataString();
}

} // namespace kx
