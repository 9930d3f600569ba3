/*
 * Keeps an e-mail message as the root of its MIME part tree, with three stale flags that order the
 * work on it. FindParts locates the displayed plain and HTML texts, the attachments and the first
 * mixed, related and alternative containers. Normalize then rearranges the tree into a mixed,
 * related, alternative nesting sized by how many texts, attachments and embedded parts there are.
 * RebuildBody writes the tree back into the root's body as multipart text with a fresh
 * Content-Length. The text and attachment editors call Normalize before changing the tree and then
 * set the rebuild flag; the header accessors work directly on the root's header lines.
 */
#include "mail/MailMessage.h"

#include "mail/MailCodecs.h"
#include "platform/core/Files.h"

#include <algorithm>

namespace kx {

namespace {

// Name of the mailing component written into "X-Mailer" by Normalize.
constexpr const char* MailerName = "Kestrelix Mail";

// Only A to Z are folded; every other byte, including those at or above 0x80, passes unchanged, so
// comparisons built on this are ASCII case-insensitive only.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// Compares only the first prefix.size() bytes, ASCII case-insensitively, and a string shorter than
// the prefix never matches; used to spot lines such as "Received:" or any "Content-" field.
bool BeginsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           LowerAscii(std::string(s.substr(0, prefix.size()))) == LowerAscii(std::string(prefix));
}

// Line breaks made CR LF (a lone CR, a lone LF and an LF CR pair each become CR LF).
std::string ToCrLf(std::string_view text) {
    std::string r;
    // Reserves about 3% extra for lone breaks, each of which grows by one byte.
    r.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            r += "\r\n";
            char other = c == '\r' ? '\n' : '\r';
            // A break's partner is swallowed once, so "a\n\rb" gives one CR LF, while "\n\n" gives
            // two because the second LF is the same character, not the partner.
            if (i + 1 < text.size() && text[i + 1] == other)
                ++i;
        } else {
            r += c;
        }
    }
    return r;
}

// Writes the hex digits of v most significant first, with no leading zeros: 0x1F gives "1F". The
// do-while writes one digit before testing, so 0 gives "0".
std::string HexNoZeros(uint32_t v) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    do {
        r.insert(r.begin(), hex[v & 15]);
        v >>= 4;
    } while (v != 0);
    return r;
}

// Bytes of the bodies and header lines below a part: room for the rebuilt body.
int64_t TreeSize(TMailPart& part) {
    int64_t size = 0;
    for (TMailPart* sub : part.SubPartList()) {
        // The 16 bytes per part are a reserve for the dashes and line breaks WriteContainer puts
        // around each boundary and after the header. The sum is only a capacity, since RebuildBody
        // trims the stream to what was written.
        size += static_cast<int64_t>(sub->ParentBoundary().size()) + 16;
        for (int i = 0; i < sub->HeaderLines().Count(); ++i)
            size += static_cast<int64_t>(sub->HeaderLines()[i].size()) + 2;
        // A leaf adds its stored encoded body and a container adds its own subtree, matching what
        // WriteContainer emits for each.
        size += sub->SubPartList().Count() == 0 ? sub->Body().Size() : TreeSize(*sub);
    }
    return size;
}

// These are the header fields that describe a part's content; ClearContentFields empties all five
// before a part is given a new role.
const char* const ContentFields[] = {"Content-Type", "Content-Transfer-Encoding", "Content-Disposition",
                                     "Content-ID", "Content-Length"};

} // namespace

// Each recipient list gets this message and the header field label it edits.
TMailMessage::TMailMessage()
    : TMailPart(this), FToList(std::make_unique<TMailRecipients>(this, "To")),
      FCcList(std::make_unique<TMailRecipients>(this, "Cc")),
      FBccList(std::make_unique<TMailRecipients>(this, "Bcc")) {}

TMailMessage::~TMailMessage() = default;

// All three flags are raised so that the next FindParts, Normalize and RebuildBody each do their
// work.
void TMailMessage::MarkStale() {
    FNeedRebuild = true;
    FNeedNormalize = true;
    FNeedFindParts = true;
    // What was found in the previous tree points into parts that are gone.
    FAttachList.Clear();
    FTextPlain.Clear();
    FTextHTML.Clear();
    FTextPlainPart = FTextHTMLPart = FMixedPart = FRelatedPart = FAlternativePart = FContentContainer =
        nullptr;
}

// Limits OnProgress to one call per 10 ms of steady-clock time. force skips the interval check,
// and each delivered call restarts the interval.
void TMailMessage::DoProgress(int64_t total, int64_t current, bool force) {
    if (!OnProgress)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - FLastProgress < std::chrono::milliseconds(10))
        return;
    FLastProgress = now;
    OnProgress(this, total, current);
}

void TMailMessage::Reset() {
    ResetPart();
    // MarkStale is called for its clearing of the found lists and pointers.
    MarkStale();
    // The flags are lowered again because an empty message has nothing to find, normalise or
    // rebuild.
    FNeedRebuild = FNeedNormalize = FNeedFindParts = false;
    FUnnamedCount = 0;
}

// ---- finding bodies and attachments ----

TMailPart* TMailMessage::FirstBody(TMailPart* part, std::string_view type, bool attachmentsToo) {
    // A part the sender marked as an attachment is not read as the message's text (the message
    // itself always is).
    if (part != this && !attachmentsToo &&
        LowerAscii(part->GetLabelValue("Content-Disposition")) == "attachment")
        return nullptr;
    // A part without a type is plain text, or a message inside a digest, as every mail reader takes it.
    const std::string partType = part->GetContentType();
    // A leaf counts only on an exact type match and only when its decoded content is non-empty, so
    // an empty text part does not hide a later one of the same type.
    if (part->SubPartList().Count() == 0) {
        if (partType != type)
            return nullptr;
        part->Decode();
        return part->DecodedView().empty() ? nullptr : part;
    }
    // Every container is read in its order, except that a related one shows its root part (the
    // one its "start" parameter names, else the first) before the parts the root refers to.
    std::vector<TMailPart*> order(part->SubPartList().begin(), part->SubPartList().end());
    if (partType == "multipart/related") {
        const std::string start = part->GetLabelParamValue("Content-Type", "start");
        const auto root = std::find_if(order.begin(), order.end(), [&](TMailPart* sub) {
            // Content-IDs are compared after trimming blanks on both sides; an empty start matches
            // nothing, leaving the order unchanged.
            return !start.empty() && TrimSpace(sub->GetLabelValue("Content-ID")) == TrimSpace(start);
        });
        // std::rotate moves only the root to the front and keeps the rest in order: parts A, B, C
        // with start naming C are read C, A, B.
        if (root != order.end())
            std::rotate(order.begin(), root, root + 1);
    }
    for (TMailPart* sub : order)
        if (TMailPart* found = FirstBody(sub, type, attachmentsToo))
            return found;
    return nullptr;
}

// Walks parents before children, so the first container of each kind recorded is the outermost
// one, and FRelatedPart is already set when its children are reached. Other multipart kinds match
// no branch and are only descended into. A leaf that is not one of the two found texts joins
// FAttachList, and so does the message itself when it is a leaf without empty text.
void TMailMessage::FindPartsIn(TMailPart* part) {
    std::string type = part->GetAttachInfo();
    if (!FMixedPart && type == "multipart/mixed") {
        FMixedPart = part;
    } else if (!FRelatedPart && type == "multipart/related") {
        FRelatedPart = part;
    } else if (!FAlternativePart && type == "multipart/alternative") {
        FAlternativePart = part;
    } else if (part == this && part->SubPartList().Count() == 0 && part->BodyView().empty() &&
               part->GetContentType().starts_with("text/")) {
        // A message whose text is empty has no part to save.
    } else if (part->SubPartList().Count() == 0 && part != FTextPlainPart && part != FTextHTMLPart) {
        // Only direct children of the first related container count as embedded; a part deeper
        // inside it does not.
        part->SetIsEmbedded(FRelatedPart && part->ParentPart() == FRelatedPart);
        FAttachList.Add(part);
    }
    for (TMailPart* sub : part->SubPartList())
        FindPartsIn(sub);
}

void TMailMessage::FindParts() {
    // Normalize calls this too; it does nothing until MarkStale raises the flag again.
    if (!FNeedFindParts)
        return;
    FAttachList.Clear();
    FTextPlain.Clear();
    FTextHTML.Clear();
    FTextPlainPart = FTextHTMLPart = FMixedPart = FRelatedPart = FAlternativePart = nullptr;
    FNeedFindParts = false;
    // The text a mail reader shows: the first HTML text in the order it reads the tree (with the
    // plain text of the same alternative beside it), else the first plain text. Whatever else the
    // containers hold (signed, report, nested mixed) is read through; parts marked as attachments
    // count only when the message has no other text.
    for (const bool attachmentsToo : {false, true}) {
        FTextHTMLPart = FirstBody(this, "text/html", attachmentsToo);
        if (FTextHTMLPart) {
            // The plain text is looked for only inside the nearest alternative enclosing the HTML.
            // HTML outside any alternative leaves the plain text unset, even when the message has
            // plain text elsewhere.
            for (TMailPart* p = FTextHTMLPart->ParentPart(); p; p = p->ParentPart())
                if (p->GetAttachInfo() == "multipart/alternative") {
                    FTextPlainPart = FirstBody(p, "text/plain", attachmentsToo);
                    break;
                }
        } else {
            FTextPlainPart = FirstBody(this, "text/plain", attachmentsToo);
        }
        if (FTextHTMLPart || FTextPlainPart)
            break;
    }
    // The text as lines. A stray NUL byte is left out: it holds no text and must not end the text
    // that follows it.
    for (auto [part, lines] : {std::pair{FTextPlainPart, &FTextPlain}, std::pair{FTextHTMLPart, &FTextHTML}})
        if (part) {
            std::string content(part->DecodedView());
            std::erase(content, '\0');
            lines->SetText(content);
        }
    // Attachments are collected last because FindPartsIn must already know both text pointers to
    // leave those parts out.
    FindPartsIn(this);
}

// ---- rebuilding the body ----

void TMailMessage::WriteContainer(TStream& out, const TMailPart& container) const {
    auto put = [&out](std::string_view s) { out.Write(s.data(), static_cast<int64_t>(s.size())); };
    const TMailSubPartList& parts = container.SubPartList();
    // Each part opens with its own ParentBoundary, while the closing delimiter uses the first
    // part's. Every part of one container must therefore carry that container's boundary, which
    // each caller that adds a part sets from GetBoundary.
    for (TMailPart* sub : parts) {
        put("\r\n--");
        put(sub->ParentBoundary());
        put("\r\n");
        for (int i = 0; i < sub->HeaderLines().Count(); ++i) {
            const std::string& line = sub->HeaderLines()[i];
            // An empty header line is skipped because a blank line would end the part's header
            // early; the single empty line written after the loop separates header from body.
            if (!line.empty()) {
                put(line);
                put("\r\n");
            }
        }
        put("\r\n");
        if (sub->SubPartList().Count() == 0)
            put(sub->BodyView());
        else
            WriteContainer(out, *sub);
    }
    // A container with no parts gets no closing delimiter.
    if (parts.Count() > 0) {
        put("\r\n--");
        put(parts[0]->ParentBoundary());
        put("--\r\n");
    }
}

void TMailMessage::RebuildBody() {
    // Only a message with parts has its body rewritten; a single-part message keeps its body and
    // gets just a fresh Content-Length.
    if (!FNeedRebuild)
        return;
    if (SubPartList().Count() > 0) {
        // Written straight into the body (only the parts' bodies are read), sized for the whole tree.
        TMemoryStream& out = Body();
        out.Clear();
        // Pre-sizes the stream to the tree estimate plus 64 bytes for the preamble line. After
        // writing, the size is cut to the position reached and the position is rewound so readers
        // start at the first byte.
        out.SetSize(TreeSize(*this) + 64);
        out.SetPosition(0);
        out.WriteString("This is a multipart message in mime format.\r\n");
        WriteContainer(out, *this);
        out.SetSize(out.Position());
        out.SetPosition(0);
    }
    SetLabelValue("Content-Length", std::to_string(Body().Size()));
    FNeedRebuild = false;
}

// ---- normalising ----

TMailPart* TMailMessage::NewContainer(const char* type, const char* suffix, TMailPart* parent) {
    std::string boundary = GenerateBoundary() + suffix;
    TMailPart* part = this;
    // Without a parent the message itself becomes the container and takes the new Content-Type and
    // boundary; otherwise a new subpart is added under the parent's boundary.
    if (parent) {
        part = parent->AddSubPart();
        part->SetParentBoundary(parent->GetBoundary());
    }
    part->SetLabelValue("Content-Type", type);
    part->SetLabelParamValue("Content-Type", "boundary", "\"" + boundary + "\"");
    return part;
}

void TMailMessage::ClearContentFields(TMailPart& part) {
    for (const char* field : ContentFields)
        part.SetLabelValue(field, "");
}

void TMailMessage::Normalize(TNormalizer kind) {
    // nrFirst does nothing once the tree is canonical. The other kinds always reshape, since they
    // announce a part about to be added or one just removed.
    if (!FNeedNormalize && kind == nrFirst)
        return;
    FindParts();
    FNeedRebuild = true;
    FNeedNormalize = false;
    FUnnamedCount = 0;

    // The counts include the part the caller is about to add, so the containers built below
    // already have room for it. Example: plain and HTML texts plus nrAddAttach give texts 2 and
    // attachments 1, hence a mixed holding an alternative.
    int texts = (FTextPlainPart ? 1 : 0) + (FTextHTMLPart ? 1 : 0) + (kind == nrAddText ? 1 : 0);
    int attachments = kind == nrAddAttach ? 1 : 0;
    int embedded = kind == nrAddEmbedded ? 1 : 0;
    for (TMailPart* part : FAttachList)
        (part->IsEmbedded() ? embedded : attachments) += 1;

    // Parts outside the tree while the tree is rearranged; whatever is left here at the end is destroyed.
    std::vector<std::unique_ptr<TMailPart>> loose;
    // Hands back ownership of a part: from loose when it was detached earlier in this call, else
    // by detaching it from the tree.
    auto take = [&](TMailPart* part) -> std::unique_ptr<TMailPart> {
        for (auto it = loose.begin(); it != loose.end(); ++it)
            if (it->get() == part) {
                auto owned = std::move(*it);
                loose.erase(it);
                return owned;
            }
        return part->Remove();
    };

    // The message's own body moves into a part of its own.
    if (Body().Size() > 0) {
        auto moved = std::make_unique<TMailPart>(this);
        moved->SetBodyBytes(BodyView());
        for (int i = 0; i < HeaderLines().Count(); ++i)
            if (BeginsWithIgnoringCase(HeaderLines()[i], "Content-"))
                moved->HeaderLines().Add(HeaderLines()[i]);
        // When the message was one of the found texts or containers, that pointer is moved to the
        // copy, which take later finds in loose.
        TMailPart** pointers[] = {&FTextPlainPart, &FTextHTMLPart, &FMixedPart, &FRelatedPart,
                                  &FAlternativePart};
        bool redirected = false;
        for (TMailPart** pointer : pointers)
            if (*pointer == this) {
                *pointer = moved.get();
                redirected = true;
                break;
            }
        // A copy that was not redirected is kept only when the message has no parts, and then as
        // an attachment; otherwise it is destroyed at the end of this block.
        if (redirected || SubPartList().Count() == 0) {
            if (!redirected)
                FAttachList.Add(moved.get());
            loose.push_back(std::move(moved));
        }
    }
    // The message itself is removed from the list; any content it had is now represented by the
    // copy.
    FAttachList.Remove(this);

    ClearContentFields(*this);
    SetLabelValue("Mime-Version", "1.0");
    SetLabelValue("X-Mailer", MailerName);

    TMailPart* oldMixed = FMixedPart;
    TMailPart* oldRelated = FRelatedPart;
    TMailPart* oldAlternative = FAlternativePart;
    TMailPart* mixed = nullptr;
    TMailPart* related = nullptr;
    TMailPart* alternative = nullptr;
    FContentContainer = nullptr;
    // A mixed container is needed for two or more attachments, or for one attachment beside texts
    // or embedded parts. Example: one attachment alone gives no container, and the message becomes
    // that attachment below.
    if (attachments > 1 || (attachments > 0 && (texts > 0 || embedded > 0))) {
        mixed = NewContainer("multipart/mixed", "_mixed", nullptr);
        FContentContainer = mixed;
    }
    if (embedded > 0) {
        // With no mixed container the parent is null, so the message itself becomes the related
        // container; alternative likewise nests in the innermost container made so far, or is the
        // message.
        related = NewContainer("multipart/related", "_related", mixed);
        FContentContainer = related;
    }
    if (texts > 1) {
        alternative = NewContainer("multipart/alternative", "_alternative", FContentContainer);
        FContentContainer = alternative;
    }

    // Texts.
    auto placeText = [&](TMailPart*& textPart, const char* type) {
        // A text found in some part is detached and moved under the innermost container. Text held
        // by the message itself is copied into a new part only when a container exists; with no
        // container the message carries the text directly.
        if (!textPart)
            return;
        TMailPart* part = textPart;
        part->Decode();
        std::string charset = part->GetLabelParamValue("Content-Type", "charset");
        std::unique_ptr<TMailPart> owned;
        if (part != this) {
            owned = take(part);
        } else if (FContentContainer) {
            // The message held the text itself: the text moves into a part of its own.
            owned = std::make_unique<TMailPart>(this);
            owned->SetDecodedBytes(DecodedView());
            owned->SetLabelValue("Content-Type", type);
            if (!charset.empty())
                owned->SetLabelParamValue("Content-Type", "charset", "\"" + charset + "\"");
        }
        if (FContentContainer && owned) {
            TMailPart* placed = FContentContainer->AppendSubPart(std::move(owned));
            placed->SetParentBoundary(FContentContainer->GetBoundary());
            placed->SetLabelValue("Content-Type", type);
            placed->SetLabelValue("Content-Disposition", "inline");
            placed->Encode(FTextEncoding);
            placed->SetLabelValue("Content-Length", std::to_string(placed->Body().Size()));
            // Discarding any parts below it makes the placed text a single leaf.
            while (placed->SubPartList().Count() > 0)
                placed->SubPartList()[0]->Remove();
        } else {
            // The content is copied first because part may be the message itself, whose decoded
            // bytes SetDecodedBytes replaces.
            std::string content(part->DecodedView());
            SetLabelValue("Content-Type", type);
            if (!charset.empty())
                SetLabelParamValue("Content-Type", "charset", "\"" + charset + "\"");
            SetLabelValue("Content-Disposition", "inline");
            SetDecodedBytes(content);
            Encode(FTextEncoding);
            textPart = this;
        }
    };
    // Plain is placed before HTML, so in an alternative the HTML comes last, the version MIME
    // readers prefer when they can show it.
    placeText(FTextPlainPart, "text/plain");
    placeText(FTextHTMLPart, "text/html");

    // Attachments and embedded parts.
    std::vector<TMailPart*> attached(FAttachList.begin(), FAttachList.end());
    for (TMailPart* part : attached) {
        if (part == this)
            continue;
        part->Decode();
        std::unique_ptr<TMailPart> owned = take(part);
        if (!owned)
            continue;
        if (part->GetLabelValue("Content-Type").empty())
            part->SetLabelValue("Content-Type", "application/octet-stream");
        // An unnamed part gets "file_", the running FUnnamedCount and the extension for its type,
        // so the first is "file_0" plus that extension; the count restarts at 0 on each Normalize.
        if (!part->LabelParamExists("Content-Type", "name")) {
            std::string name = "file_" + std::to_string(FUnnamedCount) +
                               GetMimeExtension(part->GetLabelValue("Content-Type"));
            part->SetLabelParamValue("Content-Type", "name", "\"" + name + "\"");
            ++FUnnamedCount;
        }
        // filename defaults to the name parameter so that the two fields agree.
        if (!part->LabelParamExists("Content-Disposition", "filename"))
            part->SetLabelParamValue("Content-Disposition", "filename",
                                     "\"" + part->GetLabelParamValue("Content-Type", "name") + "\"");
        if (part->IsEmbedded() && related) {
            // An embedded part without a Content-ID is referred to by its name.
            if (!part->LabelExists("Content-ID"))
                part->SetLabelValue("Content-ID", part->GetLabelParamValue("Content-Type", "name"));
            part->SetLabelValue("Content-Disposition", "inline");
            related->AppendSubPart(std::move(owned))->SetParentBoundary(related->GetBoundary());
        } else if (mixed) {
            part->SetLabelValue("Content-Disposition", "attachment");
            mixed->AppendSubPart(std::move(owned))->SetParentBoundary(mixed->GetBoundary());
        } else {
            // The message holds this one attachment and nothing else: it becomes the attachment.
            part->SetLabelValue("Content-Disposition", part->IsEmbedded() ? "inline" : "attachment");
            for (int i = 0; i < part->HeaderLines().Count(); ++i)
                if (BeginsWithIgnoringCase(part->HeaderLines()[i], "Content-"))
                    HeaderLines().Add(part->HeaderLines()[i]);
            // The message takes over the part's content, re-encoded as base64, and replaces the
            // part in FAttachList at the same index, or at the front when it was not listed. The
            // detached part is destroyed with owned at the end of the iteration.
            SetDecodedBytes(part->DecodedView());
            Encode(etBase64);
            FAttachList.Remove(this);
            int index = FAttachList.IndexOf(part);
            if (index >= 0)
                FAttachList.Delete(index);
            FAttachList.Insert(std::max(index, 0), this);
        }
    }

    // The previous containers that were separate parts go. All are detached before any is
    // destroyed, since one may sit inside another.
    std::vector<std::unique_ptr<TMailPart>> gone;
    // Neither the message nor the containers just built are ever removed here.
    for (TMailPart* old : {oldAlternative, oldRelated, oldMixed})
        if (old && old != this && old != mixed && old != related && old != alternative)
            gone.push_back(take(old));
    // FContentContainer still names the innermost new container, where SetText and AttachStream
    // add their parts.
    FMixedPart = mixed;
    FRelatedPart = related;
    FAlternativePart = alternative;
}

// ---- texts ----

void TMailMessage::SetText(TMailPart*& textPart, TStringList& lines, const std::string& text,
                           const char* type) {
    // nrAddText is passed only for a text not yet present, so that Normalize counts it and makes
    // room; an existing text keeps its part and only needs the tree to be canonical.
    Normalize(textPart ? nrFirst : nrAddText);
    if (!textPart) {
        if (FContentContainer) {
            textPart = FContentContainer->AddSubPart();
            textPart->SetParentBoundary(FContentContainer->GetBoundary());
        } else {
            textPart = this;
        }
    }
    // Line breaks are made CR LF before encoding, while the lines list keeps the text as given.
    textPart->SetDecodedBytes(ToCrLf(text));
    textPart->Encode(FTextEncoding);
    textPart->SetLabelValue("Content-Type", type);
    // The charset parameter is always set to FCharset, replacing whatever the part had.
    textPart->SetLabelParamValue("Content-Type", "charset", "\"" + FCharset + "\"");
    textPart->SetLabelValue("Content-Disposition", "inline");
    textPart->SetLabelValue("Content-Length", std::to_string(textPart->Body().Size()));
    FNeedRebuild = true;
    lines.SetText(text);
}

void TMailMessage::SetTextPlain(const std::string& text) {
    SetText(FTextPlainPart, FTextPlain, text, "text/plain");
}
void TMailMessage::SetTextHTML(const std::string& text) {
    SetText(FTextHTMLPart, FTextHTML, text, "text/html");
}

void TMailMessage::RemoveText(TMailPart*& textPart, TStringList& lines) {
    if (!textPart)
        return;
    // Normalizes first so that textPart and the containers are current. Once the text is gone it
    // normalizes again with nrForce, so a container built for it, such as an alternative left with
    // one text, is replaced.
    Normalize(nrFirst);
    if (textPart == this) {
        Body().Clear();
        Decoded().Clear();
        // Content-ID is not among the fields cleared here, unlike in ClearContentFields.
        for (const char* field :
             {"Content-Type", "Content-Transfer-Encoding", "Content-Disposition", "Content-Length"})
            SetLabelValue(field, "");
    } else {
        textPart->Remove();
    }
    textPart = nullptr;
    Normalize(nrForce);
    FNeedRebuild = true;
    lines.Clear();
}

void TMailMessage::RemoveTextPlain() {
    RemoveText(FTextPlainPart, FTextPlain);
}
void TMailMessage::RemoveTextHTML() {
    RemoveText(FTextHTMLPart, FTextHTML);
}

// ---- attachments ----

TMailPart* TMailMessage::AttachStream(TStream& stream, const std::string& fileName,
                                      const std::string& contentType, TEncodingType encoding, bool embedded) {
    // Normalize counts the new part, so a related container always exists for an embedded part,
    // and a mixed one exists whenever the message holds other content. Without a container, the
    // message itself becomes the attachment.
    Normalize(embedded ? nrAddEmbedded : nrAddAttach);
    TMailPart* container = embedded ? FRelatedPart : FMixedPart;
    TMailPart* part = this;
    if (container) {
        part = container->AddSubPart();
        part->SetParentBoundary(container->GetBoundary());
    }
    // The whole stream is read from position 0, whatever its position on entry.
    stream.SetPosition(0);
    part->SetDecodedBytes(stream.ReadString(stream.Size()));
    part->Encode(encoding);
    // Only the last path component is used, as the Content-ID and, 7-bit encoded in FCharset, as
    // the quoted name and filename.
    std::string name = ExtractFileName(fileName);
    part->SetLabelValue("Content-Type", contentType.empty() ? GetMimeType(name) : contentType);
    std::string quoted = "\"" + EncodeLine7Bit(name, FCharset) + "\"";
    part->SetLabelParamValue("Content-Type", "name", quoted);
    part->SetLabelParamValue("Content-Disposition", "filename", quoted);
    part->SetLabelValue("Content-Length", std::to_string(part->Body().Size()));
    part->SetIsEmbedded(embedded);
    if (embedded) {
        part->SetLabelValue("Content-Disposition", "inline");
        part->SetLabelValue("Content-ID", "<" + name + ">");
    } else {
        part->SetLabelValue("Content-Disposition", "attachment");
    }
    FAttachList.Add(part);
    FNeedRebuild = true;
    return part;
}

TMailPart* TMailMessage::AttachFile(const std::string& fileName, const std::string& contentType,
                                    TEncodingType encoding, bool embedded) {
    TMemoryStream data;
    // The file is loaded whole into memory before it is attached.
    data.LoadFromFile(fileName);
    return AttachStream(data, fileName, contentType, encoding, embedded);
}

TMailPart* TMailMessage::AttachString(const std::string& text, const std::string& fileName,
                                      const std::string& contentType, TEncodingType encoding, bool embedded) {
    TStringStream data(text);
    return AttachStream(data, fileName, contentType, encoding, embedded);
}

void TMailMessage::RemoveAttachment(TMailPart* part) {
    // When the message itself is the attachment, its content fields and both bodies are emptied
    // instead of a part being removed.
    if (part == this) {
        ClearContentFields(*this);
        Body().Clear();
        Decoded().Clear();
    } else {
        part->Remove();
    }
    FAttachList.Remove(part);
    FNeedRebuild = true;
    // nrForce reshapes the tree for what remains: a mixed container now holding one text is
    // replaced by the text in the message itself.
    Normalize(nrForce);
}

void TMailMessage::DetachFile(const std::string& fileName) {
    Normalize(nrFirst);
    // Matching is ASCII case-insensitive on the file name with any directory stripped. The first
    // match is removed, and no match raises EMailError.
    std::string wanted = LowerAscii(ExtractFileName(fileName));
    for (TMailPart* part : FAttachList)
        if (LowerAscii(part->GetFileName()) == wanted) {
            RemoveAttachment(part);
            return;
        }
    throw EMailError(Name() + ": Attachment filename not found " + fileName);
}

void TMailMessage::DetachFileIndex(int index) {
    Normalize(nrFirst);
    // The index is into FAttachList as Normalize has just left it.
    if (index < 0 || index >= FAttachList.Count())
        throw EMailError(Name() + ": Attachment index not found");
    RemoveAttachment(FAttachList[index]);
}

TMailPart* TMailMessage::GetAttach(const std::string& fileName) {
    Normalize(nrFirst);
    // Unlike DetachFile, the given name is compared as is, with no directory stripped; the result
    // is nullptr when none matches.
    std::string wanted = LowerAscii(fileName);
    for (TMailPart* part : FAttachList)
        if (LowerAscii(part->GetFileName()) == wanted)
            return part;
    return nullptr;
}

// ---- header fields ----

void TMailMessage::SenderField(const char* label, std::string& name, std::string& address) const {
    std::string value = TrimSpace(GetLabelValue(label));
    bool quoted = false, sawAngle = false, addressEnded = false;
    std::string nameText, addressText;
    for (char c : value) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ',' || c == ';'))
            break; // only the first entry
        if (!quoted && c == '<') {
            sawAngle = true;
            // Anything gathered as address before the '<' was part of the name, so it is
            // discarded.
            addressText.clear();
            continue;
        }
        if (!sawAngle && c != ',' && c != ';')
            nameText += c;
        if (quoted || addressEnded)
            continue;
        if (c == '>') {
            addressEnded = true;
            continue;
        }
        if (c != ' ' && c != ',' && c != ';')
            addressText += c;
    }
    name = sawAngle ? DecodeLine7Bit(TrimSpace(nameText)) : std::string();
    address = TrimSpace(addressText);
}

std::string TMailMessage::GetFromName() const {
    std::string name, address;
    SenderField("From", name, address);
    return name;
}

std::string TMailMessage::GetFromAddress() const {
    std::string name, address;
    SenderField("From", name, address);
    return address;
}

std::string TMailMessage::GetReplyToName() const {
    std::string name, address;
    SenderField("Reply-To", name, address);
    return name;
}

std::string TMailMessage::GetReplyToAddress() const {
    std::string name, address;
    SenderField("Reply-To", name, address);
    return address;
}

void TMailMessage::SetSenderField(const char* label, const std::string& name, const std::string& address) {
    // An empty address empties the field. A name, 7-bit encoded in FCharset, is quoted and placed
    // before the bracketed address.
    if (address.empty())
        SetLabelValue(label, "");
    else if (!name.empty())
        SetLabelValue(label, "\"" + EncodeLine7Bit(name, FCharset) + "\" <" + address + ">");
    else
        SetLabelValue(label, "<" + address + ">");
}

void TMailMessage::SetFrom(const std::string& name, const std::string& address) {
    SetSenderField("From", name, address);
}

void TMailMessage::SetReplyTo(const std::string& name, const std::string& address) {
    SetSenderField("Reply-To", name, address);
}

std::string TMailMessage::FieldText(std::string_view label) const {
    const int i = HeaderIndex(label);
    if (i < 0)
        return {};
    const std::string& line = HeaderLines()[i];
    // Only the text after the first colon is kept, so colons inside the value survive.
    return TrimSpace(std::string_view(line).substr(line.find(':') + 1));
}

std::string TMailMessage::GetSubject() const {
    // The whole value: a subject may hold semicolons and quotes of its own.
    return DecodeLine7Bit(FieldText("Subject"));
}

std::vector<TMailAddress> TMailMessage::GetAddresses(std::string_view label) const {
    return ParseAddressList(FieldText(label));
}

void TMailMessage::SetSubject(const std::string& subject) {
    int i = HeaderIndex("Subject");
    std::string line = "Subject: " + EncodeLine7Bit(subject, FCharset);
    // An empty subject deletes the field; otherwise an existing line is replaced in place and a
    // missing one is appended to the header.
    if (subject.empty()) {
        if (i >= 0)
            HeaderLines().Delete(i);
    } else if (i >= 0) {
        HeaderLines().Put(i, line);
    } else {
        HeaderLines().Add(line);
    }
}

TDateTime TMailMessage::GetDate() const {
    return MailDateToDateTime(TrimSpace(GetLabelValue("Date")));
}

void TMailMessage::SetDate(TDateTime value) {
    SetLabelValue("Date", DateTimeToMailDate(value));
}

std::string TMailMessage::GetDateRaw() const {
    return GetLabelValue("Date");
}

std::string TMailMessage::GetMessageId() const {
    return GetLabelValue("Message-ID");
}

void TMailMessage::SetMessageId(const std::string& host) {
    // The angle-bracketed id joins the local time as yyyymmddhhnnss, two random numbers in hex and
    // the host.
    std::string id = "<" + FormatDateTime("yyyymmddhhnnss", Now()) + "." + HexNoZeros(MailRandom()) + "." +
                     HexNoZeros(MailRandom()) + "@" + host + ">";
    SetLabelValue("Message-ID", id);
}

int TMailMessage::GetReceivedCount() const {
    int count = 0;
    for (int i = 0; i < HeaderLines().Count(); ++i)
        if (BeginsWithIgnoringCase(HeaderLines()[i], "Received:"))
            ++count;
    return count;
}

TReceived TMailMessage::GetReceived(int index) const {
    int found = -1;
    // seen advances only on Received lines, so index counts hops from the top of the header, where
    // AddHop puts each new one.
    for (int i = 0, seen = 0; i < HeaderLines().Count() && found < 0; ++i)
        if (BeginsWithIgnoringCase(HeaderLines()[i], "Received:") && seen++ == index)
            found = i;
    if (found < 0)
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    // substr(9) skips the nine characters of "Received:".
    std::string line = TrimSpace(std::string_view(HeaderLines()[found]).substr(9));
    TReceived hop;
    int depth = 0;
    TReceivedField pending = reNone;
    std::string word;
    auto store = [&] {
        if (word.empty())
            return;
        if (pending == reFrom)
            hop.From = word;
        else if (pending == reBy)
            hop.By = word;
        else if (pending == reFor)
            hop.For = word;
        pending = reNone;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '(' || c == '[') {
            ++depth;
            continue;
        }
        if (c == ')' || c == ']') {
            // Clamping at 0 keeps a stray closing bracket from making later text count as nested.
            depth = std::max(0, depth - 1);
            continue;
        }
        if (depth > 0 || c == '"' || c == '\'' || c == '<' || c == '>')
            continue;
        if (c == ';') {
            if (pending != reNone)
                store();
            hop.Date = MailDateToDateTime(TrimSpace(std::string_view(line).substr(i + 1)));
            break;
        }
        if (c == ' ') {
            if (pending == reNone) {
                std::string w = LowerAscii(word);
                if (w == "from")
                    pending = reFrom;
                else if (w == "by")
                    pending = reBy;
                else if (w == "for")
                    pending = reFor;
            } else {
                store();
            }
            word.clear();
            continue;
        }
        word += c;
    }
    return hop;
}

void TMailMessage::AddHop(const std::string& from, const std::string& by, const std::string& with,
                          const std::string& forWhom) {
    std::string line = "Received:";
    if (!from.empty())
        line += " from " + from;
    if (!by.empty())
        line += " by " + by;
    if (!with.empty())
        line += " with " + with;
    if (!forWhom.empty())
        line += " for <" + forWhom + ">";
    line += "; " + DateTimeToMailDate(Now());
    // Inserted as the first header line, so hops read from the top run newest first; the date is
    // the current time.
    HeaderLines().Insert(0, line);
}

} // namespace kx
