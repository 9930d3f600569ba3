// Feeds arbitrary bytes to the message parser the way the server reads a message file: parse,
// rebuild, find the parts, read the header fields and decode every part. Whatever the bytes, each
// step ends without a crash, a read past a buffer or an endless loop.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_mail_message
//   cp -r tests/fuzz/corpus/mail_message /tmp/mail-message-corpus
//   build-fuzz/tests/kx_fuzz_mail_message /tmp/mail-message-corpus -max_total_time=600
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    std::string text(reinterpret_cast<const char*>(data), size);
    TMailMessage msg;
    try {
        msg.Fill(text, true);
    } catch (const EMailError&) {
        // A damaged uuencoded block; what was parsed so far must still be usable.
    }
    try {
        msg.RebuildBody();
        msg.FindParts();
        (void)msg.GetFromName();
        (void)msg.GetFromAddress();
        (void)msg.GetSubject();
        (void)msg.GetDate();
        for (int i = 0; i < msg.ToList().GetCount(); ++i)
            (void)msg.ToList().GetName(i);
        for (int i = 0; i < msg.GetReceivedCount(); ++i)
            (void)msg.GetReceived(i);
        for (TMailPart* part : msg.AttachList()) {
            part->Decode();
            (void)part->GetFileName();
            (void)part->GetLabelValue("Content-ID");
        }
        std::string source = msg.GetSource();
        TMailMessage again;
        again.Fill(source, true);
        msg.Normalize(nrForce);
        msg.RebuildBody();
    } catch (const EMailError&) {
    }
    return 0;
}
