// The caret of an editor window: its place and size in window pixels, taken from the engine's
// caret position and converted from twips when the engine works in twips. The window control
// draws it: TCaret tells the control when the caret is made, destroyed, shown and moved.
#pragma once

namespace kx {

class TRteRTFText;

// What a caret needs of its window control.
class TCaretControl {
public:
    TCaretControl() = default;
    TCaretControl(const TCaretControl&) = delete;
    TCaretControl& operator=(const TCaretControl&) = delete;
    virtual ~TCaretControl() = default;

    // Whether the control's window exists, and whether it has the keyboard focus.
    virtual bool HandleAllocated() const = 0;
    virtual bool Focused() const = 0;
    // A solid caret of the size is made, destroyed, shown and placed.
    virtual void CreateCaret(int /*width*/, int /*height*/) {}
    virtual void DestroyCaret() {}
    virtual void ShowCaret() {}
    virtual void SetCaretPos(int /*x*/, int /*y*/) {}
};

class TCaret {
public:
    // engine: the text engine whose units the positions are given in; may be nil (pixels).
    explicit TCaret(TCaretControl* control, TRteRTFText* engine = nullptr);
    TCaret(const TCaret&) = delete;
    TCaret& operator=(const TCaret&) = delete;

    // The stored values, in twips when the engine works in twips.
    int GetX() const;
    int GetY() const;
    int GetW() const;
    int GetH() const;
    bool GetActive() const { return FActive; }
    bool GetBlink() const { return FBlink; }
    bool GetCreated() const { return FCreated; }
    bool GetVisible() const { return FVisible; }
    bool GetDisabled() const { return FDisabled; }

    // Places and sizes the caret (width at least 1 and height at least 4 on an active caret, which
    // is made again when its size changes).
    void SetPos(int x, int y, int w, int h);
    void SetX(int x);
    void SetY(int y);
    // Width and height at least 1 in twips mode; the caret is made again when it exists.
    void SetW(int w);
    void SetH(int h);
    void SetBlink(bool blink) { FBlink = blink; }
    void SetVisible(bool visible);
    void SetDisabled(bool disabled);
    void SetActive(bool active);
    void Make();
    void Move();

    TRteRTFText* Engine = nullptr;

private:
    bool WindowExists() const;
    bool Focused() const;
    int ToScreen(int n) const;
    int ToEngine(int n) const;
    // Stores a width or height given in the engine's units; the caret is made again when it exists.
    void SetSize(int& field, int value);

    int FX = 0, FY = 0, FW = 3, FH = 16;
    bool FActive = false;
    bool FBlink = false;
    bool FCreated = false;
    bool FVisible = false;
    bool FDisabled = false;
    TCaretControl* FControl = nullptr;
};

} // namespace kx
