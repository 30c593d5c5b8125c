#pragma once

// Internal to tervala_net and its tests: settings a test needs to change and a
// user never does.

#include <chrono>
#include <string>

namespace net {

// Trust the certificates in this PEM file besides the system's trust store
// (a test server's self-signed certificate). Empty: the system store alone.
void SetExtraCaFile(std::string path);

// The time-outs of PageRequest and PlainGet: connecting within `connect`,
// giving up after `idle` without a byte. The defaults are 60 s and 60 s.
void SetPageTimeouts(std::chrono::milliseconds connect, std::chrono::seconds idle);

// When a transfer that goes on counts as timed out: slower than
// `slowBytesPerSecond` for `slowFor` without a break, or not whole within
// its kind's time (a page: PageRequest; a picture: ObjectRequest, PlainGet
// and the pool's fetches). The defaults are the program's own.
struct TransferLimits {
    long slowBytesPerSecond = 1024;
    std::chrono::seconds slowFor{30};
    std::chrono::seconds pageWithin{std::chrono::minutes(2)};
    std::chrono::seconds pictureWithin{std::chrono::minutes(5)};
};

// For the transfers set up from now on; TransferLimits{} restores the defaults.
void SetTransferLimits(TransferLimits const& limits);
[[nodiscard]] TransferLimits CurrentTransferLimits();

}  // namespace net
