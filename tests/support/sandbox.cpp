/*
 * Gives each test a throwaway folder under the system temp directory and points XDG_DATA_HOME,
 * HOME and XDG_CONFIG_HOME at its subfolders. The constructor saves the old values before setting
 * new ones, and the destructor sets them back and deletes the tree. ReadFile and WriteFile move
 * raw bytes in and out.
 */
#include "tests/support/sandbox.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

namespace {

std::string envOrEmpty(char const* name)
{
    char const* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

Sandbox::Sandbox()
    : m_oldXdg(envOrEmpty("XDG_DATA_HOME"))
    , m_oldHome(envOrEmpty("HOME"))
{
    // Kept as an optional so the destructor can unset XDG_CONFIG_HOME again when it was unset,
    // rather than leaving it empty.
    if (char const* config = std::getenv("XDG_CONFIG_HOME")) m_oldConfig = config;
    std::random_device random;
    // Two random numbers make the name, so concurrent tests are unlikely to share a root.
    auto const name = "tervala-test-" + std::to_string(random()) + std::to_string(random());
    m_root = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(m_root / "xdg");
    std::filesystem::create_directories(m_root / "home");
    std::filesystem::create_directories(m_root / "config");
    setenv("XDG_DATA_HOME", (m_root / "xdg").c_str(), 1);
    setenv("HOME", (m_root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
}

Sandbox::~Sandbox()
{
    setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
    setenv("HOME", m_oldHome.c_str(), 1);
    if (m_oldConfig)
        setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::string ReadFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty string, because the failed stream's iterator
    // equals the end iterator.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(std::filesystem::path const& path, std::string const& bytes)
{
    // Parent folders are created first, so a nested path inside the sandbox can be written in one
    // call.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testing_support
