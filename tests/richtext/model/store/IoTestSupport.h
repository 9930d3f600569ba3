// The load and save level under test: an engine with the test layout level and the input level's
// selection handling, readers and writers that record which class the format choice made, and a
// fixture that points the default reader and writer names at them.
#pragma once

#include "../reading/ReaderTestSupport.h"
#include "StoreTest.h"
#include "richtext/model/reading/RteTextReader.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>

namespace kx::test {

// The input level's part the load and save level calls: selection ends are set and deleted.
class TIoTestEngine : public TTestLevel<TRteRTFTextIo> {
public:
    using TTestLevel<TRteRTFTextIo>::TTestLevel;

    void Mark_Selection(TParagraph* par, TLine* line, int pos, bool markEnd, bool) override {
        if (!par) {
            SelPar1 = SelPar2 = nullptr;
            SelLine1 = SelLine2 = nullptr;
            SelPos1 = SelPos2 = 0;
            return;
        }
        (markEnd ? SelPar2 : SelPar1) = par;
        (markEnd ? SelLine2 : SelLine1) = line;
        (markEnd ? SelPos2 : SelPos1) = pos;
    }
    int DeleteSelection() override {
        ++DeleteSelectionCalls;
        if (!SelPar1 || !SelPar2)
            return 0;
        // The cursor goes to the start of the selection.
        CPPar = SelReversed ? SelPar2 : SelPar1;
        CPLine = SelReversed ? SelLine2 : SelLine1;
        CPPos = SelReversed ? SelPos2 : SelPos1;
        DeleteSection(SelPar1, SelPar2, SelLine1, SelLine2, SelPos1, SelPos2);
        Mark_Selection(nullptr, nullptr, 0, false, true);
        return 1;
    }
    bool HasStyleCollection() const override { return StyleCollection; }

    int DeleteSelectionCalls = 0;
    bool StyleCollection = false;
};

// The class name the last load or save created.
inline std::string& LastClassUsed() {
    static std::string name;
    return name;
}

// A plain-text reader under another class name that notes its use.
class TRecordingReader : public TRteTextReader {
public:
    explicit TRecordingReader(std::string name) : FName(std::move(name)) {}
    std::string ClassName() const override { return FName; }
    int Parse(TStream& stream, TParagraph*& firstPar) override {
        LastClassUsed() = FName;
        return TRteTextReader::Parse(stream, firstPar);
    }

private:
    std::string FName;
};

// A writer of the range as UTF-8, paragraphs ended by CR LF, between a header and a footer text.
// It notes its use and its settings; NextResult makes WriteText fail with a code.
class TTestWriter : public TRteCustomTextWriter {
public:
    TTestWriter(std::string name, std::string header, std::string footer)
        : FName(std::move(name)), FHeader(std::move(header)), FFooter(std::move(footer)) {}
    std::string ClassName() const override { return FName; }

    void Init() override {
        ++InitCalls;
        LastClassUsed() = FName;
    }
    int WriteHeader(TStream& stream) override {
        Stream = &stream;
        return Put(FHeader);
    }
    int WriteText(TStream& stream) override {
        Stream = &stream;
        if (NextResult() != 0)
            return std::exchange(NextResult(), 0);
        if (!StartPar)
            return 6;
        std::u32string text;
        for (TParagraph* p = StartPar; p; p = p->Next) {
            for (TLine* l = p == StartPar && StartLine ? StartLine : p->FirstLine; l; l = l->Next) {
                const int from = p == StartPar && l == StartLine ? StartPos : 0;
                const bool last = EndPar && p == EndPar && l == EndLine;
                const int to = last ? EndPos : l->Len;
                text.append(l->Chars.data() + from, std::size_t(std::max(to - from, 0)));
                if (last)
                    return Put(Utf32ToUtf8(text));
            }
            if (p == EndPar)
                break;
            if (p->Next)
                text += U"\r\n";
        }
        return Put(Utf32ToUtf8(text));
    }
    int WriteFooter(TStream& stream) override {
        Stream = &stream;
        return Put(FFooter);
    }

    static int& NextResult() {
        static int result = 0;
        return result;
    }
    int InitCalls = 0;

private:
    int Put(const std::string& s) {
        return Stream->Write(s.data(), std::int64_t(s.size())) == std::int64_t(s.size()) ? 0 : 5;
    }

    std::string FName, FHeader, FFooter;
};

// Registers the recording classes once: readers "TTestRtfR", "TTestHtmlR", "TTestTextR"; writers
// "TTestRtfW" (the text in "{\rtf1 " and "}"), "TTestHtmlW", "TTestTextW".
inline void RegisterTestIoClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* name : {"TTestRtfR", "TTestHtmlR", "TTestTextR"})
            RteRegisterClass(name,
                             [name] { return std::unique_ptr<TRtePersistent>(new TRecordingReader(name)); });
        RteRegisterClass("TTestRtfW", [] {
            return std::unique_ptr<TRtePersistent>(new TTestWriter("TTestRtfW", "{\\rtf1 ", "}"));
        });
        RteRegisterClass("TTestHtmlW", [] {
            return std::unique_ptr<TRtePersistent>(new TTestWriter("TTestHtmlW", "<p>", ""));
        });
        RteRegisterClass("TTestTextW", [] {
            return std::unique_ptr<TRtePersistent>(new TTestWriter("TTestTextW", "", ""));
        });
    });
}

// Points the default reader and writer names at the recording classes for one test.
class TIoTest : public TStoreTestOf<TIoTestEngine> {
protected:
    void SetUp() override {
        RegisterTestIoClasses();
        Saved = DefaultReaderWriter;
        DefaultReaderWriter.RTFReader = "TTestRtfR";
        DefaultReaderWriter.HTMLReader = "TTestHtmlR";
        DefaultReaderWriter.TextReader = "TTestTextR";
        DefaultReaderWriter.RTFWriter = "TTestRtfW";
        DefaultReaderWriter.HTMLWriter = "TTestHtmlW";
        DefaultReaderWriter.TextWriter = "TTestTextW";
        LastClassUsed().clear();
    }
    void TearDown() override {
        DefaultReaderWriter = Saved;
        TStoreTestOf<TIoTestEngine>::TearDown();
    }

    // Loads the bytes through the format choice and answers the reader class used.
    std::string Load(const std::string& bytes, const std::string& format = "AUTO") {
        E.Clear();
        E.TextLoadFormat = format;
        TStringStream s(bytes);
        LastClassUsed().clear();
        E.LoadFromStream(s);
        return LastClassUsed();
    }
    std::string Save() {
        TStringStream s;
        E.SaveToStream(s);
        return s.DataString();
    }

    TDefaultReaderWriter Saved;
};

} // namespace kx::test
