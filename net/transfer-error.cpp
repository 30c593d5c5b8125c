/*
 * Decides which transfer errors are worth retrying and gives each one its reason text for the log.
 * It also builds the two log entries: one for a site that could not be reached and one for a
 * request that stayed refused. Both entries end with a blank line.
 */
#include "net/transfer-error.h"

#include "net/url-split.h"

namespace net {

// Only these three count as permanent; a time-out, a dropped connection and the others may be
// tried again.
bool IsPermanent(TransferError error)
{
    return error == TransferError::BadCertificate || error == TransferError::HostNotFound ||
           error == TransferError::ConnectionRefused;
}

std::string_view TransferErrorText(TransferError error)
{
    switch (error) {
    case TransferError::BadCertificate:
        return "证书无效";
    case TransferError::HostNotFound:
        return "找不到该网站";
    case TransferError::ConnectionRefused:
        return "连接被拒绝";
    case TransferError::TimedOut:
        return "超时";
    case TransferError::ConnectionDropped:
        return "连接中断";
    case TransferError::TooLarge:
        return "内容太大";
    case TransferError::TooManyRedirects:
        return "重定向次数过多";
    case TransferError::Other:
        return "网络错误";
    // None and Stopped fall through to the empty view, as does any value outside the enumeration.
    case TransferError::None:
    case TransferError::Stopped:
        break;
    }
    return {};
}

std::string UnreachableEntry(std::string const& url, TransferError error)
{
    // The reason is empty for None and Stopped, so the entry then ends right after the colon.
    return "无法连接网站 " + UrlHost(url, true) + "：" + std::string(TransferErrorText(error)) + "\r\n\r\n";
}

std::string RefusedForGoodEntry(std::string const& url, std::string const& cause, int waits)
{
    // waits is written in decimal; 3 gives "3".
    return "网站仍拒绝访问（" + cause + "），已等待" + std::to_string(waits) + "次，算作失败：" + url + "\r\n\r\n";
}

}  // namespace net
