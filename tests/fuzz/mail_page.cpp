// Fuzzes the page an e-mail message prints as: the bytes are read as a message file the way the
// server reads one, each part gets a file name from its own, and the page is built. Whatever the
// bytes, the header block holds no tag but its own (every '<' and '>' of a header value, a part's
// name or the text is escaped), the page holds the header block, there is a flag for every part,
// and the page stays within a fixed factor of the message's size.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_mail_page
//   cp -r tests/fuzz/corpus/mail_page /tmp/mail-page-corpus
//   build-fuzz/tests/kx_fuzz_mail_page /tmp/mail-page-corpus -max_total_time=600
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/core/Exception.h"
#include "server/DynString.h"
#include "server/MailPage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The tags the header block writes itself.
bool OnlyOwnTags(std::string_view header) {
    static constexpr std::string_view own[] = {"<DIV>", "</DIV>", "<STRONG>", "</STRONG>", "<H2>",
                                               "</H2>", "<HR>",   "</p>",     "<BR>"};
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '>')
            return false;
        if (header[i] != '<')
            continue;
        bool known = false;
        for (const std::string_view tag : own) {
            if (header.substr(i).starts_with(tag)) {
                i += tag.size() - 1;
                known = true;
                break;
            }
        }
        if (!known)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TMailMessage msg;
    msg.SetCharset("us-ascii");
    msg.SetTextEncoding(etQuotedPrintable);
    TMailPageSettings settings;
    settings.MessageName = "in <1>.eml";
    settings.BaseName = "in <1>_eml";
    settings.PrintTitle = (size & 1) != 0;
    settings.ProfileName = "Mail & <Fax>";
    settings.UnknownCharset = [](const std::string& charset) {
        if (charset.empty())
            std::abort();
    };
    size_t longestLink = 0;
    size_t namesSize = 0;
    TMailPage page;
    try {
        msg.LoadFromText(text);
        msg.RebuildBody();
        msg.FindParts();
        // Names as the server gives them, without a folder to look into: cut to fit, unique.
        for (int i = 0; i < msg.AttachList().Count(); ++i) {
            std::string name = std::to_string(i) + "_" + CutFileName(msg.AttachList()[i]->GetFileName(), 200);
            longestLink = std::max(longestLink, settings.BaseName.size() + name.size() + 4);
            namesSize += name.size();
            settings.PartNames.push_back(std::move(name));
        }
        page = BuildMailPage(msg, settings);
    } catch (const Exception&) {
        return 0; // a clear error of the message, logged by the server
    }
    if (page.Inlined.size() != settings.PartNames.size())
        std::abort();
    if (!OnlyOwnTags(page.Header))
        std::abort();
    DynString header;
    header.Assign(std::string_view(page.Header));
    header.ToCRLF();
    const std::string_view headerLines(header.Data(),
                                       size_t(header.Length()) - 2); // without the added line end
    if (page.Html.find(headerLines) == std::string::npos)
        std::abort();
    // Every byte as a character reference at most, every "cid:" link as a part's file name.
    const size_t bound = 32 * (size + namesSize) + (size / 5 + 1) * longestLink + 4096;
    if (page.Html.size() > bound)
        std::abort();
    return 0;
}
