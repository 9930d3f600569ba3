// The free routines the mail classes rest on: transfer codecs (quoted-printable, base64,
// uuencode), encoded words in header texts, reading and writing header fields and their
// parameters, header folding, mail dates, boundaries and small text helpers. Texts are byte
// strings; only encoded words are turned into UTF-8 from the character set they declare.
#pragma once

#include "mail/MimeTypes.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TStrings;
class TStream;
class TMemoryStream;

KX_DECLARE_EXCEPTION(EMailError, Exception)

// Blanks (the space character only, never TAB) removed at both ends, the left or the right.
std::string TrimSpace(std::string_view s);
std::string TrimLeftSpace(std::string_view s);
std::string TrimRightSpace(std::string_view s);

// Left blanks removed; longer than width: the last width characters; else the pad text is put in
// front until the width is reached (an empty pad text pads with blanks).
std::string PadL(std::string_view s, int width, std::string_view pad);

// Index of the (occurrence+1)-th entry that begins with text, ignoring case; -1 when none.
int SearchStringList(const TStrings* list, std::string_view text, int occurrence = 0);

// The next line of data from position (1-based) on, including its CR LF; the position moves past
// the line, or becomes -1 when the data is exhausted.
void DataLine(std::string_view data, std::string& line, int64_t& position);

// Splits a buffer into lines at CR LF without copying: start is -1 before the first call and is
// moved to each line's start; line receives the line without its CR LF; end is set once the
// buffer is exhausted (no line is returned then).
void DataLinePChar(std::string_view buffer, int64_t& start, bool& end, std::string_view& line);

bool IsIPAddress(std::string_view s);

// A part saved into a collection folder is a job there: the server locks it by a rename that puts
// its lock marker "_kx@lk_" and the job's type word (at most four letters, "TIFF", "HTML") in
// place of the extension's dot, or behind a name without one. A part's name leaves that much room
// of a file name (255 bytes), or it could never be locked and would never print.
constexpr size_t LockRoom = 7 + 4;
constexpr size_t MaxFileNameBytes = 255;

// Blanks trimmed, cut to leave the lock its room (between two UTF-8 characters, keeping an
// extension of up to 32 bytes), control characters, DEL and :\/*?"<>|' made "_"; "." and ".."
// become "_" and "__".
std::string ValidFileName(std::string_view s);
// The name cut to at most maxBytes bytes: between two UTF-8 characters, in the name and not in an
// extension of up to 32 bytes. Callers that name a job's file leave LockRoom out of maxBytes.
std::string CutFileName(std::string_view name, size_t maxBytes);

// Header lines "Label: value; param=value".
std::string NormalizeLabel(std::string_view line);
std::string LabelValue(std::string_view line);
std::string WriteLabelValue(std::string_view line, std::string_view value);
std::string LabelParamValue(std::string_view line, std::string_view param);
std::string WriteLabelParamValue(std::string_view line, std::string_view param, std::string_view value);
// Folds lines longer than 72 characters; every line of the result ends in CR LF.
std::string WrapHeader(std::string_view header);

// Encoded words ("=?charset?Q?...?=") decoded; each word's text becomes UTF-8.
std::string DecodeLine7Bit(std::string_view s);
// A text holding bytes outside 32..127 as one Q-encoded word. The text is UTF-8; it is written in
// the given character set when that holds every character, else in UTF-8.
std::string EncodeLine7Bit(std::string_view s, std::string_view charset);

std::string DecodeQuotedPrintable(std::string_view s);
std::string EncodeQuotedPrintable(std::string_view s, bool headerMode);

// One uuencoded line: out receives the number of bytes the line's count character gives, and
// that number is returned. Raises EMailError "UUCODE message format error".
int DecodeLineUUCODE(std::string_view line, std::string& out);
// Every non-empty CR LF line of the text into the cleared stream; always true.
bool DecodeUUCODE(std::string_view text, TMemoryStream& stream);

// Base64 of one line: complete groups only, characters outside the alphabet skipped.
int DecodeLineBASE64(std::string_view line, std::string& out);
// Base64 of a whole text as one stream: groups may run across line ends.
std::string DecodeBASE64(std::string_view text);
// The same into the cleared stream; returns the number of bytes.
int64_t DecodeBASE64(std::string_view text, TMemoryStream& stream);
// Base64 text as one stream into out, which holds text.size() / 4 * 3 + 3 bytes or is the text's
// own memory (the bytes are written behind the characters read): groups of four run across line
// ends, characters outside the alphabet are skipped, and an incomplete last group is dropped.
// Returns the number of bytes written.
size_t DecodeBase64To(std::string_view text, char* out);
// Base64 of the whole source in lines of 76 characters, each ended by CR LF; returns the size.
int64_t EncodeBASE64(TStream& destination, TStream& source);
std::string EncodeBASE64(std::string_view data);

// "boundary" and eight upper-case hexadecimal digits of a random number.
std::string GenerateBoundary();
// A random 32-bit number from the unit's generator.
uint32_t MailRandom();

// Local time minus universal time now, in days.
double GetTimeZoneBias();
// Local time of a mail date; 0 when the text cannot be read.
TDateTime MailDateToDateTime(std::string_view s);
// Mail date text of a local time, with the zone in effect then.
std::string DateTimeToMailDate(TDateTime value);

} // namespace kx
