// The job rows: their status, their removal (at once or after the running pass) and their order
// by a column, the Date/time column read back as dates.
#include "server/JobEngine.h"

#include "components/services/PZListModel.h"
#include "platform/core/Files.h"

#include <cctype>
#include <vector>

namespace kx {

namespace {

// Reads a date-and-time text in the form the locale writes it (short date, then the long time,
// the time left out at midnight); raises EConvertError for any other text.
TDateTime ParseDateTimeText(const std::string& text, const TFormatSettings& settings) {
    auto fail = [&]() -> TDateTime { throw EConvertError("'" + text + "' is not a valid date and time"); };
    std::vector<int> numbers;
    std::vector<int> digits;
    std::string letters;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            int value = 0, count = 0;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                if (++count > 9)
                    return fail();
                value = value * 10 + (text[i++] - '0');
            }
            numbers.push_back(value);
            digits.push_back(count);
        } else if (std::isalpha(c)) {
            while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
                letters += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
            if (numbers.size() < 4)
                return fail(); // names of days or months are not part of the short form
        } else {
            ++i; // separators and blanks of any kind
        }
    }
    if (numbers.size() < 3 || numbers.size() > 7)
        return fail();
    // The order of day, month and year as the short date format gives it.
    std::string order;
    for (char c : settings.ShortDateFormat) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos)
            order += u;
    }
    if (order.size() != 3)
        order = "MDY";
    int day = 0, month = 0, year = 0;
    for (size_t k = 0; k < 3; ++k) {
        if (order[k] == 'D')
            day = numbers[k];
        else if (order[k] == 'M')
            month = numbers[k];
        else {
            year = numbers[k];
            if (digits[k] <= 2) {
                int thisYear = 0, m = 0, d = 0;
                DecodeDate(Now(), thisYear, m, d);
                year += thisYear / 100 * 100;
                if (year < thisYear - 50)
                    year += 100;
                else if (year > thisYear + 50)
                    year -= 100;
            }
        }
    }
    int hour = numbers.size() > 3 ? numbers[3] : 0;
    const int minute = numbers.size() > 4 ? numbers[4] : 0;
    const int second = numbers.size() > 5 ? numbers[5] : 0;
    const int msec = numbers.size() > 6 ? numbers[6] : 0;
    if (!letters.empty()) {
        auto upper = [](std::string s) {
            for (char& c : s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        };
        const bool am = letters == "AM" || letters == upper(settings.TimeAMString);
        const bool pm = letters == "PM" || letters == upper(settings.TimePMString);
        if ((!am && !pm) || hour < 1 || hour > 12)
            return fail();
        hour = hour % 12 + (pm ? 12 : 0);
    }
    try {
        return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
    } catch (const Exception&) {
        return fail();
    }
}

int Sign(double d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

} // namespace

void JobEngine::UseJobList(TPZStrings& list) {
    if (&list == FJobs)
        return;
    for (int i = 0; i < FJobs->Count(); ++i)
        list.Add((*FJobs)[i]);
    FJobs->Clear();
    FJobs = &list;
}

std::string JobEngine::JobLockedPath(int index) const {
    const std::string& row = (*FJobs)[index];
    return LockedPath(ItemToItemPart(row, 0), ItemToItemPart(row, 1), ItemToItemPart(row, 2));
}

void JobEngine::SetJobStatus(int index, const std::string& status) {
    TPZStrings& items = *FJobs;
    const std::string row = items[index];
    items.Put(index, ItemToItemPart(row, 0) + "\t" + ItemToItemPart(row, 1) + "\t" + ItemToItemPart(row, 2) +
                         "\t" + ItemToItemPart(row, 3) + "\t" + status + "\t" + ItemToItemPart(row, 5));
    // A row to print needs the printing pass: a sleeping main loop ticks again.
    WakeUp();
}

void JobEngine::RemoveJob(int index) {
    const std::string locked = JobLockedPath(index);
    FJobs->Delete(index);
    Settle(locked);
    DeleteFile(locked);
}

void JobEngine::RemoveJobWhenIdle(const std::string& locked) {
    // A running pass may be printing this very job: the removal waits for its end, and then
    // finds the row by its file (the list may have changed meanwhile).
    if (Busy())
        FRemoveRequested.insert(locked); // the pass leaves it alone
    WhenIdle([this, locked] {
        FRemoveRequested.erase(locked);
        if (const int at = FindRow(locked); at >= 0)
            RemoveJob(at);
    });
}

void JobEngine::RemoveAllJobsWhenIdle() {
    if (Busy()) {
        for (int i = 0; i < FJobs->Count(); ++i)
            FRemoveRequested.insert(JobLockedPath(i));
    }
    WhenIdle([this] {
        FRemoveRequested.clear();
        while (FJobs->Count() > 0)
            RemoveJob(0);
    });
}

int JobEngine::CompareJobs(int index1, int index2, int column) const {
    const TPZStrings& items = *FJobs;
    const std::string a = ItemToItemPart(items[index1], column);
    const std::string b = ItemToItemPart(items[index2], column);
    if (column == 5)
        return Sign(ParseDateTimeText(a, FormatSettings) - ParseDateTimeText(b, FormatSettings));
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace kx
