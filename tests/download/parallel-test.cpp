// Several photos at once: the files, the record, the log and the account are
// those of one photo at a time; pause and stop hold with transfers in flight.
#include <set>
#include <sstream>
#include <thread>

#include "shell/control-names.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

// The log's entries, without the times of day a countdown names.
std::multiset<std::string> Entries(std::string const& log)
{
    // A multiset ignores the order of the entries but keeps duplicates, so runs that log the same
    // entries in a different order still compare equal.
    std::multiset<std::string> entries;
    std::size_t start = 0;
    while (start < log.size()) {
        // Entries are separated by a blank line. For "a\r\n\r\nb" the pieces are "a" and "b".
        // After a trailing separator, start lands exactly on log.size() and the loop ends without
        // adding an empty entry.
        auto end = log.find("\r\n\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        std::string entry = log.substr(start, end - start);
        if (!entry.starts_with("网站限制访问"))
            entries.insert(entry);
        // When no separator is left, end is log.size() and start moves past the end. That also
        // ends the loop.
        start = end + 4;
    }
    return entries;
}

// Each test of this suite runs twice, once for each site shape listed in INSTANTIATE_TEST_SUITE_P
// below.
class ParallelTest : public OnBothShapes<EngineTest> {
protected:
    // Two albums over page boundaries, with each way a photo can go: a
    // missing picture that the plain fetch cannot save, a busy answer tried
    // once more at the album's end, a refusal waited out.
    void arrange(std::string const& round)
    {
        // The round text makes album ids, titles and photo ids unique for each call. With round
        // "0" the albums are 800 "甲0" (40 photos) and 810 "乙0" (7 photos).
        first = addAlbum("80" + round, "甲" + round, NumberedPhotos("8" + round + "1", 40));
        second = addAlbum("81" + round, "乙" + round, NumberedPhotos("8" + round + "2", 7));
        addRow("甲" + round, site.albumAddress("80" + round));
        addRow("乙" + round, site.albumAddress("81" + round));
        missing = first.photos[4].id;
        // This 404 has no count, so it lasts for every run. That makes this photo the album's one
        // failed photo each time.
        site.failWith(mediumPath(missing), 404);
        site.failWith(mediumPath(first.photos[20].id), 503, 2);
        site.failWith(mediumPath(first.photos[30].id), 403, 2);
        site.failWith(mediumPath(second.photos[2].id), 429, 2);
    }

    // Runs a whole job with the window's request, changing only how many photos are transferred at
    // once.
    download::JobSummary runWith(int atOnce)
    {
        return runJob([atOnce](download::JobRequest& request) { request.photosAtOnce = atOnce; });
    }

    FakeAlbum first;
    FakeAlbum second;
    // Id of the photo whose 404 never ends. The tests check that it is neither saved nor recorded.
    std::string missing;
};

INSTANTIATE_TEST_SUITE_P(Site, ParallelTest, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         ShapeName);

TEST_P(ParallelTest, SeveralAtOnceSaveRecordAndTellTheSameAsOneAtATime)
{
    arrange("0");
    // A run with one photo at a time is the baseline. Its summary and entry set are what each
    // parallel run must match.
    auto const reference = runWith(1);
    auto const referenceEntries = Entries(window.log());
    ASSERT_NE(referenceEntries.count("相册《甲0》：标明40张，本次保存39张，已有记录跳过0张，失败1张"), 0u);
    auto expectedFirst = expectedFiles(first.photos);
    // File names are the photo's index, then its id, between underscores. The missing photo is at
    // index 4, so its name is dropped from the expected list.
    std::erase(expectedFirst, "4_" + missing + "_.jpg");
    // The folder name is the title followed by the photo count: "甲0" plus 40 gives "甲040".
    ASSERT_EQ(filesIn(albumFolder("甲040")), expectedFirst);
    ASSERT_EQ(reference.photos.failed, 1);

    for (int atOnce : {2, 4, 8}) {
        SCOPED_TRACE("at once: " + std::to_string(atOnce));
        // The saved files and the owner's record are deleted so that the next run fetches every
        // photo again instead of skipping what the last run recorded.
        fs::remove_all(saveRoot);
        fs::remove(app::ProgramFolder() + "/" + OwnerKey + ".edb");
        // Only the entries after this point belong to this run, so the log is compared from here
        // on.
        auto const logStart = window.log().size();
        // The counted failures were used up by the previous run, so they are armed again. The 404
        // set in arrange() has no count and stays.
        site.failWith(mediumPath(first.photos[20].id), 503, 2);
        site.failWith(mediumPath(first.photos[30].id), 403, 2);
        site.failWith(mediumPath(second.photos[2].id), 429, 2);
        auto const summary = runWith(atOnce);
        EXPECT_EQ(filesIn(albumFolder("甲040")), expectedFirst);
        EXPECT_EQ(filesIn(albumFolder("乙07")), expectedFiles(second.photos));
        EXPECT_EQ(summary.photos.saved, reference.photos.saved);
        EXPECT_EQ(summary.photos.failed, reference.photos.failed);
        EXPECT_EQ(summary.albumsFailed, reference.albumsFailed);
        EXPECT_TRUE(summary.ranToEnd);
        EXPECT_EQ(Entries(window.log().substr(logStart)), referenceEntries);
        EXPECT_TRUE(recorded(OwnerKey, first.photos[39].id));
        EXPECT_FALSE(recorded(OwnerKey, missing)) << "a failed photo is not recorded";
        EXPECT_EQ(effectValues("text", app::controls::PercentLabel).back(), "100%");
    }
}

// With four transfers at once and each picture delayed by 5 ms, photos can finish out of order.
// The progress bar must still only move forward and must end at the album's 30 photos.
TEST_P(ParallelTest, TheBarNeverGoesBack)
{
    addAlbum("830", "丙", NumberedPhotos("83", 30));
    addRow("丙", site.albumAddress("830"));
    site.delayPictures(5ms);
    runWith(4);
    // Starting at -1 lets a first position of 0 pass.
    int last = -1;
    for (auto const& value : effectValues("position", app::controls::ProgressBar)) {
        int const position = std::stoi(value);
        EXPECT_GE(position, last);
        last = position;
    }
    EXPECT_EQ(last, 30);
}

TEST_P(ParallelTest, PauseAndStopWithTransfersInFlight)
{
    auto const album = addAlbum("840", "丁", NumberedPhotos("84", 12));
    addRow("丁", site.albumAddress("840"));
    // These two transfers are held by the site, so they are still in flight when the job is
    // paused.
    site.hold(mediumPath("842"));
    site.hold(mediumPath("843"));

    {
        download::DownloadJob job(window);
        job.setRetryWait(0ms);
        auto request = download::RequestFromWindow(window);
        request.photosAtOnce = 4;
        job.start(request);
        ASSERT_TRUE(site.waitForHeld(mediumPath("842")));
        ASSERT_TRUE(site.waitForHeld(mediumPath("843")));
        job.pause();
        // A request sent just before the pause may still be on its way.
        std::this_thread::sleep_for(100ms);
        // The counts are taken after the grace sleep. Anything that changes them from here on
        // happened while paused.
        auto const shown = window.effects().size();
        auto const asked = site.requests().size();
        // Releasing a held transfer during the pause delivers its answer. Neither the window nor
        // the site may see anything new for the next 200 ms.
        site.release(mediumPath("842"));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(window.effects().size(), shown) << "nothing shows while paused";
        EXPECT_EQ(site.requests().size(), asked) << "no new transfer starts while paused";
        job.resume();
        site.release(mediumPath("843"));
        // The second held transfer is released only after the resume. The job must then finish
        // with all 12 files.
        job.join();
        EXPECT_TRUE(job.summary().ranToEnd);
        EXPECT_EQ(filesIn(albumFolder("丁12")), expectedFiles(album.photos));
    }
    // The second half checks stop: the files are cleared and two other photos are held.
    fs::remove_all(saveRoot);
    site.hold(mediumPath("845"));
    site.hold(mediumPath("846"));
    download::DownloadJob job(window);
    auto request = download::RequestFromWindow(window);
    request.photosAtOnce = 4;
    job.start(request);
    ASSERT_TRUE(site.waitForHeld(mediumPath("845")));
    auto const stopped = std::chrono::steady_clock::now();
    job.stop();
    job.join();
    // The held transfer never answers, so a join that returns within 5 s means stop cut it off
    // instead of waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s) << "transfers in flight are aborted";
    for (auto const& name : filesIn(albumFolder("丁12"))) {
        // A name starting with a dot would be a half-written hidden file left behind by the
        // aborted transfer.
        EXPECT_FALSE(name.starts_with(".")) << "no partial file: " << name;
        EXPECT_EQ(name.find("_845_"), std::string::npos);
    }
    // The holds are released so the site does not keep requests hanging after the test.
    site.release(mediumPath("845"));
    site.release(mediumPath("846"));
}

}  // namespace
}  // namespace engine_test
