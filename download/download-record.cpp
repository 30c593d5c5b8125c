#include "download/download-record.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/date-time.h"

namespace download {

namespace {

// Version 2: one table of (photo, album) pairs; rowid keeps the order in
// which photos were handled. A photo handled in two albums has a row for
// each, so each album can tell what of it is recorded; look-ups by photo
// use the index's first column. Rows from version 1, which knew no album,
// keep a NULL album; a photo handled without its album has "".
constexpr int SchemaVersion = 2;
constexpr char const* SchemaSql =
    "CREATE TABLE IF NOT EXISTS photos(photo_id TEXT NOT NULL, album TEXT);"
    "CREATE UNIQUE INDEX IF NOT EXISTS photos_by_id_album ON photos(photo_id, album);";
// Version 1 had no album column and a unique index on the photo alone.
constexpr char const* UpgradeFrom1Sql =
    "ALTER TABLE photos ADD COLUMN album TEXT;"
    "DROP INDEX IF EXISTS photos_by_id;"
    "CREATE UNIQUE INDEX IF NOT EXISTS photos_by_id_album ON photos(photo_id, album);"
    "PRAGMA user_version=2;";
constexpr char const* LookupSql = "SELECT 1 FROM photos WHERE photo_id = ?1";
constexpr char const* PairLookupSql = "SELECT 1 FROM photos WHERE photo_id = ?1 AND album = ?2";
constexpr char const* InsertSql = "INSERT OR IGNORE INTO photos(photo_id, album) VALUES(?1, ?2)";
constexpr char const* PerAlbumSql =
    "SELECT album, count(*) FROM photos WHERE album IS NOT NULL AND album <> '' GROUP BY album";

// Room under the usual 255-byte file-name limit for ".edb" and SQLite's
// "-journal", "-wal" and "-shm" companions.
constexpr std::size_t MaxNameBytes = 200;
constexpr std::size_t KeptNameBytes = 160;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool execute(sqlite3* db, char const* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement prepare(sqlite3* db, char const* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

// Runs a query that answers one row; its first column as text goes to
// `value`. SQLITE_ROW, or the error that stopped it.
int queryValue(sqlite3* db, char const* sql, std::string& value)
{
    sqlite3_stmt* raw = nullptr;
    int const prepared = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (prepared != SQLITE_OK)
        return prepared;
    int const stepped = sqlite3_step(raw);
    if (stepped == SQLITE_ROW) {
        auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(raw, 0));
        value = text != nullptr ? text : "";
    }
    return stepped;
}

// Puts the file into WAL mode (kept in the file once set). The switch needs
// the file to itself and fails at once, without the busy handler, while
// another connection opens the same record (ensure on the window thread
// while the worker opens it): so it is tried again for a short while.
bool enableWal(sqlite3* db)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto statement = prepare(db, "PRAGMA journal_mode=WAL");
        if (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
            auto const* mode = reinterpret_cast<char const*>(sqlite3_column_text(statement.get(), 0));
            if (mode != nullptr && std::string_view(mode) == "wal")
                return true;
        }
        statement.reset();
        sqlite3_sleep(10);
    }
    return false;
}

// What an existing file (or none) turned out to be.
enum class Verdict {
    Usable,    // a record of ours, or nothing yet
    Damaged,   // bytes that are not a record of ours: to be moved aside
    Unusable,  // cannot be opened or read now (rights, locks, a full disk): left alone
};

// SQLite's words for a file that is no database or whose pages do not hold
// together; every other failure may pass and is no reason to move a file.
Verdict failure(int code)
{
    int const primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Verdict::Damaged : Verdict::Unusable;
}

// Reads the file without changing it. `fresh` tells a file with no tables
// yet (new or empty), which gets the schema.
Verdict examine(sqlite3* db, bool& fresh)
{
    std::string value;
    int code = queryValue(db, "PRAGMA user_version", value);
    if (code != SQLITE_ROW)
        return failure(code);
    if (value == "0") {
        code = queryValue(db, "SELECT count(*) FROM sqlite_master", value);
        if (code != SQLITE_ROW)
            return failure(code);
        fresh = value == "0";
        return fresh ? Verdict::Usable : Verdict::Damaged;  // another program's tables
    }
    // A numbered file without our table is another program's database.
    sqlite3_stmt* raw = nullptr;
    code = sqlite3_prepare_v2(db, LookupSql, -1, &raw, nullptr);
    sqlite3_finalize(raw);
    if (code != SQLITE_OK)
        return (code & 0xFF) == SQLITE_ERROR ? Verdict::Damaged : failure(code);
    // Reads every page once without matching indexes to rows: a few tens of
    // milliseconds for a million photos, and it finds a file cut short.
    code = queryValue(db, "PRAGMA quick_check(1)", value);
    if (code != SQLITE_ROW)
        return failure(code);
    return value == "ok" ? Verdict::Usable : Verdict::Damaged;
}

// Brings a record of an earlier version to this one in place, keeping its
// rows. Another connection may be doing the same: the version is read again
// once the file is held for writing.
bool upgrade(sqlite3* db)
{
    std::string version;
    if (queryValue(db, "PRAGMA user_version", version) != SQLITE_ROW)
        return false;
    if (version != "1")
        return true;
    if (!execute(db, "BEGIN IMMEDIATE"))
        return false;
    bool done = queryValue(db, "PRAGMA user_version", version) == SQLITE_ROW;
    if (done && version == "1")
        done = execute(db, UpgradeFrom1Sql);
    if (done && execute(db, "COMMIT"))
        return true;
    execute(db, "ROLLBACK");
    return false;
}

struct Opened {
    Database db;
    Verdict verdict = Verdict::Unusable;
};

// Opens (creating when missing) a record file with its table in place, in
// WAL mode, after making sure an existing file is a sound record of ours.
Opened tryOpen(std::string const& path)
{
    Opened opened;
    sqlite3* raw = nullptr;
    int const flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    int const status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Database db(raw);
    if (status != SQLITE_OK)
        return opened;
    sqlite3_extended_result_codes(db.get(), 1);
    // The window thread may ensure the file while the worker has it open.
    sqlite3_busy_timeout(db.get(), 5000);
    bool fresh = false;
    opened.verdict = examine(db.get(), fresh);
    if (opened.verdict != Verdict::Usable)
        return opened;
    opened.verdict = Verdict::Unusable;
    // In WAL mode a committed add survives a stopped or killed process at
    // once; NORMAL leaves the disk sync to checkpoints, which keeps a sync
    // per photo off the download's path (only a power cut can lose the
    // newest adds, and then their photos are simply fetched again).
    if (!enableWal(db.get()) || !execute(db.get(), "PRAGMA synchronous=NORMAL"))
        return opened;
    if (fresh) {
        auto const create = std::string("BEGIN IMMEDIATE;") + SchemaSql +
                            "PRAGMA user_version=" + std::to_string(SchemaVersion) + ";COMMIT;";
        if (!execute(db.get(), create.c_str())) {
            // An empty first page over damaged ones shows only now.
            opened.verdict = failure(sqlite3_errcode(db.get()));
            execute(db.get(), "ROLLBACK");
            return opened;
        }
    } else if (!upgrade(db.get())) {
        return opened;
    }
    opened.verdict = Verdict::Usable;
    opened.db = std::move(db);
    return opened;
}

// Device and inode of the file, or none when it is missing.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(std::string const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::pair(info.st_dev, info.st_ino);
}


// Renames without replacing a file already at `to`. False with errno
// EEXIST when the name is taken.
bool renameNoReplace(std::string const& from, std::string const& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: look first.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Moves a damaged record to "<path>.bad-<local time>", "-2", "-3"... when
// taken, with its SQLite companions, so that the new record starts without
// them and the old one can still be looked at. The new name, or empty when
// the file could not be moved.
std::string moveAside(std::string const& path)
{
    auto const base = path + ".bad-" + net::DateTimeText(net::LocalNow(), net::DateTimeForm::Stamp);
    for (int number = 1; number <= 1000; ++number) {
        auto const target = number == 1 ? base : base + "-" + std::to_string(number);
        if (!renameNoReplace(path, target)) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        for (char const* companion : {"-wal", "-shm", "-journal"}) {
            auto const from = path + companion;
            // A companion left beside the new record would be read into it.
            if (std::rename(from.c_str(), (target + companion).c_str()) != 0 && errno != ENOENT)
                ::unlink(from.c_str());
        }
        return target;
    }
    return {};
}

struct RecordOpening {
    Database db;
    std::optional<std::string> movedTo;
};

// Opens the record, moving a damaged file aside and starting a new one.
RecordOpening openRecord(std::string const& path)
{
    // Two connections of this process that both find the file damaged must
    // not both move it: the second would move the new record.
    static std::mutex mending;
    std::lock_guard lock(mending);
    RecordOpening result;
    for (int round = 0; round < 3; ++round) {
        auto const before = fileIdentity(path);
        auto opened = tryOpen(path);
        if (opened.verdict == Verdict::Usable) {
            result.db = std::move(opened.db);
            return result;
        }
        opened.db.reset();
        if (opened.verdict == Verdict::Unusable)
            return result;
        // Another process may have replaced it meanwhile: look again.
        if (fileIdentity(path) != before)
            continue;
        auto moved = moveAside(path);
        if (moved.empty())
            return result;
        result.movedTo = std::move(moved);
    }
    return result;
}

bool isUnsafeByte(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '/' || c == '%' || c == '~';
}

std::string percentEncode(std::string const& key)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string name;
    name.reserve(key.size());
    for (char c : key) {
        auto const byte = static_cast<unsigned char>(c);
        if (isUnsafeByte(byte)) {
            name.push_back('%');
            name.push_back(Hex[byte >> 4]);
            name.push_back(Hex[byte & 0x0F]);
        } else {
            name.push_back(c);
        }
    }
    return name;
}

std::uint64_t fnv1a(std::string const& text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string safeFileStem(std::string const& ownerKey)
{
    auto name = percentEncode(ownerKey);
    if (name.size() <= MaxNameBytes)
        return name;
    // Cut at a character and at a whole escape, then tell long keys apart by
    // a hash of the whole key; "~" never appears in an encoded key.
    auto cut = KeptNameBytes;
    while (cut > 0 && ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80 || name[cut - 1] == '%' ||
                       (cut > 1 && name[cut - 2] == '%')))
        --cut;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(ownerKey)));
    return name.substr(0, cut) + "~" + hash;
}

// A group of adds is committed once it holds this many, or this long
// after its first add.
constexpr int GroupAdds = 100;
constexpr auto GroupTime = std::chrono::milliseconds(250);

}  // namespace

struct DownloadRecord::Impl {
    Database db;
    Statement lookup;
    Statement pairLookup;
    Statement insert;
    int pending = 0;  // adds in the open transaction
    std::chrono::steady_clock::time_point firstPending;
};

DownloadRecord::DownloadRecord(std::string folder)
    : m_folder(std::move(folder))
{
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
}

DownloadRecord::~DownloadRecord()
{
    close();
}

std::string DownloadRecord::pathFor(std::string const& ownerKey) const
{
    return m_folder + "/" + safeFileStem(ownerKey) + ".edb";
}

void DownloadRecord::ensure(std::string const& ownerKey)
{
    // Opening creates the file and its table; an existing record keeps its
    // rows.
    auto opening = openRecord(pathFor(ownerKey));
    m_usable = opening.db != nullptr;
    if (opening.movedTo)
        m_repairedTo = std::move(opening.movedTo);
}

void DownloadRecord::open(std::string const& ownerKey)
{
    close();
    m_usable = false;
    auto opening = openRecord(pathFor(ownerKey));
    if (opening.movedTo)
        m_repairedTo = std::move(opening.movedTo);
    if (!opening.db)
        return;
    auto impl = std::make_unique<Impl>();
    impl->lookup = prepare(opening.db.get(), LookupSql);
    impl->pairLookup = prepare(opening.db.get(), PairLookupSql);
    impl->insert = prepare(opening.db.get(), InsertSql);
    if (!impl->lookup || !impl->pairLookup || !impl->insert)
        return;
    impl->db = std::move(opening.db);
    m_impl = std::move(impl);
    m_usable = true;
}

bool DownloadRecord::isOpen() const
{
    return m_impl != nullptr;
}

bool DownloadRecord::isUsable() const
{
    return m_usable;
}

std::optional<std::string> DownloadRecord::takeRepairNotice()
{
    return std::exchange(m_repairedTo, std::nullopt);
}

namespace {

bool bindText(sqlite3_stmt* statement, int index, std::string const& text)
{
    return text.size() <= static_cast<std::size_t>(INT_MAX) &&
           sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK;
}

// Runs a look-up bound to `first` (and `second`): whether it found a row.
bool found(sqlite3_stmt* statement, std::string const& first, std::string const* second = nullptr)
{
    sqlite3_reset(statement);
    bool const bound = bindText(statement, 1, first) && (second == nullptr || bindText(statement, 2, *second));
    bool const row = bound && sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return row;
}

}  // namespace

bool DownloadRecord::contains(std::string const& photoId)
{
    return m_impl && found(m_impl->lookup.get(), photoId);
}

void DownloadRecord::add(std::string const& photoId, std::string const& album)
{
    if (!m_impl || photoId.size() > static_cast<std::size_t>(INT_MAX) || album.size() > static_cast<std::size_t>(INT_MAX))
        return;
    // A photo skipped as recorded is added again with its album: most such
    // pairs are there already, and looking costs less than a write.
    if (found(m_impl->pairLookup.get(), photoId, &album))
        return;
    // A transaction per group of adds: a commit per photo costs more than
    // the photo on a fast line.
    if (m_impl->pending == 0) {
        if (!execute(m_impl->db.get(), "BEGIN"))
            return;
        m_impl->firstPending = std::chrono::steady_clock::now();
    }
    auto* statement = m_impl->insert.get();
    sqlite3_reset(statement);
    if (bindText(statement, 1, photoId) && bindText(statement, 2, album))
        sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    ++m_impl->pending;
    commitIfDue();
}

void DownloadRecord::commitIfDue()
{
    if (m_impl && m_impl->pending > 0 &&
        (m_impl->pending >= GroupAdds || std::chrono::steady_clock::now() - m_impl->firstPending >= GroupTime))
        commit();
}

void DownloadRecord::commit()
{
    if (!m_impl || m_impl->pending == 0)
        return;
    if (m_beforeCommit)
        m_beforeCommit();
    if (!execute(m_impl->db.get(), "COMMIT"))
        execute(m_impl->db.get(), "ROLLBACK");
    m_impl->pending = 0;
}

void DownloadRecord::close()
{
    commit();
    if (m_impl)
        m_usable = false;
    // Statements before the connection, as SQLite requires.
    if (m_impl) {
        m_impl->lookup.reset();
        m_impl->pairLookup.reset();
        m_impl->insert.reset();
        m_impl->db.reset();
    }
    m_impl.reset();
}

std::map<std::string, long long> RecordedPhotosPerAlbum(std::string const& folder, std::string const& ownerKey)
{
    std::map<std::string, long long> counts;
    // Only reads: a missing record stays missing, a damaged one is left to
    // the next job, which repairs it; an old one knows no album yet.
    sqlite3* raw = nullptr;
    int const status =
        sqlite3_open_v2(DownloadRecord(folder).pathFor(ownerKey).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Database db(raw);
    if (status != SQLITE_OK)
        return counts;
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_stmt* query = nullptr;
    int const prepared = sqlite3_prepare_v2(db.get(), PerAlbumSql, -1, &query, nullptr);
    Statement statement(query);
    if (prepared != SQLITE_OK)
        return counts;
    while (sqlite3_step(query) == SQLITE_ROW) {
        auto const* album = reinterpret_cast<char const*>(sqlite3_column_text(query, 0));
        if (album != nullptr)
            counts[album] = sqlite3_column_int64(query, 1);
    }
    return counts;
}

DateWindow FormDateWindow(std::string const& dateWindowSetting, net::DateTime const& start, net::DateTime const& end)
{
    if (dateWindowSetting != "1")
        return {};
    return {net::SecondsFrom1970At8(start), net::SecondsFrom1970At8(end)};
}

}  // namespace download
