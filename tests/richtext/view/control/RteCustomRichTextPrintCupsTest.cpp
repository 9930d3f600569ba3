// The rich-text control's print dialog through the private scheduler: collated copies are one job
// each, uncollated copies one job that asks the printer for them; a cancelled dialog prints
// nothing.
#include "../periphery/DialogTestSupport.h"

#include "richtext/model/store/RteGlobals.h"

#include "platform/printing/Printer.h"
#include "support/CupsTest.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kx {
namespace {

class RteRichTextPrintCups : public test::CupsTest {
protected:
    void SetUp() override {
        CupsTest::SetUp();
        Printer().Refresh();
        ASSERT_TRUE(Printer().SetPrinterName(Target.Name()));
        Printer().SetCopies(1);
    }

    // The test printer's jobs, oldest first, each waited for.
    std::vector<int> Jobs() {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Target.Name().c_str(), 0, CUPS_WHICHJOBS_ALL);
        std::vector<int> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(jobs[i].id);
        cupsFreeJobs(n, jobs);
        std::sort(ids.begin(), ids.end());
        for (int id : ids)
            EXPECT_EQ(WaitForJob(Target.Name(), id), IPP_JSTATE_COMPLETED);
        return ids;
    }

    // The copies a job asked the printer for.
    static int JobCopies(int job) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "copies");
        ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        int copies = 1; // a job without the attribute prints once
        if (ipp_attribute_t* a = response ? ippFindAttribute(response, "copies", IPP_TAG_INTEGER) : nullptr)
            copies = ippGetInteger(a, 0);
        ippDelete(response);
        return copies;
    }

    test::TestPrinter Target{"kx-rtdlg"};
};

TEST_F(RteRichTextPrintCups, CollatedCopiesAreOneJobEachUncollatedOneJobOfAllCopies) {
    test::TDialogAnswers answers;
    bool collate = true;
    TRtePrintDialog asked;
    RteDialogs.PrintDialog = [&](TRtePrintDialog& d) {
        asked.Options = d.Options;
        asked.PrintRange = d.PrintRange;
        asked.MinPage = d.MinPage;
        asked.MaxPage = d.MaxPage;
        asked.FromPage = d.FromPage;
        asked.ToPage = d.ToPage;
        asked.Copies = d.Copies;
        asked.Collate = d.Collate;
        d.Copies = 3;
        d.Collate = collate;
        return true;
    };
    TRteRichText e;
    test::LoadText(e, "Printed once per copy");

    ASSERT_TRUE(e.PrintDialog());
    EXPECT_EQ(asked.Options, TPrintDialogOptions{poPageNums});
    EXPECT_EQ(asked.PrintRange, prAllPages);
    EXPECT_EQ(asked.MinPage, 1);
    EXPECT_EQ(asked.MaxPage, 1);
    EXPECT_EQ(asked.FromPage, 1);
    EXPECT_EQ(asked.ToPage, 1);
    EXPECT_EQ(asked.Copies, 1);
    EXPECT_TRUE(asked.Collate);
    std::vector<int> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3u);
    for (int job : jobs) {
        EXPECT_EQ(JobCopies(job), 1);
        EXPECT_EQ(ReadPdfInfo(Target.OutputPath(job)).Pages, 1);
    }

    collate = false;
    ASSERT_TRUE(e.PrintDialog());
    jobs = Jobs();
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(JobCopies(jobs.back()), 3);

    // A cancelled dialog prints nothing.
    RteDialogs.PrintDialog = [](TRtePrintDialog&) { return false; };
    EXPECT_FALSE(e.PrintDialog());
    EXPECT_EQ(Jobs().size(), 4u);
}

// The printer set-up: a confirmed change of printer lays a WYSIWYG text out again on the new
// printer; a cancelled dialog, the same printer or a text not laid out for the printer keeps the
// layout's printer.
TEST_F(RteRichTextPrintCups, PrinterSetupLaysTheTextOutForANewPrinter) {
    test::TDialogAnswers answers;
    test::TestPrinter other{"kx-rtset"};
    Printer().Refresh();
    TRteRichText e;
    e.HandleNeeded();
    test::LoadText(e, "Laid out for a printer");
    e.ReformatAll();
    ASSERT_EQ(RtePrinterName, Target.Name());

    std::string chosen;
    bool confirm = false;
    RteDialogs.PrinterSetupDialog = [&](TRtePrinterSetupDialog&) {
        Printer().SetPrinterName(chosen);
        return confirm;
    };
    chosen = other.Name();
    EXPECT_FALSE(e.PrinterSetup());
    EXPECT_EQ(RtePrinterName, Target.Name()) << "cancelled";

    e.SetWYSIWYGMode(false);
    confirm = true;
    EXPECT_TRUE(e.PrinterSetup());
    EXPECT_EQ(RtePrinterName, Target.Name()) << "not laid out for the printer";

    ASSERT_TRUE(Printer().SetPrinterName(Target.Name()));
    e.SetWYSIWYGMode(true);
    e.ReformatAll();
    ASSERT_EQ(RtePrinterName, Target.Name());
    EXPECT_TRUE(e.PrinterSetup());
    EXPECT_EQ(RtePrinterName, other.Name());
    ASSERT_TRUE(Printer().SetPrinterName(Target.Name()));
}

} // namespace
} // namespace kx
