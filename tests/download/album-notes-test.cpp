/*
 * These tests cover download::WriteAlbumNotes, which writes album.json into an album's folder.
 * Summary reads the file back with json-c, giving one line per photo in file order. The tests
 * check a first full write, a later run merging into the file already there, an unparseable file
 * being set aside, and a target that is a file, not a folder, being refused with a reason.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <json-c/json.h>

#include "download/album-notes.h"
#include "tests/support/sandbox.h"

namespace {

using download::AlbumNotes;
using download::PhotoNote;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The photos of an album.json as "id:position:status:caption:file" lines.
std::string Summary(std::filesystem::path const& path)
{
    // json_tokener_parse yields null for text it cannot parse, which shows as "not json".
    json_object* root = json_tokener_parse(ReadFile(path.string()).c_str());
    if (root == nullptr)
        return "not json";
    std::string lines;
    json_object* photos = json_object_object_get(root, "photos");
    for (std::size_t i = 0; i < json_object_array_length(photos); ++i) {
        json_object* photo = json_object_array_get_idx(photos, i);
        auto text = [&](char const* key) {
            json_object* member = json_object_object_get(photo, key);
            // A missing member prints as "?", so an absent key differs from an empty string; photo
            // 502's empty caption prints as nothing.
            return member != nullptr ? std::string(json_object_get_string(member)) : std::string("?");
        };
        lines += text("id") + ":" + text("position") + ":" + text("status") + ":" + text("caption") + ":" +
                 text("file") + "\n";
    }
    // Releasing the root frees the whole tree. Each member's text was already copied into a
    // std::string by the lambda.
    json_object_put(root);
    return lines;
}

class AlbumNotesTest : public ::testing::Test {
protected:
    testing_support::Sandbox sandbox;
    // The folder is nested under non-ASCII names and created in SetUp, before each test.
    std::filesystem::path folder = sandbox.root() / "阿黄" / "海边41";

    void SetUp() override { std::filesystem::create_directories(folder); }

    static AlbumNotes Notes()
    {
        AlbumNotes notes;
        notes.title = "海边";
        notes.address = "https://www.example.com/photos/album/1001/";
        notes.ownerKey = "ahuang";
        notes.ownerName = "阿黄";
        notes.description = "夏天\n第二行 \"引号\"";
        // Fields run in the order position, id, file, caption, address, outcome, as the Summary
        // lines show. Photo 502 failed with no file and no caption.
        notes.photos = {
            {1, "501", "1.jpg", "日落 & 海", "https://img.example.com/view/photo/l/public/p501.jpg", PhotoNote::Outcome::Saved},
            {2, "502", "", "", "https://img.example.com/view/photo/l/public/p502.jpg", PhotoNote::Outcome::Failed},
        };
        return notes;
    }
};

TEST_F(AlbumNotesTest, WrittenWholeWithTheAlbumAndEveryPhoto)
{
    auto const written = download::WriteAlbumNotes(folder, Notes());
    ASSERT_TRUE(written.written) << written.error;
    EXPECT_EQ(written.path, folder / "album.json");
    std::string const text = ReadFile(written.path.string());
    // The searches rely on the writer's layout: a key, a colon, one space, and non-ASCII text kept
    // as raw UTF-8.
    EXPECT_NE(text.find("\"title\": \"海边\""), std::string::npos) << text;  // UTF-8 as it is
    EXPECT_NE(text.find("\"address\": \"https://www.example.com/photos/album/1001/\""), std::string::npos);
    EXPECT_NE(text.find("\"description\": \"夏天\\n第二行 \\\"引号\\\"\""), std::string::npos);
    EXPECT_NE(text.find("\"owner\": \"阿黄\""), std::string::npos);
    EXPECT_EQ(Summary(written.path), "501:1:saved:日落 & 海:1.jpg\n502:2:failed::\n");
    // Only album.json is left in the folder, so nothing written on the way remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no temporary left
}

// A later run adds what it handled and keeps the rest: photos it did not
// meet, captions it did not read, a saved photo now skipped, and fields
// someone else added.
TEST_F(AlbumNotesTest, ALaterRunMergesIntoWhatTheFileHolds)
{
    ASSERT_TRUE(download::WriteAlbumNotes(folder, Notes()).written);
    {
        std::string text = ReadFile((folder / "album.json").string());
        // Adds a field the writer knows nothing of, right after the opening brace, to check that
        // merging keeps it.
        text.insert(text.find('{') + 1, "\n  \"myNote\": \"keep me\",");
        WriteFile((folder / "album.json").string(), text);
    }
    AlbumNotes later;
    later.title = "海边";
    // Photo 501 comes back skipped with empty fields, 502 is now saved, and 500 is new at position
    // 0.
    later.photos = {
        {1, "501", "", "", "", PhotoNote::Outcome::Skipped},
        {2, "502", "2.jpg", "浪", "https://img.example.com/raw/p502.jpg", PhotoNote::Outcome::Saved},
        {0, "500", "0.jpg", "新的一张", "https://img.example.com/l/p500.jpg", PhotoNote::Outcome::Saved},
    };
    auto const written = download::WriteAlbumNotes(folder, later);
    ASSERT_TRUE(written.written) << written.error;
    // Photos come out in position order. Photo 501 keeps its earlier saved state, caption and
    // file. Photo 502 takes this run's values.
    EXPECT_EQ(Summary(written.path), "500:0:saved:新的一张:0.jpg\n501:1:saved:日落 & 海:1.jpg\n502:2:saved:浪:2.jpg\n");
    std::string const text = ReadFile(written.path.string());
    EXPECT_NE(text.find("\"myNote\": \"keep me\""), std::string::npos);
    EXPECT_NE(text.find("\"description\": \"夏天"), std::string::npos);  // not stated this time: kept
}

TEST_F(AlbumNotesTest, AnUnreadableFileIsSetAsideAndAFolderThatCannotTakeItSaysWhy)
{
    // The folder already holds a file that is not valid JSON.
    WriteFile((folder / "album.json").string(), "{ not json");
    auto const written = download::WriteAlbumNotes(folder, Notes());
    ASSERT_TRUE(written.written) << written.error;
    ASSERT_FALSE(written.setAside.empty());
    EXPECT_EQ(ReadFile(written.setAside.string()), "{ not json");
    // The set-aside copy keeps the old text, under a name that begins with album.json.bad-.
    EXPECT_EQ(written.setAside.filename().string().rfind("album.json.bad-", 0), 0u);
    EXPECT_EQ(Summary(written.path), "501:1:saved:日落 & 海:1.jpg\n502:2:failed::\n");

    // A "folder" that is a file (the same for root as for anyone).
    std::filesystem::path const notAFolder = sandbox.root() / "not-a-folder";
    // A plain file stands where the folder should be, so the write fails whatever the permissions.
    WriteFile(notAFolder, "x");
    auto const refused = download::WriteAlbumNotes(notAFolder, Notes());
    EXPECT_FALSE(refused.written);
    EXPECT_FALSE(refused.error.empty());
    // The refused write leaves that file's contents as they were.
    EXPECT_EQ(ReadFile(notAFolder), "x");
}

}  // namespace
