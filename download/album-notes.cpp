/*
 * Merges one run's album and photo notes into the album folder's JSON file with json-c, keeping
 * what the earlier file already holds. WriteAlbumNotes reads the earlier file through ReadEarlier
 * and renames it aside when it is not a JSON object. It then lays the album's fields over the root
 * with PutKnown and hands the photo list to MergePhotos, which matches entries by id, merges each
 * through MergePhoto and orders them by position. The pretty-printed text goes to
 * ReplaceFileAtomically; on any failure the result carries an error text instead of written.
 */
#include "download/album-notes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <json-c/json.h>

#include "base/date-time.h"
#include "base/text.h"
#include "shell/atomic-file.h"
#include "shell/json-value.h"

namespace download {

namespace {

using app::Json;

void Put(json_object* object, char const* key, std::string const& value)
{
    // json_object_object_add replaces a member with the same key, so the last value put wins; the
    // length is passed explicitly so the whole string is kept.
    json_object_object_add(object, key, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
}

// A text field given only when this run knows it: an empty one keeps
// what the file holds.
void PutKnown(json_object* object, char const* key, std::string const& value)
{
    // Example: the file holds "caption": "Old" and this run's caption is empty, so nothing is put
    // and "Old" stays; with no such key yet, an empty string is put so the field exists.
    if (!value.empty() || !json_object_object_get_ex(object, key, nullptr))
        Put(object, key, value);
}

std::string Text(json_object* object, char const* key)
{
    json_object* member = nullptr;
    // A missing member or one of another type reads as empty.
    if (!json_object_object_get_ex(object, key, &member) || !json_object_is_type(member, json_type_string))
        return {};
    return {json_object_get_string(member), static_cast<std::size_t>(json_object_get_string_len(member))};
}

char const* OutcomeText(PhotoNote::Outcome outcome)
{
    switch (outcome) {
    case PhotoNote::Outcome::Saved:
        return "saved";
    case PhotoNote::Outcome::Skipped:
        return "skipped";
    case PhotoNote::Outcome::Failed:
        break;
    }
    return "failed";
}

// Entries without an integer position sort as position 0.
long long Position(json_object* entry)
{
    json_object* member = nullptr;
    return json_object_object_get_ex(entry, "position", &member) && json_object_is_type(member, json_type_int)
               ? json_object_get_int64(member)
               : 0;
}

// The earlier file as JSON of ours: an object. Null (and `readable` false)
// for a file that holds anything else.
Json ReadEarlier(std::filesystem::path const& path, bool& readable)
{
    readable = true;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened, such as on the first run, counts as readable and starts an
    // empty object, so nothing is set aside.
    if (!in)
        return Json(json_object_new_object());
    std::string const bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Json parsed(json_tokener_parse(bytes.c_str()));
    // json_tokener_parse reads c_str() only up to the first NUL, so a file with valid JSON
    // followed by a NUL would parse; the find check rejects such a file.
    if (!parsed || !json_object_is_type(parsed.get(), json_type_object) || bytes.find('\0') != std::string::npos) {
        readable = false;
        return Json(json_object_new_object());
    }
    return parsed;
}


// One photo's entry merged into the earlier one with the same id.
void MergePhoto(json_object* entry, PhotoNote const& photo)
{
    json_object_object_add(entry, "position", json_object_new_int64(photo.position));
    Put(entry, "id", photo.id);
    PutKnown(entry, "file", photo.file);
    PutKnown(entry, "caption", photo.caption);
    PutKnown(entry, "address", photo.address);
    // Example: the earlier status is "saved" and this run skipped the photo, so it stays "saved";
    // an earlier "failed" with this run skipping becomes "skipped".
    if (Text(entry, "status") != "saved" || photo.outcome == PhotoNote::Outcome::Saved)
        Put(entry, "status", OutcomeText(photo.outcome));
}

void MergePhotos(json_object* root, std::vector<PhotoNote> const& photos)
{
    json_object* earlier = nullptr;
    if (!json_object_object_get_ex(root, "photos", &earlier) || !json_object_is_type(earlier, json_type_array))
        earlier = nullptr;
    std::vector<Json> entries;
    if (earlier != nullptr)
        for (std::size_t i = 0; i < json_object_array_length(earlier); ++i)
            if (json_object* entry = json_object_array_get_idx(earlier, i); json_object_is_type(entry, json_type_object))
                entries.emplace_back(json_object_get(entry));
    // An album of thousands of photos: each is found by its id, not by a search.
    std::map<std::string, std::size_t> byId;
    for (std::size_t i = 0; i < entries.size(); ++i)
        byId.try_emplace(Text(entries[i].get(), "id"), i);
    for (PhotoNote const& photo : photos) {
        // A new id is given entries.size() before the object is appended, so the index is valid
        // once emplace_back runs.
        auto const [at, added] = byId.try_emplace(photo.id, entries.size());
        if (added)
            entries.emplace_back(json_object_new_object());
        MergePhoto(entries[at->second].get(), photo);
    }
    // stable_sort keeps entries with equal positions in their earlier order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](Json const& a, Json const& b) { return Position(a.get()) < Position(b.get()); });
    json_object* array = json_object_new_array_ext(static_cast<int>(entries.size()));
    for (Json& entry : entries)
        json_object_array_add(array, entry.release());
    json_object_object_add(root, "photos", array);
}

}  // namespace

NotesWritten WriteAlbumNotes(std::filesystem::path const& albumFolder, AlbumNotes const& notes)
{
    NotesWritten result;
    result.path = albumFolder / AlbumNotesFileName;
    bool readable = true;
    Json root = ReadEarlier(result.path, readable);
    if (!readable) {
        std::filesystem::path const aside =
            result.path.string() + ".bad-" + net::DateTimeText(net::LocalNow(), net::DateTimeForm::Stamp);
        std::error_code error;
        std::filesystem::rename(result.path, aside, error);
        if (error) {
            result.error = error.message();
            return result;  // never write over what could not be kept
        }
        result.setAside = aside;
    }
    PutKnown(root.get(), "title", notes.title);
    PutKnown(root.get(), "address", notes.address);
    PutKnown(root.get(), "owner", notes.ownerName);
    PutKnown(root.get(), "ownerKey", notes.ownerKey);
    PutKnown(root.get(), "description", notes.description);
    MergePhotos(root.get(), notes.photos);

    char const* text =
        json_object_to_json_string_ext(root.get(), JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_NOSLASHESCAPE);
    // errno is cleared so that a stale value is not reported when the write fails without setting
    // it; the fixed text is used then.
    errno = 0;
    if (!app::ReplaceFileAtomically(result.path, std::string(text) + "\n")) {
        result.error = errno != 0 ? std::strerror(errno) : "无法写入";
        return result;
    }
    result.written = true;
    return result;
}

}  // namespace download
