// Photos reach the album folder whole or not at all, under their own name,
// and nothing else is left in the folder.
#include <filesystem>
#include <ostream>
#include <set>

#include <gtest/gtest.h>

#include "download/photo-writer.h"
#include "tests/support/sandbox.h"

namespace download {

// How a test name shows the way of writing.
void PrintTo(PhotoWriter::Way way, std::ostream* out)
{
    *out << (way == PhotoWriter::Way::UnnamedFirst ? "unnamed first" : "hidden beside");
}

}  // namespace download

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

std::set<std::string> Names(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Both ways of writing: an unnamed file given its name, and a hidden file
// renamed into place (file systems without unnamed files).
class PhotoWriterTest : public testing::TestWithParam<download::PhotoWriter::Way> {
protected:
    PhotoWriterTest() { fs::create_directories(folder); }

    testing_support::Sandbox sandbox;
    fs::path const folder = sandbox.root() / "相册";
};

TEST_P(PhotoWriterTest, WritesNewPhotosAndReplacesOnesAlreadyThere)
{
    WriteFile(folder / "1_b_.jpg", "an older copy, longer than the new one");
    download::PhotoWriter writer(folder.string(), GetParam());
    ASSERT_TRUE(writer.write("0_a_.jpg", "first"));
    ASSERT_TRUE(writer.write("1_b_.jpg", "second"));
    ASSERT_TRUE(writer.write("0_a_.jpg", "first, again"));
    ASSERT_TRUE(writer.write("2_empty_.jpg", ""));

    EXPECT_EQ(ReadFile(folder / "0_a_.jpg"), "first, again");
    EXPECT_EQ(ReadFile(folder / "1_b_.jpg"), "second");
    EXPECT_EQ(ReadFile(folder / "2_empty_.jpg"), "");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"0_a_.jpg", "1_b_.jpg", "2_empty_.jpg"})) << "no hidden file left";
    EXPECT_TRUE(writer.hasFile("1_b_.jpg"));
    EXPECT_FALSE(writer.hasFile("3_c_.jpg"));
}

TEST_P(PhotoWriterTest, WhatCannotBeWrittenLeavesNothingBehind)
{
    // A folder where the photo's name is taken by a folder.
    fs::create_directories(folder / "0_a_.jpg" / "inside");
    download::PhotoWriter writer(folder.string(), GetParam());
    EXPECT_FALSE(writer.write("0_a_.jpg", "photo"));
    EXPECT_FALSE(writer.hasFile("0_a_.jpg"));
    EXPECT_TRUE(fs::exists(folder / "0_a_.jpg" / "inside")) << "the folder in the way is kept";
    // The writer goes on with the next photo.
    EXPECT_TRUE(writer.write("1_b_.jpg", "photo"));
    EXPECT_EQ(Names(folder), (std::set<std::string>{"0_a_.jpg", "1_b_.jpg"}));

    // A folder that is not there: nothing is made anywhere.
    download::PhotoWriter missing((sandbox.root() / "gone").string(), GetParam());
    EXPECT_FALSE(missing.write("0_a_.jpg", "photo"));
    EXPECT_FALSE(fs::exists(sandbox.root() / "gone"));
}

INSTANTIATE_TEST_SUITE_P(Ways, PhotoWriterTest,
                         testing::Values(download::PhotoWriter::Way::UnnamedFirst,
                                         download::PhotoWriter::Way::HiddenBeside),
                         [](testing::TestParamInfo<download::PhotoWriter::Way> const& way) {
                             return way.param == download::PhotoWriter::Way::UnnamedFirst ? "Unnamed" : "Hidden";
                         });

}  // namespace
