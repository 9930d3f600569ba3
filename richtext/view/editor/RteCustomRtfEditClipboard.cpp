// The editor control's clipboard: copying the selection (or the whole text) as rich text and as
// plain text, cutting, and pasting rich text, HTML, plain text, embedded objects and pictures.
//
// The clipboard formats are MIME types: "Rich Text Format" is text/rtf, "HTML Format" text/html,
// text text/plain (UTF-8), pictures the clipboard's image, and an embedded object the private
// component type of the object classes. Clipboard bytes are taken up to their first zero byte, as
// the clipboard's C strings end there.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/view/input/RteObjectEnv.h"

#include "platform/graphics/ComponentStream.h"
#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteReaderRegistry.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>

namespace kx {

namespace {

constexpr char MimeRtf[] = "text/rtf";
constexpr char MimeHtml[] = "text/html";

QClipboard* Clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

// The stream's bytes without the zero bytes a writer ends its text with.
QByteArray StreamBytes(TMemoryStream& stream) {
    QByteArray bytes(static_cast<const char*>(stream.Memory()), qsizetype(stream.GetSize()));
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

// Clipboard bytes up to the first zero byte.
QByteArray UpToZero(QByteArray bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

// The part of an HTML clipboard text from its <html> tag to just after </html>, when present.
QByteArray HtmlPart(QByteArray bytes) {
    const QByteArray lower = bytes.toLower();
    const qsizetype start = lower.indexOf("<html");
    qsizetype end = lower.indexOf("</html>", std::max<qsizetype>(start, 0));
    if (end >= 0)
        bytes.truncate(end + 7);
    if (start > 0)
        bytes.remove(0, start);
    return bytes;
}

bool InTable(const TRteRTFTextInput& m) {
    return m.CPPar && m.CPPar->Props.Has(paprIsTable);
}

// The selection's ends as the engine keeps them.
struct TSavedSelection {
    TParagraph *Par1, *Par2;
    TLine *Line1, *Line2;
    int Pos1, Pos2;
    bool Reversed;
    explicit TSavedSelection(const TRteRTFTextInput& m)
        : Par1(m.SelPar1), Par2(m.SelPar2), Line1(m.SelLine1), Line2(m.SelLine2), Pos1(m.SelPos1),
          Pos2(m.SelPos2), Reversed(m.SelReversed) {}
    void RestoreTo(TRteRTFTextInput& m) const {
        m.SelPar1 = Par1;
        m.SelPar2 = Par2;
        m.SelLine1 = Line1;
        m.SelLine2 = Line2;
        m.SelPos1 = Pos1;
        m.SelPos2 = Pos2;
        m.SelReversed = Reversed;
    }
};

// A selection over several paragraphs does not cut through a table row: its ends move outwards
// to the row's first and last cell.
void WidenOverRows(TRteRTFTextInput& m) {
    if (!m.SelPar1 || !m.SelPar2 || m.SelPar1 == m.SelPar2)
        return;
    TParagraph*& firstPar = m.SelReversed ? m.SelPar2 : m.SelPar1;
    TLine*& firstLine = m.SelReversed ? m.SelLine2 : m.SelLine1;
    int& firstPos = m.SelReversed ? m.SelPos2 : m.SelPos1;
    TParagraph*& lastPar = m.SelReversed ? m.SelPar1 : m.SelPar2;
    TLine*& lastLine = m.SelReversed ? m.SelLine1 : m.SelLine2;
    int& lastPos = m.SelReversed ? m.SelPos1 : m.SelPos2;
    if (firstPar->Props.Has(paprIsRightPar) && firstPar->Prev) {
        while (firstPar->Props.Has(paprIsRightPar) && firstPar->Prev)
            firstPar = firstPar->Prev;
        firstLine = firstPar->FirstLine;
        firstPos = 0;
    }
    if (lastPar->Props.Has(paprIsLeftPar) && lastPar->Next) {
        while (lastPar->Props.Has(paprIsLeftPar) && lastPar->Next)
            lastPar = lastPar->Next;
        lastLine = m.Get_LastLine(lastPar);
        lastPos = lastLine ? lastLine->Len : 0;
    }
}

// The object selected as an object; nil when none is.
TRteObject* SelectedRteObject(TRteRTFTextInput& m) {
    if (m.SelectedObjectNo == 0)
        return nullptr;
    TTextObj* entry = m.TxtObjGet(m.SelectedObjectNo);
    return entry ? dynamic_cast<TRteObject*>(entry->Obj) : nullptr;
}

} // namespace

// ---- copying
// ------------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::SaveSelectionAsRtf(TMemoryStream& stream) {
    TRteRTFTextInput& m = *Memo();
    TValueScope<std::string> format(m.TextSaveFormat, std::string("RTF"));
    m.SaveSelectionToStream(stream);
}

void TRteCustomRtfEdit::CopyTextToClipboard(bool all) {
    bool doIt = true;
    if (FCutInProgress) {
        if (OnBeforeCutEvent)
            OnBeforeCutEvent(this, doIt);
    } else if (OnBeforeCopyEvent) {
        OnBeforeCopyEvent(this, doIt);
    }
    FCopyPermitted = doIt;
    if (!doIt)
        return;
    TRteRTFTextInput& m = *Memo();
    {
        TValueScope<std::string> saveFormat(m.TextSaveFormat, m.TextSaveFormat);
        if (TRteObject* object = all ? nullptr : SelectedRteObject(m)) {
            object->CopyToClipboard();
        } else if (all || IsSelected()) {
            const TSavedSelection saved(m);
            WidenOverRows(m);
            QByteArray rtf, text;
            try {
                TValueScope<bool> forClipboard(m.CopyForClipboard, true);
                TValueScope<bool> dontCopyProtected(m.CopyDontCopyProtected,
                                                    m.ProtectedProp.Has(ppDontCopyProtectedAttribute));
                TValueScope<bool> cell(m.CopyCellSelection,
                                       !all && InTable(m) && saved.Par1 && saved.Par1 == saved.Par2);
                auto save = [&](const char* format) {
                    TMemoryStream stream;
                    m.TextSaveFormat = format;
                    if (all)
                        m.SaveToStream(stream);
                    else
                        m.SaveSelectionToStream(stream);
                    return StreamBytes(stream);
                };
                if (all || !ClipboardOptions.Has(rtecoDontCopyRTF))
                    rtf = save("RTF");
                if (all || !ClipboardOptions.Has(rtecoDontCopyANSI))
                    text = save("ANSI");
            } catch (...) {
                saved.RestoreTo(m);
                throw;
            }
            saved.RestoreTo(m);
            if (QClipboard* clipboard = Clipboard()) {
                // The clipboard is emptied even when no format is put on it.
                clipboard->clear();
                if (!rtf.isEmpty() || !text.isEmpty()) {
                    auto mime = std::make_unique<QMimeData>();
                    if (!rtf.isEmpty())
                        mime->setData(MimeRtf, rtf);
                    if (!text.isEmpty())
                        mime->setText(QString::fromUtf8(text));
                    clipboard->setMimeData(mime.release());
                }
            }
        }
    }
    DoEditState();
}

void TRteCustomRtfEdit::CutToClipboard() {
    TRteRTFTextInput& m = *Memo();
    if (TRteObject* object = SelectedRteObject(m)) {
        if (FReadOnly || !Changing())
            return;
        object->CopyToClipboard();
        FTextObjects->DeleteSelected();
        m.ShowCursor();
        Repaint();
        Changed();
        return;
    }
    if (!IsSelected())
        return;
    {
        TValueScope<bool> cutting(FCutInProgress, true);
        CopyToClipboard();
        if (FCopyPermitted && !OutsideTableLocked() && !FReadOnly && Changing())
            m.DeleteSelection();
    }
    m.ShowCursor();
    Repaint();
    Changed();
}

void TRteCustomRtfEdit::DoEditState() {
    if ((ComponentState() & csDestroying) || !FParentWidget)
        return;
    bool notEmpty = false;
    if (QClipboard* clipboard = Clipboard())
        if (const QMimeData* mime = clipboard->mimeData())
            notEmpty = mime->hasImage() || mime->hasText() || mime->hasFormat(MimeRtf);
    DoEditStateEvent(IsSelected(), notEmpty);
}

void TRteCustomRtfEdit::WMCut() {
    if (Changing())
        CutToClipboard();
}

void TRteCustomRtfEdit::WMPaste() {
    if (Changing())
        PasteFromClipboard();
}

// ---- pasting
// ------------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::ReadAtCursor(TMemoryStream& stream, const std::string& readerClass,
                                     TRteUndoKind kind) {
    TRteRTFTextInput& m = *Memo();
    TValueScope<std::string> format(m.TextLoadFormat, readerClass);
    TValueScope<bool> pasting(m.Pasting, true);
    TValueScope<TRteUndoKind> undoKind(m.InsertUndoKind, kind);
    TValueScope<TRteBeforePasteEvent> beforePaste(m.BeforePasteEvent, OnBeforePasteEvent);
    TValueScope<bool> borders(m.PreserveBorders, ClipboardOptions.Has(rtecoPreserveBorders));
    TValueScope<bool> shading(m.PreserveShading, ClipboardOptions.Has(rtecoPreserveShading));
    TValueScope<bool> indents(m.PreserveIndents, ClipboardOptions.Has(rtecoPreserveIndents));
    stream.SetPosition(0);
    m.LoadFromStream(stream);
}

void TRteCustomRtfEdit::PasteComponent(const QByteArray& data) {
    // The class name first (read past every property), then the component read into an object
    // of that class; a class that is no object raises.
    auto read = [&](TComponent& into) {
        TMemoryStream stream;
        stream.Write(data.constData(), data.size());
        stream.SetPosition(0);
        TReader reader(stream, 4096);
        reader.OnError = [](TReader&, const std::string&, bool& handled) { handled = true; };
        reader.ReadRootComponent(into);
        return reader.ComponentClassName;
    };
    TComponent probe(nullptr);
    const std::string className = read(probe);
    std::unique_ptr<TRteObject> object = CreateTRteTOClass(this, className);
    read(*object);
    const int w = object->GetWidthTW(), h = object->GetHeightTW();
    FTextObjects->InsertNameLinkWH(std::move(object), "", "", 0, w, h);
}

void TRteCustomRtfEdit::PasteGraphic(const QImage& image) {
    TRteRTFTextInput& m = *Memo();
    if (image.isNull())
        return;
    std::unique_ptr<TRteObject> object = RteCreateObjectForExtension(this, ".BMP");
    auto* picture = dynamic_cast<TRteOImageObject*>(object.get());
    if (!picture)
        return;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AssignImage(image.convertToFormat(QImage::Format_RGB32));
    TPicture holder;
    holder.SetGraphic(std::move(bitmap));
    picture->SetPicture(holder);
    // Screen pixels to twips; a picture larger than the page's text area shrinks to fit it,
    // keeping its proportions.
    const int ppi = std::max(m.ScreenPPI, 1);
    int w = MulDiv(image.width(), 1440, ppi);
    int h = MulDiv(image.height(), 1440, ppi);
    const TTextHeader& header = *m.Header();
    const int roomW = header.LayoutWidth - header.GetLeftMargin() - header.GetRightMargin();
    const int roomH = header.LayoutHeight - header.GetTopMargin() - header.GetBottomMargin();
    if (roomW > 0 && roomH > 0 && (w > roomW || h > roomH)) {
        const double ratio = std::min(double(roomW) / w, double(roomH) / h);
        w = int(std::lround(w * ratio));
        h = int(std::lround(h * ratio));
    }
    FTextObjects->InsertNameLinkWH(std::move(object), "", "", 0, w, h);
}

void TRteCustomRtfEdit::PasteFromClipboard() {
    TRteRTFTextInput& m = *Memo();
    if (FReadOnly || OutsideTableLocked() || !Changing())
        return;
    QClipboard* clipboard = Clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime)
        return;
    TValueScope<TRteSetGaugeValueEvent> gauge(m.SetGaugeValueEvent, nullptr);
    LockScreen();
    try {
        // The source: HTML only when asked for and readable, else rich text, else text.
        const TDefaultReaderWriter& d = DefaultReaderWriter;
        QByteArray data;
        std::string readerClass = d.TextReader;
        if (ClipboardOptions.Has(rtecoPasteHTMLWhenAvailable) && RteGetClass(d.HTMLReader) &&
            mime->hasFormat(MimeHtml)) {
            readerClass = d.HTMLReader;
            data = HtmlPart(UpToZero(mime->data(MimeHtml)));
        } else if (!ClipboardOptions.Has(rtecoDontPasteRTF) && mime->hasFormat(MimeRtf)) {
            readerClass = d.RTFReader;
            data = UpToZero(mime->data(MimeRtf));
        } else if (!ClipboardOptions.Has(rtecoDontPasteANSI) && mime->hasText()) {
            data = UpToZero(mime->text().toUtf8());
        }
        if (!RteGetClass(readerClass))
            throw ERteLoadError("Text-Reader class not found " + readerClass);
        bool pasted = false;
        if (!data.isEmpty()) {
            TMemoryStream stream;
            stream.Write(data.constData(), data.size());
            const char zero = 0;
            stream.Write(&zero, 1);
            if (m.SaveForUNDO)
                m.SaveForUNDO(this);
            m.DeleteSelection();
            ReadAtCursor(stream, readerClass);
            m.ShowCursor();
            pasted = true;
        }
        if (mime->hasFormat(RteComponentMimeType)) {
            try {
                PasteComponent(mime->data(RteComponentMimeType));
            } catch (...) {
                // Component data that does not read as an object is not pasted.
            }
        } else if (!pasted && !ClipboardOptions.Has(rtecoDontPasteGraphics) && mime->hasImage()) {
            try {
                PasteGraphic(qvariant_cast<QImage>(mime->imageData()));
            } catch (...) {
                // A picture that cannot be taken is not pasted.
            }
        }
    } catch (...) {
        UnLockScreen(false);
        throw;
    }
    UnLockScreen(false);
    m.Set_TopOffset(nullptr);
    m.RePaint();
    m.ShowCursor();
    DoSetVScrollRange();
    Changed();
}

} // namespace kx
