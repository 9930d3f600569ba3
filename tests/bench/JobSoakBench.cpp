// Memory over a long run: a few hundred small TXT, RTF, HTML and e-mail jobs (the HTML pages and
// the messages with a picture) printed by one job engine on the private scheduler, batch by batch,
// as an unattended server prints them for months. Resident memory and the heap in use are read
// after the first 50 jobs (caches filled, fonts loaded) and after the last; a server that keeps
// something per job grows between the two. A measurement, not a check: the figures are the
// counters and one line per checkpoint on standard error.
//
//   rss_50_kb, rss_last_kb     resident memory after job 50 and after the last job
//   heap_50_kb, heap_last_kb   heap in use (malloc's count) at the same two points
//   heap_per_job_b             heap growth per job from job 50 to the last
//   fds_50, fds_last           open descriptors at the same two points
//   printed                    the print jobs the scheduler completed (one per job)
//
// KX_SOAK_JOBS sets the number of jobs (default 300, rounded to whole batches of 10). Build with
// -DKX_BUILD_BENCHMARKS=ON and run build/tests/kx_bench_JobSoakBench (headless:
// QT_QPA_PLATFORM=offscreen). Under -DKX_SANITIZE=address the leak check at the end reports what a
// job left unreachable (besides Qt's font fallback patterns, which the application object made once
// for the program keeps to the end, the same for 100 jobs as for 500); the memory figures are then
// the sanitizer's, not the server's.
#include "BenchSupport.h"
#include "components/services/PZListModel.h"
#include "server/JobEngine.h"

#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Batch = 10; // 4 TXT, 3 RTF, 2 HTML, 1 e-mail message
constexpr int Checkpoint = 50;

int JobCount() {
    const char* n = std::getenv("KX_SOAK_JOBS");
    const int jobs = n ? std::max(2 * Checkpoint, std::atoi(n)) : 300;
    return (jobs + Batch - 1) / Batch * Batch;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The jobs the scheduler completed whose number lies beyond last, which becomes the highest one
// seen (the scheduler keeps the last 500 only, so this is asked batch by batch).
int CompletedSince(int& last) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "kx-pdf", 0, CUPS_WHICHJOBS_COMPLETED);
    int completed = 0, highest = last;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id > last) {
            ++completed;
            highest = std::max(highest, jobs[i].id);
        }
    cupsFreeJobs(count, jobs);
    last = highest;
    return completed;
}

long OpenDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

long HeapKb() {
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

std::string Text(int n) {
    std::string text = "Delivery note " + std::to_string(n) + "\r\n\r\n";
    for (int i = 0; i < 40; ++i)
        text += "Line " + std::to_string(i) + ": 12 boxes of screws, " + std::to_string(i * 7) +
                " kg, Gr\xC3\xBC\xC3\x9F"
                "e\tcolumn\r\n";
    return text + "\fSecond page\r\n";
}

std::string Rtf(int n) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
                      "{\\colortbl;\\red200\\green0\\blue0;}"
                      "{\\footer \\pard\\qc Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
                      "\\pard\\f1\\fs32\\b Invoice " +
                      std::to_string(n) + "\\b0\\par\\f0\\fs22 ";
    for (int i = 0; i < 12; ++i)
        rtf += "Paragraph " + std::to_string(i) + " with {\\i italic}, {\\cf1 red} and \\u8364? text.\\par ";
    rtf += "\\trowd\\cellx3000\\cellx6000\\intbl Item\\cell Price\\cell\\row"
           "\\trowd\\cellx3000\\cellx6000\\intbl Bolts\\cell 4.50\\cell\\row\\pard "
           "\\page After the break.\\par}";
    return rtf;
}

std::string Html(int n, const std::string& picture) {
    std::string html = "<html><head><title>Report " + std::to_string(n) + "</title></head><body><h1>Report " +
                       std::to_string(n) + "</h1><img src=\"" + picture +
                       "\" width=80 height=40><table border=1>";
    for (int r = 0; r < 15; ++r)
        html +=
            "<tr><td>Row " + std::to_string(r) + "</td><td><b>" + std::to_string(r * 3) + "</b></td></tr>";
    return html + "</table><p>Done &amp; signed.</p></body></html>";
}

std::string PngBytes() {
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A message with a text and an HTML body, the HTML one showing an inline picture.
std::string Mail(int n) {
    static const std::string picture =
        QByteArray::fromStdString(PngBytes()).toBase64(QByteArray::Base64Encoding).toStdString();
    return "From: Robot <robot@example.com>\r\nTo: Team <team@example.com>\r\nSubject: Report " +
           std::to_string(n) +
           "\r\nDate: Tue, 14 May 2024 09:30:15 +0200\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; boundary=\"REL\"\r\n\r\n--REL\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><h2>Report " +
           std::to_string(n) +
           "</h2><p>Gr\xC3\xBC\xC3\x9F"
           "e <img src=\"cid:pic@x\"></p></body></html>\r\n--REL\r\n"
           "Content-Type: image/png; name=\"pic.png\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-ID: <pic@x>\r\n\r\n" +
           picture + "\r\n--REL--\r\n";
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    // Delivered a while ago: the collection pass takes it at once.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(5));
}

void DropBatch(const fs::path& folder, int first) {
    for (int i = 0; i < Batch; ++i) {
        const int n = first + i;
        const std::string base = "job" + std::to_string(n);
        if (i < 4) {
            Write(folder / (base + ".txt"), Text(n));
        } else if (i < 7) {
            Write(folder / (base + ".rtf"), Rtf(n));
        } else if (i < 9) {
            std::ofstream(folder / (base + ".png"), std::ios::binary) << PngBytes();
            Write(folder / (base + ".htm"), Html(n, base + ".png"));
        } else {
            Write(folder / (base + ".eml"), Mail(n));
        }
    }
}

// TXT, RTF and HTML files and the pages of e-mail messages print on the default printer (the scheduler's PDF
// printer), every other type nowhere; no move folders, so a printed file is deleted.
void SoakProfile(kx::SettingsLLEntry& p) {
    for (int f : {kx::sfTifPrinter, kx::sfBmpPrinter, kx::sfJpgPrinter, kx::sfPngPrinter, kx::sfGifPrinter,
                  kx::sfWmfPrinter, kx::sfPdfPrinter, kx::sfDocPrinter})
        p.SetField(f, "NONE");
    for (int f : {kx::sfTxtPrinter, kx::sfRtfPrinter, kx::sfHtmlPrinter})
        p.SetField(f, "kx-pdf");
    p.SetField(kx::sfTxtPattern, "*.txt");
    p.SetField(kx::sfRtfPattern, "*.rtf");
    p.SetField(kx::sfHtmlPattern, "*.htm?");
    p.SetField(kx::sfMailEnabled, "1");
    p.SetField(kx::sfMailPattern, "*.eml");
    p.SetField(kx::sfTxtFileNameFooter, "1");
    p.SetField(kx::sfHtmlMinLength, "-1");
    p.SetField(kx::sfHtmlPageText, "FPage");
    for (int f : {kx::sfHtmlMarginTop, kx::sfHtmlMarginLeft, kx::sfHtmlMarginRight, kx::sfHtmlMarginBottom})
        p.SetField(f, "10");
}

void BM_JobSoak(benchmark::State& state) {
    kx::bench::UsePrivateScheduler();
    kx::bench::StartApplication();
    kx::bench::World world(SoakProfile);
    fs::create_directories(world.Folder());
    kx::JobEngine engine; // the passes need no window
    const int jobs = JobCount();
    long rss50 = 0, heap50 = 0, rssLast = 0, heapLast = 0, fds50 = 0, fdsLast = 0;
    int printed = 0, lastJob = 0;
    for (auto _ : state) {
        for (int first = 0; first < jobs; first += Batch) {
            DropBatch(world.Folder(), first);
            engine.CollectJobs(false);
            engine.ProcessJobs(false, true);
            const auto deadline = Clock::now() + std::chrono::minutes(2);
            while (engine.JobsInPrint() > 0 && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                engine.ProcessJobs(false, true);
            }
            if (engine.Jobs().Count() != 0 || !fs::is_empty(world.Folder())) {
                state.SkipWithError("not every job of a batch was printed");
                return;
            }
            printed += CompletedSince(lastJob);
            const int done = first + Batch;
            if (done == Checkpoint || done == jobs) {
                malloc_trim(0);
                const long rss = ResidentKb(), heap = HeapKb(), fds = OpenDescriptors();
                std::fprintf(stderr, "after %d jobs: resident %ld kB, heap in use %ld kB, %ld descriptors\n",
                             done, rss, heap, fds);
                (done == Checkpoint ? rss50 : rssLast) = rss;
                (done == Checkpoint ? heap50 : heapLast) = heap;
                (done == Checkpoint ? fds50 : fdsLast) = fds;
            }
        }
    }
    // The error log's lines, for a look at what went wrong when the figures surprise.
    const std::string log = kx::bench::ReadAll(fs::path(engine.ErrorLogFolder()) / "kestrelix_errors.err");
    if (!log.empty())
        std::fprintf(stderr, "error log:\n%s\n", log.c_str());
    state.counters["jobs"] = jobs;
    state.counters["printed"] = printed;
    state.counters["rss_50_kb"] = double(rss50);
    state.counters["rss_last_kb"] = double(rssLast);
    state.counters["heap_50_kb"] = double(heap50);
    state.counters["heap_last_kb"] = double(heapLast);
    state.counters["fds_50"] = double(fds50);
    state.counters["fds_last"] = double(fdsLast);
    state.counters["heap_per_job_b"] = double(heapLast - heap50) * 1024.0 / double(jobs - Checkpoint);
}
BENCHMARK(BM_JobSoak)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
