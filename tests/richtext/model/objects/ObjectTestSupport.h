// Helpers of the embedded-object suites: bytes of streams, a canvas that counts as paper, colours
// of painted pictures, and the pictures of an RTF file taken out with their keywords.
#pragma once

#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "../store/StoreChecker.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace kx::test {

// The engine level the objects read their view of the engine from (printing, page numbers, paint
// modes, the editor's events).
using TObjectEngine = TTestLevel<TRteRTFTextIo>;

// A canvas on an image that answers as a printer does, so that objects paint as on paper.
class TPaperCanvas : public TCanvas {
public:
    explicit TPaperCanvas(QImage* image) : TCanvas(image) {}
    int GetDeviceCaps(int index) const override {
        return index == TECHNOLOGY ? DT_RASPRINTER : TCanvas::GetDeviceCaps(index);
    }
};

// An image of the size filled with one colour.
inline QImage FilledImage(int w, int h, QColor color = Qt::white) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Whether a pixel is near the colour (JPEG and scaling move colours a little).
inline bool Near(QRgb pixel, QColor expected, int tolerance = 60) {
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// The four squares of the quad fixture in the rectangle r of an image: red, green, blue, yellow
// at the centres of the rectangle's quarters.
inline bool ShowsQuad(const QImage& image, const QRect& r) {
    const int x1 = r.left() + r.width() / 4, x2 = r.left() + 3 * r.width() / 4;
    const int y1 = r.top() + r.height() / 4, y2 = r.top() + 3 * r.height() / 4;
    return Near(image.pixel(x1, y1), Qt::red) && Near(image.pixel(x2, y1), Qt::green) &&
           Near(image.pixel(x1, y2), Qt::blue) && Near(image.pixel(x2, y2), Qt::yellow);
}

// The RTF writer's hexadecimal output, into the same stream.
inline TRteHexDataWriter HexInto(TStream& stream) {
    return [&stream](const void* buffer, int count) {
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        std::string hex;
        for (int i = 0; i < count; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b[i]);
            hex += two;
        }
        stream.WriteString(hex);
    };
}

inline std::string WriteRtf(TRteOImage& image) {
    TStringStream s;
    image.HexDataWriter = HexInto(s);
    image.WriteRTFCode(s);
    return s.DataString();
}

struct TRtfPicture {
    TRtePictureProps Props;
    std::string Data; // as the RTF reader hands it over (22 free bytes before a metafile)
};

// The \pict groups of an RTF text with their size keywords and data.
inline std::vector<TRtfPicture> ExtractRtfPictures(const std::string& rtf) {
    std::vector<TRtfPicture> pictures;
    for (std::size_t at = rtf.find("{\\pict"); at != std::string::npos; at = rtf.find("{\\pict", at + 1)) {
        TRtfPicture pic;
        pic.Props.ScaleX = pic.Props.ScaleY = 0;
        std::string hex;
        int depth = 0;
        std::size_t i = at;
        for (; i < rtf.size(); ++i) {
            const char c = rtf[i];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0)
                    break;
            } else if (c == '\\' && depth == 1) {
                std::size_t j = i + 1;
                std::string word;
                while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                    word += rtf[j++];
                std::string digits;
                while (j < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-'))
                    digits += rtf[j++];
                const int n = digits.empty() ? 0 : std::atoi(digits.c_str());
                TRtePictureProps& p = pic.Props;
                if (word == "pngblip")
                    p.Kind = rtepkPNGBlip;
                else if (word == "jpegblip")
                    p.Kind = rtepkJPEGBlip;
                else if (word == "emfblip")
                    p.Kind = rtepkEMFBlip;
                else if (word == "dibitmap")
                    p.Kind = rtepkDIBitmap;
                else if (word == "wmetafile") {
                    p.Kind = rtepkWMetafile;
                    p.MapMode = n;
                } else if (word == "picw")
                    p.PicW = n;
                else if (word == "pich")
                    p.PicH = n;
                else if (word == "picwgoal")
                    p.PicWGoal = n;
                else if (word == "pichgoal")
                    p.PicHGoal = n;
                else if (word == "picscalex")
                    p.ScaleX = n;
                else if (word == "picscaley")
                    p.ScaleY = n;
                else if (word == "wbmbitspixel")
                    p.BitsPerPixel = n;
                i = j - 1;
                if (j < rtf.size() && rtf[j] == ' ')
                    i = j;
            } else if (depth == 1 && std::isxdigit(static_cast<unsigned char>(c))) {
                hex += c;
            }
        }
        if (pic.Props.Kind == rtepkWMetafile)
            pic.Data.assign(22, '\0');
        for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
            pic.Data += char(std::stoi(hex.substr(k, 2), nullptr, 16));
        pictures.push_back(pic);
    }
    return pictures;
}

// The HTML reader's side while an object reads its tag: the tag's parameters as given.
struct TFakeHtmlReader : TRteHTMLObjectReader {
    std::map<std::string, std::string> Params;
    bool Verbatim = false;
    const char* TagParam(const std::string& name) const override {
        auto it = Params.find(name);
        return it == Params.end() ? nullptr : it->second.c_str();
    }
    void SetVerbatim(bool on) override { Verbatim = on; }
};

inline std::string StreamBytes(TMemoryStream& s) {
    return std::string(static_cast<const char*>(s.Memory()), std::size_t(s.Size()));
}

} // namespace kx::test
