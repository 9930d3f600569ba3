// A font as the editor's programming interface sees it: name, size, style and colours. The engine
// owns two. The default font is a template that the engine copies into its current attribute when
// the text is cleared; the text font is linked to the engine, so that reading it reads the current
// attribute and setting it changes the current attribute and the selection.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/graphics/Color.h"

#include <string>

namespace kx {

class TFont;
class TRteRTFTextInput;

// The colour value that means "no colour".
constexpr TColor RteNoColor = TColor(0x1FFFFFFF);

class TRteFont {
public:
    TRteFont() = default;
    virtual ~TRteFont() = default;
    TRteFont(const TRteFont&) = delete;
    TRteFont& operator=(const TRteFont&) = delete;

    // Arial 11, no colours, no styles, any character set.
    void Clear();

    TColor GetColor();
    void SetColor(TColor c);
    TColor GetBKColor();
    void SetBKColor(TColor c);
    std::string GetName();
    void SetName(const std::string& s);
    int GetSize();
    void SetSize(int n);
    TWrtStyles GetStyle();
    void SetStyle(TWrtStyles s);

    // A TRteFont source assigns itself into this one; a TFont gives name, size, colour and style.
    virtual void Assign(const TRteFont& source) { source.AssignTo(*this); }
    virtual void Assign(const TFont& source);
    // Style, size, name, colour and background through the destination's setters.
    virtual void AssignTo(TRteFont& dest) const;
    virtual void AssignTo(TFont& dest) const;

    // Makes the font a view of the engine's current attribute (nil: a plain template again).
    void Link(TRteRTFTextInput* engine) { FEngine = engine; }
    TRteRTFTextInput* Engine() const { return FEngine; }

    bool UseBKColor = false;
    int Charset = -1; // the character set used when the name enters the font table; -1: any

private:
    TColor FColor = RteNoColor;
    TColor FBKColor = RteNoColor;
    int FSize = 11;
    std::string FName = "Arial";
    TWrtStyles FStyle;
    TRteRTFTextInput* FEngine = nullptr;
};

} // namespace kx
