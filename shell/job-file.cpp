/*
 * Saves a download job and its album list as a versioned JSON object and reads it back strictly.
 * JobFileText builds the tree with the Put overloads, and WriteJobFile replaces the file
 * atomically. ReadJobFile parses the whole text, pulls each member through a Reader that records
 * the first missing or mistyped one, then checks that albums exist and that the save location is
 * still a folder. A stored run id lets RemoveJobFileOfRun delete only the file of its own run.
 */
#include "shell/job-file.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <json-c/json.h>

#include "base/date-time.h"
#include "shell/atomic-file.h"
#include "shell/json-value.h"
#include "shell/program-folder.h"
#include "shell/settings-controls.h"

namespace app {

namespace {

// Written into every file. ReadJobFile refuses any other value, and a missing "version" reads as
// 0, so it is refused too.
constexpr int JobFileVersion = 1;


// The spellings stored in each album's "state"; a value outside the four enumerators falls back to
// "waiting".
char const* StateName(AlbumState state)
{
    switch (state) {
    case AlbumState::Waiting:
        return "waiting";
    case AlbumState::Running:
        return "running";
    case AlbumState::Done:
        return "done";
    case AlbumState::Failed:
        return "failed";
    }
    return "waiting";
}

// Inverts StateName by trying all four states, so the two stay in step. An unknown spelling gives
// nullopt, which ReadJobFile turns into a failure.
std::optional<AlbumState> StateNamed(std::string const& name)
{
    for (AlbumState state : {AlbumState::Waiting, AlbumState::Running, AlbumState::Done, AlbumState::Failed}) {
        if (name == StateName(state))
            return state;
    }
    return std::nullopt;
}

// The date window's ends as the file stores them: whatever the window held,
// in the full form, read back whole.
std::optional<net::DateTime> StoredDateTime(std::string const& text)
{
    return net::ParseDateTime(text, net::DateTimeReading{});
}

void Put(json_object* object, char const* key, std::string const& value)
{
    // The length is passed explicitly, so a string holding a NUL byte is written whole.
    json_object_object_add(object, key, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
}

void Put(json_object* object, char const* key, int value)
{
    json_object_object_add(object, key, json_object_new_int(value));
}

void Put(json_object* object, char const* key, long long value)
{
    json_object_object_add(object, key, json_object_new_int64(value));
}

void Put(json_object* object, char const* key, bool value)
{
    json_object_object_add(object, key, json_object_new_boolean(value ? 1 : 0));
}

// Reading: each getter notes the first member that is missing or of the
// wrong type, so a damaged file is refused as a whole.
class Reader {
public:
    std::string text(json_object* object, char const* key)
    {
        json_object* member = get(object, key, json_type_string);
        return member ? std::string(json_object_get_string(member), static_cast<std::size_t>(json_object_get_string_len(member)))
                      : std::string();
    }
    int number(json_object* object, char const* key)
    {
        json_object* member = get(object, key, json_type_int);
        return member ? json_object_get_int(member) : 0;
    }
    // The same JSON type as number, but read as 64-bit, to match the long long Put.
    long long bigNumber(json_object* object, char const* key)
    {
        json_object* member = get(object, key, json_type_int);
        return member ? json_object_get_int64(member) : 0;
    }
    bool flag(json_object* object, char const* key)
    {
        json_object* member = get(object, key, json_type_boolean);
        return member && json_object_get_boolean(member);
    }
    json_object* array(json_object* object, char const* key) { return get(object, key, json_type_array); }
    json_object* member(json_object* object, char const* key) { return get(object, key, json_type_object); }
    // Only the first reason is kept, so the failures that follow from it (lookups inside a missing
    // object) do not hide it.
    void fail(std::string const& why)
    {
        if (m_problem.empty())
            m_problem = why;
    }
    [[nodiscard]] std::string const& problem() const { return m_problem; }

private:
    json_object* get(json_object* object, char const* key, json_type type)
    {
        json_object* member = nullptr;
        // A null parent counts as missing, so lookups inside an absent object fail without
        // touching it.
        if (object == nullptr || !json_object_object_get_ex(object, key, &member) || !json_object_is_type(member, type)) {
            fail(std::string("缺少或损坏的项“") + key + "”");
            return nullptr;
        }
        return member;
    }

    std::string m_problem;
};

}  // namespace

int SavedJob::albumsDone() const
{
    return static_cast<int>(
        std::count_if(albums.begin(), albums.end(), [](SavedAlbum const& album) { return album.state == AlbumState::Done; }));
}

std::string JobFilePath()
{
    return ProgramFolder() + "/job.json";
}

std::string JobFileText(SavedJob const& job)
{
    Json root(json_object_new_object());
    Put(root.get(), "version", JobFileVersion);
    Put(root.get(), "catalogueAddress", job.catalogueAddress);
    Put(root.get(), "ownerKey", job.ownerKey);
    Put(root.get(), "ownerName", job.ownerName);
    Put(root.get(), "mode", std::string(job.browseMode ? "browse" : "api"));
    Put(root.get(), "size", std::string(job.fullSize ? "full" : "medium"));
    Put(root.get(), "record", job.recordSetting);
    json_object* window = json_object_new_object();
    Put(window, "on", job.dateWindow);
    // Both ends are written even when the window is off, since the reader requires them whenever
    // the dateWindow object is present.
    Put(window, "start", net::DateTimeText(job.windowStart));
    Put(window, "end", net::DateTimeText(job.windowEnd));
    json_object_object_add(root.get(), "dateWindow", window);
    Put(root.get(), "politeDelay", job.politeDelaySeconds);
    Put(root.get(), "photosAtOnce", job.photosAtOnce);
    Put(root.get(), "captions", job.captions);
    Put(root.get(), "saveLocation", job.saveLocation);
    // Written only for a run that has an id; ReadJobFile treats it as optional.
    if (!job.runId.empty())
        Put(root.get(), "run", job.runId);
    json_object* albums = json_object_new_array();
    for (SavedAlbum const& album : job.albums) {
        json_object* entry = json_object_new_object();
        Put(entry, "number", album.number);
        Put(entry, "title", album.title);
        Put(entry, "address", album.address);
        Put(entry, "count", album.count);
        Put(entry, "state", std::string(StateName(album.state)));
        if (album.account) {
            json_object* account = json_object_new_object();
            Put(account, "stated", album.account->stated);
            Put(account, "saved", album.account->saved);
            // Photos found already saved are folded into skipped, so the file keeps one number for
            // both.
            Put(account, "skipped", album.account->skipped + album.account->alreadySaved);
            Put(account, "failed", album.account->failed);
            json_object_object_add(entry, "account", account);
        }
        json_object_array_add(albums, entry);
    }
    json_object_object_add(root.get(), "albums", albums);
    // NOSLASHESCAPE keeps the slashes in addresses unescaped, and the added newline ends the text
    // with a line break.
    return std::string(json_object_to_json_string_ext(root.get(), JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_NOSLASHESCAPE)) +
           "\n";
}

bool WriteJobFile(std::string const& path, SavedJob const& job)
{
    // keepMode is left false, so each write gives the file the mode of a freshly created one.
    return ReplaceFileAtomically(path, JobFileText(job));
}

namespace {

// The whole text of a job file parsed, or null.
Json ParsedJobFile(std::string const& path, std::string& problem)
{
    std::error_code error;
    // A folder or a device under the file's name would throw from the read.
    if (!std::filesystem::is_regular_file(path, error)) {
        problem = "不是文件";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::string const text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reading to the end sets eofbit, so only a read that stops before the end counts as
    // unreadable.
    if (!in.good() && !in.eof()) {
        problem = "无法读取";
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new();
    // json-c takes an int length. A text longer than INT_MAX is cut there, and the completeness
    // test below then refuses it.
    Json root(json_tokener_parse_ex(tokener, text.data(), static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX))));
    // The parse must reach past the last non-space character. In "{}\n x" the parse ends at 2
    // while x sits at 4, and 2 < 5 fails.
    bool const complete = json_tokener_get_error(tokener) == json_tokener_success &&
                          json_tokener_get_parse_end(tokener) >= text.find_last_not_of(" \t\r\n") + 1;
    json_tokener_free(tokener);
    // A valid array or number at the top is refused as well; only an object is a job.
    if (!root || !complete || !json_object_is_type(root.get(), json_type_object)) {
        problem = "内容不完整或不是有效的JSON";
        return nullptr;
    }
    return root;
}

}  // namespace

JobFileRead ReadJobFile(std::string const& path)
{
    JobFileRead read;
    std::error_code error;
    // A missing file returns the default read with no problem set, and a failing existence check
    // is treated the same way.
    if (!std::filesystem::exists(path, error))
        return read;
    read.outcome = JobFileRead::Outcome::Unreadable;
    Json const root = ParsedJobFile(path, read.problem);
    if (!root)
        return read;
    Reader reader;
    if (reader.number(root.get(), "version") != JobFileVersion) {
        read.problem = "版本不符";
        return read;
    }
    SavedJob& job = read.job;
    job.catalogueAddress = reader.text(root.get(), "catalogueAddress");
    job.ownerKey = reader.text(root.get(), "ownerKey");
    job.ownerName = reader.text(root.get(), "ownerName");
    std::string const mode = reader.text(root.get(), "mode");
    std::string const size = reader.text(root.get(), "size");
    if (mode != "browse" && mode != "api")
        reader.fail("下载模式不明");
    if (size != "medium" && size != "full")
        reader.fail("图片尺寸不明");
    job.browseMode = mode == "browse";
    job.fullSize = size == "full";
    // Anything but exactly "1", including a missing member, becomes "0".
    job.recordSetting = reader.text(root.get(), "record") == "1" ? "1" : "0";
    json_object* window = reader.member(root.get(), "dateWindow");
    job.dateWindow = reader.flag(window, "on");
    auto const start = StoredDateTime(reader.text(window, "start"));
    auto const end = StoredDateTime(reader.text(window, "end"));
    // Only a present dateWindow with an unparsable end adds this reason; a missing one has already
    // recorded its own.
    if (window && (!start || !end))
        reader.fail("时间段不明");
    job.windowStart = start.value_or(net::DateTime{});
    job.windowEnd = end.value_or(net::DateTime{});
    // A negative delay is raised to 0, e.g. -3 becomes 0.
    job.politeDelaySeconds = std::max(reader.number(root.get(), "politeDelay"), 0);
    // Held between 1 and MostPhotosAtOnce, so 0 becomes 1.
    job.photosAtOnce = std::clamp(reader.number(root.get(), "photosAtOnce"), 1, MostPhotosAtOnce);
    job.saveLocation = reader.text(root.get(), "saveLocation");
    // Absent from the files of earlier versions, which kept no captions.
    json_object* captions = nullptr;
    job.captions = json_object_object_get_ex(root.get(), "captions", &captions) &&
                   json_object_is_type(captions, json_type_boolean) && json_object_get_boolean(captions);
    // Like captions, run is looked up directly, so a missing or non-string run neither fails the
    // read nor sets runId.
    json_object* run = nullptr;
    if (json_object_object_get_ex(root.get(), "run", &run) && json_object_is_type(run, json_type_string))
        job.runId = json_object_get_string(run);
    json_object* albums = reader.array(root.get(), "albums");
    // A missing albums array has already recorded a problem, and the loop then runs zero times.
    std::size_t const count = albums ? json_object_array_length(albums) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        json_object* entry = json_object_array_get_idx(albums, i);
        SavedAlbum album;
        album.number = reader.text(entry, "number");
        album.title = reader.text(entry, "title");
        album.address = reader.text(entry, "address");
        album.count = reader.text(entry, "count");
        auto const state = StateNamed(reader.text(entry, "state"));
        if (!state)
            reader.fail("相册状态不明");
        album.state = state.value_or(AlbumState::Waiting);
        json_object* account = nullptr;
        // The account object is optional, but once present all four of its counts must be
        // integers.
        if (entry && json_object_object_get_ex(entry, "account", &account)) {
            album.account = PhotoCounts{reader.bigNumber(account, "stated"), reader.number(account, "saved"),
                                        reader.number(account, "skipped"), reader.number(account, "failed")};
        }
        job.albums.push_back(std::move(album));
    }
    // Member problems are reported before the checks below, so a damaged file names its first bad
    // member rather than a later symptom.
    if (!reader.problem().empty()) {
        read.problem = reader.problem();
        return read;
    }
    if (job.albums.empty()) {
        read.problem = "没有相册";
        return read;
    }
    // The error_code form keeps a filesystem error from throwing, and such an error counts as the
    // folder being gone.
    if (job.saveLocation.empty() || !std::filesystem::is_directory(job.saveLocation, error)) {
        read.problem = "保存位置已不存在";
        return read;
    }
    read.outcome = JobFileRead::Outcome::Readable;
    return read;
}

std::string NewRunId()
{
    // The process, the moment and a counter: no two runs share one, even
    // runs started in the same instant by two programs.
    static std::atomic<unsigned> counter{0};
    // Microseconds since the epoch. With pid 4021, a reading of 5000000 and the first call, the id
    // is "4021-5000000-1", since the counter is incremented before use.
    auto const now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    char id[64];
    std::snprintf(id, sizeof id, "%ld-%lld-%u", static_cast<long>(::getpid()), static_cast<long long>(now.count()),
                  ++counter);
    return id;
}

void RemoveJobFileOfRun(std::string const& path, std::string const& runId)
{
    if (runId.empty())
        return;
    std::string problem;
    Json const root = ParsedJobFile(path, problem);
    json_object* run = nullptr;
    // Only a file that still parses and names this run is removed; a file of another run, or a
    // damaged one, is left in place.
    if (root && json_object_object_get_ex(root.get(), "run", &run) && json_object_is_type(run, json_type_string) &&
        json_object_get_string(run) == runId)
        RemoveJobFile(path);
}

std::string SetAsideJobFile(std::string const& path)
{
    auto const now = net::LocalDateTimeAt(std::time(nullptr));
    std::string const stamp = now ? net::DateTimeText(*now, net::DateTimeForm::Stamp) : "0";
    std::string aside = path + ".bad-" + stamp;
    std::error_code error;
    // Never over an earlier set-aside file of the same second.
    for (int n = 2; std::filesystem::exists(aside, error); ++n)
        aside = path + ".bad-" + stamp + "-" + std::to_string(n);
    // On failure the file stays where it was and an empty string is answered.
    std::filesystem::rename(path, aside, error);
    return error ? std::string() : aside;
}

void RemoveJobFile(std::string const& path)
{
    std::error_code error;
    // Errors are ignored, so a missing file is no failure.
    std::filesystem::remove(path, error);
}

}  // namespace app
