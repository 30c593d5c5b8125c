// Ctrl-C while tervala-cli waits on a name look-up that takes 30 s (the slow
// resolver, preloaded into the program): the program ends within seconds,
// whether the listing, the job or a check of the site was looking the name up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace {

using testing_support::FakeSite;
using testing_support::NumberedPhotos;
using testing_support::ReadFile;

constexpr char ResolverSeconds[] = "30";

// The program's environment: this one's, with the slow resolver preloaded
// and telling `notifyFd` when a look-up begins.
std::vector<std::string> SlowResolverEnvironment(int notifyFd)
{
    std::vector<std::string> variables;
    std::string asanOptions;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string const variable = *entry;
        if (variable.starts_with("ASAN_OPTIONS="))
            asanOptions = variable.substr(std::strlen("ASAN_OPTIONS=")) + ":";
        else if (!variable.starts_with("LD_PRELOAD=") && !variable.starts_with("SLOW_RESOLVER_"))
            variables.push_back(variable);
    }
    variables.push_back(std::string("LD_PRELOAD=") + SLOW_RESOLVER);
    // The resolver comes before the sanitizer's runtime in the load order.
    variables.push_back("ASAN_OPTIONS=" + asanOptions + "verify_asan_link_order=0");
    variables.push_back(std::string("SLOW_RESOLVER_SECONDS=") + ResolverSeconds);
    variables.push_back("SLOW_RESOLVER_NOTIFY_FD=" + std::to_string(notifyFd));
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

class SlowResolver : public ::testing::Test {
protected:
    SlowResolver()
    {
        site.addAlbum({"501", "旅行", NumberedPhotos("90", 3), {}, {}});
        site.addUser({"xiaoming", "小明", {"501"}});
    }

    // Starts the program; true once its slow look-up has begun.
    bool startAndAwaitLookUp(std::vector<std::string> arguments)
    {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        fcntl(ends[1], F_SETFD, 0);  // the program's end, inherited
        std::vector<std::string> environment = SlowResolverEnvironment(ends[1]);
        arguments.insert(arguments.begin(), TERVALA_CLI);
        std::vector<char*> argv = Pointers(arguments);
        std::vector<char*> envp = Pointers(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        int const error = posix_spawn(&pid, TERVALA_CLI, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        // A byte once the look-up begins; end of file when the program ended
        // without one.
        pollfd wait = {ends[0], POLLIN, 0};
        char byte = 0;
        bool const begun = error == 0 && poll(&wait, 1, 60'000) == 1 && read(ends[0], &byte, 1) == 1;
        close(ends[0]);
        return begun;
    }

    // Sends Ctrl-C and waits for the end: the exit status and how long it took.
    std::pair<int, std::chrono::steady_clock::duration> interrupt()
    {
        auto const sent = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        int status = 0;
        int exitStatus = -1;
        if (waitpid(pid, &status, 0) == pid)
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
        return {exitStatus, std::chrono::steady_clock::now() - sent};
    }

    ~SlowResolver() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string outFile() const { return (sandbox.root() / "cli.out").string(); }
    std::string errFile() const { return (sandbox.root() / "cli.err").string(); }

    testing_support::Sandbox sandbox;
    FakeSite site;
    pid_t pid = -1;
};

TEST_F(SlowResolver, CtrlCEndsTheProgramWhileANameIsLookedUp)
{
    std::string const port = std::to_string(site.port());
    std::string const slowRoot = "http://slow.test:" + port;
    std::string const dest = (sandbox.root() / "saved").string();
    struct Case {
        char const* what;
        std::vector<std::string> arguments;
        char const* notice;  // on stderr after the interrupt
    };
    Case const cases[] = {
        // The listing's first page: the site itself has the slow name.
        {"listing",
         {"--site-root", slowRoot, "--site-domain", "slow.test:" + port, "--api-root", slowRoot, "-d", dest,
          slowRoot + "/people/xiaoming/"},
         ""},
        // The job's first request: only the album interface has it.
        {"job",
         {"--site-root", site.root(), "--site-domain", site.host(), "--api-root", "http://slowapi.test:" + port,
          "--mode", "api", "-d", dest, site.userAddress("xiaoming")},
         "用 tervala-cli --resume 继续"},
        // A check of the site: its first page.
        {"check-site",
         {"--site-root", slowRoot, "--site-domain", "slow.test:" + port, "--api-root", slowRoot, "--check-site",
          slowRoot + "/people/xiaoming/"},
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startAndAwaitLookUp(c.arguments)) << ReadFile(errFile());
        auto const [status, took] = interrupt();
        std::string const err = ReadFile(errFile());
        EXPECT_EQ(status, 130) << err;
        // The look-up itself still has most of its 30 s to go.
        EXPECT_LT(took, std::chrono::seconds(5)) << err;
        EXPECT_NE(err.find(c.notice), std::string::npos) << err;
    }
}

}  // namespace
