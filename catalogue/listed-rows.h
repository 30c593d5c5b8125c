#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {

// One album as the last listing showed it, row for row.
struct ListedRow {
    std::string title;
    std::string address;
    std::string countText;  // the photos the site states ("41"); empty when it states none
    // Stated photos the owner's record does not hold; nullopt when that is
    // not known (the record is off, knows no photo of the album, or the
    // count is not stated).
    std::optional<long long> newPhotos;
};

// The record's photos per album number, for an owner key; empty when the
// record is off or knows no album. Set by the front end, which owns the record.
using RecordedPhotos = std::function<std::map<std::string, long long>(std::string const& ownerKey)>;

// What is new in an album whose list entry states `countText`, given what
// the record holds per album.
std::optional<long long> NewPhotosIn(std::string const& address, std::string const& countText,
                                     std::map<std::string, long long> const& recorded);

// The 图片数量 cell: "41", "41（新5）", "41（已全）"; empty when not stated.
std::string PhotoCountCell(ListedRow const& row);

// Whether a row is worth ticking for "only albums with new photos": new
// photos, or not known.
inline bool MayHoldNewPhotos(ListedRow const& row)
{
    return !row.newPhotos || *row.newPhotos > 0;
}

// The rows of the last listing, written by its worker and read by the
// window thread and the console. Any thread.
class ListedRows {
public:
    void clear();
    void append(ListedRow row);
    [[nodiscard]] std::vector<ListedRow> all() const;

private:
    mutable std::mutex m_mutex;
    std::vector<ListedRow> m_rows;
};

}  // namespace catalogue
