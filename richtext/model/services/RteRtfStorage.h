// A non-visual component that holds a document of its own, for example to keep a text in a form
// without an editor.
#pragma once

#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Component.h"

#include <memory>

namespace kx {

class TRteRtfStorage : public TComponent {
    Q_OBJECT
    Q_PROPERTY(kx::TRteRTFTextIo* RtfText READ GetRtfText WRITE SetRtfText)
public:
    explicit TRteRtfStorage(TComponent* owner = nullptr);
    ~TRteRtfStorage() override;

    void Clear();
    void LoadFromStream(TStream& stream);
    void LoadFromStreamWithReader(TStream* stream, TRteCustomTextReader* reader);
    void SaveToStream(TStream& stream);
    std::uint8_t SaveToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer);
    bool IsEmpty() const;
    // Whether the text is kept plain or all its characters carry one attribute.
    bool IsPlainText() const;

    TRteRTFTextIo* GetRtfText() const { return FText.get(); }
    // Copies the given engine into the storage's own.
    void SetRtfText(TRteRTFTextIo* text);

private:
    std::unique_ptr<TRteRTFTextIo> FText;
};

} // namespace kx
