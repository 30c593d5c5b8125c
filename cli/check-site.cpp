/*
 * Checks, for one address, that the site's pages still read as the program expects. For a user
 * address that means the home page and the first album list page; then an album page, and one
 * picture asked for as the download asks. Each request is made once, with no retry or refusal
 * wait. Steps run in order and hand on what they found through one Found value, and once a step
 * meets a verification every later step is reported as not checked without a request. The result
 * prints as one line per step or as one JSON object, and the exit code says whether every step
 * understood its answer.
 */
#include "cli/check-site.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <json-c/json.h>

#include "base/job-control.h"
#include "base/text.h"
#include "catalogue/address-check.h"
#include "cli/terminal-text.h"
#include "download/album-steps.h"
#include "net/answer-kind.h"
#include "net/object-request.h"
#include "net/page-request.h"
#include "net/page-text.h"
#include "net/transfer-error.h"
#include "shell/program-state.h"
#include "shell/json-value.h"
#include "site/page-shapes.h"

namespace app::console {

namespace {

// Exit codes: 0 when every step understood its answer, 1 when any did not or the check was
// interrupted, and 2 when the address was refused before any request.
constexpr int ExitUnderstood = 0;
constexpr int ExitNotUnderstood = 1;
constexpr int ExitRefusedAddress = 2;

using JsonObject = Json;

// One request as the check made it: once, without waiting out a refusal.
struct Answer {
    std::string address;
    net::Bytes body;
    int status = 0;
    std::string finalUrl;
    std::string headers;  // the answer's header block
    net::TransferError error = net::TransferError::None;
    // Set on every read from the site's verification test, whatever the status.
    std::optional<std::string> verification;  // where the site asks a person to pass a check

    // The body read as a page, in the charset its headers or meta tags name.
    [[nodiscard]] std::string text() const { return net::PageText(body, net::ContentTypeOf(headers)); }
};

// One page request, made once, with the control passed through as given; CheckSite allows it to be
// null.
Answer ReadPage(std::string const& address, net::JobControl* control)
{
    net::PageAnswer page = net::PageRequest(address, {.control = control});
    Answer answer;
    answer.address = address;
    answer.body = std::move(page.body);
    answer.status = page.status;
    answer.finalUrl = std::move(page.finalUrl);
    answer.error = page.error;
    answer.headers = std::move(page.headers);
    answer.verification = site::VerificationAsked(address, answer.finalUrl, answer.status, answer.body);
    return answer;
}

// As the download asks for a picture: the image header block names a page
// of the site, without which today's image hosts refuse.
Answer ReadPicture(std::string const& address, std::string const& photoId, std::string const& siteWebRoot,
                   net::JobControl* control)
{
    Answer answer;
    answer.address = address;
    // The request header block is built from the web root and the photo id by
    // download::ImageHeaderBlock.
    std::string headers = download::ImageHeaderBlock(siteWebRoot, photoId);
    net::ObjectRequestArgs args;
    args.headers = &headers;
    args.responseHeaders = &answer.headers;
    args.status = &answer.status;
    args.finalUrl = &answer.finalUrl;
    args.control = control;
    answer.body = net::ObjectRequest(address, args);
    answer.verification = site::VerificationAsked(address, answer.finalUrl, answer.status, answer.body);
    return answer;
}


std::string VerificationProblem(std::string const& address)
{
    return "网站要求验证：请在 tervala 窗口的“一：登录”页或浏览器中打开 " + address +
           " 完成验证后再检查（浏览器的 cookies 用 --cookies 读入）";
}

// Why the answer is not what was asked for, in words; empty when it is.
std::string AnswerProblem(Answer const& answer)
{
    // Order matters: a verification outranks any status. Status 0 means no answer came, so only
    // then is the transfer error named.
    if (answer.verification)
        return VerificationProblem(*answer.verification);
    if (answer.status == 0) {
        std::string_view const reason = net::TransferErrorText(answer.error);
        return "无法读取（" + std::string(reason.empty() ? "没有回答" : reason) + "）";
    }
    std::string const code = "状态码" + std::to_string(answer.status);
    // These statuses read as a refusal before the classifier is asked.
    if (answer.status == 403 || answer.status == 418 || answer.status == 429)
        return "网站拒绝访问（" + code + "）";
    switch (net::ClassifyAnswer(answer.status, answer.address, answer.finalUrl)) {
    case net::AnswerKind::Success:
        return {};
    // Any other throttled answer is shown with the final address the request ended at.
    case net::AnswerKind::Throttled:
        return "网站拒绝访问（转到了 " + answer.finalUrl + "）";
    case net::AnswerKind::Missing:
        return "页面不存在（" + code + "）";
    // Passing failures get no second try here; they fall through to the plain read failure.
    case net::AnswerKind::Transient:
    case net::AnswerKind::Failed:
        break;
    }
    return "读取失败（" + code + "）";
}

// One step of the check: its line for people and its object for scripts.
class Step {
public:
    // The JSON object is created here and held by m_object until addTo hands it over.
    Step(char const* key, char const* label)
        : m_key(key)
        , m_label(label)
        , m_object(json_object_new_object())
    {
    }

    // A step the check could not get to.
    static Step NotChecked(char const* key, char const* label, std::string const& reason)
    {
        Step step(key, label);
        step.say("未检查（" + reason + "）");
        // checked false tells scripts that the step made no request, and problem repeats the
        // reason given on the line.
        step.put("checked", false).put("problem", reason);
        return step;
    }

    Step& put(char const* name, std::string const& value)
    {
        // The length is passed explicitly, so the text is stored whole even if it holds zero
        // bytes.
        json_object_object_add(m_object.get(), name, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
        return *this;
    }
    // Without this overload a literal would convert to bool, a standard conversion, rather than to
    // std::string.
    Step& put(char const* name, char const* value) { return put(name, std::string(value)); }
    Step& put(char const* name, long long value)
    {
        json_object_object_add(m_object.get(), name, json_object_new_int64(value));
        return *this;
    }
    // These exact-match overloads route int and size_t to the 64-bit one, which avoids an
    // ambiguous choice between long long and bool.
    Step& put(char const* name, int value) { return put(name, static_cast<long long>(value)); }
    Step& put(char const* name, std::size_t value) { return put(name, static_cast<long long>(value)); }
    Step& put(char const* name, bool value)
    {
        json_object_object_add(m_object.get(), name, json_object_new_boolean(value ? 1 : 0));
        return *this;
    }

    void say(std::string part) { m_parts.push_back(std::move(part)); }
    void shape(site::Shape shape)
    {
        say(site::ShapeName(shape));
        put("shape", site::ShapeName(shape));
    }

    // The answer noted: why it is not what was asked for, empty when it is.
    // A verification stops the check.
    std::string noteAnswer(Answer const& answer, bool& verificationAsked)
    {
        // Every answered step records its address and status in its object, even when the answer
        // is later judged a failure.
        put("checked", true).put("address", answer.address).put("status", answer.status);
        if (answer.verification) {
            put("verification", *answer.verification);
            // Setting the shared flag is what makes CheckSite skip every later request.
            verificationAsked = true;
        }
        return AnswerProblem(answer);
    }
    // The same for a page: false (the step said why, with the address) when
    // it is not the page asked for.
    bool took(Answer const& answer, bool& verificationAsked)
    {
        std::string const problem = noteAnswer(answer, verificationAsked);
        if (problem.empty())
            return true;
        fail(problem, answer.address);
        return false;
    }

    void fail(std::string const& problem, std::string const& address)
    {
        say(problem);
        say(address);
        put("problem", problem);
        m_understood = false;
    }
    void understood() { m_understood = true; }
    [[nodiscard]] bool isUnderstood() const { return m_understood; }

    [[nodiscard]] std::string line() const
    {
        // Example: the label 图片 with parts "200" and "5 字节" gives "图片: 200  5 字节". The first part
        // follows one space, the rest follow two.
        std::string text = std::string(m_label) + ":";
        for (std::string const& part : m_parts)
            text += (text.ends_with(':') ? " " : "  ") + part;
        // Names, types and addresses come from the site.
        return TerminalLine(text);
    }

    // Adds the step's object to `into` under its key; the step keeps no part of it.
    void addTo(json_object* into)
    {
        put("understood", m_understood);
        // After the release the step holds no object, so neither put nor addTo may be called on it
        // again.
        json_object_object_add(into, m_key, m_object.release());
    }

private:
    char const* m_key;
    char const* m_label;
    std::vector<std::string> m_parts;
    JsonObject m_object;
    bool m_understood = false;
};

// What one step hands on to the next.
struct Found {
    bool verificationAsked = false;  // no more requests: the site wants a person
    std::optional<std::string> albumAddress;
    std::optional<site::AlbumPhoto> photo;
    net::JobControl* control = nullptr;  // Ctrl-C stops the request in flight
};

// Each check reads its page once, and a verification or a bad status ends the step before any
// parsing.
Step CheckUserPage(std::string const& address, Found& found)
{
    Step step("user_page", "用户主页");
    Answer const answer = ReadPage(address, found.control);
    if (!step.took(answer, found.verificationAsked))
        return step;
    site::UserPage const user = site::ReadUserPage(answer.text());
    step.shape(user.shape);
    // A page that answered fine but whose shape was not recognised, or that named no user, fails
    // with the address shown.
    if (user.shape == site::Shape::None || user.name.empty()) {
        step.fail("没有找到用户的名字", address);
        return step;
    }
    step.say("名字 " + user.name);
    step.put("name", user.name);
    step.understood();
    return step;
}

Step CheckListPage(std::string const& address, Found& found)
{
    Step step("list_page", "相册列表");
    Answer const answer = ReadPage(address, found.control);
    if (!step.took(answer, found.verificationAsked))
        return step;
    site::ListPage const list = site::ReadListPage(answer.text());
    step.shape(list.shape);
    bool const stepStated = list.pageStep > 0;
    // When the page states no page size, the shape's fallback is used and the line says it was not
    // stated.
    long long const pageStep = stepStated ? list.pageStep : site::ListPageStepFallback(list.shape);
    step.say("每页 " + std::to_string(pageStep) + " 个" + (stepStated ? "" : "（页面未标明）"));
    step.put("page_step", pageStep).put("page_step_stated", stepStated);
    step.say(list.albumsTotal > 0 ? "共 " + std::to_string(list.albumsTotal) + " 个相册" : "未标明相册总数");
    step.put("albums_total", list.albumsTotal);
    step.say("第一页 " + std::to_string(list.albums.size()) + " 个");
    step.put("albums", list.albums.size());
    // Only the first album is carried on, and the album step reads that one.
    if (list.shape == site::Shape::None || list.albums.empty()) {
        step.fail("没有找到相册（这个用户没有相册，或网站已改版）", address);
        return step;
    }
    found.albumAddress = list.albums.front().address;
    step.put("first_album", list.albums.front().address);
    step.understood();
    return step;
}

Step CheckAlbumPage(std::string const& address, Found& found)
{
    Step step("album_page", "相册页面");
    Answer const answer = ReadPage(address, found.control);
    if (!step.took(answer, found.verificationAsked))
        return step;
    std::string const page = answer.text();
    site::AlbumPage const album = site::ReadAlbumPage(page);
    // An album whose count reads 0 has no photo block to match.
    bool const empty = album.countShape != site::Shape::None && album.count == 0 && album.photos.empty();
    // The count and the thumbnails must have been read in the same shape. An empty album, with no
    // thumbnails to read, counts as agreeing with its count's shape.
    bool const agreed = album.countShape == album.photoShape || empty;
    // Shape None is shown when the two disagree, and both shapes are named after it.
    step.shape(agreed ? album.countShape : site::Shape::None);
    step.put("count_shape", site::ShapeName(album.countShape)).put("photo_shape", site::ShapeName(album.photoShape));
    if (!agreed)
        step.say(std::string("（照片数 ") + site::ShapeName(album.countShape) + "，缩略图 " +
                 site::ShapeName(album.photoShape) + "）");
    if (std::string const name = site::ReadAlbumName(page); !name.empty()) {
        step.say("名称 " + name);
        step.put("name", name);
    }
    if (album.countShape != site::Shape::None) {
        step.say("标明 " + album.countDigits + " 张");
        step.put("stated", album.count);
    } else {
        step.say("未找到照片数");
    }
    step.say("翻页参数 " + album.pagingParameter);
    step.say("每页 " + std::to_string(album.pageStep) + " 张");
    step.put("paging_parameter", album.pagingParameter).put("page_step", album.pageStep);
    if (album.pagesText > 0) {
        step.say("共 " + std::to_string(album.pagesText) + " 页");
        step.put("pages", album.pagesText);
    }
    step.say("本页缩略图 " + std::to_string(album.photos.size()) + " 个");
    step.put("thumbnails", album.photos.size());
    // The step fails when no count was found, or when thumbnails are missing from an album that
    // states photos. An album stating 0 passes with no photo carried on.
    if (album.countShape == site::Shape::None || (album.photos.empty() && !empty)) {
        step.fail("页面无法识别，网站可能已改版", address);
        return step;
    }
    // With no photo found, CheckSite reports the picture step as not checked.
    if (!album.photos.empty())
        found.photo = album.photos.front();
    step.understood();
    return step;
}

Step CheckPicture(site::AlbumPhoto const& photo, std::string const& siteWebRoot, Found& found)
{
    Step step("image", "图片");
    step.put("photo_id", photo.id);
    Answer const answer = ReadPicture(photo.mediumUrl, photo.id, siteWebRoot, found.control);
    std::string problem = step.noteAnswer(answer, found.verificationAsked);
    // With no answer at all there is no type or size to report, so the step fails with the
    // transfer problem.
    if (answer.status == 0) {
        step.fail(problem, answer.address);
        return step;
    }
    std::string const type = net::ContentTypeOf(answer.headers);
    step.put("content_type", type).put("bytes", answer.body.size());
    // An answer that is otherwise fine can still fail: when its content type does not start with
    // image/ (compared in lower case), or when its body is empty. The first problem found is kept.
    if (problem.empty() && !net::AsciiLower(type).starts_with("image/"))
        problem = "不是图片";
    if (problem.empty() && answer.body.empty())
        problem = "图片是空的";
    step.say(std::to_string(answer.status) + " " + (type.empty() ? "（未标明类型）" : type));
    step.say(std::to_string(answer.body.size()) + " 字节");
    step.say(answer.address);
    // Status, type, size and address were said first, so a failed picture line still shows what
    // came back.
    if (!problem.empty()) {
        step.say(problem);
        step.put("problem", problem);
        return step;
    }
    step.understood();
    return step;
}

}  // namespace

int CheckSite(std::string const& address, bool json, std::FILE* out, std::FILE* err, net::JobControl* control)
{
    // The address must fit the configured site domain; a refused address exits with 2 before any
    // request.
    app::SiteConfig const site = app::ProgramState::instance().site();
    catalogue::CheckedAddress const checked = catalogue::CheckAlbumAddress(address, site.siteDomain);
    if (checked.form == catalogue::AddressForm::Refused) {
        std::fprintf(err, "tervala-cli: 网址格式不符：%s（要用户主页或单个相册的地址）\n", TerminalLine(address).c_str());
        return ExitRefusedAddress;
    }
    bool const user = checked.form == catalogue::AddressForm::UserHomePage;
    std::vector<Step> steps;
    Found found;
    found.control = control;
    char const* const verification = "网站要求验证";
    if (user) {
        // Both user-page addresses are rebuilt from the web root and the owner key; start=0 asks
        // for the first list page.
        steps.push_back(CheckUserPage(site.siteWebRoot + "/people/" + checked.ownerKey, found));
        if (found.verificationAsked)
            steps.push_back(Step::NotChecked("list_page", "相册列表", verification));
        else
            steps.push_back(CheckListPage(site.siteWebRoot + "/people/" + checked.ownerKey + "/photos?start=0", found));
    } else {
        // An album address goes straight to the album step, in its checked form.
        found.albumAddress = checked.catalogueAddress;
    }
    // Each later step looks at the verification flag first, so after a verification no step makes
    // a request, yet every skipped step still appears in the report.
    if (found.verificationAsked)
        steps.push_back(Step::NotChecked("album_page", "相册页面", verification));
    else if (!found.albumAddress)
        steps.push_back(Step::NotChecked("album_page", "相册页面", "相册列表中没有读到相册"));
    else
        steps.push_back(CheckAlbumPage(*found.albumAddress, found));
    if (found.verificationAsked)
        steps.push_back(Step::NotChecked("image", "图片", verification));
    else if (!found.photo)
        steps.push_back(Step::NotChecked("image", "图片", "相册页面上没有找到照片"));
    else
        steps.push_back(CheckPicture(*found.photo, site.siteWebRoot, found));

    // An interrupted check prints nothing, and the caller reports the interruption.
    if (control && control->isStopped())
        return ExitNotUnderstood;  // interrupted: the caller says so
    bool understood = true;
    // The check is understood only when every step understood its answer; a not-checked step never
    // counts as understood.
    for (Step const& step : steps)
        understood = understood && step.isUnderstood();
    if (json) {
        JsonObject const report(json_object_new_object());
        json_object_object_add(report.get(), "address", json_object_new_string(checked.catalogueAddress.c_str()));
        json_object_object_add(report.get(), "form", json_object_new_string(user ? "user" : "album"));
        json_object_object_add(report.get(), "understood", json_object_new_boolean(understood ? 1 : 0));
        for (Step& step : steps)
            step.addTo(report.get());
        // Plain printing keeps the report on one line, and NOSLASHESCAPE leaves the slashes in
        // addresses unescaped.
        std::fprintf(out, "%s\n",
                     json_object_to_json_string_ext(report.get(), JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE));
    } else {
        for (Step const& step : steps)
            std::fprintf(out, "%s\n", step.line().c_str());
    }
    // The output is flushed so a script reading the pipe has the whole report before the exit
    // code.
    std::fflush(out);
    return understood ? ExitUnderstood : ExitNotUnderstood;
}

}  // namespace app::console
