/*
 * Resolves the colour values of the drawing code into RGB and Qt colours. A system colour is
 * stored as a negative TColor with its index in the low byte. When a desktop platform is running,
 * it is looked up in the application's palette. Otherwise, and for indices the palette mapping
 * does not cover, it comes from a fixed table of defaults. ToQColor and FromQColor convert between
 * TColor and QColor; FromQColor drops alpha.
 */
#include "platform/graphics/Color.h"

#include <QGuiApplication>
#include <QPalette>

namespace kx {

namespace {

// The Windows default ("classic") scheme, used when no desktop palette is available.
TColor DefaultSysColor(int index) {
    switch (index) {
    case COLOR_SCROLLBAR:
        return RGB(200, 200, 200);
    case COLOR_BACKGROUND:
        return RGB(58, 110, 165);
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT:
        return RGB(10, 36, 106);
    case COLOR_INACTIVECAPTION:
    case COLOR_APPWORKSPACE:
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
        return RGB(128, 128, 128);
    case COLOR_MENU:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
    case COLOR_BTNFACE:
    case COLOR_INACTIVECAPTIONTEXT:
    case COLOR_3DLIGHT:
    case COLOR_MENUBAR:
        return RGB(212, 208, 200);
    case COLOR_WINDOW:
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(64, 64, 64);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    case COLOR_HOTLIGHT:
        return RGB(0, 0, 128);
    case COLOR_GRADIENTACTIVECAPTION:
        return RGB(166, 202, 240);
    case COLOR_GRADIENTINACTIVECAPTION:
        return RGB(192, 192, 192);
    case COLOR_MENUHILIGHT:
        return RGB(49, 106, 197);
    default: // frames and texts
        return RGB(0, 0, 0);
    }
}

// There is no palette without a QGuiApplication, and the offscreen and minimal platforms are
// treated as having none, so headless runs take the fixed table.
bool HasDesktopPalette() {
    if (QGuiApplication::instance() == nullptr)
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

TColor GetSysColor(int index) {
    if (!HasDesktopPalette())
        return DefaultSysColor(index);
    const QPalette pal = QGuiApplication::palette();
    // Reads a role from the Active group unless told otherwise; COLOR_GRAYTEXT is the one entry
    // that reads the Disabled group.
    auto c = [&pal](QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
        return FromQColor(pal.color(group, role));
    };
    switch (index) {
    case COLOR_WINDOW:
        return c(QPalette::Base);
    case COLOR_WINDOWTEXT:
        return c(QPalette::Text);
    case COLOR_MENU:
    case COLOR_MENUBAR:
        return c(QPalette::Window);
    case COLOR_MENUTEXT:
        return c(QPalette::WindowText);
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT:
        return c(QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT:
        return c(QPalette::HighlightedText);
    case COLOR_BTNFACE:
        return c(QPalette::Button);
    case COLOR_BTNTEXT:
        return c(QPalette::ButtonText);
    case COLOR_BTNSHADOW:
        return c(QPalette::Mid);
    case COLOR_BTNHIGHLIGHT:
        return c(QPalette::Light);
    case COLOR_3DDKSHADOW:
        return c(QPalette::Shadow);
    case COLOR_3DLIGHT:
        return c(QPalette::Midlight);
    case COLOR_GRAYTEXT:
        return c(QPalette::Text, QPalette::Disabled);
    case COLOR_INFOBK:
        return c(QPalette::ToolTipBase);
    case COLOR_INFOTEXT:
        return c(QPalette::ToolTipText);
    case COLOR_HOTLIGHT:
        return c(QPalette::Link);
    default:
        return DefaultSysColor(index);
    }
}

TColor ColorToRGB(TColor color) {
    // A negative value marks a system colour and only its low byte is the index, so the other bits
    // of the value play no part in the lookup.
    if (color < 0)
        return GetSysColor(color & 0xFF);
    return color;
}

QColor ToQColor(TColor color) {
    // The high byte is masked off after resolving, so bits above the three channels in a
    // non-negative value never reach QColor.
    const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color) {
    // Alpha is not kept; the result always carries the three channels only.
    return RGB(color.red(), color.green(), color.blue());
}

TColor FromQRgb(unsigned rgb) {
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

} // namespace kx
