// TSpoolPdf: the PDF file that QPdfWriter wrote for a document, read object by object, so that the
// printer can put coded images and compact text into it before the file goes to the scheduler.
// Writing packs every object that is not a stream into one compressed object stream and ends
// with a compressed cross-reference stream (PDF 1.5).
#pragma once

#include "platform/printing/CodedImage.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TSpoolTextRuns;

class TSpoolPdf {
public:
    // Reads the file; false when it is not laid out as QPdfWriter lays out its files.
    bool Read(const std::string& path);
    // Writes the objects as they now are over the file (this process's own spool file, never
    // followed through a link); false when it cannot be written, errno then telling why (0 for
    // a table too large for the file).
    bool Write(const std::string& path) const;

    // The numbers of the objects in use, in the order of the file.
    std::vector<long long> Numbers() const;
    // What an object holds between "N G obj" and "endobj" (a stream: its dictionary, "stream",
    // the data and "endstream"); empty for an object that is not there.
    std::string_view Body(long long number) const;
    // The data of a stream object as it stands in the file (its length as its dictionary says);
    // none when the object is no stream.
    std::optional<std::string_view> StreamData(long long number) const;
    // The data of a stream object decoded: inflated when its filter is FlateDecode (without
    // parameters), as it stands when it has none; none for other filters or damaged data. The
    // data stays within the allocation limit.
    std::optional<std::string> DecodedStream(long long number) const;
    // Replaces what an object holds. A stream whose length was an object of its own leaves that
    // object out of the file.
    void Replace(long long number, std::string body);
    // Leaves an object out of the file.
    void Drop(long long number);

private:
    struct TObject {
        long long Number = 0;
        std::string_view Original; // the body as read
        std::optional<std::string> Replacement;
        bool Dropped = false;
    };
    bool Parse(std::string_view pdf);
    const TObject* Find(long long number) const;
    TObject* Find(long long number);

    std::string FData;             // the file's bytes
    std::vector<TObject> FObjects; // in the order of the file
    std::map<long long, size_t> FIndex;
    std::string FHeader;         // what comes before the first object
    std::string FTrailerEntries; // the trailer's entries but its size, each after a blank
    long long FSize = 0;         // the trailer's size: one more than the highest number
};

// ---- reading the objects' syntax ----

// Past white space and comments from pos.
size_t SkipPdfSpace(std::string_view s, size_t pos);
// The end of the token at pos (no white space there): a name, a number or keyword, a string, or a
// whole array or dictionary; s.size() when it runs past the end.
size_t SkipPdfToken(std::string_view s, size_t pos);

// The value of a key at the top level of a dictionary ("<<" ... ">>", or a body that begins with
// one): "n g R", a name, a number, an array "[...]" or a dictionary "<<...>>" as written; none
// when the key is not there.
std::optional<std::string_view> DictValue(std::string_view dict, std::string_view key);
// The keys and values at the top level of a dictionary, in their order.
std::vector<std::pair<std::string_view, std::string_view>> DictEntries(std::string_view dict);
// The dictionary with the key's entry set to the value (replaced where it was, else added at the
// end); an empty value removes the entry.
std::string WithEntry(std::string_view dict, std::string_view key, std::string_view value);
// The items of an array "[...]" as written, a reference "n g R" one item; none for another value.
std::vector<std::string_view> ArrayItems(std::string_view array);
// The object number of a reference "n g R"; none for another value.
std::optional<long long> RefNumber(std::string_view value);
// The dictionary of a body: from its "<<" up to the matching ">>"; empty when there is none.
std::string_view BodyDict(std::string_view body);
// A stream body of a dictionary (its entries, without "<<" and ">>", and without a length) and
// data that FlateDecode codes.
std::string FlateStreamBody(std::string_view entries, std::string_view data);
// Data coded with zlib; empty when it cannot be coded.
std::string Deflated(std::string_view bytes, int level);

// ---- what the printer does to the file ----

// Puts each placeholder's coded image in place of its image object. False (the file unchanged)
// when a placeholder is missing.
bool EmbedCodedImages(TSpoolPdf& pdf, const std::vector<TCodedPlaceholder>& images);
// Makes the text of the pages cheap to print: the glyphs that QPdfWriter places one by one become
// one string per line, placed as before, and each embedded TrueType subset of at most 256 glyphs
// becomes a simple font of one-byte codes that keeps its glyphs, widths and text (ToUnicode).
// What is written in another way than expected stays as it is. The runs that the printer's canvas
// recorded go in place of their marks (see TSpoolTextRuns); when one of them cannot, the file
// is not fit to print.
enum class TTextCompaction { Unchanged, Changed, RunsMissing };
TTextCompaction CompactText(TSpoolPdf& pdf, const TSpoolTextRuns* recorded = nullptr);

} // namespace kx
