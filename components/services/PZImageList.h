// The image list of the job list view: images of one size, each with the pixels of its transparent
// colour left out, drawn by index.
#pragma once

#include "platform/graphics/Color.h"

#include <QImage>

#include <string>
#include <vector>

namespace kx {

class TBitmap;
class TCanvas;

class TPZImageList {
public:
    // An empty list of width x height images.
    TPZImageList(int width, int height);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return static_cast<int>(FImages.size()); }

    // Adds the bitmap (cut or widened to the list's size) with the pixels of maskColor left out;
    // returns its index.
    int AddMasked(TBitmap& bitmap, TColor maskColor);
    // Loads the program's bitmap resource of that name (a Qt resource ":/NAME" holding the DIB
    // without file header) and adds it masked by its transparent colour.
    int LoadBitmap(const std::string& resourceName);
    // Loads a bitmap file and adds it masked by its transparent colour.
    int LoadFromFile(const std::string& fileName);
    // Draws image index with its top-left corner at (x, y); an index outside the list draws nothing.
    void Draw(TCanvas& canvas, int x, int y, int index) const;
    void Clear() { FImages.clear(); }

private:
    int FWidth;
    int FHeight;
    std::vector<QImage> FImages; // with alpha: transparent where masked
};

} // namespace kx
