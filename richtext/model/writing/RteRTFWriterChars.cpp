// The RTF writer's character steps: characters with their escapes, character attributes with
// bookmarks, hyperlinks, hidden text, merge fields of insert points and automatic text, embedded
// objects and footnotes.
#include "richtext/model/writing/RteRTFWriter.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/objects/RteReadPicture.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <algorithm>

namespace kx {

namespace {

// A blank ends the control word before text, unless the words already end in a delimiter.
bool NeedsBlank(const std::string& p) {
    if (p.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(p.back());
    return !(c <= 32 || c == '{' || c == '}');
}

// The words of a picture kept as it was read: its kind and sizes.
std::string PictureWords(const TRteReadPicture& pic, std::string& data) {
    std::string p;
    data = pic.Data;
    switch (pic.Type) {
    case rpWMetafile:
        p = "\\wmetafile" + std::to_string(pic.MapMode > 0 ? pic.MapMode : 8);
        // The reader keeps room for the placeable header before the metafile.
        data = pic.Data.size() >= 22 ? pic.Data.substr(22) : std::string();
        break;
    case rpEMFMetafile:
        p = "\\emfblip";
        break;
    case rpDiBitmap:
        p = "\\dibitmap0";
        break;
    case rpWBitmap:
        p = "\\wbitmap0\\wbmbitspixel" + std::to_string(pic.BitsPerPixel) + "\\wbmplanes" +
            std::to_string(pic.Planes) + "\\wbmwidthbytes" + std::to_string(pic.BytesPerRow);
        break;
    case rpPNGBitmap:
        p = "\\pngblip";
        break;
    case rpJPEGBitmap:
        p = "\\jpegblip";
        break;
    default:
        return {};
    }
    p += "\\picw" + std::to_string(pic.PicW) + "\\pich" + std::to_string(pic.PicH);
    if (pic.PicWGoal)
        p += "\\picwgoal" + std::to_string(pic.PicWGoal);
    if (pic.PicHGoal)
        p += "\\pichgoal" + std::to_string(pic.PicHGoal);
    if (pic.ScaleX)
        p += "\\picscalex" + std::to_string(pic.ScaleX);
    if (pic.ScaleY)
        p += "\\picscaley" + std::to_string(pic.ScaleY);
    return p;
}

} // namespace

int TRteRTFWriter::WriteChar(int count) {
    if (SuppressChars)
        return 0;
    const TStoreOptions o = H().StoreOptions;
    const bool code = RunAttr && RunAttr->Style.Has(afsIsRTFCode);
    const int codePage = FontCodePage(RunAttr ? RunAttr->Font : 0);
    std::string p;
    p.reserve(std::size_t(count) + 16);
    // The last character of RTF code written was a backslash, which takes the next one as it stands.
    bool escaped = false;
    for (int i = 0; i < count; ++i) {
        const char32_t c = CharPtr[i];
        const std::size_t before = p.size();
        if (c == '\\' || c == '{' || c == '}') {
            if (!code) {
                p += '\\';
            } else if (!escaped) {
                // RTF code goes out as it stands, but a brace of its own never closes one of the
                // document's groups: a stray one is written as a brace character, and the groups
                // it opens are closed where it ends.
                if (c == '{')
                    ++RTFCodeDepth;
                else if (c == '}' && RTFCodeDepth > 0)
                    --RTFCodeDepth;
                else if (c == '}')
                    p += '\\';
            }
            p += char(c);
        } else if (c == RteTabChar) {
            p += "\\tab ";
        } else if (c >= 32 && c <= 126) {
            p += char(c);
        } else if (c == RteLineBreakChar) {
            if (o.Has(soNewParInTableCell) && CurPar->Props.Has(paprIsTable))
                p += "\\par ";
            else if (!o.Has(soHardLineBreaks))
                p += "\\line ";
        } else if (c <= 3) {
            // Object placeholders and other marks.
        } else {
            RteAppendRtfCodePoint(p, c, codePage);
        }
        if (code && p.size() != before)
            escaped = c == '\\' && !escaped;
    }
    // A backslash that ends the run would take the writer's next word or brace as its own: it
    // becomes a backslash character.
    if (escaped)
        p += '\\';
    return Emit(p);
}

void TRteRTFWriter::CloseRTFCodeGroups(std::string& p) {
    p.append(std::size_t(std::max(RTFCodeDepth, 0)), '}');
    RTFCodeDepth = 0;
}

bool TRteRTFWriter::WriteFieldEnd(std::string& p) {
    const bool automatic = CurLine && LinePos < CurLine->Len && AttrPtr && AttrPtr->Style.Has(afsAutomatic);
    if (!FieldOpen || automatic)
        return false;
    p += '}';
    FieldOpen = false;
    AutoTextOn = false;
    return true;
}

int TRteRTFWriter::WriteAttributes() {
    const TAttr& a = *AttrPtr;
    const bool writeAll = WriteAll(*CurPar);
    std::string p;
    if (RTFCodeOpen && !a.Style.Has(afsIsRTFCode))
        CloseRTFCodeGroups(p);
    if (!a.Style.Has(afsHyperLink) && !a.Style.Has(afsHidden)) {
        if (LinkOpen) {
            p += "}}}";
            LinkOpen = false;
        }
        SuppressChars = false;
    }
    if (RTFCodeOpen) {
        if (a.Style.Has(afsIsRTFCode))
            return Emit(p);
        if (!RteDontWriteRteRTFCode)
            p += "\\kxrtf0";
        RTFCodeOpen = false;
    }
    if (CurChar() != 0)
        WriteFieldEnd(p);

    BookmarkWords(p, a);

    if (!StyleJustWritten)
        p += "\\plain";
    Plain();
    StyleJustWritten = false;

    if (AutoTextOn && !a.Style.Has(afsAutomatic)) {
        p += "\\inaut0 ";
        AutoTextOn = false;
    } else if (!InsertPointPending && a.Style.Has(afsAutomatic) && !HideAutomatic && !FieldOpen) {
        p += "\\inaut1";
        AutoTextOn = true;
    }

    CharacterWords(p, a, writeAll);
    if (NeedsBlank(p))
        p += ' ';
    if (Emit(p) != 0)
        return 5;

    return WriteInsertPoints();
}

// A bookmark's start where its characters begin and its end where they end.
void TRteRTFWriter::BookmarkWords(std::string& p, const TAttr& a) {
    TRteRTFText* memo = FMemo();
    if (a.Style.Has(afsBookmark)) {
        if (RunAttr && RunAttr->Style.Has(afsBookmark) && RunAttr->ObjectNo != a.ObjectNo &&
            !BookmarkName.empty()) {
            p += "{\\*\\bkmkend " + MakeStringRTFConform(BookmarkName) + "}";
            BookmarkName.clear();
        }
        if (BookmarkName.empty()) {
            const TStringList* labels = memo->BookmarkLabels.get();
            BookmarkName = labels && labels->Count() > a.ObjectNo ? labels->Get(a.ObjectNo)
                                                                  : "BM" + std::to_string(a.ObjectNo);
            p += "{\\*\\bkmkstart " + MakeStringRTFConform(BookmarkName) + "}";
        }
    } else if (!BookmarkName.empty()) {
        p += "{\\*\\bkmkend " + MakeStringRTFConform(BookmarkName) + "}";
        BookmarkName.clear();
    }
}

// The character format: font, size, colours, the hyperlink, hidden text, the styles and raw RTF code.
void TRteRTFWriter::CharacterWords(std::string& p, const TAttr& a, bool writeAll) {
    if (writeAll || a.Style.Has(afsParStyleFont))
        p += "\\f" + std::to_string(a.Font);
    if (writeAll || a.Style.Has(afsParStyleSize))
        p += a.Size == 0 ? std::string("\\fs20") : "\\fs" + std::to_string(2 * a.Size);
    if (writeAll || a.Style.Has(afsParStyleColor))
        p += "\\cf" + std::to_string(MapText(a.TextColorNo));
    if (writeAll || a.Style.Has(afsParStyleBGColor))
        if (const int bg = MapBackground(a.TextColorNo, a.BKColorNo); bg != 0)
            p += "\\cb" + std::to_string(bg);

    if (a.Style.Has(afsHyperLink) && AttrPtr != &CurPar->Attr) {
        if (H().StoreOptions.Has(soWordHyperLinkFormat)) {
            if (!LinkOpen) {
                p += "{\\field{\\*\\fldinst { HYPERLINK \"" + MakeStringRTFConform(ReadNextURL()) +
                     "\"}}{\\fldrslt{";
                LinkOpen = true;
            }
        } else {
            p += "\\uldb";
        }
    }
    if (a.Style.Has(afsHidden)) {
        if (LinkOpen) {
            p += "}}}";
            SuppressChars = true;
            LinkOpen = false;
        } else {
            p += "\\v";
            HiddenOpen = true;
        }
    } else {
        HiddenOpen = false;
    }

    if (a.Style.Has(afsBold) && (writeAll || a.Style.Has(afsParStyleBold)))
        p += "\\b";
    if (a.Style.Has(afsItalic) && (writeAll || a.Style.Has(afsParStyleItalic)))
        p += "\\i";
    if (a.Style.Has(afsUnderline) && (writeAll || a.Style.Has(afsParStyleUnderline)))
        p += "\\ul";
    if (a.Style.Has(afsSuper))
        p += "\\super";
    if (a.Style.Has(afsSub))
        p += "\\sub";
    if (a.Style.Has(afsStrikeOut))
        p += "\\strike";
    if (a.Style.Has(afsProtected) && !DontCopyProtected)
        p += "\\shad";
    if (a.Style.Has(afsIsRTFCode)) {
        if (!RteDontWriteRteRTFCode)
            p += "\\kxrtf1";
        RTFCodeOpen = true;
    }
}

int TRteRTFWriter::WriteInsertPoints() {
    TRteRTFText* memo = FMemo();
    // Insert points: a named one becomes a merge field holding its character and the automatic
    // text after it.
    std::string q;
    bool fieldWritten = false;
    while (!HideInsertpoints && CurLine && LinePos < CurLine->Len && AttrPtr->Style.Has(afsIsInsertpoint)) {
        // Fields do not nest here: an insert point that is also automatic text of the field before
        // it still ends that field, whose group would otherwise stay open.
        if (FieldOpen) {
            q += '}';
            FieldOpen = false;
            AutoTextOn = false;
        }
        const std::string name =
            memo->InsertPointList ? memo->InsertPointList->GetString(AttrPtr->ObjectNo) : "";
        if (name.empty()) {
            if (!RteDontWriteZERozivStyleRTF)
                q += "\\inspnt" + std::to_string(AttrPtr->ObjectNo);
            InsertPointPending = true;
            break;
        }
        const std::string conform = MakeStringRTFConform(name);
        if (name.find(' ') != std::string::npos)
            q += "{\\field{\\*\\fldinst{MERGEFIELD \"" + conform + "\" }}";
        else
            q += "{\\field{\\*\\fldinst{MERGEFIELD " + conform + " }}";
        AppendText(q, std::u32string(1, *CharPtr), FontCodePage(AttrPtr->Font), false);
        ++CharPtr;
        ++AttrPtr;
        ++LinePos;
        ++CharCount;
        FieldOpen = true;
        InsertPointPending = false;
        WriteFieldEnd(q);
        fieldWritten = true;
    }
    if (!HideAutomatic && !HideInsertpoints && CurChar() != 0 && AttrPtr->Style.Has(afsAutomatic) &&
        !FieldOpen && !RteDontWriteZERozivStyleRTF && InsertPointPending)
        q += "\\inaut";
    if (CurChar() != 0)
        WriteFieldEnd(q);
    if (!SuppressChars && !fieldWritten && NeedsBlank(q))
        q += ' ';
    return Emit(q);
}

// ---- objects and footnotes ------------------------------------------------------------------------------

int TRteRTFWriter::WriteObject(int number, TRteObjectBase* object) {
    TTextObj* entry = ObjectEntry(number, object);
    if (!entry || !entry->Obj)
        return 0;
    return WriteObjectEntry(*entry, *entry->Obj);
}

int TRteRTFWriter::WriteObjectEntry(TTextObj& entry, TRteObjectBase& object) {
    // Without hooks of its own the writer asks the engine's object classes themselves.
    TRteRtfWriterObjectHooks hooks = RteRtfWriterObjectHooks;
    if (auto* engineObject = dynamic_cast<TRteObject*>(&object)) {
        if (!hooks.FieldCode)
            hooks.FieldCode = [](TRteObjectBase& o, std::string& name, std::string& mask) {
                auto* field = dynamic_cast<TRteObjectField*>(&o);
                if (!field)
                    return false;
                name = field->GetFieldName();
                mask = field->GetFieldMask();
                return true;
            };
        if (!hooks.WriteMode)
            hooks.WriteMode = [engineObject](TRteObjectBase&, int& mode, bool&) {
                mode = int(engineObject->GetWriteRTFMode());
            };
        if (!hooks.Save)
            hooks.Save = [engineObject](TRteObjectBase&, TTextObj& entry, TStream& stream) {
                TTextObj* saved = engineObject->TextObj;
                engineObject->TextObj = &entry;
                engineObject->Save(stream);
                engineObject->TextObj = saved;
            };
        if (!hooks.WriteRTFCode)
            hooks.WriteRTFCode = [engineObject](TRteObjectBase&, TStream& stream,
                                                const std::function<int(const void*, int)>& hex) {
                engineObject->HexDataWriter = [&hex](const void* buffer, int count) { hex(buffer, count); };
                engineObject->WriteRTFCode(stream);
                engineObject->HexDataWriter = nullptr;
            };
    }
    std::string fieldName, fieldMask;
    if (hooks.FieldCode && hooks.FieldCode(object, fieldName, fieldMask))
        return Emit("{\\field{\\*\\fldinst{" + MakeStringRTFConform(fieldName) + " " +
                    MakeStringRTFConform(fieldMask) + "}}}");

    const int savedW = object.WidthTW, savedH = object.HeightTW;
    object.WidthTW = entry.WidthTW;
    object.HeightTW = entry.HeightTW;
    int mode = 0; // only the engine's form
    bool whole = false;
    if (hooks.WriteMode)
        hooks.WriteMode(object, mode, whole);
    TRteRTFTextIo* io = Io();
    const auto g = TRteObjectWriteRTFModeGlobal(io ? io->WriteObjectMode : 0);
    int result = 0;
    const bool standard = (g == wobDependingOnObject && (mode == 0 || mode == 2)) || g == wobStandard ||
                          g == wobStandardAndRTF || whole;
    if (standard && hooks.Save) {
        TMemoryStream data;
        hooks.Save(object, entry, data);
        std::string open;
        switch (entry.Anchor) {
        case rteotPar:
            open = "{\\*\\zeroziv\\ppar\\relx" + std::to_string(entry.XOffset) + "\\rely" +
                   std::to_string(entry.YOffset) + "\\picwrap" + std::to_string(int(entry.Wrap)) + "{";
            break;
        case rteotPage:
            open = "{\\*\\zeroziv\\ppag\\relx" + std::to_string(entry.XOffset) + "\\rely" +
                   std::to_string(entry.YOffset) + "{";
            break;
        default:
            open = "{\\*\\zeroziv{";
            break;
        }
        Emit(open);
        WriteHexBuffer(data.Memory(), int(data.GetSize()));
        result = Emit("}}");
        if (whole)
            return result;
    }
    const bool rtf =
        (g == wobDependingOnObject && (mode == 1 || mode == 2)) || g == wobRTF || g == wobStandardAndRTF;
    if (rtf && hooks.WriteRTFCode) {
        if (Flush() != 0)
            return 5;
        hooks.WriteRTFCode(object, *Stream,
                           [this](const void* buffer, int count) { return WriteHexBuffer(buffer, count); });
        result = Flush();
    } else if (!hooks.WriteRTFCode && !hooks.Save) {
        // Without object classes a picture kept as it was read is written back as a picture.
        if (auto* kept = dynamic_cast<TRteReadPictureObject*>(&object)) {
            std::string data;
            const std::string words = PictureWords(kept->Picture, data);
            if (!words.empty()) {
                Emit("{\\pict" + words + "\r\n");
                WriteHexBuffer(data.data(), int(data.size()));
                result = Emit("}");
            }
        }
    }
    object.WidthTW = savedW;
    object.HeightTW = savedH;
    return result;
}

int TRteRTFWriter::WriteFootnote(int number) {
    TFootnote* f = FMemo()->FootnoteGet(number);
    if (!f)
        return 0;
    // A mark that is the note's number in the order of the notes is written as the automatic
    // number, so that other readers do not show the number twice (their own and the mark).
    ++FootnotesWritten;
    std::string m;
    const std::u32string ordinal = Utf8ToUtf32(std::to_string(FootnotesWritten));
    if (ordinal.size() == 1 && f->Mark == ordinal[0])
        m = "\\chftn ";
    else
        AppendText(m, std::u32string(1, f->Mark), 1252, false);
    // The mark is repeated at the start of the note after a blank, not a tab: a reader counts a tab
    // as a character before the mark and would then keep the mark as the note's first character.
    std::string p = "{\\cs16\\super " + m + "{\\*\\footnote ";
    if (f->Value != 0)
        p += "\\kxfnnr" + std::to_string(f->Value) + " ";
    p += "\\pard\\plain \\s15\\widctlpar \\f4\\fs20\\lang1031 {\\cs16\\super " + m + "}\r\n";
    // The note's text is plain text: its braces and backslashes are escaped.
    AppendText(p, f->Buffer.empty() ? Utf8ToUtf32(f->Text) : f->Buffer, 1252, false);
    p += "}}";
    return Emit(p);
}

} // namespace kx
