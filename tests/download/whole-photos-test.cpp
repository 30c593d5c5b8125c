// What the account calls saved is a whole photo on disk: a body that is no
// picture is no photo, a file is flushed before it is named, a save location
// that fails stops the job and keeps it, every album gets a folder of its own.
#include <iconv.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "download/photo-writer.h"
#include "shell/control-names.h"
#include "shell/job-file.h"
#include "download/window-request.h"
#include "tests/download/engine-fixture.h"

namespace controls = app::controls;

namespace engine_test {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// An HTML body and not a picture. The tests use it both as a host's answer and as a leftover file
// on disk.
constexpr char HotlinkPage[] = "<html><body>请从豆瓣页面访问</body></html>";

TEST_F(EngineTest, ABodyThatIsNoPictureIsAFailedPhotoNotASavedOne)
{
    struct Case {
        char const* name;
        bool api;
        bool full;
        std::string id;
    };
    // Every combination of browse or API mode with medium or full size has to reject such a body.
    std::vector<Case> const cases = {
        {"browse, medium", false, false, "931"},
        {"browse, full", false, true, "932"},
        {"api, medium", true, false, "933"},
        {"api, full", true, true, "934"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        window.clearRows();
        // Both boxes and both radios are set on each pass, so no choice left over from the
        // previous case leaks into the next one.
        window.setChecked(controls::BrowseModeBox, !c.api);
        window.setChecked(controls::ApiModeBox, c.api);
        window.setChecked(controls::MediumSizeRadio, !c.full);
        window.setChecked(controls::FullSizeRadio, c.full);
        // The album id is the photo id followed by "0", for example "9310" for photo 931.
        std::string const albumId = c.id + "0";
        FakePhoto photo;
        photo.id = c.id;
        addAlbum(albumId, "热链" + c.id, {photo});
        // A hotlink page, typed as a picture or not, is what the host answers.
        site.answerWith(mediumPath(c.id), 200, HotlinkPage, "image/jpeg");
        site.answerWith(largePath(c.id), 200, HotlinkPage, "text/html");
        addRow("热链" + c.id, site.albumAddress(albumId));
        auto const logStart = window.log().size();

        auto const summary = runJob(recordOn());

        auto const log = window.log().substr(logStart);
        EXPECT_NE(log.find("照片" + c.id + "下载失败（不是图片）"), std::string::npos) << log;
        EXPECT_EQ(summary.photos.saved, 0);
        EXPECT_EQ(summary.photos.failed, 1);
        // The folder name is the title plus the photo count of 1. It must stay empty, because
        // nothing is written for a rejected body.
        EXPECT_TRUE(filesIn(albumFolder("热链" + c.id + "1")).empty());
        EXPECT_FALSE(recorded(OwnerKey, c.id)) << "a later run must fetch it again";
    }
}

TEST_F(EngineTest, AFileAlreadyThereCountsAsSavedOnlyWhenItIsAPicture)
{
    auto const album = addAlbum("940", "旧", NumberedPhotos("94", 3));
    addRow("旧", site.albumAddress("940"));
    // These are pre-existing files that the job finds in place: only the whole picture may be
    // skipped, and the other two are fetched again and overwritten.
    auto const folder = albumFolder("旧3");
    fs::create_directories(folder);
    WriteFile(folder / "0_941_.jpg", "");                                          // a power cut's empty file
    WriteFile(folder / "1_942_.jpg", HotlinkPage);                                 // an error page kept by an older run
    WriteFile(folder / "2_943_.jpg", FakeSite::MediumPicture(album.photos[2]));   // a whole photo

    auto const summary = runJob(recordOn());

    EXPECT_EQ(summary.photos.saved, 2);
    EXPECT_EQ(summary.photos.skipped, 1);
    // Photo 943 is already whole on disk, so its picture is never requested.
    EXPECT_EQ(site.requestCount(mediumPath("943")), 0);
    EXPECT_EQ(ReadFile(folder / "0_941_.jpg"), FakeSite::MediumPicture(album.photos[0]));
    EXPECT_EQ(ReadFile(folder / "1_942_.jpg"), FakeSite::MediumPicture(album.photos[1]));
}

TEST(PhotoWriter, APhotoIsOnTheDiskBeforeItHasItsName)
{
    testing_support::Sandbox sandbox;
    // Both ways of writing must report the same order of steps: flushed comes before named, and
    // the sync comes only after the name exists.
    for (auto const way : {download::PhotoWriter::Way::UnnamedFirst, download::PhotoWriter::Way::HiddenBeside}) {
        download::PhotoWriter writer(sandbox.root().string(), way);
        std::vector<std::string> steps;
        writer.observeSteps([&](char const* step) { steps.emplace_back(step); });
        // The bytes start with a JPEG signature, so the content counts as a picture.
        ASSERT_TRUE(writer.write("0_1_.jpg", "\xFF\xD8\xFF\xE0picture"));
        writer.syncNames();
        // A second sync with no new name since the last one adds no step.
        writer.syncNames();  // nothing named since: nothing to do
        EXPECT_EQ(steps, (std::vector<std::string>{"written", "flushed", "named", "names synced"}));
    }
}

TEST(PhotoWriter, PicturesAreKnownByTheirFirstBytes)
{
    struct Case {
        std::string bytes;
        bool picture;
    };
    // A bare signature with nothing after it is not a picture. A RIFF container counts only when
    // its form type is WEBP, so a WAVE container is rejected.
    std::vector<Case> const cases = {
        {"\xFF\xD8\xFF\xE0" "jfif", true},
        {std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR", true},
        {"GIF89a....", true},
        {"GIF87a....", true},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
        {"\xFF\xD8\xFF", false},  // the signature alone
        {"", false},
        {HotlinkPage, false},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(download::IsPicture(c.bytes), c.picture) << c.bytes;
}

// A save location on a small file system of its own; unmounted at the end.
class SmallDisk {
public:
    // Mounts a tmpfs of the given size over the folder. errno is read right after the mount call,
    // so why() only has meaning when mounted() is false.
    explicit SmallDisk(fs::path where, std::string const& size)
        : m_where(std::move(where))
    {
        fs::create_directories(m_where);
        m_mounted = ::mount("tmpfs", m_where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        m_error = errno;
    }
    // A lazy detach, so the unmount does not fail while files on it are still open.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }
    // Not copyable, so exactly one object unmounts the file system.
    SmallDisk(SmallDisk const&) = delete;
    SmallDisk& operator=(SmallDisk const&) = delete;
    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] std::string why() const { return std::strerror(m_error); }
    // Remounts in place with a new size; the files already written stay where they are.
    bool grow(std::string const& size)
    {
        return ::mount("tmpfs", m_where.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }

private:
    fs::path m_where;
    bool m_mounted = false;
    int m_error = 0;
};

TEST_F(EngineTest, AFullDiskStopsTheJobAtOnceAndTheJobGoesOnOnceThereIsRoom)
{
    // If the mount is refused, for example for lack of privilege, the test is skipped rather than
    // failed.
    SmallDisk disk(saveRoot, "96k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << disk.why();
    // Forty photos of 8 KiB would need about 320 KiB on a 96 KiB file system, so the disk fills
    // part way through the album.
    auto const album = addAlbum("950", "满", NumberedPhotos("95", 40, 8 * 1024));
    addRow("满", site.albumAddress("950"));

    auto const summary = runJob();

    auto const log = window.log();
    std::string const entry = "磁盘空间不足，下载已停止：" + albumFolder("满40").string();
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_EQ(log.find(entry), log.rfind(entry));
    EXPECT_EQ(log.find("全部下载完毕"), std::string::npos);
    EXPECT_TRUE(summary.halted);
    EXPECT_FALSE(summary.ranToEnd);
    // The job stops at the first failed write instead of fetching the remaining photos.
    EXPECT_LT(imageRequests(), 20) << "photos that cannot be kept are not fetched";
    // Exactly one message box is shown, and it carries the same text as the log entry.
    EXPECT_EQ(window.messages(), std::vector<std::string>{entry});
    // The job file survives the stop and still reads as an album that is not yet done.
    auto const kept = app::ReadJobFile(app::JobFilePath());
    ASSERT_EQ(kept.outcome, app::JobFileRead::Outcome::Readable);
    ASSERT_EQ(kept.job.albums.size(), 1u);
    EXPECT_NE(kept.job.albums[0].state, app::AlbumState::Done);

    // Room again: the job goes on and ends whole.
    ASSERT_TRUE(disk.grow("2m"));
    // A new job is started from the kept job file, the way a resumed run would start. Once it ends
    // whole, the job file is removed.
    download::DownloadJob job(window);
    job.setRetryWait(std::chrono::milliseconds(0));
    job.start(download::RequestFromSavedJob(kept.job));
    job.join();
    EXPECT_TRUE(job.summary().ranToEnd);
    EXPECT_EQ(filesIn(albumFolder("满40")), expectedFiles(album.photos));
    EXPECT_EQ(app::ReadJobFile(app::JobFilePath()).outcome, app::JobFileRead::Outcome::Missing);
}

TEST_F(EngineTest, ASaveLocationTakenAwayStopsTheJobAndSaysSo)
{
    addAlbum("960", "走", NumberedPhotos("96", 5));
    addRow("走", site.albumAddress("960"));
    // The request for photo 962 is held until the save folder has been deleted, so the removal
    // happens mid-album. Photo 963 must then never be requested.
    site.hold(mediumPath("962"));
    download::DownloadJob job(window);
    job.setRetryWait(std::chrono::milliseconds(0));
    job.start(download::RequestFromWindow(window));
    ASSERT_TRUE(site.waitForHeld(mediumPath("962")));
    fs::remove_all(saveRoot);
    site.release(mediumPath("962"));
    job.join();

    auto const summary = job.summary();
    EXPECT_TRUE(summary.halted);
    EXPECT_NE(window.log().find("保存位置不见了，下载已停止：" + albumFolder("走5").string()), std::string::npos)
        << window.log();
    EXPECT_EQ(site.requestCount(mediumPath("963")), 0);
    // The job does not recreate the missing save location.
    EXPECT_FALSE(fs::exists(saveRoot));
    // Kept for when the location is back (until then it reads as one whose
    // save location is gone).
    EXPECT_TRUE(fs::is_regular_file(app::JobFilePath()));
    // Once the folder exists again, the kept job file reads as usable.
    fs::create_directories(saveRoot);
    EXPECT_EQ(app::ReadJobFile(app::JobFilePath()).outcome, app::JobFileRead::Outcome::Readable);
}

TEST_F(EngineTest, EveryAlbumGetsAFolderOfItsOwn)
{
    std::string longTitle;
    // Each "长" takes 3 bytes in UTF-8, so the title is 300 bytes long.
    for (int i = 0; i < 100; ++i)
        longTitle += "长";  // 300 bytes
    addAlbum("970", longTitle, NumberedPhotos("970", 2));
    addAlbum("971", "...", NumberedPhotos("971", 1));
    addAlbum("972", "？？", NumberedPhotos("972", 1));
    addRow(longTitle, site.albumAddress("970"));
    addRow("...", site.albumAddress("971"));
    addRow("？？", site.albumAddress("972"));

    auto const summary = runJob();

    EXPECT_EQ(summary.photos.saved, 4);
    std::string shortened;
    // The name is cut to 84 characters (252 bytes), and the count "2" is then added after the cut.
    for (int i = 0; i < 84; ++i)
        shortened += "长";  // 252 bytes, and the count's one
    EXPECT_EQ(filesIn(albumFolder(shortened + "2")).size(), 2u);
    EXPECT_NE(window.log().find("相册名太长，文件夹名已缩短为 " + shortened + "2"), std::string::npos);
    // Titles with nothing left once made safe fall back to album-<id>, so "..." becomes
    // "album-971" plus its count of 1.
    EXPECT_EQ(filesIn(albumFolder("album-9711")).size(), 1u);
    EXPECT_EQ(filesIn(albumFolder("album-9721")).size(), 1u);

    // An owner whose name is nothing once made safe keeps a folder level.
    app::ProgramState::instance().setSelection({site.userAddress(OwnerKey), OwnerKey, "///"});
    window.clearRows();
    addRow("...", site.albumAddress("971"));
    runJob();
    EXPECT_EQ(filesIn(saveRoot / OwnerKey / "album-9711").size(), 1u);
}

TEST_F(EngineTest, AJobFileThatCannotBeWrittenIsSaidAndNothingPromisesIt)
{
    // A folder at the job file's path makes the file impossible to write. The job still downloads,
    // but its summary says the file was not kept.
    fs::create_directories(app::JobFilePath());  // a folder where the file should go
    addAlbum("980", "无档", NumberedPhotos("98", 2));
    addRow("无档", site.albumAddress("980"));

    auto const summary = runJob();

    EXPECT_NE(window.log().find("无法保存下载任务（" + app::JobFilePath() + "），中断后不能继续"), std::string::npos)
        << window.log();
    EXPECT_FALSE(summary.jobFileKept);
    EXPECT_EQ(summary.photos.saved, 2);
}

TEST_F(EngineTest, RedirectsWithoutEndAreSaidOnceWithoutTheAttempts)
{
    addAlbum("990", "绕", NumberedPhotos("99", 2));
    // The album page redirects to itself without end.
    site.redirectTo("/photos/album/990/", "/photos/album/990/");
    addRow("绕", site.albumAddress("990"));

    auto const summary = runJob();

    EXPECT_NE(window.log().find("页面无法读取（重定向次数过多）：" + site.albumAddress("990")), std::string::npos)
        << window.log();
    EXPECT_EQ(window.log().find("状态码0"), std::string::npos);
    // Fewer than 40 requests means a single request's redirect chain, not a chain for every retry.
    EXPECT_LT(site.requestCount("/photos/album/990/"), 40);  // one request's redirects, not ten
    EXPECT_EQ(summary.albumsFailed, 1);
}

// UTF-8 text as GBK bytes, as an older page of the site is written.
std::string AsGbk(std::string const& text)
{
    iconv_t const convert = ::iconv_open("GBK", "UTF-8");
    // GBK takes at most 2 bytes per character where UTF-8 takes 1 to 3, so twice the input size
    // plus a margin is enough room.
    std::string out(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    ::iconv(convert, &in, &inLeft, &at, &outLeft);
    ::iconv_close(convert);
    // Trims the output to the bytes iconv actually wrote.
    out.resize(out.size() - outLeft);
    return out;
}

TEST_F(EngineTest, AGbkPageIsReadAsGbk)
{
    auto const album = addAlbum("995", "旧页", NumberedPhotos("995", 2));
    // The charset is declared only inside the page's meta tag; the Content-Type given below
    // carries no charset.
    std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head>\n"
                       "<h1>旧页</h1>\n<span class=\"ll\">相册描述\n</span>\n\n<span class=\"pl\">2张照片</span>\n";
    for (auto const& photo : album.photos)
        page += "<img src=\"http://" + site.host() + "/view/photo/thumb/public/p" + photo.id + ".jpg\" />\n";
    // The same GBK page is served at both the bare album address and its first paged address.
    site.answerWith("/photos/album/995/", 200, AsGbk(page), "text/html");
    site.answerWith("/photos/album/995/?start=0", 200, AsGbk(page), "text/html");
    addRow("旧页", site.albumAddress("995"));

    auto const summary = runJob();

    EXPECT_EQ(summary.photos.saved, 2);
    EXPECT_EQ(filesIn(albumFolder("旧页2")), expectedFiles(album.photos));
}

TEST_F(EngineTest, ADamagedRecordIsSetAsideAndANewOneKept)
{
    addAlbum("996", "记录", NumberedPhotos("996", 2));
    addRow("记录", site.albumAddress("996"));
    fs::create_directories(app::ProgramFolder());
    std::string const file = app::ProgramFolder() + "/" + OwnerKey + ".edb";
    // A file the record reader cannot use: the database header text sits after 4096 bytes of
    // filler instead of at the start of the file.
    WriteFile(file, std::string(4096, '\x5A') + "SQLite format 3");

    auto const summary = runJob(recordOn());

    // The damaged file is renamed with a .bad- suffix, and a new record is started in its place.
    EXPECT_NE(window.log().find("下载记录损坏，已改名为 " + file + ".bad-"), std::string::npos) << window.log();
    EXPECT_EQ(summary.photos.saved, 2);
    EXPECT_TRUE(recorded(OwnerKey, "9961"));
    // The next run skips what this one saved.
    window.clearRows();
    addRow("记录", site.albumAddress("996"));
    auto const again = runJob(recordOn());
    EXPECT_EQ(again.photos.skipped, 2);
    // The damage is reported only in the first run; the second run opens the new record without
    // complaint.
    EXPECT_EQ(window.log().find("下载记录损坏") , window.log().rfind("下载记录损坏"));
}

}  // namespace
}  // namespace engine_test
