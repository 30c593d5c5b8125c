#pragma once

// The console tests on both shapes of the site's pages: the addresses the
// program asks for a photo's pictures at, and a fixture parameter.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake-site.h"

namespace console_test {

using testing_support::SiteShape;

inline std::string MediumTarget(SiteShape shape, std::string const& id)
{
    return (shape == SiteShape::Today ? "/view/photo/l/public/p" : "/view/photo/photo/public/p") + id + ".jpg";
}

inline std::string LargeTarget(SiteShape shape, std::string const& id)
{
    return (shape == SiteShape::Today ? "/view/photo/raw/public/p" : "/view/photo/large/public/p") + id + ".jpg";
}

// Every picture of a photo the site serves: thumbnail, medium and full size.
inline std::vector<std::string> PictureTargets(SiteShape shape, std::string const& id)
{
    std::string const thumbnail = shape == SiteShape::Today ? "/view/photo/m/public/p" + id + ".webp"
                                                            : "/view/photo/thumb/public/p" + id + ".jpg";
    return {thumbnail, MediumTarget(shape, id), LargeTarget(shape, id)};
}

// A request for a medium or full-size picture (not a thumbnail or cover).
inline bool IsPictureRequest(SiteShape shape, std::string const& target)
{
    if (shape == SiteShape::Today)
        return target.starts_with("/view/photo/l/") || target.starts_with("/view/photo/raw/");
    return target.starts_with("/view/photo/photo/") || target.starts_with("/view/photo/large/");
}

// "Original" / "Today": the last part of a test's name on both shapes.
inline std::string ShapeName(::testing::TestParamInfo<SiteShape> const& info)
{
    return info.param == SiteShape::Today ? "Today" : "Original";
}

// A fixture (with useShape()) whose tests run once on each shape, instantiated with
//   INSTANTIATE_TEST_SUITE_P(Site, Suite, ::testing::Values(SiteShape::Original, SiteShape::Today), ShapeName);
template <typename Fixture>
class OnBothShapes : public Fixture, public ::testing::WithParamInterface<SiteShape> {
protected:
    OnBothShapes() { this->useShape(GetParam()); }
};

}  // namespace console_test
