#pragma once

#include <string>
#include <string_view>

namespace net {

// Why a request got no complete answer.
enum class TransferError {
    None,               // a complete answer came (whatever its status)
    Stopped,            // the worker's stop aborted it
    BadCertificate,     // the site's certificate is not trusted by the system store
    HostNotFound,       // the host name does not resolve
    ConnectionRefused,  // nothing accepts connections there (or no route to it)
    TimedOut,           // no connection or no byte within the time-outs
    ConnectionDropped,  // the connection broke before the answer was whole
    TooLarge,           // the answer is larger than a page or picture may be
    TooManyRedirects,   // the site sent us round in circles
    Other,              // any other transfer failure
};

// A certificate, a name or a connection that fails now fails on the next
// try too: asking again only makes the user wait.
bool IsPermanent(TransferError error);

// The reason in plain words, as the log names it ("证书无效" ...). Empty for
// None and Stopped.
std::string_view TransferErrorText(TransferError error);

// The log entry for a site that could not be reached:
// "无法连接网站 <host>：<reason>", with the port when the address names one
// that is not its scheme's own, ended by "\r\n\r\n".
std::string UnreachableEntry(std::string const& url, TransferError error);

// The log entry for a request the site still refused after `waits` waits;
// it counts as failed. `cause` names the refusal ("状态码403").
std::string RefusedForGoodEntry(std::string const& url, std::string const& cause, int waits);

}  // namespace net
