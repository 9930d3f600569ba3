/*
 * Forwards each operation of the storage component to the one text engine that it creates in its
 * constructor and owns through FText, so loading, saving, clearing and the emptiness test all act
 * on that engine.
 */
#include "richtext/model/services/RteRtfStorage.h"

namespace kx {

TRteRtfStorage::TRteRtfStorage(TComponent* owner)
    : TComponent(owner), FText(std::make_unique<TRteRTFTextIo>(this)) {}

TRteRtfStorage::~TRteRtfStorage() = default;

void TRteRtfStorage::Clear() {
    FText->Clear();
}

void TRteRtfStorage::LoadFromStream(TStream& stream) {
    FText->LoadFromStream(stream);
}

void TRteRtfStorage::LoadFromStreamWithReader(TStream* stream, TRteCustomTextReader* reader) {
    FText->LoadFromStreamWithReader(stream, reader);
}

void TRteRtfStorage::SaveToStream(TStream& stream) {
    FText->SaveToStream(stream);
}

std::uint8_t TRteRtfStorage::SaveToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer) {
    return FText->SaveToStreamWithWriter(stream, writer);
}

bool TRteRtfStorage::IsEmpty() const {
    return FText->Empty();
}

bool TRteRtfStorage::IsPlainText() const {
    // True when the engine's PlainCopy flag is set, or else when the engine itself reports plain
    // text.
    return FText->PlainCopy || FText->IsPlainText();
}

void TRteRtfStorage::SetRtfText(TRteRTFTextIo* text) {
    // Copies through Assign, so FText keeps pointing at the storage's own engine.
    FText->Assign(text);
}

} // namespace kx
