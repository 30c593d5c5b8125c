/*
 * Runs the CLI binary at TERVALA_CLI as a child process and collects its exit status and output,
 * in one of two ways. RunCliPiped spawns it with stdin on /dev/null and stdout and stderr sent to
 * two files in the scratch folder, waits for it, then reads both files back. RunCliOnTerminal
 * starts it under forkpty on a pseudo-terminal 24 rows high, optionally hands its pid to a
 * callback, reads the terminal until the child's side closes, and only then waits for it. Both
 * build their argv with argumentVector and take the status from exitStatus; a failed start leaves
 * status at -1 and the streams empty.
 */
#include "tests/cli/cli-process.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace console_test {

namespace {

// Puts the program path in front as argv[0] and ends the array with the null pointer that
// posix_spawn and execve need, so {"-V"} becomes {TERVALA_CLI, "-V", nullptr}. The pointers point
// into `arguments`, which must outlive the result and must not change size afterwards.
std::vector<char*> argumentVector(std::vector<std::string>& arguments)
{
    arguments.insert(arguments.begin(), TERVALA_CLI);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Blocks until the child ends. A normal exit gives its exit code, and death by signal n gives 128
// + n, so SIGINT (2) gives 130. A failed wait gives -1.
int exitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string contentsOf(std::string const& path)
{
    // Binary mode passes the bytes through unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

CliResult RunCliPiped(std::vector<std::string> const& arguments, std::string const& scratch)
{
    // argumentVector inserts into its argument and points into it, so it gets a local copy of the
    // const parameter.
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = argumentVector(copy);
    std::string const outFile = scratch + "/piped.out";
    std::string const errFile = scratch + "/piped.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Truncated on open, so each file holds only this run's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno. On failure the default result
    // goes back: status -1, both streams empty.
    int const error = posix_spawn(&pid, TERVALA_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CliResult result;
    if (error != 0)
        return result;
    // Waiting first means the child has finished writing before the files are read.
    result.status = exitStatus(pid);
    result.out = contentsOf(outFile);
    result.err = contentsOf(errFile);
    return result;
}

CliResult RunCliOnTerminal(std::vector<std::string> const& arguments, int columns,
                           std::function<void(pid_t)> const& whileRunning)
{
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = argumentVector(copy);
    winsize size = {};
    size.ws_row = 24;
    // The child sees a terminal exactly `columns` wide, so width-dependent layout can be tested.
    size.ws_col = static_cast<unsigned short>(columns);
    int terminal = -1;
    // In the parent, `terminal` becomes the master side. In the child, stdin, stdout and stderr
    // are on the slave side, so both output streams arrive mixed on the master.
    pid_t const pid = forkpty(&terminal, nullptr, nullptr, &size);
    CliResult result;
    if (pid < 0)
        return result;
    if (pid == 0) {
        // Stdin moves from the terminal to /dev/null so the program never waits for typed input.
        // If the open fails, stdin stays on the terminal.
        int const input = open("/dev/null", O_RDONLY);
        if (input >= 0)
            dup2(input, STDIN_FILENO);
        execve(TERVALA_CLI, argv.data(), environ);
        // Reached only when execve fails. _exit skips the handlers and stdio buffers the child
        // copied from the parent.
        _exit(127);
    }
    // The callback runs before any reading. Output the child writes meanwhile sits in the
    // terminal's buffer, so a large amount could stall the child until this returns.
    if (whileRunning)
        whileRunning(pid);
    // Read until the child's side closes (EIO once it has ended).
    char buffer[4096];
    for (;;) {
        // The loop ends on end of file or on any error other than an interrupted read.
        ssize_t const count = read(terminal, buffer, sizeof buffer);
        if (count > 0)
            result.out.append(buffer, static_cast<size_t>(count));
        else if (count < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    // The master is closed before the wait, so the child cannot be left blocked writing to an
    // unread terminal.
    close(terminal);
    result.status = exitStatus(pid);
    return result;
}

}  // namespace console_test
