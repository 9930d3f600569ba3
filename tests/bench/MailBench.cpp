// Parsing and decoding a 30 MB message with large attachments, as the server reads one: load,
// rebuild, find the parts, decode every part and save it. The message is written once into
// $TMPDIR/kx-mail-bench/big.eml, where it stays so that other tools can be timed on it.
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/core/Stream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

// The benchmark's folder lies under $TMPDIR, or under /tmp when that variable is unset.
std::filesystem::path BenchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp ? tmp : "/tmp") / "kx-mail-bench";
}

// The static local makes the lambda run on the first call only, so within one process the message
// is generated and written once and every later call returns the same path.
const std::string& BigMessage() {
    static const std::string path = [] {
        std::filesystem::create_directories(BenchFolder());
        std::string file = (BenchFolder() / "big.eml").string();
        // A fixed seed makes the attachment bytes, and so the file, the same on every run.
        std::mt19937 gen(42);
        auto randomBytes = [&](size_t n) {
            std::string s(n, '\0');
            for (char& c : s)
                c = static_cast<char>(gen());
            return s;
        };
        std::string text =
            "From: Bench <bench@example.com>\r\nTo: you@example.com\r\nSubject: large attachments\r\n"
            "Date: Tue, 14 May 2024 09:30:15 +0200\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\npreamble\r\n"
            "--outer\r\nContent-Type: text/plain; charset=us-ascii\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        // Each line ends in a soft line break ("=\r\n"), so decoding the body part joins lines.
        for (int i = 0; i < 2000; ++i)
            text +=
                "A line of body text that is long enough to be wrapped by the encoder at its =\r\nend.\r\n";
        // These are 21.5 MB of random bytes; base64 turns every 3 bytes into 4 characters, so the
        // attachments take about 28.7 MB of the roughly 30 MB message.
        const size_t sizes[] = {9000000, 7000000, 5500000};
        int n = 0;
        for (size_t size : sizes) {
            text += "\r\n--outer\r\nContent-Type: application/octet-stream; name=\"file" + std::to_string(n) +
                    ".bin\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
                    "filename=\"file" +
                    std::to_string(n) + ".bin\"\r\n\r\n";
            std::string b64 = kx::EncodeBASE64(randomBytes(size));
            text.append(b64, 0, b64.size() - 2);
            ++n;
        }
        text += "\r\n--outer--\r\n";
        kx::TFileStream out(file, kx::fmCreate);
        out.WriteString(text);
        return file;
    }();
    return path;
}

void ParseAndDecode(benchmark::State& state, bool save) {
    const std::string& file = BigMessage();
    std::filesystem::path outDir = BenchFolder() / "parts";
    std::filesystem::create_directories(outDir);
    for (auto _ : state) {
        // A new message object each iteration makes every iteration load and parse the file from
        // the start.
        kx::TMailMessage msg;
        msg.LoadFromFile(file);
        msg.RebuildBody();
        msg.FindParts();
        int64_t bytes = 0;
        for (kx::TMailPart* part : msg.AttachList()) {
            part->Decode();
            bytes += part->Decoded().Size();
            if (save)
                part->Decoded().SaveToFile((outDir / part->GetFileName()).string());
        }
        // The summed decoded size is fed to DoNotOptimize so the decoding cannot be dropped as
        // unused.
        benchmark::DoNotOptimize(bytes);
    }
    // Throughput is counted against the message file's size, not against the decoded bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}

void BM_MailParseDecode(benchmark::State& state) {
    ParseAndDecode(state, false);
}
void BM_MailParseDecodeSave(benchmark::State& state) {
    ParseAndDecode(state, true);
}

BENCHMARK(BM_MailParseDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MailParseDecodeSave)->Unit(benchmark::kMillisecond);

} // namespace
