/*
 * Turns job events and listing rows into single-line JSON objects for scripts. Each object is
 * built with json-c through a small Event helper that always starts with the "event" key. Every
 * line goes through writeLine, which holds the mutex for the whole write and flushes, so lines
 * from the worker and the main thread never interleave. Photo statuses map to fixed names.
 * noteSummary stores the job's sums, and lastLine writes them with the exit status as the closing
 * "job_end" object.
 */
#include "cli/json-events.h"

#include <memory>

#include <json-c/json.h>

#include "base/text.h"
#include "shell/json-value.h"

namespace app::console {

namespace {

// One event object, filled with chained calls and rendered on one line.
class Event {
public:
    explicit Event(char const* name)
        : m_object(json_object_new_object())
    {
        // The kind goes in first under "event", so a reader can dispatch on that key before
        // looking at the rest.
        put("event", name);
    }

    Event& put(char const* key, std::string const& value)
    {
        // The length is passed explicitly, so a value holding NUL bytes is kept whole rather than
        // cut at the first one; the size is narrowed to int for json-c.
        json_object_object_add(m_object.get(), key,
                               json_object_new_string_len(value.data(), static_cast<int>(value.size())));
        return *this;
    }
    // This overload is needed because a string literal would otherwise convert to bool, a standard
    // conversion, in preference to std::string, a user-defined one, and land in the boolean
    // overload.
    Event& put(char const* key, char const* value) { return put(key, std::string(value)); }
    Event& put(char const* key, long long value)
    {
        json_object_object_add(m_object.get(), key, json_object_new_int64(value));
        return *this;
    }
    Event& put(char const* key, int value) { return put(key, static_cast<long long>(value)); }
    Event& put(char const* key, bool value)
    {
        json_object_object_add(m_object.get(), key, json_object_new_boolean(value ? 1 : 0));
        return *this;
    }

    [[nodiscard]] std::string line() const
    {
        // PLAIN leaves out all whitespace so the object fits on one line, and NOSLASHESCAPE keeps
        // "/" in paths and addresses as written. The text json-c returns belongs to the object,
        // hence the copy into a std::string.
        return json_object_to_json_string_ext(m_object.get(), JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    }

private:
    Json m_object;
};

char const* StatusName(download::PhotoEvent::Status status)
{
    switch (status) {
    case download::PhotoEvent::Status::Saved:
        return "saved";
    case download::PhotoEvent::Status::SkippedRecorded:
        return "skipped_recorded";
    case download::PhotoEvent::Status::SkippedSaved:
        return "skipped_saved";
    case download::PhotoEvent::Status::SkippedDate:
        return "skipped_date";
    case download::PhotoEvent::Status::Failed:
        return "failed";
    }
    // A value outside the listed enumerators is reported as failed.
    return "failed";
}

}  // namespace

JsonEventWriter::JsonEventWriter(std::FILE* out)
    : m_out(out)
{
}

void JsonEventWriter::writeLine(std::string const& line)
{
    // Holding the lock across the text, newline and flush keeps each line whole when both threads
    // write.
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

void JsonEventWriter::albumStart(download::AlbumStartEvent const& event)
{
    writeLine(Event("album_start")
                  .put("title", event.title)
                  .put("address", event.address)
                  .put("stated", event.stated)
                  .put("folder", event.folder)
                  .line());
}

void JsonEventWriter::photo(download::PhotoEvent const& event)
{
    Event line("photo");
    line.put("id", event.id).put("position", event.position).put("status", StatusName(event.status));
    // "path" appears only when the event carries one.
    if (!event.path.empty())
        line.put("path", event.path);
    if (event.status == download::PhotoEvent::Status::Saved)
        line.put("bytes", event.bytes);
    // "bytes" is written only for a saved photo, and "reason" with "status_code" only for a failed
    // one.
    if (event.status == download::PhotoEvent::Status::Failed)
        line.put("reason", event.reason).put("status_code", event.statusCode);
    writeLine(line.line());
}

void JsonEventWriter::wait(download::WaitEvent const& event)
{
    writeLine(Event("wait").put("seconds", event.seconds).put("reason", event.reason).put("until", event.until).line());
}

void JsonEventWriter::albumEnd(download::AlbumEndEvent const& event)
{
    app::PhotoCounts const& counts = event.counts;
    writeLine(Event("album_end")
                  .put("title", event.title)
                  .put("stated", counts.stated)
                  .put("saved", counts.saved)
                  .put("skipped_recorded", counts.skipped)
                  .put("skipped_saved", counts.alreadySaved)
                  .put("skipped_date", counts.outsideWindow)
                  .put("failed", counts.failed)
                  .put("complete", event.complete)
                  .line());
}

void JsonEventWriter::verification(std::string const& address)
{
    writeLine(Event("verification").put("address", address).line());
}

void JsonEventWriter::row(std::string const& number, std::string const& title, std::string const& address,
                          std::string const& countText, std::optional<long long> newPhotos)
{
    Event event("row");
    event.put("number", number).put("title", title).put("address", address);
    if (!countText.empty())
        event.put("count", net::LeadingNumber(countText));
    if (newPhotos)
        event.put("new", *newPhotos);
    writeLine(event.line());
}

void JsonEventWriter::noteSummary(download::JobSummary const& summary)
{
    // This shares the mutex with lastLine, so the summary is never read half-written.
    std::lock_guard lock(m_mutex);
    m_summary = summary;
}

void JsonEventWriter::lastLine(int exitStatus)
{
    Event line("job_end");
    {
        std::lock_guard lock(m_mutex);
        // Without a noted summary, the line holds only the event name and the exit status.
        if (m_summary) {
            line.put("ran_to_end", m_summary->ranToEnd)
                .put("albums_done", m_summary->albumsDone)
                .put("albums_failed", m_summary->albumsFailed)
                .put("stated", m_summary->photos.stated)
                .put("saved", m_summary->photos.saved)
                .put("skipped_recorded", m_summary->photos.skipped)
                .put("failed", m_summary->photos.failed)
                .put("waits", m_summary->throttleWaits);
        }
    }
    // The lock is released above before this call, because writeLine takes the same non-recursive
    // mutex again.
    writeLine(line.put("exit_status", exitStatus).line());
}

}  // namespace app::console
