// The pictures of a PDF file as poppler reads them back: pdfimages -list gives each picture's kind
// and object, pdfimages -png -j its pixels (a JPEG picture's data as the file holds it), in the
// order they are drawn, each with its mask (its transparency: a soft mask, or a stencil mask) when it
// has one.
#pragma once

#include "support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kx::test {

struct TPdfPicture {
    int Page = 0;
    std::string Kind; // colour space, bits per component and coding: "rgb 8 image", "gray 1 jpeg", ...
    int Object = 0;   // the image object drawn
    QImage Pixels;    // as pdfimages -png writes them
    std::string File; // what pdfimages wrote: a PNG file, or a JPEG picture's own data
    QImage Mask;      // the mask's grey levels (0 clear); null when the picture has none
    // "smask" for a soft mask, "mask" for a stencil mask (of one bit, 0 clear and 255 opaque here),
    // empty when the picture has none.
    std::string MaskType;
};

inline std::vector<TPdfPicture> ReadPdfPictures(const std::string& pdf) {
    // Every image object of the list, masks too: pdfimages writes a file for each, in this order.
    std::vector<TPdfPicture> pictures;
    std::vector<bool> drawn;
    std::vector<std::string> types;
    // page num type width height color comp bpc enc interp object ID ...
    std::istringstream list(RunTool("pdfimages", {"-list", pdf}).Output);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        if (fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >>
                object &&
            std::isdigit(static_cast<unsigned char>(page[0]))) {
            pictures.push_back(
                {std::stoi(page), color + " " + bpc + " " + enc, std::stoi(object), {}, {}, {}, {}});
            drawn.push_back(type == "image");
            types.push_back(type);
        }
    }
    TempDir dir;
    EXPECT_EQ(RunTool("pdfimages", {"-png", "-j", pdf, dir / "p"}).ExitCode, 0);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files.size(), pictures.size());
    for (size_t i = 0; i < files.size() && i < pictures.size(); ++i) {
        pictures[i].Pixels = QImage(QString::fromStdString(files[i].string()));
        pictures[i].File = ReadFileBytes(files[i].string());
    }
    // A mask comes right after its picture.
    std::vector<TPdfPicture> images;
    for (size_t i = 0; i < pictures.size(); ++i)
        if (drawn[i]) {
            images.push_back(std::move(pictures[i]));
        } else if ((types[i] == "smask" || types[i] == "mask") && i > 0 && drawn[i - 1]) {
            images.back().Mask = pictures[i].Pixels.convertToFormat(QImage::Format_Grayscale8);
            images.back().MaskType = types[i];
            // pdfimages writes the pixels a stencil mask paints black.
            if (types[i] == "mask")
                images.back().Mask.invertPixels();
        }
    return images;
}

// The largest difference of a colour channel between two pictures of one size; 256 when their sizes
// differ.
inline int PixelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace kx::test
