#pragma once

#include <string>
#include <string_view>

namespace net {

// The text of a fetched page. Bytes that are valid UTF-8 are read as
// Utf8ToText reads them. Bytes that are not, on a page whose Content-Type
// header value (`contentType`, e.g. "text/html; charset=GBK") or one of its
// <meta> tags names gbk, gb2312 or gb18030 (any case), are converted from
// GB18030, which holds the other two: a byte that starts no character there
// becomes U+FFFD. Anything else is read as Utf8ToText reads it. Either way
// the text ends at the first zero byte.
std::string PageText(std::string_view bytes, std::string_view contentType = {});

// The value of the last Content-Type line of a raw header block (as
// PageAnswer::headers gives it); empty when there is none.
std::string ContentTypeOf(std::string_view headerBlock);

}  // namespace net
