#include "download/album-steps.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/date-time.h"
#include "base/job-control.h"
#include "net/answer-kind.h"
#include "net/page-request.h"
#include "net/page-text.h"
#include "net/plain-get.h"
#include "net/transfer-error.h"
#include "shell/control-names.h"
#include "shell/program-folder.h"
#include "shell/progress-text.h"
#include "shell/window.h"
#include "site/page-shapes.h"

namespace download {

namespace controls = app::controls;

namespace {

constexpr auto ShowEvery = std::chrono::milliseconds(50);
constexpr std::size_t MaxNameBytes = 255;  // of one file or folder name

// The sample identifier the header block is stored with.
constexpr std::string_view SamplePhotoId = "2155058360";

int clampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, 0, INT_MAX));
}

bool isGoodPicture(net::Bytes const& body, int status)
{
    return status == 200 && IsPicture(body);
}

// Why an answer gave no photo, in plain words.
std::string failureReason(net::FetchResult const& result)
{
    if (result.status == 200)
        return "不是图片";
    if (result.status == 0 && result.error != net::TransferError::None)
        return std::string(net::TransferErrorText(result.error));
    return "状态码" + std::to_string(result.status);
}

// A photo that could not be written, in plain words.
std::string writeFailureReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有写入权限";
    case ENAMETOOLONG:
        return "文件名太长";
    case EIO:
        return "磁盘读写出错";
    case EEXIST:
    case EISDIR:
        return "同名的文件夹或文件无法替换";
    default:
        return std::strerror(error);
    }
}

// A failure that every later photo would meet as well: the job stops at
// once instead of fetching photos it cannot keep. Empty for others.
std::string haltingFailure(int error, std::string const& folder)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足，下载已停止：" + folder;
    case EROFS:
        return "保存位置只读，下载已停止：" + folder;
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
        return "保存位置不见了，下载已停止：" + folder;
    default:
        return {};
    }
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

std::string ImageHeaderBlock(std::string const& siteWebRoot, std::string const& photoId)
{
    std::string const block = "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64; rv:43.0) Gecko/20100101 Firefox/43.0\r\n"
                              "Accept: image/png,image/*;q=0.8,*/*;q=0.5\r\n"
                              "Accept-Language: zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3\r\n"
                              "Accept-Encoding: gzip, deflate\r\n"
                              "DNT: 1\r\n"
                              "Referer: " + siteWebRoot + "/photos/photo/2155058360/large\r\n";
    return net::ReplaceText(block, SamplePhotoId, photoId);
}

std::string PhotoFileName(long long position, std::string const& photoId)
{
    return std::to_string(position) + "_" + photoId + "_.jpg";
}

bool IsSafePhotoId(std::string_view photoId)
{
    return !photoId.empty() && photoId != "." && photoId != ".." && photoId.find('/') == std::string_view::npos &&
           photoId.find('\0') == std::string_view::npos;
}

bool ParseCreated(std::string_view text, net::DateTime& when)
{
    auto const read = net::ParseDateTime(text, {.dateAlone = net::DateTimeReading::DateAlone::StartOfDay});
    when = read.value_or(net::DateTime{});
    return read.has_value();
}

PageRead ReadPage(JobContext& context, std::string const& url, int attempts)
{
    PageRead read;
    net::TransferError lastError = net::TransferError::None;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!context.control.checkpoint() || !context.pacer.beforeRequest()) {
            read.stopped = true;
            return read;
        }
        net::PageAnswer const reply = net::PageRequest(url, {.control = &context.control});
        int const status = reply.status;
        std::string const& finalUrl = reply.finalUrl;
        net::TransferError const error = reply.error;
        if (context.control.isStopped()) {
            read.stopped = true;
            return read;
        }
        // No certificate, name or connection: asking again cannot help.
        if (net::IsPermanent(error)) {
            context.pacer.noteAnswer();
            context.window.appendLog(net::UnreachableEntry(url, error));
            return read;
        }
        // An answer too large to be a page, or redirects without end, will
        // be the same on the next try.
        if (error == net::TransferError::TooLarge || error == net::TransferError::TooManyRedirects) {
            context.pacer.noteAnswer();
            context.window.appendLog("页面无法读取（" + std::string(net::TransferErrorText(error)) + "）：" + url +
                                     "\r\n\r\n");
            return read;
        }
        lastError = error;
        read.status = status;
        read.answer = net::PageText(reply.body, net::ContentTypeOf(reply.headers));
        std::optional<std::string> const asked = site::VerificationAsked(url, finalUrl, status, read.answer);
        auto const verdict =
            asked ? context.pacer.afterVerification(url, *asked) : context.pacer.afterAnswer(status, url, finalUrl);
        switch (verdict) {
        case RequestPacer::Verdict::Stopped:
            read.stopped = true;
            return read;
        case RequestPacer::Verdict::Retry:
            --attempt;  // a refusal waited out is no failed attempt
            continue;
        case RequestPacer::Verdict::GiveUp:
            return read;
        case RequestPacer::Verdict::Go:
            break;
        }
        auto const kind = net::ClassifyAnswer(status, url, finalUrl);
        read.text = read.answer;
        if (!read.text.empty() && kind == net::AnswerKind::Success) {
            read.readable = true;
            return read;
        }
        read.text.clear();
        // A missing page stays missing: asking again only adds to the load.
        if (kind == net::AnswerKind::Missing || kind == net::AnswerKind::Failed)
            return read;
        if (!net::WaitUnderControl(context.snapshot.retryWait, &context.control)) {
            read.stopped = true;
            return read;
        }
    }
    // Every attempt timed out or broke off: say so, as for a site not found.
    if (lastError != net::TransferError::None)
        context.window.appendLog(net::UnreachableEntry(url, lastError));
    return read;
}

AlbumRun::AlbumRun(JobContext& context)
    : m_context(context)
    , m_albumId(site::AlbumIdentifier(context.albumAddress))
    , m_record(app::ProgramFolder())
    , m_dateWindowOn(context.snapshot.dateWindow)
    , m_pool(context.snapshot.photosAtOnce, &context.control)
{
    m_record.open(context.snapshot.ownerKey);
    // The record's open group of adds is committed before the worker waits
    // (a pause, the polite delay, a refusal's countdown), so a job killed
    // while it waits loses none of them.
    context.control.setBeforeWait([this] { m_record.commit(); });
    m_record.setBeforeCommit([this] {
        if (m_writer)
            m_writer->syncNames();
    });
    if (m_dateWindowOn) {
        m_dateWindow = FormDateWindow("1", context.snapshot.windowStart, context.snapshot.windowEnd);
    }
    if (context.snapshot.captions) {
        m_notes.emplace();
        m_notes->address = context.albumAddress;
        m_notes->ownerKey = context.snapshot.ownerKey;
        m_notes->ownerName = context.snapshot.ownerName;
    }
}

AlbumRun::~AlbumRun()
{
    m_context.control.setBeforeWait({});
    m_record.close();
}

void AlbumRun::begin(std::string const& title, std::string const& countText, long long maximum)
{
    m_title = title;
    if (m_notes)
        m_notes->title = title;
    m_countText = countText;
    m_maximum = std::max(0LL, maximum);
    auto& window = m_context.window;
    window.setText(controls::PercentLabel, "");
    window.setProgressPosition(controls::ProgressBar, 0);
    window.setProgressMaximum(controls::ProgressBar, clampToInt(m_maximum));
    if (auto* events = m_context.snapshot.events)
        events->albumBegin({title, m_maximum});
    window.appendLog("准备下载相册《" + title + "》\r\n\r\n");
}

std::string AlbumRun::folderName(std::string const& title, std::string const& countText)
{
    std::string name = net::SafeFileName(title);
    if (name.empty()) {
        // Titles such as "..." or "？？" must not share one folder.
        std::string const& address = m_context.albumAddress;
        std::string id = net::TextBetween(address, "/photos/album/", "/");
        if (id.empty())
            id = address.substr(address.rfind('/') + 1);
        id = net::SafeFileName(id);
        name = id.empty() ? "album" : "album-" + id;
    }
    std::size_t const room = countText.size() < MaxNameBytes ? MaxNameBytes - countText.size() : 0;
    if (name.size() <= room)
        return name + countText;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a character
    name = name.substr(0, cut) + countText;
    m_context.window.appendLog("相册名太长，文件夹名已缩短为 " + name + "\r\n\r\n");
    return name;
}

bool AlbumRun::prepareFolder(std::string const& folderName)
{
    std::string base = m_context.snapshot.saveLocation;
    if (base.empty())
        base = app::ProgramFolder();
    // An owner whose name is nothing once made safe keeps a folder of its own.
    std::string owner = net::SafeFileName(m_context.snapshot.ownerName);
    if (owner.empty())
        owner = net::SafeFileName(m_context.snapshot.ownerKey);
    m_folder = withoutTrailingSlashes(base) + "/" + owner + "/" + folderName;
    if (!net::IsDirectory(m_folder)) {
        std::string path = m_folder;
        if (!net::EnsureFolder(path))
            net::EnsureFolder(path);
    }
    m_writer.emplace(m_folder);
    // Fetching photos that cannot be kept would only cost the site's patience.
    if (!m_writer->canWrite()) {
        m_context.window.appendLog("相册《" + m_title + "》的文件夹无法创建或写入，已跳过：" + m_folder + "\r\n\r\n");
        addStated(m_maximum);
        markFailed();
        return false;
    }
    if (auto* events = m_context.snapshot.events)
        events->albumStart({m_title, m_context.albumAddress, m_maximum, m_folder});
    return true;
}

void AlbumRun::tell(PhotoEvent const& event)
{
    if (m_notes) {
        PhotoNote& note = noteOf(event.id);
        note.position = event.position;
        if (!event.path.empty())
            note.file = event.path.substr(event.path.rfind('/') + 1);
        else if (event.status == PhotoEvent::Status::SkippedRecorded && isSavedFile(event.position, event.id))
            note.file = PhotoFileName(event.position, event.id);  // saved by an earlier run into this folder
        switch (event.status) {
        case PhotoEvent::Status::Saved:
            note.outcome = PhotoNote::Outcome::Saved;
            break;
        case PhotoEvent::Status::Failed:
            note.outcome = PhotoNote::Outcome::Failed;
            break;
        default:
            note.outcome = PhotoNote::Outcome::Skipped;
        }
    }
    if (auto* events = m_context.snapshot.events)
        events->photo(event);
}

PhotoNote& AlbumRun::noteOf(std::string const& photoId)
{
    auto const [at, added] = m_noteIndex.try_emplace(photoId, m_notes->photos.size());
    if (added) {
        m_notes->photos.emplace_back();
        m_notes->photos.back().id = photoId;
    }
    return m_notes->photos[at->second];
}

void AlbumRun::setDescription(std::string description)
{
    if (m_notes)
        m_notes->description = std::move(description);
}

void AlbumRun::writeNotes()
{
    if (!m_notes || m_folder.empty())
        return;
    NotesWritten const written = WriteAlbumNotes(m_folder, *m_notes);
    auto& window = m_context.window;
    if (!written.setAside.empty())
        window.appendLog("原有的 album.json 无法读取，已改名为 " + written.setAside.string() + "\r\n\r\n");
    window.appendLog(written.written ? "相册《" + m_title + "》的照片说明已写入 " + written.path.string() + "\r\n\r\n"
                                     : "相册《" + m_title + "》的照片说明未能写入（" + written.error +
                                           "）：" + written.path.string() + "\r\n\r\n");
}

std::string AlbumRun::filePath(long long fileNumber, std::string const& photoId) const
{
    return m_folder + "/" + PhotoFileName(fileNumber, photoId);
}

bool AlbumRun::handlePhoto(PhotoSource const& photo, long long position, bool useDateWindow)
{
    if (!m_context.control.checkpoint())
        return false;
    ++m_found;
    m_foundIds.insert(photo.id);
    // The file is named by where the counter stood before this photo: the
    // position the previous photo set, 0 for the album's first. After a
    // short or unreadable page that is not this photo's position minus one.
    long long const fileNumber = m_lastPosition;
    m_lastPosition = position;
    std::size_t const ticket = m_progress.size() + m_progressDone;
    m_progress.push_back({position, false});
    if (m_notes) {
        PhotoNote& note = noteOf(photo.id);
        note.caption = photo.caption;
        note.address = m_context.choices.mediumSize() || photo.fullUrl.empty() ? photo.mediumUrl : photo.fullUrl;
    }
    if (!IsSafePhotoId(photo.id)) {
        photoFailed("照片编号《" + photo.id + "》不能用作文件名，已跳过\r\n\r\n");
        tell({photo.id, fileNumber, {}, 0, PhotoEvent::Status::Failed, "照片编号不能用作文件名", 0});
        photoDone(ticket);
        return true;
    }
    net::DateTime created;
    if (useDateWindow && m_dateWindowOn && ParseCreated(photo.created, created)) {
        auto const seconds = net::SecondsFrom1970At8(created);
        if (seconds < m_dateWindow.start || seconds > m_dateWindow.end) {
            countPhoto(&app::PhotoCounts::outsideWindow);
            tell({photo.id, fileNumber, {}, 0, PhotoEvent::Status::SkippedDate, {}, 0});
            photoDone(ticket);
            return true;
        }
    }
    m_record.commitIfDue();
    bool const recordOn = m_context.snapshot.record;
    if (recordOn && m_record.contains(photo.id)) {
        m_record.add(photo.id, m_albumId);  // a photo recorded before its album was
        countPhoto(&app::PhotoCounts::skipped);
        tell({photo.id, fileNumber, {}, 0, PhotoEvent::Status::SkippedRecorded, {}, 0});
        photoDone(ticket);
        return true;
    }
    // Files are written under their final name only when whole, so a file
    // there is a photo saved before: by a run killed before its record
    // caught up, or by the interrupted run this job resumes.
    if ((recordOn || m_context.snapshot.skipSavedFiles) && isSavedFile(fileNumber, photo.id)) {
        m_record.add(photo.id, m_albumId);
        countPhoto(recordOn ? &app::PhotoCounts::skipped : &app::PhotoCounts::alreadySaved);
        tell({photo.id, fileNumber, filePath(fileNumber, photo.id), 0,
              recordOn ? PhotoEvent::Status::SkippedRecorded : PhotoEvent::Status::SkippedSaved, {}, 0});
        photoDone(ticket);
        return true;
    }
    return startFetch(photo, fileNumber, ticket, false);
}

bool AlbumRun::isSavedFile(long long fileNumber, std::string const& photoId) const
{
    // A file there that is no picture (an error page saved by an older
    // version, an empty file after a power cut) is fetched again.
    return m_writer && m_writer->hasPicture(PhotoFileName(fileNumber, photoId));
}

void AlbumRun::photoSaved(std::string const& photoId)
{
    m_record.add(photoId, m_albumId);
    countPhoto(&app::PhotoCounts::saved);
}

void AlbumRun::countPhoto(int app::PhotoCounts::*count)
{
    ++(m_context.album.*count);
    m_context.tally.change([count](JobCounts& counts) { ++(counts.photos.*count); });
}

bool AlbumRun::retryDeferred()
{
    // Once more each, one at a time, after the album's other photos: a busy
    // moment of the site has often passed by then.
    if (!drain(0))
        return false;
    auto const deferred = std::move(m_deferred);
    m_deferred.clear();
    for (auto const& [photo, fileNumber] : deferred) {
        if (!m_context.control.checkpoint())
            return false;
        if (!startFetch(photo, fileNumber, NoTicket, true) || !drain(0))
            return false;
    }
    return true;
}

bool AlbumRun::startFetch(PhotoSource const& photo, long long fileNumber, std::size_t ticket, bool lastChance)
{
    // A free place first: at most the pool's width in transfer.
    if (!drain(m_pool.width() - 1))
        return false;
    InFlight fetch;
    fetch.photo = photo;
    fetch.fileNumber = fileNumber;
    fetch.ticket = ticket;
    fetch.lastChance = lastChance;
    fetch.medium = m_context.choices.mediumSize();
    fetch.headers = ImageHeaderBlock(m_context.snapshot.site.siteWebRoot, photo.id);
    std::uint64_t const tag = m_nextTag++;
    m_inFlight.emplace(tag, std::move(fetch));
    if (!sendStep(tag, false, {}))
        return false;
    // One at a time, each photo is done before the next is looked at.
    return m_pool.width() > 1 || drain(0);
}

bool AlbumRun::sendStep(std::uint64_t tag, bool plain, std::string const& url)
{
    auto& control = m_context.control;
    if (!control.checkpoint() || !m_context.pacer.beforeRequest())
        return false;
    auto& fetch = m_inFlight.at(tag);
    fetch.plainStep = plain;
    fetch.url = plain ? url : (fetch.medium ? fetch.photo.mediumUrl : fetch.photo.fullUrl);
    fetch.sentAt = std::chrono::steady_clock::now();
    // Today's hosts answer nothing without the header block: the deciding
    // step is another picture request there, not a plain fetch.
    m_pool.submit({tag, plain && !fetch.photo.todaysHost, fetch.url, fetch.headers, 30});
    return true;
}

bool AlbumRun::drain(int keepAtMost)
{
    while (m_pool.pending() > std::max(keepAtMost, 0)) {
        auto result = m_pool.next();
        if (!result || m_context.control.isStopped())
            return false;
        if (!takeResult(*result))
            return false;
    }
    return true;
}

bool AlbumRun::takeResult(net::FetchResult const& result)
{
    auto found = m_inFlight.find(result.tag);
    if (found == m_inFlight.end())
        return true;
    auto& fetch = found->second;
    auto& pacer = m_context.pacer;
    int const status = result.status;
    if (!fetch.plainStep) {
        // A login page is no picture, whatever its status.
        if (isGoodPicture(result.body, status) &&
            net::ClassifyAnswer(status, fetch.url, result.finalUrl) == net::AnswerKind::Success) {
            pacer.afterAnswer(status, fetch.url, result.finalUrl);
            return conclude(result.tag, save(fetch, result.body));
        }
        // This answer is not judged: the plain fetch goes through the shared
        // store, with the login, and its answer decides.
        pacer.noteAnswer();
        bool const toMedium = !fetch.medium && (status == 404 || fetch.photo.todaysHost);
        std::string const url = toMedium ? fetch.photo.mediumUrl : fetch.url;
        return sendStep(result.tag, true, url);
    }
    // A refusal of a request sent before the last refusal wait ended is that
    // same refusal (several photos in transfer at once): asked again without
    // another wait.
    bool const throttled = net::ClassifyAnswer(status, fetch.url, result.finalUrl) == net::AnswerKind::Throttled;
    auto verdict = RequestPacer::Verdict::Retry;
    if (!(throttled && m_lastRefusalWait && fetch.sentAt < *m_lastRefusalWait)) {
        verdict = pacer.afterAnswer(status, fetch.url, result.finalUrl);
        if (throttled && verdict == RequestPacer::Verdict::Retry)
            m_lastRefusalWait = std::chrono::steady_clock::now();
    }
    if (verdict == RequestPacer::Verdict::Stopped)
        return false;
    if (verdict == RequestPacer::Verdict::Retry)
        return sendStep(result.tag, false, {});
    if (isGoodPicture(result.body, status))
        return conclude(result.tag, save(fetch, result.body));
    if (!fetch.lastChance && net::ClassifyAnswer(status, fetch.url, result.finalUrl) == net::AnswerKind::Transient)
        return conclude(result.tag, Fetch::Deferred);
    std::string const reason = failureReason(result);
    photoFailed("照片" + fetch.photo.id + "下载失败（" + reason + "）：" + fetch.url + "\r\n\r\n");
    tell({fetch.photo.id, fetch.fileNumber, {}, 0, PhotoEvent::Status::Failed, "下载失败：" + fetch.url, status});
    return conclude(result.tag, Fetch::Failed);
}

AlbumRun::Fetch AlbumRun::save(InFlight const& fetch, net::Bytes const& body)
{
    std::string const name = PhotoFileName(fetch.fileNumber, fetch.photo.id);
    if (!m_context.control.checkpoint())
        return Fetch::Stopped;
    if (!m_writer || !m_writer->write(name, body)) {
        // A folder taken away shows in many errors; its absence says it best.
        int const error = m_writer && net::IsDirectory(m_folder) ? m_writer->lastError() : ENOENT;
        if (std::string const halt = haltingFailure(error, m_folder); !halt.empty()) {
            haltJob(halt);
            return Fetch::Stopped;
        }
        photoFailed("照片" + fetch.photo.id + "保存失败（" + writeFailureReason(error) + "）：" + m_folder + "/" + name +
                    "\r\n\r\n");
        tell({fetch.photo.id, fetch.fileNumber, {}, 0, PhotoEvent::Status::Failed, "保存失败", 200});
        return Fetch::Failed;
    }
    if (m_notes)
        noteOf(fetch.photo.id).address = fetch.url;  // the address that gave the picture
    tell({fetch.photo.id, fetch.fileNumber, filePath(fetch.fileNumber, fetch.photo.id),
          static_cast<long long>(body.size()), PhotoEvent::Status::Saved, {}, 200});
    return Fetch::Saved;
}

bool AlbumRun::conclude(std::uint64_t tag, Fetch outcome)
{
    auto const node = m_inFlight.extract(tag);
    auto const& fetch = node.mapped();
    switch (outcome) {
    case Fetch::Stopped:
        return false;
    case Fetch::Deferred:
        m_deferred.push_back({fetch.photo, fetch.fileNumber});
        break;
    case Fetch::Failed:
        break;
    case Fetch::Saved:
        photoSaved(fetch.photo.id);
        break;
    }
    if (fetch.ticket != NoTicket)
        photoDone(fetch.ticket);
    return true;
}

void AlbumRun::photoDone(std::size_t ticket)
{
    // The bar moves with the photos done in the album's order, so it never
    // goes back while later photos finish first.
    if (ticket < m_progressDone || ticket - m_progressDone >= m_progress.size())
        return;
    m_progress[ticket - m_progressDone].done = true;
    bool moved = false;
    while (!m_progress.empty() && m_progress.front().done) {
        m_shownPosition = m_progress.front().position;
        m_progress.pop_front();
        ++m_progressDone;
        moved = true;
    }
    if (moved)
        showProgress(m_shownPosition, false);
}

void AlbumRun::photoFailed(std::string const& entry)
{
    countPhoto(&app::PhotoCounts::failed);
    m_context.window.appendLog(entry);
}

void AlbumRun::showProgress(long long position, bool always)
{
    // At most 20 times a second: the display is for eyes, not for every photo.
    auto const now = std::chrono::steady_clock::now();
    if (!always && m_lastShown && now - *m_lastShown < ShowEvery) {
        m_showPending = true;
        return;
    }
    m_lastShown = now;
    m_showPending = false;
    auto& window = m_context.window;
    window.setProgressPosition(controls::ProgressBar, clampToInt(position));
    window.setText(controls::PercentLabel, app::PercentText(position, m_maximum));
    window.setText(controls::PhotoCounterLabel, m_countText + "/" + std::to_string(position));
    window.processEvents();
    if (auto* events = m_context.snapshot.events)
        events->progress({std::min(position, m_maximum), m_maximum});
}

void AlbumRun::addStated(long long stated)
{
    AddStated(m_context.album.stated, stated);
    m_context.tally.change([stated](JobCounts& counts) { AddStated(counts.photos.stated, stated); });
}

void AlbumRun::markFailed()
{
    if (!m_failed)
        m_context.tally.change([](JobCounts& counts) { ++counts.albumsFailed; });
    m_failed = true;
}

void AlbumRun::pageFailed(long long page)
{
    m_context.window.appendLog("相册《" + m_title + "》第" + std::to_string(page) + "页读取失败，该页的照片未能下载\r\n\r\n");
    m_pageFailed = true;
    markFailed();
}

void AlbumRun::skipUnreadable(std::string const& title)
{
    m_context.window.appendLog("相册《" + title + "》的页面无法读取，已跳过\r\n\r\n");
    markFailed();
}

void AlbumRun::haltJob(std::string const& entry)
{
    // Said once; the job file keeps this album as not done, so the job can
    // go on once the cause is gone.
    auto& tally = m_context.tally;
    if (!tally.halted) {
        addStated(m_maximum);
        tally.haltEntry = entry;
        tally.halted = true;
        m_context.window.appendLog(entry + "\r\n\r\n");
    }
}

void AlbumRun::pagingRepeated(long long page)
{
    m_context.window.appendLog("相册《" + m_title + "》第" + std::to_string(page) +
                               "页只有前面已有的照片，网站没有翻页，不再往下读\r\n\r\n");
}

void AlbumRun::skipUnknownShape(std::string const& title, std::string const& address, long long stated)
{
    m_context.window.appendLog("相册《" + title + "》的页面无法识别，网站可能已改版：" + address + "\r\n\r\n");
    m_context.tally.change([](JobCounts& counts) { ++counts.albumsLayoutChanged; });
    addStated(stated);
    markFailed();
}

void AlbumRun::skipClosedInterface(std::string const& message)
{
    if (!m_context.tally.closedInterfaceSaid.exchange(true))
        m_context.window.appendLog("相册接口已停用（" + message + "），请在设置中改用默认模式\r\n\r\n");
    markFailed();
}

void AlbumRun::skipUnreadableTotal(std::string const& title)
{
    m_context.window.appendLog("相册《" + title + "》的照片总数无法读取，已跳过\r\n\r\n");
    markFailed();
}

bool AlbumRun::finish(std::string const& folderName)
{
    bool const retried = !m_deferred.empty();
    if (!retryDeferred())
        return false;
    // The display's last state, whatever was held back.
    if (retried || m_showPending)
        showProgress(m_shownPosition, true);
    auto& window = m_context.window;
    auto& tally = m_context.tally;
    auto const& counts = m_context.album;
    std::string const stated = std::to_string(m_maximum);
    // Every page was read, yet photos are missing from them: the pages no
    // longer look as the program expects, and the album is not complete.
    if (!m_pageFailed && m_found < m_maximum) {
        window.appendLog(m_found == 0 ? "相册《" + m_title + "》标明" + stated +
                                            "张照片，但各页都没有找到照片，网站的页面格式可能已经改变\r\n\r\n"
                                      : "相册《" + m_title + "》标明" + stated + "张照片，各页只找到" +
                                            std::to_string(m_found) + "张，网站的页面格式可能已经改变\r\n\r\n");
        tally.change([](JobCounts& job) { ++job.albumsLayoutChanged; });
        markFailed();
    }
    std::string account = "相册《" + m_title + "》：标明" + stated + "张，本次保存" + std::to_string(counts.saved) +
                          "张，已有记录跳过" + std::to_string(counts.skipped) + "张，失败" +
                          std::to_string(counts.failed) + "张";
    if (counts.alreadySaved > 0)
        account += "，此前已保存跳过" + std::to_string(counts.alreadySaved) + "张";
    if (counts.outsideWindow > 0)
        account += "，不在时间段内" + std::to_string(counts.outsideWindow) + "张";
    window.appendLog(account + "\r\n\r\n");
    tally.change([](JobCounts& job) { ++job.albumsAccounted; });
    addStated(m_maximum);
    if (auto* events = m_context.snapshot.events)
        events->albumEnd({m_title, counts, !m_failed});
    writeNotes();

    window.appendLog("---完成相册《" + folderName + "》下载\r\n\r\n");
    window.setText(controls::PhotoCounterLabel, "");
    if (!m_failed)
        tally.change([](JobCounts& job) { ++job.albumsDone; });
    return true;
}

}  // namespace download
