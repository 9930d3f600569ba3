// When the collection pass takes a file, and when it may leave a folder unread.
#include "server/CollectionWatch.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

constexpr int64_t Second = 1'000'000'000;
constexpr int64_t Now = 1'700'000'000 * Second;
constexpr int64_t Interval = 60 * Second;

TEST(CollectionWatch, AFileClosedByItsWriterIsCompleteAtOnce) {
    CollectionWatch watch;
    watch.BeginPass(Now);
    // Fresh and seen for the first time: it waits, unless its writer was seen to close it.
    EXPECT_FALSE(watch.Settled("/in/a.pdf", 10, Now, Interval));
    watch.MarkCompleted("/in/b.pdf");
    EXPECT_TRUE(watch.Settled("/in/b.pdf", 10, Now, Interval));
    // An empty file may be a name made before its content: it waits like any other.
    watch.MarkCompleted("/in/empty.pdf");
    EXPECT_FALSE(watch.Settled("/in/empty.pdf", 0, Now, Interval));
    // Made anew after the close: the close no longer counts.
    watch.MarkCompleted("/in/c.pdf");
    watch.MarkChanged("/in/c.pdf");
    EXPECT_FALSE(watch.Settled("/in/c.pdf", 10, Now, Interval));
    // Without a close: old enough, or unchanged since the last pass.
    EXPECT_TRUE(watch.Settled("/in/old.pdf", 10, Now - Interval, Interval));
    watch.EndPass();
    watch.BeginPass(Now + Second);
    EXPECT_TRUE(watch.Settled("/in/a.pdf", 10, Now, Interval));
    watch.EndPass();
}

TEST(CollectionWatch, ACloseReportedDuringAPassWaitsForTheNext) {
    CollectionWatch watch;
    watch.MarkCompleted("/in/unseen.pdf");
    watch.BeginPass(Now);
    watch.MarkCompleted("/in/late.pdf"); // while the pass runs, after it looked
    watch.EndPass();
    watch.BeginPass(Now + Second);
    EXPECT_TRUE(watch.Settled("/in/late.pdf", 10, Now, Interval));
    // What no pass saw is forgotten with the pass that did not see it.
    EXPECT_FALSE(watch.Settled("/in/unseen.pdf", 10, Now, Interval));
    watch.EndPass();
}

TEST(CollectionWatch, AFolderIsLeftUnreadOnlyWhenNothingCanHaveChangedInIt) {
    const TFolderStamp old{1, 2, Now - 10 * Second, Now - 10 * Second};
    struct TCase {
        const char* Name;
        TFolderStamp Read, Later;
        bool Pending;
        bool Unchanged;
        bool Local = true;
    };
    TFolderStamp recent = old;
    recent.ModifiedNs = recent.ChangedNs = Now - Second / 2;
    TFolderStamp touched = old;
    touched.ModifiedNs += 1;
    TFolderStamp chmodded = old;
    chmodded.ChangedNs += 1;
    TFolderStamp replaced = old;
    replaced.Inode = 3;
    const TCase cases[] = {
        {"unchanged", old, old, false, true},
        // A time of the last moments may hide a change made in the same tick of the clock.
        {"recent", recent, recent, false, false},
        {"a name came", old, touched, false, false},
        {"times set back", old, chmodded, false, false},
        {"another folder", old, replaced, false, false},
        {"a network file system", old, old, false, false, false},
        {"a file waits", old, old, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CollectionWatch watch;
        watch.BeginPass(Now);
        EXPECT_FALSE(watch.FolderUnchanged("/in/", c.Read)); // never read yet
        watch.FolderRead("/in/", c.Read, c.Local);
        if (c.Pending)
            watch.FolderPending("/in/");
        watch.EndPass();
        watch.BeginPass(Now + Second);
        EXPECT_EQ(watch.FolderUnchanged("/in/", c.Later), c.Unchanged);
        watch.EndPass();
        // Other patterns read every folder again.
        watch.ForgetFolders();
        watch.BeginPass(Now + 2 * Second);
        EXPECT_FALSE(watch.FolderUnchanged("/in/", c.Later));
        watch.EndPass();
    }
}

} // namespace
} // namespace kx
