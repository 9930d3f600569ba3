// What reached paper, read back from a job's PDF output on the test scheduler: the job that a
// title names, the words of the pages with their places (pdftotext -bbox), the red and blue of a
// rendered page and the colours of the one picture on it (pdftoppm).
#pragma once

#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QImage>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {

// The jobs of the printer with that title, oldest first.
inline std::vector<int> JobsByTitle(const std::string& printer, const std::string& title) {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i)
        if (jobs[i].title && title == jobs[i].title)
            ids.push_back(jobs[i].id);
    cupsFreeJobs(n, jobs);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The newest job of the printer with that title; 0 when there is none.
inline int JobByTitle(const std::string& printer, const std::string& title) {
    const std::vector<int> ids = JobsByTitle(printer, title);
    return ids.empty() ? 0 : ids.back();
}

// The PDF that the newest job of that title left on the test printer; empty when there is none.
inline std::string JobOutput(const TestPrinter& printer, const std::string& title) {
    const int job = JobByTitle(printer.Name(), title);
    if (job == 0)
        return {};
    EXPECT_EQ(CupsTest::WaitForJob(printer.Name(), job), IPP_JSTATE_COMPLETED) << title;
    return printer.OutputPath(job);
}

// One word of a page, its box in points from the page's top-left corner.
struct TPdfWord {
    int Page = 0;
    std::string Text;
    double X = 0, Y = 0;
    double X2 = 0, Y2 = 0; // right and bottom edges
};

inline std::vector<TPdfWord> PdfWords(const std::string& pdf) {
    const std::string html = RunTool("pdftotext", {"-bbox", pdf, "-"}).Output;
    std::vector<TPdfWord> words;
    int page = 0;
    auto attribute = [](const std::string& tag, const std::string& name) {
        const size_t at = tag.find(name + "=\"");
        return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + name.size() + 2));
    };
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 6, "<page ") == 0) {
            ++page;
        } else if (html.compare(at, 6, "<word ") == 0) {
            const size_t close = html.find('>', at);
            const size_t end = html.find("</word>", close);
            if (close == std::string::npos || end == std::string::npos)
                break;
            const std::string tag = html.substr(at, close - at);
            words.push_back({page, html.substr(close + 1, end - close - 1), attribute(tag, "xMin"),
                             attribute(tag, "yMin"), attribute(tag, "xMax"), attribute(tag, "yMax")});
        }
    }
    return words;
}

// The first word with that text, or nullptr.
inline const TPdfWord* FindWord(const std::vector<TPdfWord>& words, const std::string& text) {
    for (const TPdfWord& w : words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

// The lines of a page in reading order, top to bottom, each its words from left to right. A word
// whose top lies within a few points of the top of a line's first word stands in that line: a
// raised mark, or a character taken from another face (the non-breaking hyphen), stands a little
// higher or lower than its neighbours.
inline std::vector<std::vector<TPdfWord>> ReadingLines(const std::vector<TPdfWord>& words, int page = 1) {
    std::vector<TPdfWord> on;
    for (const TPdfWord& w : words)
        if (w.Page == page)
            on.push_back(w);
    std::stable_sort(on.begin(), on.end(), [](const TPdfWord& a, const TPdfWord& b) { return a.Y < b.Y; });
    std::vector<std::vector<TPdfWord>> lines;
    for (const TPdfWord& w : on) {
        if (lines.empty() || w.Y - lines.back().front().Y > 4)
            lines.emplace_back();
        lines.back().push_back(w);
    }
    for (std::vector<TPdfWord>& line : lines)
        std::stable_sort(line.begin(), line.end(),
                         [](const TPdfWord& a, const TPdfWord& b) { return a.X < b.X; });
    return lines;
}

// The lines of a page, top to bottom, each its words joined from left to right.
inline std::vector<std::string> PageLines(const std::vector<TPdfWord>& words, int page = 1) {
    std::vector<std::string> texts;
    for (const std::vector<TPdfWord>& line : ReadingLines(words, page)) {
        std::string text;
        for (const TPdfWord& w : line)
            text += (text.empty() ? "" : " ") + w.Text;
        texts.push_back(text);
    }
    return texts;
}

// How many pixels of a page rendered at the resolution are clearly red, clearly blue and black.
struct TColours {
    int Red = 0, Blue = 0, Black = 0;
};

inline TColours CountColours(const std::string& pdf, int page, int dpi) {
    TempDir dir;
    const std::string base = dir / "page";
    RunTool("pdftoppm", {"-r", std::to_string(dpi), "-f", std::to_string(page), "-l", std::to_string(page),
                         "-singlefile", pdf, base});
    const std::string ppm = ReadFileBytes(base + ".ppm");
    std::istringstream header(ppm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    const size_t start = size_t(header.tellg()) + 1;
    TColours colours;
    if (magic != "P6" || ppm.size() < start + size_t(width) * size_t(height) * 3)
        return colours;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const auto r = std::uint8_t(ppm[start + 3 * i]), g = std::uint8_t(ppm[start + 3 * i + 1]),
                   b = std::uint8_t(ppm[start + 3 * i + 2]);
        colours.Red += r > 180 && g < 90 && b < 90;
        colours.Blue += b > 180 && r < 90 && g < 90;
        colours.Black += r < 60 && g < 60 && b < 60;
    }
    return colours;
}

// The colours of the one picture on the first page, rendered at the resolution: the middle of each
// of columns x rows cells of the box that the page's dark or coloured pixels fill, top row first.
// Empty when the page has no such pixels.
inline std::vector<QRgb> PictureCells(const std::string& pdf, int columns, int rows, int dpi = 144) {
    TempDir dir;
    RunTool("pdftoppm", {"-r", std::to_string(dpi), "-l", "1", "-png", "-singlefile", pdf, dir / "page"});
    const QImage page(QString::fromStdString(dir / "page.png"));
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            if (std::min({qRed(c), qGreen(c), qBlue(c)}) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    std::vector<QRgb> cells;
    if (right < 0)
        return cells;
    const int w = right - left + 1, h = bottom - top + 1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            cells.push_back(page.pixel(left + w * (2 * column + 1) / (2 * columns),
                                       top + h * (2 * row + 1) / (2 * rows)) &
                            0xFFFFFF);
    return cells;
}

} // namespace kx::test
