#include "platform/printing/CodedImage.h"

#include "platform/printing/SpoolPdf_p.h"

#include <algorithm>
#include <map>
#include <optional>

namespace kx {

namespace {

// A placeholder's image object: the eight bytes of its token and, for a placeholder drawn with a
// mask (an 8 x 8 colour image whose red samples are the token's bits), the object of that mask.
struct TPlaceholderObject {
    std::array<std::uint8_t, 8> Token{};
    std::optional<long long> Mask;
};

// The placeholder an object is, or none.
std::optional<TPlaceholderObject> FindPlaceholder(const TSpoolPdf& pdf, long long number) {
    const std::string_view dict = BodyDict(pdf.Body(number));
    if (dict.empty() || DictValue(dict, "/Subtype") != "/Image" || DictValue(dict, "/Width") != "8" ||
        DictValue(dict, "/Height") != "8")
        return std::nullopt;
    const auto bits = DictValue(dict, "/BitsPerComponent");
    const auto filter = DictValue(dict, "/Filter");
    if (filter && *filter != "/FlateDecode")
        return std::nullopt;
    TPlaceholderObject placeholder;
    std::array<std::uint8_t, 8>& token = placeholder.Token;
    if (bits == "1") {
        const auto data = pdf.DecodedStream(number);
        if (!data || data->size() < token.size() || (filter && data->size() != token.size()))
            return std::nullopt;
        std::copy_n(data->begin(), token.size(), token.begin());
        return placeholder;
    }
    auto mask = DictValue(dict, "/SMask");
    if (!mask)
        mask = DictValue(dict, "/Mask");
    if (bits != "8" || DictValue(dict, "/ColorSpace") != "/DeviceRGB" || !mask || !RefNumber(*mask))
        return std::nullopt;
    const auto data = pdf.DecodedStream(number);
    if (!data || data->size() != 8 * 8 * 3)
        return std::nullopt;
    for (size_t i = 0; i < 8 * 8; ++i)
        if (std::uint8_t((*data)[3 * i]) >= 128)
            token[i / 8] = std::uint8_t(token[i / 8] | 0x80 >> (i % 8));
    placeholder.Mask = RefNumber(*mask);
    return placeholder;
}

// What an image object stands for: a picture, or a picture's stencil (its samples 1 where the
// picture is drawn).
enum class TCodedObject { picture, stencil };

// The body of the image object that stands for a coded image; its mask (a stencil or a soft mask),
// when it has one, is the object of that number.
std::string CodedObjectBody(const TCodedImage& image, std::optional<long long> mask = std::nullopt,
                            TCodedObject kind = TCodedObject::picture) {
    const std::string w = std::to_string(image.Width), h = std::to_string(image.Height);
    std::string head = "<</Type/XObject/Subtype/Image/Width " + w + "/Height " + h;
    if (mask)
        head += (image.StencilMask ? "/Mask " : "/SMask ") + std::to_string(*mask) + " 0 R";
    if (kind == TCodedObject::stencil) {
        // An image mask paints where its samples decode to 0.
        head += "/ImageMask true/BitsPerComponent 1/Decode[1 0]/Filter/FlateDecode";
    } else if (image.Coding == TCodedImage::jpeg) {
        head += image.Components == 1   ? "/BitsPerComponent 8/ColorSpace/DeviceGray"
                : image.Components == 4 ? "/BitsPerComponent 8/ColorSpace/DeviceCMYK"
                                        : "/BitsPerComponent 8/ColorSpace/DeviceRGB";
        if (image.Components == 4 && image.Inverted)
            head += "/Decode[1 0 1 0 1 0 1 0]";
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
        // White runs are white: the filter's 0 is black, as the fax page's pixels mean it; a page
        // whose pixels count from black has its black runs decoded as 1, which is white.
        head += "/BitsPerComponent 1/ColorSpace/DeviceGray/Filter/CCITTFaxDecode/DecodeParms<</K ";
        // Group 3's lines say themselves whether they are one- or two-dimensional; no block end
        // is looked for after the page's rows.
        head += image.Coding == TCodedImage::ccittGroup4       ? "-1"
                : image.Coding == TCodedImage::ccittGroup3OneD ? "0/EndOfBlock false"
                                                               : h + "/EndOfBlock false";
        if (image.EncodedByteAlign)
            head += "/EncodedByteAlign true";
        if (image.BlackIs1)
            head += "/BlackIs1 true";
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
    struct TFound {
        long long Number;
        const TCodedImage* Image;
        std::optional<long long> Mask;
    };
    std::vector<TFound> found;
    for (const long long number : pdf.Numbers()) {
        const auto placeholder = FindPlaceholder(pdf, number);
        if (!placeholder)
            continue;
        if (const auto at = byToken.find(placeholder->Token); at != byToken.end()) {
            const TCodedImage& image = images[at->second].Image;
            // A picture with a mask needs the placeholder's mask object for it.
            const bool masked = image.SoftMask || image.StencilMask;
            if (masked && !placeholder->Mask)
                return false;
            used[at->second] = true;
            found.push_back({number, &image, masked ? placeholder->Mask : std::nullopt});
        }
    }
    if (std::find(used.begin(), used.end(), false) != used.end())
        return false;
    for (const TFound& f : found) {
        pdf.Replace(f.Number, CodedObjectBody(*f.Image, f.Mask));
        if (f.Mask && f.Image->StencilMask)
            pdf.Replace(*f.Mask, CodedObjectBody(*f.Image->StencilMask, std::nullopt, TCodedObject::stencil));
        else if (f.Mask)
            pdf.Replace(*f.Mask, CodedObjectBody(*f.Image->SoftMask));
    }
    return true;
}

} // namespace kx
