// A text engine seen as a list of strings, one per paragraph, so that code written for string
// lists can read and fill a document. The strings are UTF-8; the list is always saved as plain
// text.
#pragma once

#include "platform/core/StringList.h"

#include <string>

namespace kx {

class TRteRTFTextIo;

class TRteRtfStrings : public TStrings {
public:
    // The engine is shown, not owned.
    explicit TRteRtfStrings(TRteRTFTextIo* engine = nullptr) : FEngine(engine) {}

    TRteRTFTextIo* Engine() const { return FEngine; }
    void SetEngine(TRteRTFTextIo* engine) { FEngine = engine; }

    // An empty document is one empty paragraph, so one string.
    int Count() const override;
    const std::string& Get(int index) const override;
    void Put(int index, const std::string& s) override;
    // A new paragraph at index (before the paragraph that had it), in the engine's current attribute.
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    // Loads as "AUTO" into the cleared engine; a failed load is not passed on.
    void LoadFromStream(TStream& stream) override;
    // Writes the paragraphs as plain text through the text writer.
    void SaveToStream(TStream& stream) const override;

protected:
    void SetUpdateState(bool updating) override;

private:
    void CheckIndex(int index) const;

    TRteRTFTextIo* FEngine = nullptr;
    mutable std::string FCurrent; // the string Get answered last
};

} // namespace kx
