/*
 * Checks DownloadRecord, which keeps one SQLite file per owner key in a folder, listing photo
 * identifiers already downloaded; it also checks RecordedPhotosPerAlbum and FormDateWindow. The
 * fixture gives each test a fresh sandbox folder. storedRows reads a record's table directly
 * through SQLite to see what was really stored and in which order. The tests follow the class's
 * call order: ensure may create the file, open makes it the current record, add and contains act
 * on it, and close ends it. The cases cover restarts, schema and upgrade, owner separation, file
 * naming, unusable folders, damaged files, grouped commits under a kill, and concurrent use.
 */
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "download/download-record.h"
#include "tests/support/sandbox.h"

namespace {

using download::DownloadRecord;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Each test gets a fresh sandbox; records live in its records folder, which SetUp makes before any
// record is built.
class DownloadRecordTest : public ::testing::Test {
protected:
    testing_support::Sandbox sandbox;
    std::filesystem::path folder = sandbox.root() / "records";

    void SetUp() override { std::filesystem::create_directories(folder); }

    // The stored identifiers in stored order, read past the class.
    [[nodiscard]] std::vector<std::string> storedRows(std::string const& ownerKey) const
    {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        // The path comes from the class itself, so the check follows its naming. The file is
        // opened read-only, so reading never creates one, and a missing file gives an empty list.
        auto const path = DownloadRecord(folder.string()).pathFor(ownerKey);
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            // ORDER BY rowid gives the order rows were added. The length comes from
            // sqlite3_column_bytes, so identifiers are read whole at any length.
            sqlite3_prepare_v2(db, "SELECT photo_id FROM photos ORDER BY rowid", -1, &statement, nullptr);
            while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW)
                rows.emplace_back(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            sqlite3_finalize(statement);
        }
        // Called even when open failed, since SQLite may still return a handle then; closing a
        // null handle does nothing.
        sqlite3_close(db);
        return rows;
    }

    // Every regular file under the sandbox, relative to its root.
    [[nodiscard]] std::set<std::string> filesInSandbox() const
    {
        std::set<std::string> files;
        // Walks every level, so a file written outside records, or in a subfolder of it, would
        // show up.
        for (auto const& entry : std::filesystem::recursive_directory_iterator(sandbox.root()))
            if (entry.is_regular_file())
                files.insert(std::filesystem::relative(entry.path(), sandbox.root()).string());
        return files;
    }
};

// Adds go through contains checks plus one repeated add, yet the file keeps three rows in
// first-add order. After close nothing is found. A new instance sees the same set and matches
// whole identifiers only, so 1 and 90, prefixes of 17 and 900, are not found.
TEST_F(DownloadRecordTest, RecordsSurviveARestartInOrderWithoutRepeats)
{
    {
        DownloadRecord record(folder.string());
        record.ensure("alice");
        record.open("alice");
        ASSERT_TRUE(record.isOpen());
        EXPECT_FALSE(record.contains("2155058360"));
        for (auto const* id : {"2155058360", "17", "2155058360", "900"})
            if (!record.contains(id))
                record.add(id);
        record.add("17");  // a repeat add keeps one row
        record.close();
        EXPECT_FALSE(record.isOpen());
        EXPECT_FALSE(record.contains("17"));
    }
    DownloadRecord later(folder.string());
    later.ensure("alice");  // leaves the existing record as it is
    later.open("alice");
    EXPECT_TRUE(later.contains("2155058360"));
    EXPECT_TRUE(later.contains("17"));
    EXPECT_TRUE(later.contains("900"));
    EXPECT_FALSE(later.contains("1"));
    EXPECT_FALSE(later.contains("90"));
    EXPECT_FALSE(later.contains(""));
    later.close();
    EXPECT_EQ(storedRows("alice"), (std::vector<std::string>{"2155058360", "17", "900"}));
}

// Pins the schema: user_version 2 and a photos table with exactly photo_id then album, both TEXT.
TEST_F(DownloadRecordTest, FileHasItsSchemaVersionAndFields)
{
    DownloadRecord(folder.string()).ensure("bob");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder / "bob.edb").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto single = [db](char const* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        std::string value;
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(single("PRAGMA user_version"), "2");
    EXPECT_EQ(single("SELECT group_concat(name || ':' || type) FROM pragma_table_info('photos')"),
              "photo_id:TEXT,album:TEXT");
    sqlite3_close(db);
}

// The record learns each photo's album; a record of the earlier version
// (no album column) is upgraded in place, its photos still recorded but
// counted under no album until a job meets them again.
TEST_F(DownloadRecordTest, PhotosAreCountedPerAlbumAndOldRecordsAreUpgraded)
{
    // Counting for an owner with no file gives nothing.
    EXPECT_TRUE(download::RecordedPhotosPerAlbum(folder.string(), "nobody").empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "nobody.edb"));  // reading makes no file

    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "old.edb").c_str(), &db), SQLITE_OK);
        // A version-1 record made by hand: one column, a unique index on it, three rows.
        char const* const sql =
            "CREATE TABLE photos(photo_id TEXT NOT NULL);"
            "CREATE UNIQUE INDEX photos_by_id ON photos(photo_id);"
            "INSERT INTO photos VALUES('1'),('2'),('3');"
            "PRAGMA user_version=1;";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_TRUE(download::RecordedPhotosPerAlbum(folder.string(), "old").empty());

    DownloadRecord record(folder.string());
    record.open("old");
    ASSERT_TRUE(record.isOpen());
    EXPECT_FALSE(record.takeRepairNotice());  // upgraded, not moved aside
    for (auto const* id : {"1", "2", "3"})
        EXPECT_TRUE(record.contains(id));
    record.add("2", "100");  // met again in its album
    record.add("4", "100");
    record.add("4", "100");  // a repeat keeps one row
    record.add("4", "200");  // the same photo in a second album
    record.add("5");         // album not known
    record.close();

    // Counts are grouped by album: 2 and 4 in album 100 give 2, and 4 in album 200 gives 1. Rows
    // without an album, the three old ones and 5, are not counted.
    auto const counts = download::RecordedPhotosPerAlbum(folder.string(), "old");
    EXPECT_EQ(counts, (std::map<std::string, long long>{{"100", 2}, {"200", 1}}));
    // Duplicates are judged on identifier and album together. So 2 is stored again with its album,
    // 4 appears once per album, and the repeated 4 in album 100 adds no row.
    EXPECT_EQ(storedRows("old"), (std::vector<std::string>{"1", "2", "3", "2", "4", "4", "5"}));

    // Opened again, the upgraded file is used as it is.
    DownloadRecord later(folder.string());
    later.open("old");
    EXPECT_TRUE(later.contains("5"));
    EXPECT_FALSE(later.takeRepairNotice());
}

// Each owner's file holds only its own identifiers, as reopening alice shows.
TEST_F(DownloadRecordTest, OwnersStayApart)
{
    DownloadRecord record(folder.string());
    record.open("alice");
    record.add("1");
    record.open("bob");  // opening another owner closes the first
    EXPECT_FALSE(record.contains("1"));
    record.add("2");
    record.open("alice");
    EXPECT_TRUE(record.contains("1"));
    EXPECT_FALSE(record.contains("2"));
}

// A 5001-character identifier is stored and matched whole. Its 20-character prefix and the string
// one character shorter do not match until they are added themselves, and matching is
// case-sensitive.
TEST_F(DownloadRecordTest, LongIdentifiersAreStoredWholeAndMatchExactly)
{
    std::string const longId = std::string(5000, '7') + "x";
    std::string const prefix = longId.substr(0, 20);
    DownloadRecord record(folder.string());
    record.open("carol");
    record.add(longId);
    EXPECT_TRUE(record.contains(longId));
    EXPECT_FALSE(record.contains(prefix));
    EXPECT_FALSE(record.contains(longId.substr(0, longId.size() - 1)));
    record.add(prefix);
    EXPECT_TRUE(record.contains(prefix));
    EXPECT_FALSE(record.contains("ABC"));
    record.add("abc");
    EXPECT_FALSE(record.contains("ABC")) << "look-ups are case-sensitive";
    record.close();
    EXPECT_EQ(storedRows("carol"), (std::vector<std::string>{longId, prefix, "abc"}));
}

// Every key, including traversal, slashes, control characters and very long ones, must map to a
// file directly in the folder. The name must be at most 210 bytes, differ from every other key's
// name, and be the same on every call. The two 300-character keys differ only at the end, so any
// length cap must still keep them apart.
TEST_F(DownloadRecordTest, OwnerKeysNeverNameAFileOutsideTheFolder)
{
    std::vector<std::string> const keys = {
        "", ".", "..", "../escape", "/", "/etc/passwd", "a/b", "a%2Fb", "%", "~", "a\nb", "旅行", "..edb",
        std::string(300, 'k'), std::string(300, 'k') + "2", std::string(120, '/'), std::string(100, '/') + "x",
    };
    DownloadRecord record(folder.string());
    std::set<std::string> paths;
    for (auto const& key : keys) {
        std::filesystem::path const path = record.pathFor(key);
        EXPECT_EQ(path.parent_path(), folder) << key;
        EXPECT_LE(path.filename().string().size(), 210u) << key;
        EXPECT_TRUE(paths.insert(path.string()).second) << "two keys share " << path;
        EXPECT_EQ(record.pathFor(key), path.string()) << "stable";

        record.ensure(key);
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << key;
        record.open(key);
        record.add("id of " + key);
        record.close();
    }
    // Plain keys keep their text, an empty key gives ".edb", and a slash becomes %2F. Since the
    // key a%2Fb is also listed and must get its own name, the % itself cannot pass through
    // unchanged.
    EXPECT_EQ(record.pathFor(""), (folder / ".edb").string());
    EXPECT_EQ(record.pathFor("alice"), (folder / "alice.edb").string());
    EXPECT_EQ(record.pathFor("a/b"), (folder / "a%2Fb.edb").string());

    // "records/" is 8 characters, so finding no further slash from index 8 means each file sits
    // directly in the folder.
    for (auto const& file : filesInSandbox())
        EXPECT_TRUE(file.starts_with("records/") && file.find('/', 8) == std::string::npos) << file;
    // Every key's record was written and reads back its own identifier.
    for (auto const& key : keys) {
        record.open(key);
        EXPECT_TRUE(record.contains("id of " + key)) << key;
    }
}

// Every call then fails quietly: nothing becomes usable, added, found or noticed, and the blocking
// file keeps its content.
TEST_F(DownloadRecordTest, ARecordThatCannotBeMadeIsSilentAndSaysSo)
{
    // A plain file where the folder should be: nothing can be created.
    WriteFile(sandbox.root() / "not-a-folder", "x");
    DownloadRecord blocked((sandbox.root() / "not-a-folder").string());
    blocked.ensure("alice");
    EXPECT_FALSE(blocked.isUsable());
    blocked.open("alice");
    EXPECT_FALSE(blocked.isOpen());
    EXPECT_FALSE(blocked.isUsable());
    blocked.add("1");
    EXPECT_FALSE(blocked.contains("1"));
    blocked.close();
    EXPECT_FALSE(blocked.takeRepairNotice());
    EXPECT_EQ(ReadFile(sandbox.root() / "not-a-folder"), "x");

    // Used without open: the same.
    DownloadRecord unopened(folder.string());
    EXPECT_FALSE(unopened.isUsable());
    unopened.add("1");
    EXPECT_FALSE(unopened.contains("1"));

    // isUsable turns true once ensure has made the file, stays true while the record is open, and
    // turns false after close.
    DownloadRecord usable(folder.string());
    usable.ensure("alice");
    EXPECT_TRUE(usable.isUsable());
    usable.open("alice");
    EXPECT_TRUE(usable.isUsable());
    usable.close();
    EXPECT_FALSE(usable.isUsable());
}

// Files in the record folder named "<file>.bad-YYYYMMDD-HHMMSS[-N]".
std::vector<std::string> movedAside(std::filesystem::path const& folder, std::string const& file)
{
    // Dots in the file name are escaped so they match only a dot.
    std::regex const pattern(std::regex_replace(file, std::regex(R"(\.)"), R"(\.)") +
                             R"(\.bad-\d{8}-\d{6}(-[0-9]+)?)");
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), pattern))
            names.push_back(entry.path().filename().string());
    return names;
}

// Six kinds of damage are each found once through ensure and once through open, with a new owner
// per run so moved files never mix. Each time the record must become usable, exactly one moved
// copy must hold the damaged bytes, its path is noticed once, and the new record starts empty.
TEST_F(DownloadRecordTest, ADamagedFileIsMovedAsideAndANewRecordTakesItsPlace)
{
    // Makes a real record of 3000 rows, so there are pages past the header to cut into.
    auto const record = [this](std::string const& owner) {
        DownloadRecord made(folder.string());
        made.open(owner);
        for (int i = 0; i < 3000; ++i)
            made.add("photo" + std::to_string(i));
        made.close();
        return folder / (owner + ".edb");
    };
    auto const foreignDatabase = [](std::filesystem::path const& path, char const* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    struct Case {
        char const* what;
        std::function<void(std::string const& owner)> damage;
    };
    std::vector<Case> const cases{
        {"cut to half",
         [&](std::string const& owner) {
             auto const path = record(owner);
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"cut inside its header",
         [&](std::string const& owner) { std::filesystem::resize_file(record(owner), 60); }},
        {"4 KB of garbage at its start",
         [&](std::string const& owner) {
             auto const path = record(owner);
             auto bytes = ReadFile(path);
             // The fixed seed makes the 4096 bytes the same on every run; each step of this linear
             // congruential generator keeps only its top byte.
             std::uint32_t state = 12345;
             for (std::size_t i = 0; i < 4096; ++i) {
                 state = state * 1103515245u + 12345u;
                 bytes[i] = static_cast<char>(state >> 24);
             }
             WriteFile(path, bytes);
         }},
        {"a text file",
         [&](std::string const& owner) {
             WriteFile(folder / (owner + ".edb"), "this is not a database, but it is somebody's file\n");
         }},
        {"another program's database",
         [&](std::string const& owner) {
             foreignDatabase(folder / (owner + ".edb"),
                             "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('x');");
         }},
        {"another program's numbered database",
         [&](std::string const& owner) {
             // A database with a photos table at version 1 that is still not a record: its column
             // is url, not photo_id.
             foreignDatabase(folder / (owner + ".edb"), "CREATE TABLE photos(url TEXT); PRAGMA user_version=1;");
         }},
    };
    int number = 0;
    for (auto const& c : cases) {
        for (bool const byEnsure : {true, false}) {
            std::string const owner = "owner" + std::to_string(++number);
            std::string const file = owner + ".edb";
            SCOPED_TRACE(std::string(c.what) + (byEnsure ? ", found by ensure" : ", found by open"));
            c.damage(owner);
            std::string const damaged = ReadFile(folder / file);
            // The damaged file is never empty, so it cannot fall under the empty-file case, which
            // is treated as a new record.
            ASSERT_FALSE(damaged.empty());

            DownloadRecord mended(folder.string());
            if (byEnsure)
                mended.ensure(owner);
            else
                mended.open(owner);
            EXPECT_TRUE(mended.isUsable());
            auto const moved = movedAside(folder, file);
            ASSERT_EQ(moved.size(), 1u);
            EXPECT_EQ(ReadFile(folder / moved.front()), damaged) << "moved as it was";
            EXPECT_EQ(mended.takeRepairNotice(), (folder / moved.front()).string());
            EXPECT_EQ(mended.takeRepairNotice(), std::nullopt) << "said once";

            // Reopened, the fresh record holds none of the old rows and accepts new ones.
            mended.open(owner);
            ASSERT_TRUE(mended.isOpen());
            EXPECT_FALSE(mended.contains("photo1"));
            mended.add("new");
            EXPECT_TRUE(mended.contains("new"));
            mended.close();
            EXPECT_EQ(mended.takeRepairNotice(), std::nullopt) << "the new record is sound";
            EXPECT_EQ(storedRows(owner), std::vector<std::string>{"new"});
            EXPECT_EQ(movedAside(folder, file).size(), 1u);
        }
    }
}

TEST_F(DownloadRecordTest, AMovedFileNeverReplacesAnEarlierOne)
{
    // Names taken for every second the repair may happen in: it must pick
    // the next free number and leave the others alone.
    auto const now = std::time(nullptr);
    std::vector<std::filesystem::path> taken;
    // Every plain name the repair could use, from two seconds before to 120 seconds after now, is
    // taken and written in local time.
    for (std::time_t at = now - 2; at <= now + 120; ++at) {
        std::tm local{};
        localtime_r(&at, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        taken.push_back(folder / ("gina.edb.bad-" + std::string(stamp)));
        WriteFile(taken.back(), "earlier");
    }
    WriteFile(folder / "gina.edb", "garbage");
    DownloadRecord record(folder.string());
    record.open("gina");
    EXPECT_TRUE(record.isOpen());
    auto const notice = record.takeRepairNotice();
    ASSERT_TRUE(notice);
    // With the plain name taken, the moved file must carry the number 2.
    EXPECT_TRUE(notice->ends_with("-2")) << *notice;
    EXPECT_EQ(ReadFile(*notice), "garbage");
    // None of the earlier files is overwritten.
    for (auto const& path : taken)
        EXPECT_EQ(ReadFile(path), "earlier") << path;
}

// An empty file, met by ensure or by open, is used as a new record: no notice and nothing moved.
TEST_F(DownloadRecordTest, AnEmptyFileIsANewRecord)
{
    for (bool const byEnsure : {true, false}) {
        std::string const owner = byEnsure ? "hana" : "ivan";
        WriteFile(folder / (owner + ".edb"), "");
        DownloadRecord record(folder.string());
        if (byEnsure)
            record.ensure(owner);
        record.open(owner);
        ASSERT_TRUE(record.isOpen()) << owner;
        record.add("1");
        EXPECT_TRUE(record.contains("1"));
        EXPECT_EQ(record.takeRepairNotice(), std::nullopt) << owner;
        EXPECT_TRUE(movedAside(folder, owner + ".edb").empty()) << owner;
    }
}

// The writer's uncommitted group is visible only through its own connection. The reader, another
// instance on the same file, sees rows only once a group is committed.
TEST_F(DownloadRecordTest, AddsAreCommittedInGroupsAndAKillLosesAtMostTheLastGroup)
{
    DownloadRecord writer(folder.string());
    writer.open("erin");
    DownloadRecord reader(folder.string());
    reader.open("erin");
    writer.add("1");
    EXPECT_TRUE(writer.contains("1")) << "the writer sees its own open group";
    EXPECT_FALSE(reader.contains("1")) << "the group is not committed yet";
    writer.commit();
    EXPECT_TRUE(reader.contains("1"));

    // The 100th add of a group commits it.
    for (int i = 0; i < 99; ++i)
        writer.add("g" + std::to_string(i));
    // After 99 adds in the new group nothing is committed; g99 is the 100th add and commits them
    // all.
    EXPECT_FALSE(reader.contains("g98"));
    writer.add("g99");
    EXPECT_TRUE(reader.contains("g0"));
    EXPECT_TRUE(reader.contains("g99"));

    // And so does the time since its first add.
    writer.add("t");
    // Right after the add the group is too young to commit; after 300 ms it is due.
    writer.commitIfDue();
    EXPECT_FALSE(reader.contains("t"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer.commitIfDue();
    EXPECT_TRUE(reader.contains("t"));

    // A job killed in the middle of its second group: the first counts for
    // the next run, the rest is lost and nothing else.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DownloadRecord killed(folder.string());
        killed.open("erin");
        for (int i = 0; i < 150; ++i)
            killed.add("k" + std::to_string(i));
        ::kill(::getpid(), SIGKILL);
        // Keeps the child from returning into the test runner if the kill did not end it.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    writer.close();
    reader.close();
    DownloadRecord next(folder.string());
    next.open("erin");
    EXPECT_TRUE(next.contains("k0"));
    EXPECT_TRUE(next.contains("k99"));
    EXPECT_FALSE(next.contains("k100"));
    EXPECT_TRUE(next.contains("t"));
    next.close();
    // 1, g0 to g99, t, and k0 to k99 make 202 rows.
    EXPECT_EQ(storedRows("erin").size(), 1u + 100u + 1u + 100u);
}

// One thread adds 40 identifiers through its open record while another instance calls ensure on
// the same owner 40 times. ensure must leave the live file alone, so all 40 rows remain.
TEST_F(DownloadRecordTest, EnsureOnAnotherThreadWhileTheWorkerAdds)
{
    std::thread worker([this] {
        DownloadRecord record(folder.string());
        record.open("frank");
        for (int i = 0; i < 40; ++i)
            record.add(std::to_string(i));
    });
    DownloadRecord window(folder.string());
    for (int i = 0; i < 40; ++i)
        window.ensure("frank");
    worker.join();
    EXPECT_EQ(storedRows("frank").size(), 40u);
}

// Only the exact setting 1 uses the pickers. Their times count seconds from 1970 shifted by eight
// hours, so the start gives 1577808000, eight hours less than the same time in UTC, and the end,
// 08:00:01 on 1970's first day, gives 1. Any other text, even 01 or 1 with a space, gives the full
// range 0 to 9999999999.
TEST(FormDateWindow, OnlyTheSettingOneUsesThePickers)
{
    net::DateTime const start{2020, 1, 1, 0, 0, 0};
    net::DateTime const end{1970, 1, 1, 8, 0, 1};
    auto const on = download::FormDateWindow("1", start, end);
    EXPECT_EQ(on.start, net::SecondsFrom1970At8(start));
    EXPECT_EQ(on.start, 1577808000);
    EXPECT_EQ(on.end, 1);
    for (auto const* setting : {"0", "", "01", "1 ", "true", "2"}) {
        auto const off = download::FormDateWindow(setting, start, end);
        EXPECT_EQ(off.start, 0) << setting;
        EXPECT_EQ(off.end, 9999999999) << setting;
    }
}

}  // namespace
