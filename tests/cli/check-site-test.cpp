// tervala-cli --check-site against the fake site in either shape: a line per
// step with the shape it matched and what it read, exit 0 only when every
// step was understood, nothing saved, and --json as one object.
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include <json-c/json.h>

#include "shell/json-value.h"
#include "tests/cli/console-fixture.h"

namespace {

using testing_support::SiteShape;

using app::Json;

// The member at a dotted path ("album_page.stated") as text; "<missing>" when absent.
std::string At(json_object* object, std::string const& path)
{
    // Each dot-separated name descends one level, and any missing step gives "<missing>"; the last
    // value goes through json_object_get_string, so numbers and booleans come back as text such as
    // "200" or "true".
    std::istringstream names(path);
    for (std::string name; std::getline(names, name, '.');) {
        if (!json_object_object_get_ex(object, name.c_str(), &object))
            return "<missing>";
    }
    return json_object_get_string(object);
}

std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    // Splits on newlines; a trailing newline adds no empty last line.
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Every file under `folder`, by path.
std::set<std::string> FilesUnder(fs::path const& folder)
{
    std::set<std::string> files;
    // Walks the whole tree; directories are left out, so only files are compared.
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(entry.path().string());
    return files;
}

class CheckSite : public Console {
protected:
    // Twenty albums, more than one list page in either shape; the first
    // holds forty photos, more than one album page.
    CheckSite()
    {
        std::vector<std::string> ids;
        // Albums 701 to 720; only 701 gets forty photos, the rest two each.
        for (int n = 701; n <= 720; ++n) {
            std::string const id = std::to_string(n);
            site.addAlbum({id, "相册" + id, NumberedPhotos(id + "0", n == 701 ? 40 : 2), {}, {}});
            ids.push_back(id);
        }
        site.addUser({"linjian", "林间", ids});
    }

    // Checks `address`; nothing may be written but the run's own output.
    CliRun check(std::string const& address, std::vector<std::string> options = {})
    {
        std::set<std::string> before = FilesUnder(sandbox.root());
        // The run's own output files are added to the before set because the run creates them;
        // equal sets afterwards mean nothing else was written or removed.
        before.insert({outFile().string(), errFile().string()});
        // The check options go after the caller's, so {"--json"} becomes {"--json",
        // "--check-site", address}.
        options.insert(options.end(), {"--check-site", address});
        CliRun run = cli(std::move(options));
        EXPECT_EQ(FilesUnder(sandbox.root()), before);
        return run;
    }

    std::string firstPhotoMedium(SiteShape shape) const
    {
        // The first photo's medium picture sits under a different path in each shape.
        return site.root() + (shape == SiteShape::Today ? "/view/photo/l/public/p70101.jpg"
                                                         : "/view/photo/photo/public/p70101.jpg");
    }
};

TEST_F(CheckSite, EachShapeIsReadStepByStepAndNothingIsSaved)
{
    struct Case {
        SiteShape shape;
        char const* name;
        char const* list;   // the list page's line
        char const* album;  // the album page's line, after its shape
    };
    Case const cases[] = {
        {SiteShape::Original, "original",
         "相册列表: original  每页 16 个  共 20 个相册  第一页 16 个",
         "名称 相册701  标明 40 张  翻页参数 start  每页 18 张  本页缩略图 18 个"},
        {SiteShape::Today, "today",
         "相册列表: today  每页 18 个  共 20 个相册  第一页 18 个",
         "名称 相册701  标明 40 张  翻页参数 m_start  每页 18 张  共 3 页  本页缩略图 18 个"},
    };
    for (Case const& want : cases) {
        SCOPED_TRACE(want.name);
        site.setShape(want.shape);
        // The request log is cleared per case, so requests() below holds only this case's run.
        site.clearRequests();
        std::string const picture = firstPhotoMedium(want.shape);
        std::string const pictureLine = "图片: 200 image/jpeg  48 字节  " + picture;

        CliRun const user = check(site.userAddress("linjian"));
        EXPECT_EQ(user.status, 0) << user.out << user.err;
        std::vector<std::string> const lines = Lines(user.out);
        // ASSERT stops the case here, so the four indexed reads below stay in range.
        ASSERT_EQ(lines.size(), 4u) << user.out;
        // Today's home page still carries the first shape's feed link.
        EXPECT_EQ(lines[0], "用户主页: original  名字 林间");
        EXPECT_EQ(lines[1], want.list);
        EXPECT_EQ(lines[2], std::string("相册页面: ") + want.name + "  " + want.album);
        EXPECT_EQ(lines[3], pictureLine);
        EXPECT_EQ(user.err, "");
        // One page of each kind and one picture, no more.
        std::string const picturePath = picture.substr(site.root().size());
        EXPECT_EQ(site.requests(), (std::vector<std::string>{"/people/linjian", "/people/linjian/photos?start=0",
                                                             "/photos/album/701/", picturePath}));
        // The picture is fetched with the photo's large page as its Referer.
        EXPECT_EQ(site.lastHeaders(picturePath).at("Referer"), site.root() + "/photos/photo/70101/large");

        // An album address starts at the album step, so it gives two lines: the album page and the
        // picture.
        CliRun const album = check(site.albumAddress("701"));
        EXPECT_EQ(album.status, 0) << album.out << album.err;
        EXPECT_EQ(Lines(album.out),
                  (std::vector<std::string>{std::string("相册页面: ") + want.name + "  " + want.album, pictureLine}));
    }
}

// A step that is not understood says so, with its address, and the check
// exits 1; the steps it could not get to say why.
struct Failure {
    char const* name;
    // Mutates the site before the run to break one step.
    std::function<void(FakeSite&)> arrange;
    // The lines after the user page's.
    std::function<std::vector<std::string>(FakeSite const&)> lines;
};

// Lets gtest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& out, Failure const& failure)
{
    return out << failure.name;
}

// The failure cases never call setShape and expect these original-shape lines for the steps that
// still succeed.
std::string const ListLine = "相册列表: original  每页 16 个  共 20 个相册  第一页 16 个";
std::string const AlbumLine = "相册页面: original  名称 相册701  标明 40 张  翻页参数 start  每页 18 张  本页缩略图 18 个";
std::string const PicturePath = "/view/photo/photo/public/p70101.jpg";

// Each case breaks one step; the steps after a failed list page or album page are reported as not
// checked, with the reason.
Failure const Failures[] = {
    {"UnknownAlbumShape", [](FakeSite& s) { s.setUnknownAlbumShape("701"); },
     [](FakeSite const& s) {
         return std::vector<std::string>{
             ListLine,
             "相册页面: none  名称 相册701  未找到照片数  翻页参数 start  每页 18 张  本页缩略图 0 个  "
             "页面无法识别，网站可能已改版  " + s.albumAddress("701"),
             "图片: 未检查（相册页面上没有找到照片）"};
     }},
    {"ListPageMissing", [](FakeSite& s) { s.failWith("/people/linjian/photos", 404); },
     [](FakeSite const& s) {
         return std::vector<std::string>{"相册列表: 页面不存在（状态码404）  " + s.root() + "/people/linjian/photos?start=0",
                                         "相册页面: 未检查（相册列表中没有读到相册）",
                                         "图片: 未检查（相册页面上没有找到照片）"};
     }},
    {"PictureRefused", [](FakeSite& s) { s.answerWith(PicturePath, 418, "\xFF\xD8", "image/jpeg"); },
     [](FakeSite const& s) {
         return std::vector<std::string>{
             ListLine, AlbumLine, "图片: 418 image/jpeg  2 字节  " + s.root() + PicturePath + "  网站拒绝访问（状态码418）"};
     }},
    {"NoPicture", [](FakeSite& s) { s.answerWith(PicturePath, 200, "<html>login</html>"); },
     [](FakeSite const& s) {
         return std::vector<std::string>{ListLine, AlbumLine,
                                         "图片: 200 text/html; charset=utf-8  18 字节  " + s.root() + PicturePath +
                                             "  不是图片"};
     }},
    {"Verification",
     [](FakeSite& s) {
         // The list page redirects to a page serving a captcha, so the list line names that
         // address and both later steps are skipped for verification.
         s.redirectTo("/people/linjian/photos", "/misc/sorry?original-url=list");
         s.serveCaptchaAt("/misc/sorry");
     },
     [](FakeSite const& s) {
         std::string const sorry = s.root() + "/misc/sorry?original-url=list";
         return std::vector<std::string>{
             "相册列表: 网站要求验证：请在 tervala 窗口的“一：登录”页或浏览器中打开 " + sorry +
                 " 完成验证后再检查（浏览器的 cookies 用 --cookies 读入）  " + s.root() + "/people/linjian/photos?start=0",
             "相册页面: 未检查（网站要求验证）", "图片: 未检查（网站要求验证）"};
     }},
};

// Gives each Failure the CheckSite fixture, so check() still asserts that nothing is written.
class CheckSiteFailure : public CheckSite, public ::testing::WithParamInterface<Failure> {};

TEST_P(CheckSiteFailure, IsSaidWithItsAddressAndExitsOne)
{
    GetParam().arrange(site);
    CliRun const run = check(site.userAddress("linjian"));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "用户主页: original  名字 林间");
    // The user page line is the same in every case, so only the lines after it are compared.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, GetParam().lines(site));
}

INSTANTIATE_TEST_SUITE_P(Steps, CheckSiteFailure, ::testing::ValuesIn(Failures),
                         [](auto const& param) { return std::string(param.param.name); });

TEST_F(CheckSite, JsonGivesTheSameAsOneObject)
{
    site.setShape(SiteShape::Today);
    CliRun const run = check(site.userAddress("linjian"), {"--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    // One line means the whole report is a single JSON object.
    ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
    // A parse failure gives a null object, which the ASSERT below catches before any read.
    Json const report(json_tokener_parse(run.out.c_str()));
    ASSERT_TRUE(report && json_object_is_type(report.get(), json_type_object)) << run.out;
    json_object* const r = report.get();
    EXPECT_EQ(At(r, "understood"), "true");
    EXPECT_EQ(At(r, "form"), "user");
    EXPECT_EQ(At(r, "user_page.name"), "林间");
    EXPECT_EQ(At(r, "user_page.status"), "200");
    EXPECT_EQ(At(r, "list_page.shape"), "today");
    EXPECT_EQ(At(r, "list_page.page_step"), "18");
    EXPECT_EQ(At(r, "list_page.albums_total"), "20");
    EXPECT_EQ(At(r, "list_page.first_album"), site.albumAddress("701"));
    EXPECT_EQ(At(r, "album_page.shape"), "today");
    EXPECT_EQ(At(r, "album_page.stated"), "40");
    EXPECT_EQ(At(r, "album_page.paging_parameter"), "m_start");
    EXPECT_EQ(At(r, "album_page.thumbnails"), "18");
    EXPECT_EQ(At(r, "image.status"), "200");
    EXPECT_EQ(At(r, "image.content_type"), "image/jpeg");
    EXPECT_EQ(At(r, "image.understood"), "true");

    site.setUnknownAlbumShape("701");
    // An album address has no user step, so user_page is absent and album_page carries the problem
    // text.
    CliRun const unknown = check(site.albumAddress("701"), {"--json"});
    EXPECT_EQ(unknown.status, 1);
    Json const failed(json_tokener_parse(unknown.out.c_str()));
    ASSERT_TRUE(failed) << unknown.out;
    EXPECT_EQ(At(failed.get(), "understood"), "false");
    EXPECT_EQ(At(failed.get(), "form"), "album");
    EXPECT_EQ(At(failed.get(), "user_page"), "<missing>");
    EXPECT_EQ(At(failed.get(), "album_page.shape"), "none");
    EXPECT_EQ(At(failed.get(), "album_page.problem"), "页面无法识别，网站可能已改版");
    EXPECT_EQ(At(failed.get(), "image.checked"), "false");
}

TEST_F(CheckSite, AnAddressItCannotCheckIsBadUsage)
{
    std::string const user = site.userAddress("linjian");
    std::vector<std::vector<std::string>> const cases = {
        {"--check-site"},
        {"--check-site", ""},
        {"--check-site", user, user},
        {"--check-site", user, "--list"},
        {"--check-site", user, "--resume"},
        {"--check-site", "http://elsewhere.test/people/linjian/"},
    };
    for (auto const& arguments : cases) {
        // The trace shows the third argument when there is one, else the last; for the bare case
        // that is "--check-site".
        SCOPED_TRACE(arguments.size() > 2 ? arguments[2] : arguments.back());
        CliRun const run = cli(arguments);
        // Bad usage exits 2, prefixes stderr with the program name and prints nothing to stdout.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.starts_with("tervala-cli: ")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // None of these runs reaches the site, not even the one with a valid user address.
    EXPECT_TRUE(site.requests().empty());
}

}  // namespace
