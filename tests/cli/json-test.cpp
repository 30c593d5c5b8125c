// tervala-cli --json: every line of stdout is one JSON object with its
// event's fields, in both modes, and nothing else reaches stdout.
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json-c/json.h>

#include "shell/json-value.h"
#include "tests/cli/cli-process.h"
#include "tests/cli/site-shapes.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeSite;
using testing_support::NumberedPhotos;
using testing_support::SiteShape;

using app::Json;

// Missing keys give "<missing>", so an absent field fails a comparison with a readable value.
// json_object_get_string gives a non-string value as its JSON text, so numbers compare as strings
// such as "0" or "404".
std::string Text(json_object* line, char const* key)
{
    json_object* member = nullptr;
    return json_object_object_get_ex(line, key, &member) ? json_object_get_string(member) : "<missing>";
}

// True whenever the key is present, whatever its value.
bool Has(json_object* line, char const* key)
{
    json_object* member = nullptr;
    return json_object_object_get_ex(line, key, &member);
}

class JsonEvents : public ::testing::Test {
protected:
    JsonEvents()
    {
        // Two albums under one user; the tests below expect two album events and five photo events
        // from them.
        site.addAlbum({"501", "旅行", NumberedPhotos("90", 3), {}, {}});
        site.addAlbum({"502", "美食", NumberedPhotos("80", 2), {}, {}});
        site.addUser({"xiaoming", "小明", {"501", "502"}});
    }

    // The shape of every page the site serves, and of what the tests expect.
    void useShape(SiteShape shape)
    {
        // The shape is kept so that a test can choose the modes to run, and image hosts vary only
        // on today's shape.
        siteShape = shape;
        site.setShape(shape);
        site.varyImageHosts(shape == SiteShape::Today);
    }

    // Runs tervala-cli with --json; every stdout line parsed, the status and,
    // when asked for, stderr.
    std::vector<Json> run(std::vector<std::string> arguments, int& status, std::string* err = nullptr)
    {
        // The fixed arguments point the site, the API and the destination at the fake site and the
        // sandbox; they go in front, so a test's own arguments follow them.
        std::vector<std::string> const common{"--json",      "--site-root",   site.root(), "--site-domain",
                                              site.host(),   "--api-root",    site.root(), "-d",
                                              dest.string()};
        arguments.insert(arguments.begin(), common.begin(), common.end());
        auto const result = console_test::RunCliPiped(arguments, sandbox.root().string());
        status = result.status;
        if (err)
            *err = result.err;
        std::vector<Json> lines;
        std::istringstream stream(result.out);
        for (std::string line; std::getline(stream, line);) {
            // A line that fails to parse gives an empty Json. It is flagged and left out of the
            // result, so the count and size checks fail as well.
            Json parsed(json_tokener_parse(line.c_str()));
            EXPECT_TRUE(parsed && json_object_is_type(parsed.get(), json_type_object)) << "not one JSON object: " << line;
            if (parsed)
                lines.push_back(std::move(parsed));
        }
        return lines;
    }

    static std::map<std::string, int> Counts(std::vector<Json> const& lines)
    {
        // Tallies the value of each line's "event"; a line without one counts under "<missing>".
        std::map<std::string, int> counts;
        for (auto const& line : lines)
            ++counts[Text(line.get(), "event")];
        return counts;
    }

    testing_support::Sandbox sandbox;
    FakeSite site;
    fs::path dest = sandbox.root() / "saved";
    SiteShape siteShape = SiteShape::Original;
};

// Listing and downloading, the same on both shapes of the site's pages.
using JsonShapes = console_test::OnBothShapes<JsonEvents>;
// Every TEST_P of JsonShapes runs once per shape, and the shape's name is used in the test name.
INSTANTIATE_TEST_SUITE_P(Site, JsonShapes, ::testing::Values(SiteShape::Original, SiteShape::Today),
                         console_test::ShapeName);

TEST_P(JsonShapes, ListGivesRowsAndTheEnd)
{
    int status = -1;
    auto const lines = run({"--list", site.userAddress("xiaoming")}, status);
    EXPECT_EQ(status, 0);
    // Two album rows and then job_end; rows are numbered from 1 and follow the user's album order.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Text(lines[0].get(), "event"), "row");
    EXPECT_EQ(Text(lines[0].get(), "number"), "1");
    EXPECT_EQ(Text(lines[0].get(), "title"), "旅行");
    EXPECT_EQ(Text(lines[0].get(), "address"), site.albumAddress("501"));
    EXPECT_EQ(Text(lines[2].get(), "event"), "job_end");
    EXPECT_EQ(Text(lines[2].get(), "exit_status"), "0");
}

// The site asks for a verification: one event for scripts, and the line
// telling the user what to do stays on stderr, even with -q.
TEST_F(JsonEvents, AVerificationIsOneEventAndALineOnStderrEvenWhenQuiet)
{
    // The user's list page is redirected to the verification page. With --refusal-tries 0 the
    // listing fails, hence exit status 1.
    site.redirectTo("/people/xiaoming/photos", "/misc/sorry?original-url=list");
    site.serveCaptchaAt("/misc/sorry");
    std::string const sorry = site.root() + "/misc/sorry?original-url=list";
    int status = -1;
    std::string err;
    auto const lines = run({"-q", "--refusal-tries", "0", "--list", site.userAddress("xiaoming")}, status, &err);
    EXPECT_EQ(status, 1);
    // Exactly one verification event, carrying the full address, even though the run is quiet.
    EXPECT_EQ(Counts(lines)["verification"], 1);
    for (auto const& line : lines) {
        if (Text(line.get(), "event") == "verification") {
            EXPECT_EQ(Text(line.get(), "address"), sorry);
        }
    }
    // job_end comes last even when the job fails.
    EXPECT_EQ(Text(lines.back().get(), "event"), "job_end");
    std::string const told = "tervala-cli: 网站要求验证：请在 tervala 窗口的“一：登录”页或浏览器中打开 " + sorry +
                             " 完成验证（浏览器的 cookies 用 --cookies 读入）\n";
    auto const at = err.find(told);
    EXPECT_NE(at, std::string::npos) << err;
    // Searching again from one past the first match checks that the line is told only once.
    EXPECT_EQ(err.find(told, at + 1), std::string::npos) << err;
}

TEST_P(JsonShapes, BothModesTellEveryPhotoAndTheSums)
{
    // Today's site has closed its interface: there, browse mode alone.
    std::vector<std::string> modes = {"browse"};
    if (siteShape == SiteShape::Original)
        modes.emplace_back("api");
    std::string const failing = console_test::MediumTarget(siteShape, "902");
    for (auto const& mode : modes) {
        SCOPED_TRACE(mode);
        // Each mode downloads into an emptied folder, so every saved path is checked against the
        // file that run wrote.
        fs::remove_all(dest);
        // The medium photo 902 answers 404, so exactly one of the five photos fails.
        site.failWith(failing, 404);
        int status = -1;
        auto const lines = run({"-m", mode, "--no-record", site.userAddress("xiaoming")}, status);
        EXPECT_EQ(status, 1) << "one photo failed";
        auto const counts = Counts(lines);
        EXPECT_EQ(counts.at("album_start"), 2);
        EXPECT_EQ(counts.at("photo"), 5);
        EXPECT_EQ(counts.at("album_end"), 2);
        EXPECT_EQ(counts.at("job_end"), 1);
        for (auto const& line : lines) {
            auto const event = Text(line.get(), "event");
            if (event == "album_start") {
                EXPECT_TRUE(Has(line.get(), "title") && Has(line.get(), "address") && Has(line.get(), "stated") &&
                            Has(line.get(), "folder"));
            } else if (event == "photo" && Text(line.get(), "status") == "saved") {
                fs::path const path = Text(line.get(), "path");
                EXPECT_TRUE(fs::is_regular_file(path)) << path;
                // The saved file's size on disk must match the event's "bytes" field, compared as
                // text.
                EXPECT_EQ(std::to_string(fs::file_size(path)), Text(line.get(), "bytes"));
                EXPECT_TRUE(Has(line.get(), "id") && Has(line.get(), "position"));
            } else if (event == "photo") {
                EXPECT_EQ(Text(line.get(), "status"), "failed");
                EXPECT_EQ(Text(line.get(), "id"), "902");
                EXPECT_EQ(Text(line.get(), "status_code"), "404");
                EXPECT_TRUE(Has(line.get(), "reason"));
            }
        }
        auto const& end = lines.back();
        EXPECT_EQ(Text(end.get(), "event"), "job_end");
        // The sums on job_end: 4 saved plus 1 failed make the five photo events counted above.
        EXPECT_EQ(Text(end.get(), "saved"), "4");
        EXPECT_EQ(Text(end.get(), "failed"), "1");
        EXPECT_EQ(Text(end.get(), "exit_status"), "1");
        site.failWith(failing, 0, 0);
    }
}

}  // namespace
