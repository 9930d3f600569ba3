// A document root with the default fonts of the viewer, a host that records what reaches it, and a
// parser to build pages into the root.
#pragma once

#include "TreeDump.h"
#include "html/document/SectionList.h"
#include "html/parser/HtmlParser.h"
#include "platform/core/Stream.h"

#include <map>
#include <string>
#include <vector>

namespace kx::test {

// Host for tests that answers fixed margins and keeps every link action and key it receives, so a
// test can read back what the document sent.
class TRecordingHost : public THtmlHost {
public:
    int MarginWidth() const override { return 10; }
    int MarginHeight() const override { return 5; }
    std::string HTMLExpandFilename(const std::string& filename) override {
        // With no Folder, or a name starting with '/', the name comes back unchanged; otherwise it
        // is joined to Folder, e.g. Folder "/tmp/x" and "a.png" give "/tmp/x/a.png".
        return Folder.empty() || (!filename.empty() && filename[0] == '/') ? filename
                                                                           : Folder + "/" + filename;
    }
    void LinkAction(const std::string& url, const std::string& target) override {
        // Stored as "url|target", so an empty target still leaves the bar, e.g. "next.htm|".
        Actions.push_back(url + "|" + target);
    }
    // Only the key code is kept; the shift state is dropped.
    void KeyDown(int key, TShiftState /*shift*/) override { Keys.push_back(key); }
    std::string Folder;
    std::vector<std::string> Actions;
    std::vector<int> Keys;
};

// Host is declared before Root, so it is built before Root takes its address and is destroyed
// after Root.
struct TTestDocument {
    TRecordingHost Host;
    TSectionList Root;
    THtmlParser Parser;
    explicit TTestDocument(QWidget* surface = nullptr) : Root(&Host, surface) {
        Root.SetFonts("Times New Roman", "Courier New", 12, clBlack, clBlue, clPurple, clRed, clWhite, false,
                      true, DEFAULT_CHARSET, 5, 10);
    }
    void Parse(const std::string& html, TIncludeType include = {}, TSoundType sound = {}, TMetaType meta = {},
               TLinkType link = {}) {
        // Clearing and then setting the constructor's fonts again gives every parse the same
        // starting fonts, even after an earlier page.
        Root.Clear();
        Root.SetFonts("Times New Roman", "Courier New", 12, clBlack, clBlue, clPurple, clRed, clWhite, false,
                      true, DEFAULT_CHARSET, 5, 10);
        // Callbacks left at their {} defaults reach the parser as empty handlers.
        Parser.ParseHTMLString(html, Root, std::move(include), std::move(sound), std::move(meta),
                               std::move(link));
    }
    std::string Dump() const { return DumpTree(Root); }
};

} // namespace kx::test
