#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/download-job.h"
#include "download/download-record.h"
#include "download/window-request.h"
#include "shell/control-names.h"
#include "shell/program-folder.h"
#include "shell/program-state.h"
#include "shell/settings-file.h"
#include "tests/support/fake-site.h"
#include "tests/support/memory-window.h"
#include "tests/support/sandbox.h"

namespace engine_test {

namespace fs = std::filesystem;
using testing_support::FakeAlbum;
using testing_support::FakePhoto;
using testing_support::FakeSite;
using testing_support::NumberedPhotos;
using testing_support::SiteShape;

inline constexpr char const* OwnerKey = "xiaoming";
inline constexpr char const* OwnerName = "小明";

// Where the program asks for a photo's medium and full-size pictures: the
// addresses of the shape the site's album pages are in.
inline std::string mediumPath(std::string const& id, SiteShape shape = SiteShape::Original)
{
    return (shape == SiteShape::Today ? "/view/photo/l/public/p" : "/view/photo/photo/public/p") + id + ".jpg";
}

inline std::string largePath(std::string const& id, SiteShape shape = SiteShape::Original)
{
    return (shape == SiteShape::Today ? "/view/photo/raw/public/p" : "/view/photo/large/public/p") + id + ".jpg";
}

// "Original" / "Today": the last part of a test's name on both shapes.
inline std::string ShapeName(::testing::TestParamInfo<SiteShape> const& info)
{
    return info.param == SiteShape::Today ? "Today" : "Original";
}

// A sandboxed program folder, the fake site as the site, an in-memory window
// in its start-up state (browse mode, medium size) and a save location.
class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        app::ProgramState::instance().setSite(site.siteConfig());
        app::ProgramState::instance().setSelection({site.userAddress(OwnerKey), OwnerKey, OwnerName});
        window.setText(app::controls::SaveLocationBox, saveRoot.string());
        window.setChecked(app::controls::BrowseModeBox, true);
        window.setChecked(app::controls::ApiModeBox, false);
        window.setChecked(app::controls::MediumSizeRadio, true);
        window.setChecked(app::controls::FullSizeRadio, false);
    }

    // The shape of every page the site serves, and of what the tests expect.
    // Today's thumbnails name two image hosts by turns, as the site's do.
    void useShape(SiteShape shape)
    {
        siteShape = shape;
        site.setShape(shape);
        site.varyImageHosts(shape == SiteShape::Today);
    }

    [[nodiscard]] std::string mediumPath(std::string const& id) const { return engine_test::mediumPath(id, siteShape); }
    [[nodiscard]] std::string largePath(std::string const& id) const { return engine_test::largePath(id, siteShape); }

    // Page `start / 18 + 1` of an album as the program asks for it: the
    // original pages take "start", today's "m_start".
    [[nodiscard]] std::string albumPage(std::string const& id, int start) const
    {
        return "/photos/album/" + id + "/" + pagingKey() + std::to_string(start);
    }

    [[nodiscard]] std::string pagingKey() const { return siteShape == SiteShape::Today ? "?m_start=" : "?start="; }

    FakeAlbum addAlbum(std::string const& id, std::string const& title, std::vector<FakePhoto> photos)
    {
        FakeAlbum album{id, title, std::move(photos), {}, {}};
        site.addAlbum(album);
        return album;
    }

    void addRow(std::string const& title, std::string const& address, bool ticked = true)
    {
        int const row = window.appendRow();
        window.setCellText(row, 1, std::to_string(row + 1));
        window.setCellText(row, 2, title);
        window.setCellText(row, 5, address);
        window.setRowCheckState(row, ticked ? 1 : 0);
    }

    void useApiMode()
    {
        window.setChecked(app::controls::BrowseModeBox, false);
        window.setChecked(app::controls::ApiModeBox, true);
    }

    void useFullSize()
    {
        window.setChecked(app::controls::MediumSizeRadio, false);
        window.setChecked(app::controls::FullSizeRadio, true);
    }

    // What a test sets in the job the window asks for.
    using RequestChange = std::function<void(download::JobRequest&)>;

    download::JobSummary runJob(RequestChange const& change = {})
    {
        download::DownloadJob job(window);
        job.setRetryWait(std::chrono::milliseconds(0));
        job.setThrottleTiming(shortThrottle);
        job.setChoices(&choices);
        auto request = download::RequestFromWindow(window);
        if (change)
            change(request);
        job.start(request);
        job.join();
        return job.summary();
    }

    static RequestChange recordOn()
    {
        return [](download::JobRequest& request) { request.record = true; };
    }

    // Refusals waited out in milliseconds, not minutes.
    download::ThrottleTiming shortThrottle{std::chrono::milliseconds(1), std::chrono::milliseconds(8),
                                           std::chrono::milliseconds(1)};

    [[nodiscard]] fs::path albumFolder(std::string const& name) const { return saveRoot / OwnerName / name; }

    // File names in a folder, sorted; hidden (temporary) files included.
    static std::vector<std::string> filesIn(fs::path const& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (auto const& entry : fs::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // "0_<id>_.jpg" ... named by position, sorted as filesIn() sorts.
    static std::vector<std::string> expectedFiles(std::vector<FakePhoto> const& photos, int firstPosition = 0)
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < photos.size(); ++i)
            names.push_back(std::to_string(firstPosition + static_cast<int>(i)) + "_" + photos[i].id + "_.jpg");
        std::sort(names.begin(), names.end());
        return names;
    }

    [[nodiscard]] int imageRequests() const
    {
        auto const log = site.requests();
        bool const today = siteShape == SiteShape::Today;
        return static_cast<int>(std::count_if(log.begin(), log.end(), [today](std::string const& target) {
            return today ? target.starts_with("/view/photo/l/") || target.starts_with("/view/photo/raw/")
                         : target.starts_with("/view/photo/photo/") || target.starts_with("/view/photo/large/");
        }));
    }

    static bool recorded(std::string const& ownerKey, std::string const& photoId)
    {
        download::DownloadRecord record(app::ProgramFolder());
        record.open(ownerKey);
        bool const found = record.contains(photoId);
        record.close();
        return found;
    }

    [[nodiscard]] std::vector<std::string> effectValues(std::string const& kind, std::string const& control) const
    {
        std::vector<std::string> values;
        for (auto const& effect : window.effects()) {
            if (effect.kind == kind && effect.control == control)
                values.push_back(effect.value);
        }
        return values;
    }

    testing_support::Sandbox sandbox;
    FakeSite site;
    app::MemoryWindow window;
    download::WindowChoices choices{window};  // the mode and size as the window shows them during a job
    fs::path saveRoot = sandbox.root() / "save";
    SiteShape siteShape = SiteShape::Original;
};

// A fixture whose tests run once on each shape of the site, instantiated with
//   INSTANTIATE_TEST_SUITE_P(Site, Suite, ::testing::Values(SiteShape::Original, SiteShape::Today), ShapeName);
template <typename Fixture>
class OnBothShapes : public Fixture, public ::testing::WithParamInterface<SiteShape> {
protected:
    OnBothShapes() { this->useShape(GetParam()); }
};

}  // namespace engine_test
