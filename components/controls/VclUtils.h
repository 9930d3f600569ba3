// Free routines around windows, focus, cursors, bitmaps and text that the controls and the
// desktop services share: the wait cursor, switching to a window, the resource-text hook,
// minimum and maximum, the operating-system error exception, transparent and disabled glyphs,
// gradients and cell text.
#pragma once

#include "platform/core/Cursors.h"
#include "platform/core/DateTime.h"
#include "platform/core/DialogResults.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <QEvent>
#include <QIcon>
#include <QRect>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QFrame;
class QMessageBox;
class QWidget;

namespace kx {

// Horizontal alignment of a control's text.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The cursor shown over every window of the program (crDefault: each widget's own cursor).
TCursor GetScreenCursor();
void SetScreenCursor(TCursor cursor);

// The cursor StartWait shows; callers may change it.
extern TCursor WaitCursor;
// Shows the wait cursor; nested calls keep it until the outermost StopWait, which puts back the
// cursor that was shown before the outermost StartWait. User-interface thread only.
void StartWait();
void StopWait();

// When the window is enabled, raises and activates it; with restore, a visible window that is not
// maximised is restored and the window receives the keyboard focus. False for a disabled window.
bool SwitchToWindow(QWidget* window, bool restore);

// The hook through which the library's own message texts pass; returns the text unchanged.
std::string ResStr(const std::string& text);

inline int Max(int a, int b) {
    return a > b ? a : b;
}
inline int Min(int a, int b) {
    return a < b ? a : b;
}

// An operating-system error: "Win32 Error.  Code: %d." and the system's text for the code.
class EWin32Error : public EOSError {
public:
    EWin32Error(const std::string& message, int errorCode) : EOSError(message), ErrorCode(errorCode) {}
    int ErrorCode;
};

// Nothing for 0; otherwise raises EWin32Error for the errno code.
void RaiseWin32Error(int code);
// Raises the last error (errno) when ok is false.
void CheckWin32(bool ok);

enum TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };

// Fills rect with colours running from beginColor to endColor in up to colors bands (at least 2,
// at most one per pixel); the reverse directions run from endColor to beginColor. The strip left
// over by the integer band size takes the last band's colour. Fewer than 2 colours fill solidly.
void GradientFillRect(TCanvas& canvas, const TRect& rect, TColor beginColor, TColor endColor,
                      TFillDirection direction, int colors);
// The text itself when it fits; otherwise ever shorter beginnings followed by "..." until one fits.
std::string MinimizeText(const std::string& text, TCanvas& canvas, int maxWidth);
// Average width of the letters A-Z and a-z on the canvas, and their height.
TPoint GetAveCharSize(TCanvas& canvas);

// ---- errors and system ----

// Raises EResNotFound "Resource %s not found" for a resource name or an integer resource id.
[[noreturn]] void ResourceNotFound(const std::string& name);
[[noreturn]] void ResourceNotFound(int id);
// Puts the default cursor back, tells the user "Function not yet implemented" (standard error,
// and a box that waits for nobody when a display is present) and aborts silently (EAbort).
[[noreturn]] void NotImplemented();
// Loads a shared library; a failure raises EWin32Error with the loader's text. The handle is
// released with FreeDLL.
void* LoadDLL(const std::string& name);
void FreeDLL(void* handle);
// Loads the library, calls its "DllRegisterServer" entry when it has one (true) or answers false;
// the library is always released again.
bool RegisterServer(const std::string& name);
// The automation libraries have nothing to release on this platform.
inline void FreeUnusedOle() {}
void Beep();
// "Windows %s %d.%.2d.%.3d %s" trimmed. No platform word of the three known ones applies here,
// so it stays empty; the numbers are the running kernel's release.
std::string GetWindowsVersion();

// ---- message boxes ----

// MsgBox flags: the buttons (low four bits), the icon and the default button.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_DEFBUTTON1 = 0x0;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
// MsgBox answers the id of the button that closed the box (platform/core/DialogResults.h); MsgDlg answers
// the same numbers, and mrAll, mrNoToAll and mrYesToAll for its extra buttons.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
// A set of dialog buttons, one bit per button.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn b : buttons)
        set |= 1u << b;
    return set;
}

// Shows the prepared box of MsgBox or MsgDlg and gives the button that closed it. Tests (and
// anything that must answer instead of a person) set it. Without it the box runs modally; where
// nobody can answer (no widgets application, or the offscreen or minimal platform) no box is
// shown and the answer is the box's escape button: Cancel, else No, else Abort, else OK.
extern std::function<QAbstractButton*(QMessageBox& box)> OnShowMessageBox;
// Shows a prepared box as MsgBox does: through OnShowMessageBox when set, modally when a person can
// answer, not at all otherwise. The button that closed the box, or none.
QAbstractButton* ExecMessageBox(QMessageBox& box);
// The application's message box with the text, caption and MB_ flags; answers the ID of the
// button pressed.
int MsgBox(const std::string& caption, const std::string& text, unsigned flags);
// The message dialog: the type gives the icon and the title ("Warning", "Error", "Information",
// "Confirm", the application's title for mtCustom); the default button is OK, else Yes, else
// Retry. Answers the modal result of the button pressed. There is no context help here: the help
// context only rides along as the box's "HelpContext" property, and a Help button closes the
// dialog with 0.
int MsgDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

// ---- windows and focus ----

// ShowWindow commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// Shows a window and makes it the active one; nothing for nullptr.
void ActivateWindow(QWidget* window);
// Shows a window with a ShowWindow command; answers whether it was visible before.
bool ShowWinNoAnimate(QWidget* window, int command);
// The first top-level window of the program whose class and title match (an empty one matches
// any); nullptr when both are empty or none matches.
QWidget* FindPrevInstance(const std::string& className, const std::string& title);
// Activates the window FindPrevInstance finds, restoring it when minimised; false when none.
bool ActivatePrevInstance(const std::string& className, const std::string& title);
// True when the active window belongs to this program.
bool IsForegroundTask();
// Removes the pending posted events of that type for the object.
void KillMessage(QObject* window, QEvent::Type message);
// Centres a top-level window on the primary screen and keeps it fully on the screen.
void CenterWindow(QWidget* window);
// Centres a child control in its parent's client area, a window on the screen; negative
// positions become 0.
void CenterControl(QWidget* control);
// The desktop's work area, else the whole screen.
TRect ScreenWorkArea();
// The class name of a window, at most 255 characters.
std::string WindowClassName(QWidget* window);
// Runs the message pump until the time has passed.
void Delay(int milliseconds);

// ---- cursors ----

// Cursors come from the program's resources, and the program carries none on this platform:
// DefineCursor raises ResourceNotFound and LoadAniCursor answers 0, as the lookups do for a
// missing resource.
[[noreturn]] TCursor DefineCursor(const std::string& name);
inline int LoadAniCursor(const std::string&) {
    return 0;
}

// ---- bitmaps ----

// A module's resources are the pictures under a resource root: a folder, or a prefix of the Qt
// resources linked into the program or a library (":/..."). The program's own module is ":/",
// whose resources this program does not carry pictures in. An integer resource is named by its
// id in decimal. The empty module stands for the system's predefined bitmaps, of which there are
// none here.
inline const std::string ProgramModule = ":/";
// The bitmap of a module's resource, or nullptr when it cannot be loaded: every failure, a
// missing resource (ResourceNotFound) included, is swallowed.
std::unique_ptr<TBitmap> MakeModuleBitmap(const std::string& module, const std::string& name);
std::unique_ptr<TBitmap> MakeModuleBitmap(const std::string& module, int id);
inline std::unique_ptr<TBitmap> MakeBitmap(const std::string& name) {
    return MakeModuleBitmap(ProgramModule, name);
}
inline std::unique_ptr<TBitmap> MakeBitmapID(int id) {
    return MakeModuleBitmap(ProgramModule, id);
}

// Icons are Qt icons: the icon of a module's resource, or an empty (null) icon when it cannot be
// loaded.
QIcon MakeModuleIcon(const std::string& module, const std::string& name);
QIcon MakeModuleIcon(const std::string& module, int id);
inline QIcon MakeIcon(const std::string& name) {
    return MakeModuleIcon(ProgramModule, name);
}
inline QIcon MakeIconID(int id) {
    return MakeModuleIcon(ProgramModule, id);
}
// A bitmap of the icon's (first) size filled with the back colour, the icon drawn on it; the back
// colour is its transparent colour and transparency is on.
std::unique_ptr<TBitmap> CreateBitmapFromIcon(const QIcon& icon, TColor backColor);
// An icon of the bitmap with the transparent colour left out (clDefault: the bitmap's own).
QIcon CreateIconFromBitmap(TBitmap& bitmap, TColor transparentColor);
// The number of entries of a colour table.
inline int PaletteEntries(const std::vector<QRgb>& palette) {
    return int(palette.size());
}

// Paints what lies behind control in its parent onto canvas (the parent's background, then
// the visible siblings before control that overlap it), so that a transparent control can draw
// over it. Nothing without a control or parent.
void CopyParentImage(QWidget* control, TCanvas& canvas);

// Draws the source rectangle of a canvas stretched into the destination, leaving every pixel of
// the mask colour transparent.
void StretchBltTransparent(TCanvas& dest, int x, int y, int width, int height, TCanvas& source, int srcX,
                           int srcY, int srcWidth, int srcHeight, TColor maskColor);
// Draws a whole bitmap at its size with the mask colour transparent.
void DrawTransparentBitmap(TCanvas& dest, TBitmap& bitmap, int x, int y, TColor maskColor);
// Draws part of a bitmap with a transparent colour: a destination size below 1 is the bitmap's
// size, a source size below 1 the whole bitmap. clNone copies opaquely with the canvas's copy
// mode; clDefault is the colour of the bitmap's bottom-left pixel; a monochrome bitmap always
// takes white as its transparent colour.
void StretchBitmapRectTransparent(TCanvas& dest, int x, int y, int width, int height, const TRect& srcRect,
                                  TBitmap& bitmap, TColor transparentColor);
void DrawBitmapRectTransparent(TCanvas& dest, int x, int y, const TRect& srcRect, TBitmap& bitmap,
                               TColor transparentColor);
void DrawBitmapTransparent(TCanvas& dest, int x, int y, TBitmap& bitmap, TColor transparentColor);

// A copy of the bitmap in which the pixels of oldColor show newColor.
std::unique_ptr<TBitmap> ChangeBitmapColor(TBitmap& bitmap, TColor oldColor, TColor newColor);
// The embossed disabled look of a glyph: the pixels of the outline colour become the shadow
// colour, with the highlight colour one pixel down and right below them when asked, on the back
// colour.
std::unique_ptr<TBitmap> CreateDisabledBitmapEx(TBitmap& source, TColor outlineColor, TColor backColor,
                                                TColor highlightColor, TColor shadowColor,
                                                bool drawHighlight);
std::unique_ptr<TBitmap> CreateDisabledBitmap(TBitmap& source, TColor outlineColor);
// Copies cell index of a graphic split into a grid of columns x rows into dest (columns and rows
// at least 1, index at least 0; the cells run left to right, then down).
void AssignBitmapCell(TGraphic& source, TBitmap& dest, int columns, int rows, int index);
// An 8 x 8 checkerboard: the first colour, and the second where row and column have the same parity.
std::unique_ptr<TBitmap> CreateTwoColorsBrushPattern(TColor color1, TColor color2);
// Darkens the rectangle with a diagonal hatch: every pixel whose device x + y is 3 modulo 4
// becomes black.
void ShadeRect(TCanvas& canvas, const TRect& rect);
// The colour with the palette-relative flag.
constexpr TColor PaletteColor(TColor color) {
    return color | 0x02000000;
}

// Draws image index of an image list (its images, transparent where masked) as a flat silhouette:
// in the highlight colour one pixel down and right when asked, then in the grey colour at (x, y).
void ImageListDrawDisabled(std::span<const QImage> images, TCanvas& canvas, int x, int y, int index,
                           TColor highlightColor, TColor grayColor, bool drawHighlight);

// ---- text ----

enum TVertAlignment { vaTopJustify, vaCenter, vaBottomJustify };

// Draws text into a cell with offsets dx, dy: word wrap, a brush colour that is not a pure colour
// or a carriage return in the text go through a scratch bitmap and DrawText; otherwise the text
// is drawn directly, clipped to the cell, left at dx, right 3 pixels from the edge, or centred.
// Right-to-left mirrors the alignment.
void WriteText(TCanvas& canvas, const TRect& rect, int dx, int dy, const std::string& text,
               TAlignment alignment, bool wordWrap, bool rightToLeft = false);
// Text of a grid cell: dx 2, dy from the vertical alignment.
void DrawCellTextEx(TCanvas& canvas, const TRect& rect, const std::string& text, TAlignment alignment,
                    TVertAlignment vertAlignment, bool wordWrap, bool rightToLeft = false);
// As DrawCellTextEx, with word wrap exactly for centred text.
void DrawCellText(TCanvas& canvas, const TRect& rect, const std::string& text, TAlignment alignment,
                  TVertAlignment vertAlignment, bool rightToLeft = false);
// Draws a graphic centred in a cell.
void DrawCellBitmap(TCanvas& canvas, const TRect& rect, TGraphic& graphic);

// ---- strings and geometry ----

// s without a leading "T" or "t" when it is longer than one character.
std::string DropT(const std::string& s);
// s lower-cased with its first character upper-cased.
std::string AnsiUpperFirstChar(const std::string& s);
// Splits a command line into the program and its parameters (re-quoted when they hold blanks).
void SplitCommandLine(const std::string& line, std::string& exe, std::string& params);
// The value of an environment variable, empty when unset.
std::string GetEnvVar(const std::string& name);
bool CompareMem(const void* a, const void* b, std::size_t size);

// A new zero-terminated copy of s (its length and one byte more), owned by the caller.
std::unique_ptr<char[]> StrPAlloc(const std::string& s);
// The zero-terminated text of s: a std::string always keeps its terminating zero.
inline const char* StringToPChar(const std::string& s) {
    return s.c_str();
}
inline char* StringToPChar(std::string& s) {
    return s.data();
}

// ---- memory blocks ----

// Blocks of the heap that know their size, zero-filled. nullptr for a size of 0 or below and for
// a size beyond the allocation limit, as a failed allocation answers.
void* AllocMemo(std::int64_t size);
// The block at another size, its contents kept and any new bytes zero; nullptr for nullptr
// allocates, a size of 0 or below frees the block and answers nullptr. When the block cannot grow,
// nullptr is answered and the block stays as it was.
void* ReallocMemo(void* block, std::int64_t size);
// Frees the block and sets the pointer to nullptr.
void FreeMemo(void*& block);
// The size of a block; 0 for nullptr.
std::int64_t GetMemoSize(const void* block);

// Clears the reference first, then frees the object: a destructor that looks at the reference
// finds it empty.
template <class T> void FreeAndNil(T*& ref) {
    T* object = ref;
    ref = nullptr;
    delete object;
}

// Pointer arithmetic in bytes (what needed "huge" pointers on segmented memory is plain here).
inline void* HugeOffset(void* p, std::ptrdiff_t offset) {
    return static_cast<char*>(p) + offset;
}
inline void HugeInc(void*& p, std::ptrdiff_t delta) {
    p = HugeOffset(p, delta);
}
inline void HugeDec(void*& p, std::ptrdiff_t delta) {
    p = HugeOffset(p, -delta);
}
// Copies count bytes; the areas may overlap.
void HMemCpy(void* dest, const void* source, std::int64_t count);
// Moves count entries within one array, from index source to index dest; the ranges may overlap.
template <class T> void HugeMove(T* base, std::int64_t dest, std::int64_t source, std::int64_t count) {
    if (count > 0)
        HMemCpy(base + dest, base + source, count * std::int64_t(sizeof(T)));
}

// ---- variants ----

KX_DECLARE_EXCEPTION(EVariantError, Exception)

// A variant list of the values when there are more than one, a copy of the single value, or the
// empty variant.
QVariant MakeVariant(std::span<const QVariant> values);
// The largest or smallest value (the first of equal ones) by the variants' own comparison; the
// empty variant for no values. Values that cannot be compared raise EVariantError.
QVariant MaxOf(std::span<const QVariant> values);
QVariant MinOf(std::span<const QVariant> values);

inline int WidthOf(const TRect& r) {
    return r.Right - r.Left;
}
inline int HeightOf(const TRect& r) {
    return r.Bottom - r.Top;
}
// Edges included.
inline bool PointInRect(const TPoint& p, const TRect& r) {
    return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom;
}
// Hit test against a polygon, filled by the winding rule.
bool PointInPolyRgn(const TPoint& p, std::span<const TPoint> points);
// Dialog units of the application font and pixels.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
int PixelsToDialogUnitsX(int pixels);
int PixelsToDialogUnitsY(int pixels);

// ---- minimum and maximum ----

inline void SwapInt(int& a, int& b) {
    std::swap(a, b);
}
inline void SwapLong(std::int32_t& a, std::int32_t& b) {
    std::swap(a, b);
}
inline void SwapInt64(std::int64_t& a, std::int64_t& b) {
    std::swap(a, b);
}
// The largest or smallest element (the first of equal ones); an empty list gives a
// value-initialised result.
template <class T> T MaxOfList(std::span<const T> values) {
    T result{};
    for (size_t i = 0; i < values.size(); ++i)
        if (i == 0 || values[i] > result)
            result = values[i];
    return result;
}
template <class T> T MinOfList(std::span<const T> values) {
    T result{};
    for (size_t i = 0; i < values.size(); ++i)
        if (i == 0 || values[i] < result)
            result = values[i];
    return result;
}
inline int MaxInteger(std::span<const int> v) {
    return MaxOfList(v);
}
inline int MinInteger(std::span<const int> v) {
    return MinOfList(v);
}
inline std::int64_t MaxInt64(std::span<const std::int64_t> v) {
    return MaxOfList(v);
}
inline std::int64_t MinInt64(std::span<const std::int64_t> v) {
    return MinOfList(v);
}
inline long double MaxFloat(std::span<const long double> v) {
    return MaxOfList(v);
}
inline long double MinFloat(std::span<const long double> v) {
    return MinOfList(v);
}
inline TDateTime MaxDateTime(std::span<const TDateTime> v) {
    return MaxOfList(v);
}
inline TDateTime MinDateTime(std::span<const TDateTime> v) {
    return MinOfList(v);
}

// ---- turned fonts ----

// A font whose text the canvas turns: the font (a face named "Default" becomes the application's
// font family) and its escapement in tenths of a degree, counter-clockwise. The caller owns it.
struct TRotatedFont {
    TFont Font;
    int Escapement = 0;
};
// The font turned by angle degrees.
TRotatedFont CreateRotatedFont(const TFont& font, int angle);
// Makes it the canvas's font: the canvas draws its text turned by the escapement.
void SelectRotatedFont(TCanvas& canvas, const TRotatedFont& font);

// ---- merged forms, frames and the screen ----

// How a control is kept at an edge of its parent, or filling it.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Makes a window a child of the container: hidden, its frame and title bar gone, then aligned
// (and kept aligned when the container is resized) or, with alNone, moved by the container's
// client origin; shown or not as asked.
void MergeForm(QWidget* container, QWidget* form, TAlign align, bool show);
// Gives a frame (a multiple-document area, a scroll area) the sunken edge or takes it away;
// nothing for none or when it is already as asked.
void ShowMDIClientEdge(QFrame* client, bool show);

// A canvas over a picture of the whole primary screen, where there is one. A program cannot draw
// on the desktop's screen itself: what is drawn stays in the picture.
class TScreenCanvas : public TCanvas {
public:
    TScreenCanvas() = default;
    ~TScreenCanvas() override;
    // Takes the picture of the screen once and keeps it; false where there is no screen.
    bool CreateHandle();
    void FreeHandle();
    // The window origin becomes (-x, -y).
    void SetOrigin(int x, int y);
    const QImage& Picture() const { return FPicture; }

private:
    QImage FPicture;
};

// Inverts a rectangle of the screen (the right and bottom points excluded). A program cannot change
// the desktop's pixels, so the inverted pixels show in a window of their own above everything,
// which lets input through; inverting the same rectangle again takes it away, as a second
// inversion restores the pixels.
void PaintInverseRect(const TPoint& topLeft, const TPoint& bottomRight);
// Draws width nested dotted focus frames on the screen, each one pixel inside the one before, the
// same way; drawing the same frames again takes them away.
void DrawInvertFrame(const TRect& rect, int width);

} // namespace kx
