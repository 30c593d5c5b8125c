#include "catalogue/catalogue.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/job-control.h"
#include "catalogue/address-check.h"
#include "catalogue/album-listing.h"
#include "catalogue/album-selection.h"
#include "shell/control-names.h"
#include "shell/program-state.h"
#include "shell/settings-controls.h"
#include "shell/settings-file.h"
#include "shell/window.h"

namespace catalogue {

namespace controls = app::controls;

namespace {
constexpr char GetAlbumsCaption[] = "2：获取相册";
constexpr char StopListingCaption[] = "停止获取";

// Where a listing stands, as the click handler and the worker's end see it.
enum class ListingState {
    Idle,       // no worker, or it has returned
    Running,
    Stopping,   // stopped by a click; the worker has not reached its end yet
    Finishing,  // the worker makes its last window calls
};

void ShowStopped(app::Window& window)
{
    window.setText(controls::PercentLabel, "已停止");
    window.setText(controls::StatusLabel, "相册列表获取已停止,共计" + std::to_string(window.rowCount()) + "个");
}

}  // namespace

struct Catalogue::Impl {
    Impl(app::Window& w, ListingPace p) : window(w), pace(p) {}

    void startWorker(ListingRequest request)
    {
        if (worker.joinable())
            worker.join();  // it has returned: the state is Idle
        control = std::make_unique<net::JobControl>();
        {
            std::lock_guard lock(mutex);
            state = ListingState::Running;
            closing = false;
        }
        worker = std::thread([this, request = std::move(request), jobControl = control.get()] {
            ListingEnd end = ListingEnd::Failed;
            std::string fault;
            try {
                end = request.address.form == AddressForm::UserHomePage ? ListUserAlbums(window, request, *jobControl)
                                                                        : ListSingleAlbum(window, request, *jobControl);
            } catch (std::exception const& error) {
                fault = error.what();
            } catch (...) {
                fault = "未知错误";
            }
            // Nothing may cross the thread, and the button must come back.
            if (!fault.empty() && !jobControl->isStopped())
                window.appendLog("获取相册意外中断（" + fault + "）\r\n\r\n");
            finish(end);
        });
    }

    // The worker's last act. Never holds the mutex during a window call: the
    // window thread may want it in a click while such a call waits for it.
    void finish(ListingEnd end)
    {
        bool stoppedByClick = false;
        bool quiet = false;
        {
            std::lock_guard lock(mutex);
            stoppedByClick = state == ListingState::Stopping;
            quiet = closing;
            state = ListingState::Finishing;
        }
        if (end != ListingEnd::Stopped)
            lastFailed = end == ListingEnd::Failed;
        if (!quiet) {
            if (stoppedByClick) {
                // Again: a write of ours may have overtaken the click's.
                ShowStopped(window);
                window.appendLog("-----获取已停止,共计" + std::to_string(window.rowCount()) + "个\r\n\r\n");
            }
            window.setText(controls::GetAlbumsButton, GetAlbumsCaption);
            window.setEnabled(controls::GetAlbumsButton, true);
        }
        std::lock_guard lock(mutex);
        state = ListingState::Idle;
    }

    // Window thread. Holds the mutex through its window calls, so the
    // worker's last calls come after them.
    void stopByClick()
    {
        std::lock_guard lock(mutex);
        if (state != ListingState::Running)
            return;  // already stopping, or ending by itself
        state = ListingState::Stopping;
        control->stop();
        // Until the worker has returned, no next listing can start.
        window.setEnabled(controls::GetAlbumsButton, false);
        window.setText(controls::GetAlbumsButton, GetAlbumsCaption);
        ShowStopped(window);
    }

    app::Window& window;
    ListingPace pace;
    std::optional<std::chrono::seconds> politeDelay;  // the stored setting when absent
    RecordedPhotos recordReader;
    ListedRows rows;
    std::thread worker;
    std::unique_ptr<net::JobControl> control;
    mutable std::mutex mutex;  // guards state and closing
    ListingState state = ListingState::Idle;
    bool closing = false;  // stopped for good: no more window calls
    std::atomic<bool> lastFailed = false;
};

Catalogue::Catalogue(app::Window& window, ListingPace pace) : m_impl(std::make_unique<Impl>(window, pace)) {}

Catalogue::~Catalogue()
{
    stop();
    join();
}

bool Catalogue::onGetAlbumsClick()
{
    if (isListing()) {
        // Two workers would interleave their rows in one list.
        m_impl->stopByClick();
        return false;
    }
    app::Window& window = m_impl->window;
    std::string const typed = window.text(controls::AddressBox);
    if (typed.empty()) {
        window.messageBox("请输入网址");
        return false;
    }
    app::SiteConfig const site = app::ProgramState::instance().site();
    // The selection keeps the last accepted listing's address: the listing
    // stores its own with its owner once it takes the list over.
    CheckedAddress checked = CheckAlbumAddress(typed, site.siteDomain);
    if (checked.form == AddressForm::Refused) {
        window.messageBox("网址格式不符");
        return false;
    }

    window.setText(controls::StatusLabel, "温馨提示：正在获取相册列表...");
    window.appendLog("正努力获取相册列表，耐心等待哈！\r\n\r\n");
    window.setText(controls::GetAlbumsButton, StopListingCaption);
    ListingPace pace = m_impl->pace;
    pace.politeDelay = m_impl->politeDelay.value_or(std::chrono::seconds(app::PoliteDelaySeconds(app::ProgramSettings())));
    m_impl->startWorker({std::move(checked), site, pace, m_impl->recordReader, &m_impl->rows});
    window.processEvents();
    window.setVisible(controls::CoverCanvas, false);
    return true;
}

void Catalogue::onTickAllClick()
{
    TickAllAlbums(m_impl->window);
}

void Catalogue::onInvertClick()
{
    InvertAlbumTicks(m_impl->window);
}

void Catalogue::onOnlyNewClick()
{
    TickAlbumsWithNewPhotos(m_impl->window, m_impl->rows.all());
}

void Catalogue::setRecordReader(RecordedPhotos reader)
{
    m_impl->recordReader = std::move(reader);
}

std::vector<ListedRow> Catalogue::rows() const
{
    return m_impl->rows.all();
}

void Catalogue::onRowCheck(int row, int /*state*/)
{
    OnAlbumRowCheck(m_impl->window, row);
}

void Catalogue::overridePoliteDelay(std::chrono::seconds delay)
{
    m_impl->politeDelay = delay;
}

void Catalogue::setRefusalLimits(std::chrono::milliseconds firstWait, int waitsPerRequest)
{
    m_impl->pace.firstRefusalWait = firstWait;
    m_impl->pace.refusalWaits = waitsPerRequest;
}

bool Catalogue::isListing() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->state != ListingState::Idle;
}

bool Catalogue::lastListingFailed() const
{
    return m_impl->lastFailed;
}

void Catalogue::stop()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->closing = true;
    if (m_impl->control)
        m_impl->control->stop();
}

void Catalogue::join()
{
    if (m_impl->worker.joinable())
        m_impl->worker.join();
}

}  // namespace catalogue
