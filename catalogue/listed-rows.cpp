/*
 * Works out how many stated photos of an album the owner's record lacks, and turns that into the
 * text of the photo-count cell. It also keeps the last listing's rows behind one mutex, so the
 * worker's appends and other threads' copies never interleave.
 */
#include "catalogue/listed-rows.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "site/page-shapes.h"

namespace catalogue {

std::optional<long long> NewPhotosIn(std::string const& address, std::string const& countText,
                                     std::map<std::string, long long> const& recorded)
{
    if (countText.empty())
        return std::nullopt;
    // The record is keyed by the album number taken from the address. For example, a count of "41"
    // against 36 recorded gives 5, and against 45 recorded gives 0.
    auto const known = recorded.find(site::AlbumIdentifier(address));
    if (known == recorded.end())
        return std::nullopt;
    // Photos removed from the album leave the record holding more than it states.
    return std::max(0LL, net::LeadingNumber(countText) - known->second);
}

std::string PhotoCountCell(ListedRow const& row)
{
    if (row.countText.empty() || !row.newPhotos)
        return row.countText;
    if (*row.newPhotos == 0)
        return row.countText + "（已全）";
    return row.countText + "（新" + std::to_string(*row.newPhotos) + "）";
}

void ListedRows::clear()
{
    std::lock_guard lock(m_mutex);
    m_rows.clear();
}

void ListedRows::append(ListedRow row)
{
    std::lock_guard lock(m_mutex);
    m_rows.push_back(std::move(row));
}

std::vector<ListedRow> ListedRows::all() const
{
    std::lock_guard lock(m_mutex);
    return m_rows;
}

}  // namespace catalogue
