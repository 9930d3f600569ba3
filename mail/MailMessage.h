// A whole e-mail message: the root part of its MIME tree, with the sender, recipients, subject,
// date, message id and relay hops read from and written to its header, the plain-text and HTML
// bodies and the attachments found in the tree, and the operations that build a message and
// bring its tree into the canonical multipart shape before it is sent.
#pragma once

#include "mail/MailAddress.h"
#include "mail/MailPart.h"
#include "mail/MailRecipients.h"
#include "platform/core/DateTime.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Parse progress: total and current byte offsets of the text being parsed.
using TMailProgressEvent = std::function<void(TMailMessage* sender, int64_t total, int64_t current)>;

// One relay hop of a "Received:" field.
struct TReceived {
    std::string From;
    std::string By;
    std::string For;
    TDateTime Date = 0;
};

enum TReceivedField : uint8_t { reFrom, reBy, reFor, reDate, reNone };

enum TNormalizer : uint8_t { nrFirst, nrForce, nrAddText, nrAddAttach, nrAddEmbedded };

class TMailMessage : public TMailPart {
public:
    TMailMessage();
    ~TMailMessage() override;

    // Finds the text bodies, the attachments and the containers after a load.
    void FindParts();
    // Rewrites the body from the tree and sets "Content-Length".
    void RebuildBody();
    // Restructures the tree into canonical containers.
    void Normalize(TNormalizer kind);
    // Empties the message.
    void Reset();

    std::string GetFromName() const;
    std::string GetFromAddress() const;
    std::string GetReplyToName() const;
    std::string GetReplyToAddress() const;
    void SetFrom(const std::string& name, const std::string& address);
    void SetReplyTo(const std::string& name, const std::string& address);
    std::string GetSubject() const;
    // Every entry of an address field ("From", "To", "Cc") as the message gives it.
    std::vector<TMailAddress> GetAddresses(std::string_view label) const;
    void SetSubject(const std::string& subject);
    // Local time of the "Date" field; 0 when absent or unreadable.
    TDateTime GetDate() const;
    void SetDate(TDateTime value);
    std::string GetDateRaw() const;
    std::string GetMessageId() const;
    void SetMessageId(const std::string& host);
    int GetReceivedCount() const;
    // Raises EStringListError for an index beyond the hop lines.
    TReceived GetReceived(int index) const;
    void AddHop(const std::string& from, const std::string& by, const std::string& with,
                const std::string& forWhom);

    void SetTextPlain(const std::string& text);
    void SetTextHTML(const std::string& text);
    void RemoveTextPlain();
    void RemoveTextHTML();
    TMailPart* AttachStream(TStream& stream, const std::string& fileName, const std::string& contentType,
                            TEncodingType encoding, bool embedded);
    TMailPart* AttachFile(const std::string& fileName, const std::string& contentType, TEncodingType encoding,
                          bool embedded);
    TMailPart* AttachString(const std::string& text, const std::string& fileName,
                            const std::string& contentType, TEncodingType encoding, bool embedded);
    void DetachFile(const std::string& fileName);
    void DetachFileIndex(int index);
    TMailPart* GetAttach(const std::string& fileName);

    const TMailPartList& AttachList() const { return FAttachList; }
    const TStringList& TextPlain() const { return FTextPlain; }
    const TStringList& TextHTML() const { return FTextHTML; }
    TMailPart* TextPlainPart() const { return FTextPlainPart; }
    TMailPart* TextHTMLPart() const { return FTextHTMLPart; }
    TMailPart* MixedPart() const { return FMixedPart; }
    TMailPart* RelatedPart() const { return FRelatedPart; }
    TMailPart* AlternativePart() const { return FAlternativePart; }
    TMailPart* ContentContainer() const { return FContentContainer; }

    const std::string& Charset() const { return FCharset; }
    void SetCharset(const std::string& charset) { FCharset = charset; }
    TEncodingType TextEncoding() const { return FTextEncoding; }
    void SetTextEncoding(TEncodingType encoding) { FTextEncoding = encoding; }
    int UnnamedCount() const { return FUnnamedCount; }

    TMailRecipients& ToList() { return *FToList; }
    TMailRecipients& CcList() { return *FCcList; }
    TMailRecipients& BccList() { return *FBccList; }

    bool NeedRebuild() const { return FNeedRebuild; }
    bool NeedNormalize() const { return FNeedNormalize; }
    bool NeedFindParts() const { return FNeedFindParts; }

    // Called while a text is parsed into the message, at most every few milliseconds
    // (and always at the start and the end).
    TMailProgressEvent OnProgress;

    // The parser's hooks: all three stale flags set; progress passed on to OnProgress.
    void MarkStale();
    void DoProgress(int64_t total, int64_t current, bool force);

private:
    // The whole value of a field, semicolons and quotes included, blanks trimmed.
    std::string FieldText(std::string_view label) const;
    void SenderField(const char* label, std::string& name, std::string& address) const;
    void SetSenderField(const char* label, const std::string& name, const std::string& address);
    TMailPart* FirstBody(TMailPart* part, std::string_view type, bool attachmentsToo);
    void FindPartsIn(TMailPart* part);
    void WriteContainer(TStream& out, const TMailPart& container) const;
    TMailPart* NewContainer(const char* type, const char* suffix, TMailPart* parent);
    void PlaceText(TMailPart*& textPart, const char* type);
    void SetText(TMailPart*& textPart, TStringList& lines, const std::string& text, const char* type);
    void RemoveText(TMailPart*& textPart, TStringList& lines);
    void RemoveAttachment(TMailPart* part);
    void ClearContentFields(TMailPart& part);

    TMailPartList FAttachList;
    TStringList FTextPlain;
    TStringList FTextHTML;
    TMailPart* FTextPlainPart = nullptr;
    TMailPart* FTextHTMLPart = nullptr;
    TMailPart* FMixedPart = nullptr;
    TMailPart* FRelatedPart = nullptr;
    TMailPart* FAlternativePart = nullptr;
    TMailPart* FContentContainer = nullptr;
    std::string FCharset = "iso-8859-1";
    int FUnnamedCount = 0;
    std::unique_ptr<TMailRecipients> FToList;
    std::unique_ptr<TMailRecipients> FCcList;
    std::unique_ptr<TMailRecipients> FBccList;
    TEncodingType FTextEncoding = etQuotedPrintable;
    bool FNeedRebuild = false;
    bool FNeedNormalize = false;
    bool FNeedFindParts = false;
    std::chrono::steady_clock::time_point FLastProgress;
};

} // namespace kx
