// 200 HTML e-mail messages dropped into a collection folder at once: the time until the print
// scheduler has accepted a job for every one of them. The server (its timers running as in
// production: a message is taken once it has stopped changing, one per collection pass, and each
// page prints at once) against what a person would script instead: Python's email package
// writing each message's HTML body to a file, then wkhtmltopdf and "lp -d" per file. The server's
// pages carry the header block besides; the peer's do not.
//
// The two run side by side in alternating rounds, on one private scheduler started by the
// benchmark, and print on its stopped printer, so that the time is the time to render and hand
// over the pages, not to print them. Counters: "server_s" and "peer_s", the median seconds of a
// round; "ratio", the server's median over the peer's; "server_per_mail_ms" and
// "peer_per_mail_ms", the medians per message.
//
// Build with -DKX_BUILD_BENCHMARKS=ON and run build/tests/kx_bench_MailJobsBench (headless:
// QT_QPA_PLATFORM=offscreen); KX_BENCH_MAILS changes the number of messages (default 200),
// KX_BENCH_ROUNDS the number of rounds (default 3).
#include "BenchSupport.h"
#include "components/services/KxTimerList.h"
#include "platform/core/Application.h"
#include "platform/printing/Spooler.h"
#include "server/JobEngine.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* Printer = "kx-stopped";

int Mails() {
    const char* n = std::getenv("KX_BENCH_MAILS");
    return n ? std::max(1, std::atoi(n)) : 200;
}

int Rounds() {
    const char* n = std::getenv("KX_BENCH_ROUNDS");
    return n ? std::max(1, std::atoi(n)) : 3;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A newsletter-like message: a text part and an HTML part of about 4 KB with headings, a table
// and a list, in quoted-printable UTF-8.
std::string Message(int n) {
    std::string html = "<html><head><meta charset=3D\"utf-8\"></head><body><h1>Monthly report " +
                       std::to_string(n) + "</h1>";
    for (int p = 0; p < 6; ++p)
        html += "<p>Gr=C3=BC=C3=9Fe from the team. This paragraph tells what happened in week " +
                std::to_string(p) +
                ", with <b>bold</b> and <i>italic</i> words, so that lines wrap=\r\n across the page.</p>";
    html += "<table border=3D1><tr><th>Item</th><th>Count</th><th>Price</th></tr>";
    for (int r = 0; r < 12; ++r)
        html += "<tr><td>Article " + std::to_string(r) + "</td><td>" + std::to_string(r * 3) + "</td><td>" +
                std::to_string(r * 7) + ".50</td></tr>";
    html += "</table><ul><li>first point</li><li>second point</li><li>third point</li></ul></body></html>";
    return "From: Report Robot <robot@example.com>\r\nTo: Team <team@example.com>\r\n"
           "Subject: =?utf-8?Q?Monthly_report_" +
           std::to_string(n) +
           "?=\r\nDate: Tue, 14 May 2024 09:30:15 +0200\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n--ALT\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nMonthly report, see the HTML part.\r\n--ALT\r\n"
           "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           html + "\r\n--ALT--\r\n";
}

void Drop(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < Mails(); ++i)
        std::ofstream(folder / ("mail" + std::to_string(i) + ".eml"), std::ios::binary) << Message(i);
}

void CancelAll() {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, Printer, CUPS_JOBID_ALL, 1);
    while (kx::CountQueuedJobs(Printer) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void MailProfile(kx::SettingsLLEntry& profile) {
    for (int f : {kx::sfTifPrinter, kx::sfRtfPrinter, kx::sfTxtPrinter, kx::sfBmpPrinter, kx::sfJpgPrinter,
                  kx::sfPngPrinter, kx::sfGifPrinter, kx::sfWmfPrinter, kx::sfPdfPrinter, kx::sfDocPrinter})
        profile.SetField(f, "NONE");
    profile.SetField(kx::sfHtmlPrinter, Printer);
    profile.SetField(kx::sfHtmlPattern, "*.htm?");
    profile.SetField(kx::sfHtmlMinLength, "-1");
    for (int f : {kx::sfHtmlMarginTop, kx::sfHtmlMarginLeft, kx::sfHtmlMarginRight, kx::sfHtmlMarginBottom})
        profile.SetField(f, "10");
    profile.SetField(kx::sfHtmlPageText, "FPage:");
    profile.SetField(kx::sfMailEnabled, "1");
    profile.SetField(kx::sfMailPattern, "*.eml");
    profile.SetField(kx::sfMailTextBefore, "<FONT face=Arial><FONT size=2>");
    profile.SetField(kx::sfMailTextAfter, "</FONT></FONT>");
}

// One round of the server: the messages dropped until every page is accepted; seconds.
double ServerRound(const kx::bench::World& world) {
    CancelAll();
    auto engine = std::make_unique<kx::JobEngine>();
    const auto start = std::chrono::steady_clock::now();
    Drop(world.Folder());
    // The timers run as in production; the scheduler's queue is looked at now and then.
    engine->Start();
    auto lastCount = std::chrono::steady_clock::now();
    while (true) {
        kx::Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (std::chrono::steady_clock::now() - lastCount < std::chrono::milliseconds(100))
            continue;
        lastCount = std::chrono::steady_clock::now();
        if (kx::CountQueuedJobs(Printer) >= Mails())
            break;
    }
    const double seconds = SecondsSince(start);
    engine.reset();
    return seconds;
}

// One round of the peer: the messages dropped, extracted, rendered and handed to lp; seconds, or
// a negative number when the loop failed.
double PeerRound(const fs::path& root) {
    CancelAll();
    const std::string in = (root / "in").string();
    const std::string command =
        "python3 '" + (root / "extract.py").string() + "' '" + in + "' && for f in '" + in +
        "'/*.html; do wkhtmltopdf -q \"$f\" \"${f%.html}.pdf\" 2>/dev/null && lp -d " + Printer +
        " \"${f%.html}.pdf\" >/dev/null || exit 1; done";
    const auto start = std::chrono::steady_clock::now();
    Drop(in);
    if (std::system(command.c_str()) != 0)
        return -1;
    return SecondsSince(start);
}

void BM_Mail200SideBySide(benchmark::State& state) {
    kx::bench::StartApplication();
    kx::bench::UsePrivateScheduler();
    kx::bench::World world(MailProfile);
    const fs::path root = kx::bench::MakeTemp();
    std::ofstream(root / "extract.py")
        << "import email, email.policy, pathlib, sys\n"
           "for p in pathlib.Path(sys.argv[1]).glob('*.eml'):\n"
           "    m = email.message_from_bytes(p.read_bytes(), policy=email.policy.default)\n"
           "    b = m.get_body(preferencelist=('html',))\n"
           "    p.with_suffix('.html').write_text(b.get_content(), encoding='utf-8')\n";
    std::vector<double> server, peer;
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            server.push_back(ServerRound(world));
            const double seconds = PeerRound(root);
            if (seconds < 0) {
                state.SkipWithError("the wkhtmltopdf and lp loop failed");
                break;
            }
            peer.push_back(seconds);
        }
    }
    CancelAll();
    fs::remove_all(root);
    state.counters["server_s"] = Median(server);
    state.counters["peer_s"] = Median(peer);
    state.counters["ratio"] = Median(server) / std::max(Median(peer), 1e-3);
    state.counters["server_per_mail_ms"] = Median(server) * 1000 / Mails();
    state.counters["peer_per_mail_ms"] = Median(peer) * 1000 / Mails();
}
BENCHMARK(BM_Mail200SideBySide)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
