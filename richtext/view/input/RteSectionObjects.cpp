// Rich-text sections placed on pages by a host: made from a stream, filled to a height, prepared
// for a rectangle and painted rotated. Painting goes through the engine's draw-text event: the
// engine lays the lines out on a small memory canvas, and a rotating writer draws every run and
// border line it reports onto the real canvas, turned about the rectangle.
#include "richtext/view/input/RteSectionObjects.h"

#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

TRteRTFTextInput* EngineOf(TRteRTFText* object) {
    return dynamic_cast<TRteRTFTextInput*>(object);
}

void LoadAuto(TRteRTFTextInput& e, TStream& stream) {
    TValueScope<std::string> format(e.TextLoadFormat, std::string("AUTO"));
    e.LoadFromStream(stream);
}

// Angles in degrees: 0 counts as a whole turn, more than a turn is reduced by one.
int NormalAngle(int angle) {
    if (angle == 0)
        return 360;
    while (angle > 360)
        angle -= 360;
    return angle;
}

bool QuarterTurn(int angle) {
    const int a = NormalAngle(angle);
    return a == 90 || a == 270;
}

// Sets the engine's logical and screen size to the rectangle (turned for a quarter turn) with the
// layout width in twips at the canvas's resolution.
void TakeRectangle(TRteRTFTextInput& e, TCanvas* canvas, const TRect& rect, int angle) {
    int w = rect.Width(), h = rect.Height();
    if (QuarterTurn(angle))
        std::swap(w, h);
    const int ppi = canvas ? std::max(canvas->Font.PixelsPerInch(), 1) : std::max(e.ScreenPPI, 1);
    e.LogWidth = w;
    e.LogHeight = h;
    e.ScreenWidth = w;
    e.ScreenHeight = h;
    e.LayoutWidthPixels = w;
    e.TableWidthTw = MulDiv(w, 1440, ppi);
    e.WordWrap = true;
}

// Draws what the engine reports onto the target canvas, turned about the rectangle.
class TRotatingWriter {
public:
    TRotatingWriter(TCanvas& target, const TRect& rect, int angle, TRteRTFTextInput& engine)
        : FTarget(target), FRect(rect), FAngle(NormalAngle(angle)), FEngine(engine) {
        const double a = FAngle * std::numbers::pi / 180.0;
        FCos = std::cos(a);
        FSin = std::sin(a);
        // The turned layout box is moved back into the rectangle.
        const int w = rect.Width(), h = rect.Height();
        switch (FAngle) {
        case 90:
            FShift = TPoint{0, h};
            break;
        case 180:
            FShift = TPoint{w, h};
            break;
        case 270:
            FShift = TPoint{w, 0};
            break;
        default:
            break;
        }
    }

    void operator()(TRteRTFTextPaint*, const TRteDrawTextEventPar& p) {
        switch (p.Mode) {
        case wdtChar:
            Text(p);
            break;
        case wdtHLine:
        case wdtVLine:
        case wdtHBLine:
        case wdtVRLine:
            Line(p);
            break;
        default:
            // Start and end marks of lines, paragraph backgrounds and the rest are not drawn.
            break;
        }
    }

private:
    // A point of the layout, turned counter-clockwise about the rectangle's origin.
    TPoint Turn(int x, int y) const {
        if (FAngle == 360)
            return TPoint{FRect.Left + int(x * FScale), FRect.Top + int(y * FScale)};
        const double sx = x * FScale, sy = y * FScale;
        const double tx = sx * FCos + sy * FSin, ty = -sx * FSin + sy * FCos;
        return TPoint{FRect.Left + FShift.X + int(std::lround(tx)),
                      FRect.Top + FShift.Y + int(std::lround(ty))};
    }

    void Text(const TRteDrawTextEventPar& p) {
        if (p.Text.empty())
            return;
        std::string face = p.FontName;
        if (face.empty() && p.Line && p.Line->HasAttrs() && p.Pos >= 0 && p.Pos < p.Line->Len)
            face = FEngine.Header()->FontNames[p.Line->Attrs[std::size_t(p.Pos)].Font];
        QFont font(QString::fromStdString(face));
        font.setPixelSize(std::max(int(std::abs(p.FontHeight) * FScale), 1));
        font.setWeight((p.Style & rtedtBold) ? QFont::Bold : QFont::Normal);
        font.setItalic(p.Style & rtedtItalic);
        font.setUnderline(p.Style & rtedtUnderline);
        font.setStrikeOut(p.Style & rtedtStrikeOut);
        const QString text = QString::fromUcs4(p.Text.data(), qsizetype(p.Text.size()));
        const QFontMetrics metrics(font);
        const int width = std::max(metrics.horizontalAdvance(text), 1);
        const int ascent = metrics.ascent(), height = metrics.height();
        // The run is drawn on a transparent picture, turned, and laid onto the canvas with its
        // base line's start on the turned start point.
        const int side = int(std::ceil(std::hypot(width, height))) + 2;
        QImage picture(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.translate(side, side);
            painter.rotate(-(FAngle % 360));
            painter.setFont(font);
            painter.setPen(ToQColor(p.Color));
            painter.drawText(0, 0, text);
        }
        const TPoint start = Turn(p.Rect.Left, p.Rect.Top + ascent);
        FTarget.DrawImage(TRect{start.X - side, start.Y - side, start.X + side, start.Y + side}, picture,
                          picture.rect(), SRCCOPY);
    }

    void Line(const TRteDrawTextEventPar& p) {
        const bool horizontal = p.Mode == wdtHLine || p.Mode == wdtHBLine;
        const int width = std::max(horizontal ? p.Rect.Height() : p.Rect.Width(), 1);
        std::array<TPoint, 2> points = {Turn(p.Rect.Left, p.Rect.Top),
                                        horizontal ? Turn(p.Rect.Right, p.Rect.Top)
                                                   : Turn(p.Rect.Left, p.Rect.Bottom)};
        FTarget.Pen.SetStyle(psSolid);
        FTarget.Pen.SetWidth(std::max(int(width * FScale), 1));
        FTarget.Pen.SetColor(p.Color);
        FTarget.Polyline(points);
    }

    TCanvas& FTarget;
    TRect FRect;
    int FAngle;
    TRteRTFTextInput& FEngine;
    double FCos = 1, FSin = 0;
    double FScale = 1.0; // the memory canvas has the target's resolution
    TPoint FShift;
};

} // namespace

TRteRTFTextInput* RteFOnCreateRTFObject(TComponent* owner, TStream* stream) {
    auto engine = std::make_unique<TRteRTFTextInput>(owner);
    engine->InsertPointAttr->SetHidden(true);
    engine->WYSIWYG = true;
    engine->EmbeddedText = true;
    if (stream)
        LoadAuto(*engine, *stream);
    return engine.release();
}

void RteFOnUpdateRTFObject(TRteRTFText* object, TStream* stream) {
    TRteRTFTextInput* e = EngineOf(object);
    if (!e || !stream)
        return;
    stream->SetPosition(0);
    e->Clear();
    LoadAuto(*e, *stream);
}

bool RteFOnLoadRTFSection(TRteRTFText* object, TStream* overflow, int& height,
                          const TRteSectionSource& source, int& position) {
    TRteRTFTextInput* e = EngineOf(object);
    if (!e)
        return false;
    height = 0;
    if (TStream* const* stream = std::get_if<TStream*>(&source); stream && *stream) {
        e->Clear();
        LoadAuto(*e, **stream);
    } else if (TRteRTFText* const* from = std::get_if<TRteRTFText*>(&source); from && *from) {
        auto* src = dynamic_cast<TRteRTFTextIo*>(*from);
        if (!src || src == e)
            return false;
        src->SetPosition(position, -1, -1, -1);
        e->Clear();
        e->Header()->Assign(*src->Header());
        e->Header()->ReCalculateTabs();
        TValueScope<TRteRTFTextIo*> copying(e->CopySource, src);
        e->FastAppendText(src->CPPar, nullptr);
        // The part starts at the source's cursor: what stands before it in its paragraph goes.
        if (e->FirstPar && src->CPPar) {
            int before = src->CPPos;
            for (TLine* l = src->CPPar->FirstLine; l && l != src->CPLine; l = l->Next)
                before += l->Len;
            // An empty first paragraph of the cleared text stays in front of the appended ones.
            TParagraph* first = e->FirstPar;
            while (first->Next && first->FirstLine && first->FirstLine->Len == 0 && !first->FirstLine->Next)
                first = first->Next;
            if (first != e->FirstPar)
                e->DeletePar(0);
            if (before > 0)
                e->DeleteTextAt(e->FirstPar, 0, before);
        }
    } else {
        return false;
    }
    e->PaintMode = TRtePaintMode{prOnlyPaintLine};
    e->ReformatAll();
    e->Set_TopOffset(nullptr);
    // The lines that fit: up to the first one (after at least one character) whose bottom
    // reaches the height less three units.
    const int limit = e->LogHeight - 3;
    int count = 0, bottom = 0;
    TParagraph* stopPar = nullptr;
    TLine* stopLine = nullptr;
    for (TParagraph* p = e->FirstPar; p && !stopLine; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            const int lineBottom = l->Y + l->Height;
            if (count > 0 && lineBottom >= limit) {
                stopPar = p;
                stopLine = l;
                break;
            }
            count += l->Len;
            bottom = lineBottom;
        }
        if (!stopLine && p->Next)
            ++count; // the paragraph's end
    }
    position += count;
    height = bottom;
    if (!stopLine)
        return false;
    // The rest is selected, kept for the next section and deleted here.
    e->CPPar = stopPar;
    e->CPLine = stopLine;
    e->CPPos = 0;
    TParagraph* lastPar = stopPar;
    while (lastPar->Next)
        lastPar = lastPar->Next;
    TLine* lastLine = lastPar->FirstLine;
    while (lastLine && lastLine->Next)
        lastLine = lastLine->Next;
    e->Mark_Selection(stopPar, stopLine, 0, false, false);
    e->Mark_Selection(lastPar, lastLine, lastLine ? lastLine->Len : 0, true, false);
    const bool left = e->Selected();
    if (overflow && left)
        e->SaveSelectionToStream(*overflow);
    e->DeleteSelection();
    return left;
}

void RteFOnCanvasToRTFObject(TRteRTFText* object, TCanvas* canvas, const TRect& rect, bool fullZoom, int zoom,
                             int angle) {
    TRteRTFTextInput* e = EngineOf(object);
    if (!e)
        return;
    e->PaintMode = TRtePaintMode{prOnlyPaintLine, prWait};
    TakeRectangle(*e, canvas, rect, angle);
    if (!canvas)
        return;
    e->SetCanvas(canvas);
    e->ScrollX = 0;
    e->ScrollY = 0;
    e->Zooming = fullZoom ? 100 : zoom;
    e->PaintMode = TRtePaintMode{prOnlyPaintLine, prNoCursor, prNoScrolling, prIgnoreHeight};
    e->ReformatAll();
}

void RteFOnRenderRTFObject(TRteRTFText* object, TCanvas* canvas, const TRect& rect, bool fullZoom, int zoom,
                           int angle) {
    TRteRTFTextInput* e = EngineOf(object);
    if (!e || !canvas)
        return;
    if (e->PaintMode.Has(prWait)) {
        RteFOnCanvasToRTFObject(e, canvas, rect, fullZoom, zoom, angle);
        if (e->PaintMode.Has(prWait))
            return;
    }
    // The engine paints on a small compatible picture; the writer draws on the real canvas.
    QImage memory(100, 100, QImage::Format_RGB32);
    const int ppi = std::max(canvas->Font.PixelsPerInch(), 1);
    TCanvas memoryCanvas(&memory, ppi, ppi);
    TCanvas* const savedCanvas = e->Canvas();
    TValueScope<TRteDrawTextEvent> writer(e->OnDrawText, TRotatingWriter(*canvas, rect, angle, *e));
    struct TRestore {
        TRteRTFTextInput& E;
        TCanvas* Canvas;
        ~TRestore() { E.SetCanvas(Canvas); }
    } restore{*e, savedCanvas};
    e->SetCanvas(&memoryCanvas);
    TakeRectangle(*e, canvas, rect, angle);
    e->Zooming = fullZoom ? 100 : zoom;
    e->PaintMode = TRtePaintMode{prOnlyPaintLine, prNoCursor, prNoScrolling, prIgnoreHeight};
    const int limit = e->LogHeight - 3;
    for (TParagraph* p = e->FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (l->Y + l->Height >= limit && l != e->FirstPar->FirstLine)
                return;
            e->Paint_line(p, l);
        }
}

} // namespace kx
