/*
 * Backs the console's saved-job commands. LoadSavedJob reads the job file and sets an unreadable
 * one aside unless its owner's job is running now. PrintSavedJob builds --job on top of it and
 * prints a heading and one tab-separated line per album. SavedJobNotice reads the file on its own
 * for plain runs, and OverrideNotices lists the command-line options that replace the saved job's
 * settings. Text taken from the job passes through TerminalLine before it is printed.
 */
#include "cli/saved-job-command.h"

#include "base/date-time.h"
#include "cli/options.h"
#include "cli/terminal-text.h"
#include "download/owner-lock.h"

namespace app::console {

namespace {

std::string Progress(SavedJob const& job)
{
    // Gives text like "2/5个相册已完成", shared by the --job heading and the plain-run notice.
    return std::to_string(job.albumsDone()) + "/" + std::to_string(job.albums.size()) + "个相册已完成";
}

}  // namespace

SavedJobLoad LoadSavedJob(std::FILE* err, SavedJob& job)
{
    std::string const path = JobFilePath();
    JobFileRead read = ReadJobFile(path);
    if (read.outcome == JobFileRead::Outcome::Missing)
        return SavedJobLoad::None;
    // The file of a job another window or program runs now is that job's,
    // even while its save location is not made yet: never set aside.
    bool const running = !read.job.ownerKey.empty() && download::RunningOwnerJob(read.job.ownerKey);
    // When the owner's job is running, an unreadable file is not renamed and falls through to
    // Found with whatever read.job holds.
    if (read.outcome == JobFileRead::Outcome::Unreadable && !running) {
        std::string const aside = SetAsideJobFile(path);
        // If SetAsideJobFile returns an empty name, the message names the original path instead.
        std::fprintf(err, "上次未完成的下载无法继续（%s），它的记录已改名为 %s\n", TerminalLine(read.problem).c_str(),
                     TerminalLine(aside.empty() ? path : aside).c_str());
        return SavedJobLoad::Unreadable;
    }
    job = std::move(read.job);
    return SavedJobLoad::Found;
}

char const* AlbumStateText(AlbumState state)
{
    switch (state) {
    case AlbumState::Waiting: return "等待";
    case AlbumState::Running: return "进行中";
    case AlbumState::Done: return "完成";
    case AlbumState::Failed: return "失败";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

int PrintSavedJob(std::FILE* out, std::FILE* err)
{
    SavedJob job;
    switch (LoadSavedJob(err, job)) {
    case SavedJobLoad::None:
        std::fputs("没有未完成的下载\n", out);
        return 0;
    case SavedJobLoad::Unreadable:
        // Exit status 2; LoadSavedJob has already written the reason on err.
        return 2;
    case SavedJobLoad::Found:
        break;
    }
    // A job another window or program runs now is not interrupted.
    char const* const heading = download::RunningOwnerJob(job.ownerKey) ? "正在下载" : "未完成的下载";
    std::fprintf(out, "%s：%s，%s，保存在 %s\n", heading, TerminalLine(job.ownerName).c_str(), Progress(job).c_str(),
                 TerminalLine(job.saveLocation).c_str());
    for (SavedAlbum const& album : job.albums) {
        // TerminalLine turns tabs and line breaks in a field into spaces, so each line keeps
        // exactly its tab-separated columns.
        std::string line = TerminalLine(album.number) + "\t" + TerminalLine(album.title) + "\t" + AlbumStateText(album.state);
        if (album.account) {
            PhotoCounts const& account = *album.account;
            // The "skipped" figure adds photos skipped to photos already saved before.
            line += "\t标明" + std::to_string(account.stated) + "张，保存" + std::to_string(account.saved) + "张，跳过" +
                    std::to_string(account.skipped + account.alreadySaved) + "张，失败" + std::to_string(account.failed) +
                    "张";
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fflush(out);
    return 0;
}

std::string SavedJobNotice(std::string const& ownerKey)
{
    JobFileRead const read = ReadJobFile(JobFilePath());
    // Unlike LoadSavedJob, this never renames anything: a missing or unreadable file, or another
    // owner's job, just gives "".
    if (read.outcome != JobFileRead::Outcome::Readable || read.job.ownerKey != ownerKey)
        return {};
    if (download::RunningOwnerJob(ownerKey))
        return {};  // another window or program runs it: nothing to go on with
    return "已有未完成的下载（" + TerminalLine(read.job.ownerName) + "，" + Progress(read.job) +
           "），用 tervala-cli --resume 继续";
}

std::vector<std::string> OverrideNotices(Options const& options, std::string const& dest)
{
    std::vector<std::string> lines;
    auto const say = [&](char const* what, std::string const& value) {
        lines.push_back(std::string(what) + "：以命令行为准（" + value + "）");
    };
    // Reported only when -d was given, and it shows the resolved `dest` rather than the raw
    // option.
    if (!options.dest.empty())
        say("保存位置", dest);
    if (options.browseMode)
        say("下载模式", *options.browseMode ? "browse" : "api");
    if (options.mediumSize)
        say("图片大小", *options.mediumSize ? "中图" : "原图");
    if (options.record)
        say("下载记录", *options.record ? "跳过已下载的照片" : "全部重新下载");
    if (options.sleepSeconds)
        say("请求间隔", std::to_string(*options.sleepSeconds) + "秒");
    if (options.photosAtOnce)
        say("同时下载", std::to_string(*options.photosAtOnce));
    if (options.from || options.to)
        say("时间段", (options.from ? net::DateTimeText(*options.from) : "…") + " 至 " +
                          (options.to ? net::DateTimeText(*options.to) : "…"));
    return lines;
}

}  // namespace app::console
