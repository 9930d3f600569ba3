// The one interface through which the HTML engine reaches whoever owns a document (the viewer, the
// print routine, a test): page margins, style sheets and names of files fetched for the page, the
// progress of a load, and what a link with the keyboard focus does with a key. Every member has a
// harmless default, so an owner states only what it provides; the events are tested before each call.
#pragma once

#include "platform/core/InputTypes.h"

#include <functional>
#include <string>

namespace kx {

class TFormControlObj;
class TMemoryStream;

// A linked style sheet by name: the handler leaves the stream nullptr when it has none; a stream it
// gives stays the handler's.
using TGetStreamEvent = std::function<void(void* sender, const std::string& src, TMemoryStream*& stream)>;
// Turns a document's name for a file into the name to fetch.
using TExpandNameEvent = std::function<void(void* sender, const std::string& src, std::string& result)>;

class THtmlHost {
public:
    virtual ~THtmlHost() = default;

    // The body's margins before the page sets its own (pixels).
    virtual int MarginWidth() const { return 10; }
    virtual int MarginHeight() const { return 5; }
    // A document's name for a file as a local path or a full URL.
    virtual std::string HTMLExpandFilename(const std::string& filename) { return filename; }
    // Progress of a load in percent.
    virtual void htProgress(int /*percent*/) {}
    // The Enter key on a link that has the keyboard focus follows it.
    virtual void LinkAction(const std::string& /*url*/, const std::string& /*target*/) {}
    // Any other key on a focused link or form control: the owner's own key handling (scrolling).
    virtual void KeyDown(int /*key*/, TShiftState /*shift*/) {}
    // The mouse moved over a form control's window (window coordinates).
    virtual void ControlMouseMove(TFormControlObj* /*control*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {
    }
    // The owner prints its documents and never shows them: an animated picture is read for its
    // first frame, all that a printed page shows of it, and is not animated.
    virtual bool OnlyPrints() const { return false; }

    TGetStreamEvent OnhtStreamRequest;
    TExpandNameEvent OnExpandName;
};

} // namespace kx
