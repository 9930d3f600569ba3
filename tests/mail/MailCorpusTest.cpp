// Messages written by real mail software parse into parts whose decoded bytes are those that
// ripmime and munpack extract, and the header fields read as Python's email package reads them.
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/core/TextCodec.h"

#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>

namespace kx {
namespace {

std::string Sha(std::string_view bytes) {
    QByteArray hash = QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                               QCryptographicHash::Sha256);
    return hash.toHex().toStdString() + " " + std::to_string(bytes.size());
}

std::string LfOnly(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            r += s[i];
    return r;
}

// Fingerprints of every decoded leaf (and every preamble) of the tree, in the forms the tools
// write them; forwarded messages are opened and searched too.
void CollectParts(TMailPart& part, std::set<std::string>& found, int depth = 0) {
    if (part.SubPartList().Count() == 0) {
        part.Decode();
        // The tools keep the line end before a delimiter line with a text part's content.
        std::string data(part.DecodedView());
        std::string shorter = data.substr(0, data.size() - (data.size() >= 2 ? 2 : 0));
        for (const std::string& form : {data, data + "\r\n", shorter}) {
            found.insert(Sha(form));
            found.insert(Sha(LfOnly(form)));
        }
        if (part.GetAttachInfo() == "message/rfc822" && depth < 4) {
            TMailMessage inner;
            inner.Fill(data, true);
            CollectParts(inner, found, depth + 1);
        }
    } else {
        // The preamble, which ripmime writes as a text file of its own.
        std::string preamble(part.BodyView());
        for (const std::string& form :
             {preamble, preamble.substr(0, preamble.size() - (preamble.size() >= 2 ? 2 : 0))}) {
            found.insert(Sha(form));
            found.insert(Sha(LfOnly(form)));
        }
        for (TMailPart* sub : part.SubPartList())
            CollectParts(*sub, found, depth);
    }
}

std::vector<std::string> CorpusNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test::FixturePath("mail")))
        if (entry.path().extension() == ".eml")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MailCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(MailCorpus, PartsMatchToolsAndHeadersMatchPython) {
    const std::string base = test::FixturePath("mail/" + GetParam());
    TMailMessage msg;
    msg.LoadFromFile(base + ".eml");
    std::set<std::string> found;
    CollectParts(msg, found); // with the preamble as it was
    msg.RebuildBody();
    msg.FindParts();
    CollectParts(msg, found);
    std::istringstream expected(test::ReadFileBytes(base + ".parts"));
    std::string line;
    while (std::getline(expected, line)) {
        if (!line.empty()) {
            EXPECT_TRUE(found.count(line)) << "no part decodes to " << line << " of " << [&] {
                std::string all;
                for (const auto& f : found)
                    all += f.substr(0, 8) + f.substr(64) + " ";
                return all;
            }();
        }
    }

    QJsonObject info =
        QJsonDocument::fromJson(QByteArray::fromStdString(test::ReadFileBytes(base + ".json"))).object();
    EXPECT_EQ(msg.GetFromName(), info["from_name"].toString().toStdString());
    EXPECT_EQ(msg.GetFromAddress(), info["from_address"].toString().toStdString());
    EXPECT_EQ(msg.GetSubject(), info["subject"].toString().toStdString());
    auto checkList = [](TMailRecipients& list, const QJsonArray& want) {
        ASSERT_EQ(list.GetCount(), want.size());
        for (int i = 0; i < list.GetCount(); ++i) {
            EXPECT_EQ(list.GetName(i), want[i].toArray()[0].toString().toStdString());
            EXPECT_EQ(list.GetAddress(i), want[i].toArray()[1].toString().toStdString());
        }
    };
    checkList(msg.ToList(), info["to"].toArray());
    checkList(msg.CcList(), info["cc"].toArray());
    // Local date-time back to seconds since the epoch.
    TDateTime date = msg.GetDate();
    int64_t utc = info["date_utc"].toInteger();
    if (utc == 0) {
        EXPECT_EQ(date, 0);
    } else {
        EXPECT_EQ(DateTimeToUnix(date), utc);
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, MailCorpus, ::testing::ValuesIn(CorpusNames()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace kx
