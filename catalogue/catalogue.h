#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "catalogue/listed-rows.h"
#include "catalogue/listing-pace.h"

namespace app {
class Window;
}

namespace catalogue {

// The album tab's listing side: the get-albums click, its listing workers,
// and the tick-all / invert / row-check handlers of the album list.
// Handlers are called on the window's thread. One listing runs at a time:
// while it runs, 按钮_获取相册封面 reads "停止获取", and a click on it stops
// the listing. The destructor stops a running listing and joins its worker.
class Catalogue {
public:
    // `pace` is the listings' pace (tests shorten its waits); its polite
    // delay is replaced by the stored setting as each listing starts.
    explicit Catalogue(app::Window& window, ListingPace pace = {});
    ~Catalogue();
    Catalogue(Catalogue const&) = delete;
    Catalogue& operator=(Catalogue const&) = delete;

    // Click of 按钮_获取相册封面. Returns true when a listing worker started;
    // false for an empty or refused address (after its message box), and
    // for a click that stopped the running listing. That stop is at once:
    // the rows so far stay, 标签_动态 and 标签_进度条比例 say it was stopped
    // and the caption comes back; the button is disabled until the worker
    // has returned. Never waits for the worker.
    bool onGetAlbumsClick();
    void onTickAllClick();   // 选择框_全选
    void onInvertClick();    // 选择框_反选
    void onOnlyNewClick();   // 选择框_只选新
    void onRowCheck(int row, int state);

    // Listings from now on show what is new against the record this gives
    // (read on the listing's worker); none when empty.
    void setRecordReader(RecordedPhotos reader);
    // The last listing's rows, in list order (as far as it got). Any thread.
    [[nodiscard]] std::vector<ListedRow> rows() const;

    // Listings from now on keep this delay between requests instead of the
    // stored setting (the console's own option).
    void overridePoliteDelay(std::chrono::seconds delay);
    // Listings from now on wait `firstWait` (doubling) after a refusal, and
    // a request refused after `waitsPerRequest` waits counts as failed.
    void setRefusalLimits(std::chrono::milliseconds firstWait, int waitsPerRequest);

    // True from a started listing until its worker thread has returned.
    // Any thread.
    [[nodiscard]] bool isListing() const;
    // Whether the last listing that ended by itself failed: a page that
    // could not be read, or a site that could not be reached (its log says
    // which). Any thread.
    [[nodiscard]] bool lastListingFailed() const;
    // Ends a running listing at its next step; it makes no further window
    // call (closing the program, the console's Ctrl-C). Never waits.
    void stop();
    // Waits until the running listing worker (if any) has ended. Not from
    // the window's thread while a worker may call in.
    void join();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace catalogue
