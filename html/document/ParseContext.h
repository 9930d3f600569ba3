// What a section that takes text asks of the parse that fills its document: the style of the open
// element, whether text may break, and the small capitals' own element. The parse implements it and
// sets itself on the document root while it runs.
#pragma once

#include <string>

namespace kx {

class TProperties;

// What text added to a section asks of the parse that fills the document.
class TParseContext {
public:
    virtual ~TParseContext() = default;
    // The style of the innermost open element; nullptr when none is open.
    virtual TProperties* OpenElementStyle() = 0;
    // Text is added without break opportunities.
    virtual bool TextNoBreak() const = 0;
    // Opens an element of the tag without attributes (small capitals open "small") ...
    virtual void OpenElement(const std::string& tag) = 0;
    // ... and closes the topmost open element of the tag.
    virtual void CloseElement(const std::string& tag) = 0;
};

} // namespace kx
