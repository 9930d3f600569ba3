// What a text section answers about points and positions once it is laid out and drawn: the link,
// title, image or form control under a point, the document position a click falls on and where a
// position is drawn, text search forwards and backwards, the mapping between document positions
// and positions in the HTML source, and the selected text.
#include "html/document/FormControls.h"
#include "html/document/ImageMap.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"

namespace kx {

namespace {

// Plain spaces and NbSpace are the gaps that receive justification pixels. They are the same two
// characters that FinishLine counts into a line's Spaces.
bool IsSpaceForJustification(char16_t c) {
    return c == u' ' || c == NbSpace;
}

} // namespace

// Returns the drawn width of the line's first n characters, adding the pixels that full
// justification gives to the spaces among them. For example, with Extra 10 and Spaces 3, the first
// space gets 10/3 = 3, the second gets 7/2 = 3 and the third gets the remaining 4. A prefix that
// spans two spaces therefore adds 6 pixels.
int TSection::JustifiedWidth(TCanvas& canvas, const LineRec& line, int n) {
    // Trailing spaces are kept here (removeSpaces false) because a space in the prefix takes its
    // normal width as well as its share.
    int w = FindTextWidth(canvas, line.Start, n, false);
    // A line that is not stretched has nothing to distribute, so the plain text width is the
    // answer.
    if (line.Spaces <= 0 || line.Extra <= 0)
        return w;
    // The extra pixels of a fully justified line go to its spaces in order, as drawing gives them,
    // until an inline image ends the justification.
    int spaces = line.Spaces;
    int extra = line.Extra;
    // The loop stops after n characters, at the end of the buffer, or once every space has taken
    // its share.
    for (int i = line.Start; i < line.Start + n && i < Len && spaces > 0; ++i) {
        const char16_t c = BuffS[static_cast<std::size_t>(i)];
        if (c == ImgPan) {
            const TFloatingObj* obj = Images.FindImage(i);
            // Only a non-floating image object stops the distribution. Floating images and other
            // objects are passed over.
            if (obj && !obj->Floats() && dynamic_cast<const TImageObj*>(obj))
                break;
        }
        if (IsSpaceForJustification(c)) {
            // Integer division hands each space an equal part of what is still left. Any remainder
            // therefore lands on the later spaces, so the shares always add up to Extra.
            const int share = extra / spaces;
            extra -= share;
            --spaces;
            w += share;
        }
    }
    return w;
}

// Finds how many of the line's characters fit within width pixels from its left edge, counting
// justification. It gives 0 when not even the first character fits. Unstretched lines use the
// plain greedy fit.
int TSection::JustifiedCountThatFits(TCanvas& canvas, const LineRec& line, int width) {
    if (line.Spaces <= 0 || line.Extra <= 0)
        return FindCountThatFits(canvas, width, line.Start, line.Ln);
    // Widths grow with the count: the largest count whose width fits.
    int lo = 0, hi = line.Ln;
    while (lo < hi) {
        // The midpoint rounds up so that lo = mid always narrows the range. With lo = hi - 1, a
        // rounded-down mid would equal lo and the loop would never end.
        const int mid = (lo + hi + 1) / 2;
        if (JustifiedWidth(canvas, line, mid) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Hit-tests a point, checking images before text lines. It returns a combination of guUrl, guTitle
// and guControl, or 0 when nothing is under the point, and fills only the outputs that belong to
// the bits it sets.
TguResultSet TSection::GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                              TImageFormControlObj*& formControl, std::string& aTitle) {
    // The root may be absent, in which case the active image or link is simply not recorded.
    TSectionList* root = ParentSectionList;
    TguResultSet result = 0;
    if (Images.Count() > 0) {
        int ix = 0, iy = 0, posn = 0;
        bool isMap = false, useMap = false;
        TMapItem* mapItem = nullptr;
        TImageObj* image = nullptr;
        // On a hit, ix and iy are the point's coordinates inside the image and posn is the image's
        // character position.
        if (Images.PtInImage(x, y, ix, iy, posn, isMap, useMap, mapItem, image)) {
            // The image title wins over the alt text.
            aTitle = !image->ImageTitle.empty() ? image->ImageTitle : image->Alt;
            if (!aTitle.empty())
                result |= guTitle;
            if (root)
                root->ActiveImage = image;
            // An image that acts as a form control keeps the click point in XTmp/YTmp. No link is
            // looked up for it.
            if (image->MyFormControl) {
                formControl = image->MyFormControl;
                formControl->XTmp = ix;
                formControl->YTmp = iy;
                result |= guControl;
            } else if (!useMap) {
                // The link of an image is the URL of the font run at the image's position.
                TFontObj* run = Fonts.GetFontObjAt(posn);
                if (run && !run->UrlTarget.Url.empty()) {
                    urlTarg = std::make_unique<TUrlTarget>();
                    urlTarg->Copy(run->UrlTarget);
                    if (isMap)
                        urlTarg->Url += "?" + std::to_string(ix) + "," + std::to_string(iy);
                    if (root)
                        root->ActiveLink = run;
                    result |= guUrl;
                }
            } else if (mapItem) {
                // The map item decides the URL, and a title from the area replaces the image's
                // title.
                std::string title;
                if (mapItem->GetURL(ix, iy, urlTarg, title))
                    result |= guUrl;
                if (!title.empty()) {
                    aTitle = title;
                    result |= guTitle;
                }
            }
            // An image hit ends the search, so text lines under the image are never examined.
            return result;
        }
    }
    for (int i = 0; i < Lines.Count(); ++i) {
        const LineRec& line = *Lines[i];
        // The top edge is excluded and the bottom edge included, so a y on the boundary between
        // two lines belongs to the upper one.
        if (!(line.DrawY < y && y <= line.DrawY + line.LineHt))
            continue;
        // The image branch always returns, so result is still 0 at this point.
        if (x < line.DrawX)
            return result;
        // n characters lie left of the point, which puts the character at Start + n under the
        // point. n >= Ln means the point is past the line's text.
        const int n = JustifiedCountThatFits(canvas, line, x - line.DrawX);
        if (n >= line.Ln)
            return result;
        const int at = line.Start + n;
        // Image characters are answered by the image test above, never by the text they sit in.
        if (BuffS[static_cast<std::size_t>(at)] == ImgPan)
            return result;
        TFontObj* run = Fonts.GetFontObjAt(at);
        if (!run)
            return result;
        // A link and a title are independent, so one run can set both bits.
        if (!run->UrlTarget.Url.empty()) {
            urlTarg = std::make_unique<TUrlTarget>();
            urlTarg->Copy(run->UrlTarget);
            if (root)
                root->ActiveLink = run;
            result |= guUrl;
        }
        if (!run->Title.empty()) {
            aTitle = run->Title;
            result |= guTitle;
        }
        return result;
    }
    return result;
}

// obj, ix and iy are written only when an object is hit.
bool TSection::PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) {
    if (Images.Count() == 0)
        return false;
    TFloatingObj* found = nullptr;
    if (!Images.PtInObject(x, y, found, ix, iy))
        return false;
    obj = found;
    return true;
}

// Maps a point to a document position (StartCurs plus an offset) and gives the caret's x, its top
// and its height. It returns -1 when the point is left of the section, below every line, or right
// of the hit line's draw width.
int TSection::FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) {
    if (x < DrawX)
        return -1;
    int lineTop = ContentTop;
    int before = 0;
    const LineRec* hit = nullptr;
    for (int i = 0; i < Lines.Count(); ++i) {
        const LineRec& line = *Lines[i];
        // Lines are stacked from ContentTop by SpaceBefore + LineHt + SpaceAfter, the same spacing
        // CursorToXY uses. A y equal to a bottom falls into the next line.
        const int bottom = lineTop + line.SpaceBefore + line.LineHt + line.SpaceAfter;
        if (bottom > y) {
            hit = &line;
            break;
        }
        // before counts the characters of all lines above the hit line.
        before += line.Ln;
        lineTop = bottom;
    }
    if (!hit || x > hit->DrawX + hit->DrawWidth)
        return -1;
    inText = true;
    caretHt = hit->LineHt;
    // The caret starts below the line's SpaceBefore, at the top of its text.
    yr = lineTop + hit->SpaceBefore;
    // A point in the line's indent places the cursor at the line start but outside the text.
    if (x < hit->DrawX) {
        xr = hit->DrawX;
        inText = false;
        return StartCurs + before;
    }
    // The position is rounded to the nearest character boundary. For example, with w = 40 and a
    // next character 10 wide, a point 46 pixels in passes the midpoint 45, so the cursor goes
    // after it at 50. A point at 45 stays at 40.
    int n = JustifiedCountThatFits(canvas, *hit, x - hit->DrawX);
    const int w = JustifiedWidth(canvas, *hit, n);
    xr = hit->DrawX + w;
    if (n < hit->Ln) {
        // Past the middle of the next character: the cursor goes after it.
        const int advance = FindTextWidthA(canvas, hit->Start + n, 1);
        if (w + advance / 2 < x - hit->DrawX) {
            xr += advance;
            ++n;
        }
    }
    // A cursor at or past the line's end is reported as outside the text.
    if (n >= hit->Ln)
        inText = false;
    return StartCurs + before + n;
}

// Gives the drawn point of a document position: the line's left edge plus the justified width
// before it. y is the top of the line's slot, before its SpaceBefore. Without a canvas, x is the
// line's start.
bool TSection::CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) {
    if (Len == 0 || cursor > StartCurs + Len)
        return false;
    // A cursor before the section makes rest negative. It then matches the first line and is
    // clamped to 0, which gives that line's start.
    int rest = cursor - StartCurs;
    int yy = ContentTop;
    for (int i = 0; i < Lines.Count(); ++i) {
        const LineRec& line = *Lines[i];
        if (rest < line.Ln) {
            x = canvas ? line.DrawX + JustifiedWidth(*canvas, line, std::max(0, rest)) : line.DrawX;
            y = yy;
            return true;
        }
        // Each line passed over moves y down by its full slot height.
        rest -= line.Ln;
        yy += line.SpaceBefore + line.LineHt + line.SpaceAfter;
    }
    return false;
}

// The object reported for a character is the section itself.
bool TSection::GetChAtPos(int pos, char16_t& ch, TIDObject*& obj) {
    if (Len == 0 || pos < StartCurs || pos >= StartCurs + Len)
        return false;
    ch = BuffS[static_cast<std::size_t>(pos - StartCurs)];
    obj = this;
    return true;
}

// Only the buffer is lowercased when matchCase is false, and toFind is used as given, so it has to
// arrive lowercase already.
int TSection::FindString(int from, const std::u16string& toFind, bool matchCase) {
    if (Len == 0 || from >= StartCurs + Len || toFind.empty())
        return -1;
    const std::u16string text = matchCase ? BuffS : WideLowerCase1(BuffS);
    // A start before the section searches from its first character. The match offset is turned
    // back into a document position.
    const std::size_t at = text.find(toFind, static_cast<std::size_t>(std::max(0, from - StartCurs)));
    return at == std::u16string::npos ? -1 : StartCurs + static_cast<int>(at);
}

// Searches backwards for the last match lying entirely before from. For example, with StartCurs
// 100 and from 110, only the first 10 characters are searched, so a two-character match can start
// at 108 at the latest.
int TSection::FindStringR(int from, const std::u16string& toFind, bool matchCase) {
    const int n = static_cast<int>(toFind.size());
    if (Len == 0 || n == 0 || from < StartCurs || Len < n || from - StartCurs + 1 < n)
        return -1;
    // Only the text before the starting position: a match must end before it.
    const int before = std::min(from - StartCurs, Len);
    std::u16string text = BuffS.substr(0, static_cast<std::size_t>(before));
    if (!matchCase)
        text = WideLowerCase1(text);
    const std::size_t at = text.rfind(toFind);
    return at == std::u16string::npos ? -1 : StartCurs + static_cast<int>(at);
}

// Each PosIndex run maps a document offset (Pos) to a source offset (Index), and characters within
// a run are consecutive in the source. The last run starting at or before d decides. For example,
// a run with Pos 5 and Index 40 maps d = 7 to 42. An offset before the first run gives -1.
int TSection::FindSourcePos(int docPos) {
    if (Len == 0 || docPos >= StartCurs + Len)
        return -1;
    const int d = docPos - StartCurs;
    for (int i = PosIndex.Count() - 1; i >= 0; --i) {
        const IndexObj& run = *PosIndex[i];
        if (run.Pos <= d)
            return run.Index + d - run.Pos;
    }
    return -1;
}

// Maps a source position back to a document position. prev chooses the side when the source
// position falls in markup between runs.
int TSection::FindDocPos(int sourcePos, bool prev) {
    const int runs = PosIndex.Count();
    if (Len == 0 || runs == 0)
        return -1;
    const IndexObj& first = *PosIndex[0];
    const IndexObj& last = *PosIndex[runs - 1];
    // The last run is taken to reach the section's end. For example, Pos 20, Index 90 and Len 25
    // give 94.
    const int lastSource = Len + last.Index - last.Pos - 1; // source index of the last character
    // Out-of-range input clamps toward the chosen side or gives -1: a prev search past the end
    // lands on the last character, and a forward search before the start lands on the first run.
    if (prev) {
        if (sourcePos < first.Index)
            return -1;
        if (sourcePos > lastSource)
            return StartCurs + Len - 1;
    } else {
        if (sourcePos > lastSource)
            return -1;
        if (sourcePos <= first.Index)
            return StartCurs + first.Pos;
    }
    for (int i = 0; i + 1 < runs; ++i) {
        const IndexObj& run = *PosIndex[i];
        const IndexObj& next = *PosIndex[i + 1];
        if (run.Index <= sourcePos && sourcePos < next.Index) {
            // f is the document offset the source position would have inside this run. For
            // example, with a run at Pos 0 / Index 10 and the next at Pos 5 / Index 30, source 20
            // gives f = 10, which is past 5. It therefore lies between the runs and gives 4 with
            // prev, or 5 without.
            const int f = sourcePos - run.Index + run.Pos;
            if (f < next.Pos)
                return StartCurs + f;
            // Between two runs (inside a tag): the last character before it or the first after.
            return StartCurs + (prev ? next.Pos - 1 : next.Pos);
        }
    }
    // A position at or after the last run's Index is counted on from that run.
    return StartCurs + last.Pos + sourcePos - last.Index;
}

// Sends the selected characters to the clipboard line by line. The selection bounds are turned
// into offsets inside this section, and each line contributes its overlap with them.
void TSection::CopyToClipboard() {
    TSectionList* root = ParentSectionList;
    if (!root || !root->CB)
        return;
    const int s = root->SelB - StartCurs;
    const int e = root->SelE - StartCurs;
    for (int i = 0; i < Lines.Count(); ++i) {
        const LineRec& line = *Lines[i];
        // A line ending exactly at the selection start passes this test but yields an empty
        // overlap, so nothing is added for it.
        if (line.Start >= e || line.Start + line.Ln < s)
            continue;
        const int from = std::max(0, s - line.Start);
        const int to = std::min(e - line.Start, line.Ln);
        if (to > from)
            root->CB->AddText(Buff() + line.Start + from, to - from);
    }
    // Only a selection that runs on past this section's last character gets the closing AddTextCR
    // call. A selection ending inside the section adds nothing beyond its characters.
    if (e > Len)
        root->CB->AddTextCR(u"", 0);
}

} // namespace kx
