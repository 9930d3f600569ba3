#include "platform/CodedImage.h"

#include "platform/SpoolPdf_p.h"

#include <algorithm>
#include <map>
#include <optional>

namespace kx {

namespace {

// The eight bytes of the placeholder an object is, or none.
std::optional<std::array<std::uint8_t, 8>> PlaceholderToken(const TSpoolPdf& pdf, long long number) {
    const std::string_view dict = BodyDict(pdf.Body(number));
    if (dict.empty() || DictValue(dict, "/Subtype") != "/Image" || DictValue(dict, "/Width") != "8" ||
        DictValue(dict, "/Height") != "8" || DictValue(dict, "/BitsPerComponent") != "1")
        return std::nullopt;
    const auto filter = DictValue(dict, "/Filter");
    if (filter && *filter != "/FlateDecode")
        return std::nullopt;
    const auto data = pdf.DecodedStream(number);
    std::array<std::uint8_t, 8> token{};
    if (!data || data->size() < token.size() || (filter && data->size() != token.size()))
        return std::nullopt;
    std::copy_n(data->begin(), token.size(), token.begin());
    return token;
}

// The body of the image object that stands for a coded image.
std::string CodedObjectBody(const TCodedImage& image) {
    const std::string w = std::to_string(image.Width), h = std::to_string(image.Height);
    std::string head = "<</Type/XObject/Subtype/Image/Width " + w + "/Height " + h;
    if (image.Coding == TCodedImage::jpeg) {
        head += image.Components == 1 ? "/BitsPerComponent 8/ColorSpace/DeviceGray"
                                      : "/BitsPerComponent 8/ColorSpace/DeviceRGB";
        head += "/Filter/DCTDecode";
    } else if (image.Coding == TCodedImage::flate) {
        const std::string bits = std::to_string(image.BitsPerComponent);
        head += "/BitsPerComponent " + bits + "/ColorSpace";
        if (!image.Palette.empty()) {
            static const char* const hex = "0123456789ABCDEF";
            head += "[/Indexed/DeviceRGB " + std::to_string(image.Palette.size() / 3 - 1) + "<";
            for (const char c : image.Palette) {
                head += hex[std::uint8_t(c) >> 4];
                head += hex[std::uint8_t(c) & 15];
            }
            head += ">]";
        } else {
            head += image.Components == 1 ? "/DeviceGray" : "/DeviceRGB";
        }
        head += "/Filter/FlateDecode";
        if (image.Predicted)
            head += "/DecodeParms<</Predictor 15/Colors " + std::to_string(image.Components) +
                    "/BitsPerComponent " + bits + "/Columns " + w + ">>";
    } else {
        // White runs are white: the filter's 0 is black, as the fax page's pixels mean it.
        head += "/BitsPerComponent 1/ColorSpace/DeviceGray/Filter/CCITTFaxDecode/DecodeParms<</K ";
        // Group 3's lines say themselves whether they are one- or two-dimensional; no block end
        // is looked for after the page's rows.
        head += image.Coding == TCodedImage::ccittGroup4       ? "-1"
                : image.Coding == TCodedImage::ccittGroup3OneD ? "0/EndOfBlock false"
                                                               : h + "/EndOfBlock false";
        if (image.EncodedByteAlign)
            head += "/EncodedByteAlign true";
        head += "/Columns " + w + "/Rows " + h + ">>";
    }
    head += "/Length " + std::to_string(image.Data.size()) + ">>\nstream\n";
    head += image.Data;
    head += "\nendstream";
    return head;
}

} // namespace

bool EmbedCodedImages(TSpoolPdf& pdf, const std::vector<TCodedPlaceholder>& images) {
    std::map<std::array<std::uint8_t, 8>, size_t> byToken;
    for (size_t k = 0; k < images.size(); ++k)
        byToken.emplace(images[k].Token, k);
    // Every object of a placeholder takes its image: one drawn twice may have been written twice.
    std::vector<bool> used(images.size(), false);
    std::vector<std::pair<long long, const TCodedImage*>> found;
    for (const long long number : pdf.Numbers()) {
        const auto token = PlaceholderToken(pdf, number);
        if (!token)
            continue;
        if (const auto at = byToken.find(*token); at != byToken.end()) {
            used[at->second] = true;
            found.emplace_back(number, &images[at->second].Image);
        }
    }
    if (std::find(used.begin(), used.end(), false) != used.end())
        return false;
    for (const auto& [number, image] : found)
        pdf.Replace(number, CodedObjectBody(*image));
    return true;
}

} // namespace kx
