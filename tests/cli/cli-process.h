#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Runs the built tervala-cli to its end, with stdin on /dev/null.
namespace console_test {

struct CliResult {
    int status = -1;  // exit status; 128 + n when killed by signal n
    std::string out;  // on a terminal: everything the terminal got
    std::string err;  // empty on a terminal
};

// stdout and stderr into files in `scratch`.
CliResult RunCliPiped(std::vector<std::string> const& arguments, std::string const& scratch);

// stdout and stderr on one pseudo-terminal of `columns` columns, read until
// the program ends. `whileRunning` is called with its process id once it
// has started (the terminal is read after it returns: keep output small).
CliResult RunCliOnTerminal(std::vector<std::string> const& arguments, int columns,
                           std::function<void(pid_t)> const& whileRunning = {});

}  // namespace console_test
