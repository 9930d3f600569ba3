/*
 * Presents the engine's paragraphs as a list of UTF-8 strings: each index is a paragraph number,
 * and reads and writes convert between UTF-8 and the engine's UTF-32 text. Every call goes to the
 * engine in FEngine, so with no engine Count is zero and every index fails the bounds check.
 */
#include "richtext/model/services/RteRtfStrings.h"

#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <vector>

namespace kx {

int TRteRtfStrings::Count() const {
    return FEngine ? FEngine->Count_Par(FEngine->FirstPar, nullptr) : 0;
}

void TRteRtfStrings::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        Error("List index out of bounds (%d)", index);
}

const std::string& TRteRtfStrings::Get(int index) const {
    CheckIndex(index);
    const int length = FEngine->GetParLen(index);
    // The buffer is four code points longer than the paragraph, and only the n code points that
    // GetPar reports are converted; the result lives in FCurrent, so the returned reference
    // changes with the next Get.
    std::vector<char32_t> buf(std::size_t(length) + 4);
    const int n = FEngine->GetPar(index, buf.data(), int(buf.size()));
    FCurrent = Utf32ToUtf8(std::u32string(buf.data(), std::size_t(n)));
    return FCurrent;
}

void TRteRtfStrings::Put(int index, const std::string& s) {
    CheckIndex(index);
    const std::u32string text = Utf8ToUtf32(s);
    FEngine->PutPar(index, text.data(), int(text.size()), &FEngine->ActAttr);
}

void TRteRtfStrings::Insert(int index, const std::string& s) {
    if (!FEngine)
        return;
    // Unlike the other checks, index may equal Count, which appends after the last paragraph.
    if (index < 0 || index > Count())
        Error("List index out of bounds (%d)", index);
    const std::u32string text = Utf8ToUtf32(s);
    if (index == 0) {
        FEngine->InsertPar(0, text.data(), int(text.size()), &FEngine->ActAttr);
        return;
    }
    // After the paragraph before the index: the store's InsertPar takes 0 for the top of the text.
    TParagraph* p = FEngine->GetParagraph(index - 1);
    // The first line is sized for the text but no larger than RteMaxLineLength; for example, a
    // 10-character string asks for 10.
    FEngine->NewParagraph(p, int(std::min<std::size_t>(text.size(), RteMaxLineLength)));
    TLine* line = p->FirstLine;
    FEngine->AppendToLine(p, line, text, FEngine->ActAttr);
    FEngine->ReformatText(true);
}

void TRteRtfStrings::Delete(int index) {
    CheckIndex(index);
    FEngine->DeletePar(index);
}

void TRteRtfStrings::Clear() {
    if (FEngine)
        FEngine->Clear();
}

void TRteRtfStrings::SetUpdateState(bool updating) {
    // The text is reformatted only when an update ends, not when one begins.
    if (!updating && FEngine)
        FEngine->ReformatText(true);
}

void TRteRtfStrings::LoadFromStream(TStream& stream) {
    if (!FEngine)
        return;
    // The format is forced to AUTO for this load and restored afterwards, even when the load
    // throws, because the exception is swallowed.
    const std::string format = FEngine->TextLoadFormat;
    FEngine->TextLoadFormat = "AUTO";
    try {
        FEngine->Clear();
        FEngine->LoadFromStream(stream);
    } catch (...) {
        // the list takes what loaded
    }
    FEngine->TextLoadFormat = format;
}

void TRteRtfStrings::SaveToStream(TStream& stream) const {
    if (!FEngine)
        return;
    std::unique_ptr<TRteCustomTextWriter> writer = RteMakeWriter(DefaultReaderWriter.TextWriter);
    // The writer is initialised before use and destroyed when the call returns.
    writer->Init();
    FEngine->SaveToStreamWithWriter(stream, writer.get());
}

} // namespace kx
