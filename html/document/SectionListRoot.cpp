// The document root's passes over the whole document (layout, drawing, hit test), its image
// lookup with the image cache and the owner's image requests, delayed images, the background
// picture and the registries the viewer reads (positions, form data).
#include "html/document/FontObj.h"
#include "html/document/FormControls.h"
#include "html/document/HtmlForm.h"
#include "html/document/PanelObj.h"
#include "html/document/SectionList.h"
#include "html/document/TabControl.h"
#include "html/images/AnimatedGif.h"
#include "html/images/ImageLoad.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Stream.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace kx {

namespace {

// QTimer::start restarts a running timer's interval, so a timer that is already active is left
// alone.
void EnableTimer(QTimer* timer, bool on) {
    if (!on)
        timer->stop();
    else if (!timer->isActive())
        timer->start();
}

// Compares the last four characters after upper-casing them, so "a.gif" and "B.Gif" both match;
// names shorter than four characters never match.
bool EndsWithGif(const std::string& name) {
    return name.size() >= 4 && UpperAscii(name.substr(name.size() - 4)) == ".GIF";
}

// A decoded GIF: one frame becomes a plain bitmap with its mask, several frames stay a GIF.
std::unique_ptr<TGraphic> FromGif(std::unique_ptr<htmlgif::TGIFImage> gif, bool nonAnimated,
                                  Transparency& transparent, std::unique_ptr<TBitmap>& mask,
                                  std::string* failure = nullptr) {
    if (!gif)
        return nullptr;
    // An animated picture comes back as the GIF object itself, so its frames can still be
    // advanced.
    if (!nonAnimated)
        return gif;
    auto bitmap = std::make_unique<TBitmap>();
    // The GIF goes with this call: a strip that is the whole picture gives its pixels up, the
    // picture is not copied.
    htmlgif::ThtBitmap* strip = gif->Strip();
    // A strip counts only when it has exactly the picture's size; otherwise the GIF's own masked
    // bitmap and mask supply the frame.
    const bool whole = strip && strip->Width() == gif->Width() && strip->Height() == gif->Height();
    TBitmap* frame = whole ? strip : gif->GetMaskedBitmap();
    TBitmap* frameMask = whole ? strip->Mask() : gif->GetMask();
    // The failure text is written only when the caller passed somewhere to put it.
    if (!frame || frame->Empty()) {
        if (failure)
            *failure = "the GIF has no first frame";
        return nullptr;
    }
    bitmap->TakePixels(*frame);
    // The GIF's own mask wins and marks the picture TGif; without one, a caller asking for
    // LLCorner gets a mask computed from the bitmap.
    if (gif->IsTransparent() && frameMask) {
        mask = std::make_unique<TBitmap>();
        mask->TakePixels(*frameMask);
        transparent = TGif;
    } else if (transparent == LLCorner) {
        mask = GetImageMask(*bitmap, false, 0);
    }
    return bitmap;
}

// The frames a document's GIF pictures are read for: the first only where its owner only prints.
htmlgif::TGifFrames GifFrames(const THtmlHost* owner) {
    return owner && owner->OnlyPrints() ? htmlgif::gfFirstFrame : htmlgif::gfAllFrames;
}

// The picture of a stream: GIF through the GIF unit, the other formats through the image loader.
// A stream with bytes that gives no picture tells why in failure.
std::unique_ptr<TGraphic> DecodeStream(TMemoryStream& stream, Transparency& transparent,
                                       std::unique_ptr<TBitmap>& mask, std::string& failure,
                                       htmlgif::TGifFrames frames) {
    // An empty stream gives null but leaves failure empty, so ReportUnreadable stays silent about
    // it.
    if (stream.Size() <= 0)
        return nullptr;
    // The format is judged from the bytes, not from the name.
    const auto kind = KindOfImage(stream.Memory(), static_cast<std::size_t>(stream.Size()));
    if (kind == ImageKindGif || kind == ImageKindGif89) {
        bool nonAnimated = true;
        // The GIF reader works from the stream's position, so the position is reset to the start.
        stream.SetPosition(0);
        // The value nonAnimated holds after the reader returns decides, in FromGif, whether a
        // plain bitmap or the GIF comes back.
        return FromGif(htmlgif::CreateAGifFromStream(nonAnimated, stream, &failure, frames), nonAnimated,
                       transparent, mask, &failure);
    }
    return GetImageAndMaskFromStream(&stream, transparent, mask, &failure);
}

// Chooses the decoder by the file extension alone, and sets no failure text, so file failures are
// never passed to ImageUnreadable.
std::unique_ptr<TGraphic> DecodeFile(const std::string& name, Transparency& transparent,
                                     std::unique_ptr<TBitmap>& mask, htmlgif::TGifFrames frames) {
    if (EndsWithGif(name)) {
        bool nonAnimated = true;
        return FromGif(htmlgif::CreateAGif(name, nonAnimated, frames), nonAnimated, transparent, mask);
    }
    return GetImageAndMaskFromFile(name, transparent, mask);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layout and drawing

int TSectionList::DoLogic(TCanvas& canvas, int y, int width, int aHeight, int blHt, int& scrollWidth,
                          int& curs) {
    ++CycleNumber;
    TableNestLevel = 0;
    InLogic2 = false;
    // The animation timer stops for the whole layout pass, so CheckGIFList cannot run against
    // half-laid-out sections; it restarts at the end only if GIFs exist.
    if (Timer)
        EnableTimer(Timer.get(), false);
    for (int i = 0; i < htmlFormList.Count(); ++i)
        htmlFormList[i]->SetSizes(canvas);
    canvas.SetTextCharacterExtra(0);
    // Controls are chained in list order, and entries without a widget are skipped: entries A,
    // empty, B give the order A then B. The list is cleared so that the next pass does not chain
    // them again.
    if (TabOrderList.Count() > 0) {
        QWidget* previous = nullptr;
        for (int i = 0; i < TabOrderList.Count(); ++i) {
            const auto& entry = TabOrderList.Items(i);
            QWidget* control = entry.Control                          ? entry.Control->GetControl()
                               : entry.Link && entry.Link->TabControl ? entry.Link->TabControl.get()
                                                                      : nullptr;
            if (!control)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, control);
            previous = control;
        }
        TabOrderList.Clear();
    }
    const int height = TCell::DoLogic(canvas, y, width, aHeight, blHt, scrollWidth, curs);
    // Each GIF's animation is switched off and then on again, except in a copy, where it stays
    // off.
    for (htmlgif::TGIFImage* gif : AGifList) {
        gif->SetAnimate(false);
        if (!IsCopy)
            gif->SetAnimate(true);
    }
    // The timer is made once, and only for a document that is not a copy; its first interval is 50
    // ms, and CheckGIFList shortens it to 40.
    if (!IsCopy && !Timer) {
        Timer = std::make_unique<QTimer>();
        Timer->setInterval(50);
        QObject::connect(Timer.get(), &QTimer::timeout, [this] { GuardEvent([this] { CheckGIFList(); }); });
    }
    if (Timer)
        EnableTimer(Timer.get(), !AGifList.empty());
    AdjustFormControls();
    // The position list is built once, on the first pass that finds it empty.
    if (!IsCopy && PositionList.empty())
        AddSectionsToList();
    return height;
}

int TSectionList::Draw(TCanvas& canvas, const TRect& aRect, int clipWidth, int x, int y, int xRef, int yRef) {
    PrintedBefore = PrintedEnd();
    // Page bottom and printed bottom are document coordinates: the drawn rectangle shifted down by
    // the scroll offset YOff.
    PageBottom = YOff + aRect.Bottom;
    PrintedBottom = YOff + aRect.Top;
    FirstPageItem = true;
    if (Timer)
        EnableTimer(Timer.get(), false);
    // Cleared before drawing, so that CheckGIFList advances only the GIFs marked shown during this
    // draw.
    for (htmlgif::TGIFImage* gif : AGifList)
        gif->ShowIt = false;
    DrawList.Clear();
    const int result = TCell::Draw(canvas, aRect, clipWidth, x, y, xRef, yRef);
    // Images queued in DrawList during the cell draw are painted only after it.
    DrawList.DrawImages();
    // Set by SetYOffset: after a scroll, unshown form controls are moved aside and panels left
    // unmarked by this draw are hidden, once per offset change.
    if (YOffChange) {
        AdjustFormControls();
        for (TPanelObj* panel : PanelList)
            if (!panel->ShowIt && panel->Panel)
                panel->Panel->hide();
        YOffChange = false;
    }
    if (Timer)
        EnableTimer(Timer.get(), !AGifList.empty());
    return result;
}

TguResultSet TSectionList::GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                                  TImageFormControlObj*& formControl, std::string& aTitle) {
    TFontObj* oldLink = ActiveLink;
    TImageObj* oldImage = ActiveImage;
    // Cleared so that the hit test in TCell::GetURL can set them afresh; comparing with the old
    // values shows whether the hover moved.
    ActiveLink = nullptr;
    ActiveImage = nullptr;
    const TguResultSet result = TCell::GetURL(canvas, x, y, urlTarg, formControl, aTitle);
    // Link hovers change only while LinksActive is set; image hovers change regardless.
    if (LinksActive && ActiveLink != oldLink) {
        if (oldLink)
            oldLink->SetAllHovers(LinkList, false);
        if (ActiveLink)
            ActiveLink->SetAllHovers(LinkList, true);
        if (PPanel)
            PPanel->update();
    }
    if (ActiveImage != oldImage && oldImage)
        oldImage->SetHover(hvOff);
    if (ActiveImage)
        ActiveImage->SetHover((QGuiApplication::mouseButtons() & Qt::LeftButton) ? hvOverDown : hvOverUp);
    return result;
}

void TSectionList::LButtonDown(bool down) {
    if (!ActiveImage)
        return;
    ActiveImage->SetHover(down ? hvOverDown : hvOverUp);
    if (PPanel)
        PPanel->update();
}

void TSectionList::CancelActives() {
    // The repaint is asked for while the actives are still known, before they are cleared.
    if ((ActiveLink || ActiveImage) && PPanel)
        PPanel->update();
    if (ActiveLink) {
        ActiveLink->SetAllHovers(LinkList, false);
        ActiveLink = nullptr;
    }
    if (ActiveImage) {
        ActiveImage->SetHover(hvOff);
        ActiveImage = nullptr;
    }
}

void TSectionList::SetYOffset(int y) {
    // Every control and panel is marked unshown; the next Draw, seeing YOffChange, hides or moves
    // aside the ones it did not mark again.
    YOff = y;
    YOffChange = true;
    HideControls();
}

void TSectionList::HideControls() {
    for (int i = 0; i < htmlFormList.Count(); ++i)
        for (int j = 0; j < htmlFormList[i]->ControlList.Count(); ++j)
            htmlFormList[i]->ControlList[j]->ShowIt = false;
    for (TPanelObj* panel : PanelList)
        panel->ShowIt = false;
}

void TSectionList::AdjustFormControls() {
    if (IsCopy || FormControlList.empty())
        return;
    // Nothing moves when the panel or any of its ancestors is invisible.
    for (QWidget* w = PPanel; w; w = w->parentWidget())
        if (!w->isVisible())
            return;
    // A control that was not drawn stays alive off the visible area rather than hidden.
    for (TFormControlObj* ctl : FormControlList)
        if (!ctl->ShowIt)
            if (QWidget* window = ctl->GetControl()) {
                window->show();
                // Only x changes; the control keeps its y.
                window->move(-4000, window->y());
            }
}

void TSectionList::CheckGIFList() {
    if (IsCopy)
        return;
    for (htmlgif::TGIFImage* gif : AGifList)
        if (gif->ShowIt)
            gif->CheckTime(PPanel);
    if (Timer)
        Timer->setInterval(40);
}

void TSectionList::EnableAnimationTimer() {
    if (Timer)
        EnableTimer(Timer.get(), !AGifList.empty());
}

TSectionBase* TSectionList::FindSectionAtPosition(int pos, int& topPos, int& index) {
    // Scans from the end and returns the last section whose YDraw is at or above pos: with YDraw
    // values 0, 100 and 250, pos 120 gives index 1 and topPos 100. When pos lies above them all,
    // it returns null and leaves topPos and index untouched.
    for (int i = static_cast<int>(PositionList.size()) - 1; i >= 0; --i) {
        TSectionBase* s = PositionList[static_cast<std::size_t>(i)];
        if (s->YDraw <= pos) {
            topPos = s->YDraw;
            index = i;
            return s;
        }
    }
    return nullptr;
}

std::unique_ptr<TFreeList<TStringList>> TSectionList::GetFormcontrolData() {
    // Null when the document has no forms; otherwise one entry per form, in form order, which
    // SetFormcontrolData matches by index.
    if (htmlFormList.Count() == 0)
        return nullptr;
    auto data = std::make_unique<TFreeList<TStringList>>();
    for (int i = 0; i < htmlFormList.Count(); ++i)
        data->Add(htmlFormList[i]->GetFormSubmission());
    return data;
}

void TSectionList::SetFormcontrolData(const TFreeList<TStringList>& t) {
    try {
        // Only the first min(count) pairs are matched, so extra entries or extra forms are
        // ignored.
        for (int i = 0; i < std::min(t.Count(), htmlFormList.Count()); ++i)
            htmlFormList[i]->SetFormData(*t[i]);
    } catch (const std::exception&) {
        // A form that refuses its data ends the transfer; the others keep what they have.
    }
}

// ---------------------------------------------------------------------------------------------
// Images

TGraphic* TSectionList::GetTheBitmap(const std::string& bmName, const std::string& key,
                                     Transparency& transparent, TBitmap*& aMask, bool& fromCache,
                                     bool& delay) {
    // The out flags and the mask are reset before any return.
    aMask = nullptr;
    fromCache = false;
    delay = false;
    // An empty name gives null without a report.
    if (bmName.empty())
        return nullptr;
    if (BitmapList) {
        // The cache is looked up by key, not by bmName.
        const int i = BitmapList->IndexOf(key);
        if (i >= 0) {
            TBitmapItem* item = BitmapList->Objects(i);
            TGraphic* image = BitmapList->GetImage(i);
            fromCache = true;
            if (auto* bitmap = dynamic_cast<TBitmap*>(image)) {
                // A cached TGif or TPng transparency replaces the caller's; a caller asking for
                // LLCorner gets a mask that is built once and then stored in the item.
                if (item->Transp == TGif || item->Transp == TPng) {
                    transparent = item->Transp;
                } else if (transparent == LLCorner) {
                    if (!item->Mask)
                        item->Mask = GetImageMask(*bitmap, false, 0);
                    if (item->Mask)
                        item->Transp = LLCorner;
                }
            }
            aMask = item->Mask.get();
            return image;
        }
    }

    std::unique_ptr<TGraphic> result;
    std::unique_ptr<TBitmap> mask;
    std::string failure;
    // When both owner callbacks exist both run: the bitmap first, then the image.
    if (GetBitmap || GetImage) {
        if (GetBitmap) {
            std::unique_ptr<TBitmap> bitmap;
            // The value -1 stands for no transparent colour given; any other colour makes a TGif
            // mask from that colour.
            TColor color = -1;
            GetBitmap(EventSender(), bmName, bitmap, color);
            if (bitmap) {
                if (color != -1) {
                    mask = GetImageMask(*bitmap, true, color);
                    transparent = TGif;
                } else if (transparent == LLCorner) {
                    mask = GetImageMask(*bitmap, false, 0);
                }
                result = std::move(bitmap);
            }
        }
        if (GetImage) {
            TMemoryStream* stream = nullptr;
            GetImage(EventSender(), bmName, stream);
            // The wait stream marks a delayed image. A result from GetBitmap then stays, and if
            // there is none, failure is empty, so the null return is not reported.
            if (stream == &WaitStream()) {
                delay = true;
            } else {
                // The image request's outcome replaces the bitmap request's.
                mask.reset();
                // A null stream from the owner makes the picture load from the owner-expanded file
                // name.
                if (!stream) {
                    const std::string file = TheOwner ? TheOwner->HTMLExpandFilename(bmName) : bmName;
                    result = DecodeFile(file, transparent, mask, GifFrames(TheOwner));
                } else {
                    result = DecodeStream(*stream, transparent, mask, failure, GifFrames(TheOwner));
                }
            }
        }
    } else {
        result = DecodeFile(bmName, transparent, mask, GifFrames(TheOwner));
    }
    if (!result) {
        ReportUnreadable(bmName, failure);
        return nullptr;
    }
    TGraphic* image = result.get();
    aMask = mask.get();
    // The picture lives only in the cache; its item is marked NotTransp when there is no mask.
    if (BitmapList) {
        try {
            auto item = std::make_unique<TBitmapItem>(std::move(result), std::move(mask),
                                                      aMask ? transparent : NotTransp);
            const int i = BitmapList->AddObject(key, std::move(item));
            // Image and mask are read back from the cache after the insertion, so the returned
            // pointers are the cache's.
            image = BitmapList->GetImage(i);
            aMask = BitmapList->Objects(i)->Mask.get();
        } catch (const std::exception&) {
            return nullptr; // the cache could not keep it, and nothing else would
        }
    } else {
        // Without a cache nothing could keep the picture alive.
        return nullptr;
    }
    return image;
}

void TSectionList::ReportUnreadable(const std::string& src, const std::string& failure) const {
    // Nothing is reported without a failure text, so delayed images, empty streams and file
    // failures stay silent.
    if (!failure.empty() && ImageUnreadable)
        ImageUnreadable(EventSender(), src, failure);
}

TBitmap* TSectionList::GetBackgroundBitmap() {
    // The background is fetched once; BackgroundFetched, an existing bitmap, a missing name or
    // images being off all return the current value.
    if (!ShowImages || BackgroundFetched || BackgroundName.empty() || BackgroundBitmap)
        return BackgroundBitmap;
    std::string name = BackgroundName;
    // Without owner callbacks the owner expands the file name; with them, OnExpandName may replace
    // it.
    if (!GetBitmap && !GetImage) {
        if (TheOwner)
            name = TheOwner->HTMLExpandFilename(name);
    } else if (TheOwner && TheOwner->OnExpandName) {
        std::string result = name;
        TheOwner->OnExpandName(EventSender(), name, result);
        name = result;
    }
    Transparency transparent = NotTransp;
    TBitmap* mask = nullptr;
    bool fromCache = false, delay = false;
    TGraphic* picture = GetTheBitmap(name, ImageCacheKey(name), transparent, mask, fromCache, delay);
    if (auto* bitmap = dynamic_cast<TBitmap*>(picture)) {
        BackgroundBitmap = bitmap;
        BackgroundMask = mask;
    } else if (auto* gif = dynamic_cast<htmlgif::TGIFImage*>(picture)) {
        BackgroundBitmap = gif->GetMaskedBitmap();
        BackgroundMask = gif->GetMask();
    } else if (delay) {
        MissingImages.emplace_back(ImageCacheKey(name), nullptr); // the root itself waits
    }
    // The expanded name is stored as BackgroundName.
    BackgroundName = name;
    BackgroundFetched = true;
    return BackgroundBitmap;
}

void TSectionList::InsertImage(const std::string& src, TMemoryStream* imageStream, bool& reformat) {
    reformat = false;
    const std::string key = ImageCacheKey(src);
    const bool inCache = BitmapList && BitmapList->IndexOf(key) >= 0;
    bool decoded = false;
    bool failed = false;
    // An image is decoded only when it is not cached yet and someone is waiting for its key.
    if (!inCache && IsMissing(key)) {
        Transparency transparent = NotTransp;
        std::unique_ptr<TBitmap> mask;
        std::string failure;
        std::unique_ptr<TGraphic> image =
            imageStream ? DecodeStream(*imageStream, transparent, mask, failure, GifFrames(TheOwner))
                        : nullptr;
        if (!image)
            ReportUnreadable(src, failure);
        if (image && BitmapList) {
            try {
                const Transparency tr = mask ? transparent : NotTransp;
                BitmapList->AddObject(key,
                                      std::make_unique<TBitmapItem>(std::move(image), std::move(mask), tr));
                BitmapList->DecUsage(key);
                decoded = true;
            } catch (const std::exception&) {
                failed = true;
            }
        } else {
            failed = true;
        }
    }
    // Not cached and not waited for: there is nothing to hand out.
    if (!inCache && !decoded && !failed)
        return;
    // Each waiter for the key is served; each entry is removed before its call, and the search
    // starts over because the erase invalidates the iterator.
    for (;;) {
        auto it = std::find_if(MissingImages.begin(), MissingImages.end(),
                               [&key](const auto& entry) { return entry.first == key; });
        if (it == MissingImages.end())
            break;
        TImageObj* waiting = it->second;
        MissingImages.erase(it);
        // The null waiter is the background: a fetch that did not fail lets GetBackgroundBitmap
        // try again, except in a copy.
        if (!waiting) {
            if (!IsCopy && !failed)
                BackgroundFetched = false;
        } else {
            bool again = false;
            waiting->InsertImage(key, failed, again);
            // One waiter asking for a reformat makes reformat true for the whole call.
            reformat = reformat || again;
        }
    }
}

} // namespace kx
