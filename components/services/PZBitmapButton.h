// The push button of the main window's command column: owner-drawn, its face painted from an
// optional bitmap through a background painter, its 3-D bevel drawn with the same bitmap brightened
// to 140 % and darkened to 60 % (without bitmap: the button colour and the system highlight and
// shadow colours). A disabled caption is drawn engraved.
#pragma once

#include "components/services/PZBackground.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GraphicsObjects.h"

#include <QPushButton>

#include <memory>
#include <string>

namespace kx {

class TPZBitmapButton : public QPushButton {
    Q_OBJECT
public:
    explicit TPZBitmapButton(QWidget* parent = nullptr);
    ~TPZBitmapButton() override;

    TBitmap& Bitmap() { return FBackground->Bitmap(); }
    void SetBitmap(const TBitmap& value) { FBackground->SetBitmap(value); }
    void LoadBitmap(const std::string& resourceName) { FBackground->LoadBitmap(resourceName); }
    TPZBackground& Background() { return *FBackground; }

    // The caption ("&" marks the accelerator) and the face colour.
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TFont& Font() { return FFont; }

    // Whether the button is drawn as the default button of its window.
    bool IsDefault() const { return FIsDefault; }
    void SetButtonStyle(bool isDefault);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Edge(const TRect& rect, int shade, TColor color);
    void DrawRaised(TRect& r);
    void DrawDefault(TRect& r);
    void DrawPressed(TRect& r);
    void Line(int x1, int y1, int x2, int y2);

    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TPZBackground> FBackground;
    TFont FFont;
    TColor FColor = clBtnFace;
    bool FIsDefault = false;
    TRect FClient;
};

} // namespace kx
