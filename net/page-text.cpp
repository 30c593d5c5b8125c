#include "net/page-text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include <iconv.h>
#include <utf8.h>

#include "base/text.h"

namespace net {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// True when some "charset=NAME" in `text` names the GB family. Serves the
// header value and a <meta> tag alike: <meta charset="gbk"> and
// <meta http-equiv="Content-Type" content="text/html; charset=gb2312">.
bool namesGbFamily(std::string_view text)
{
    // The names browsers take for these encodings.
    static constexpr std::array<std::string_view, 10> Names{
        "gbk", "gb2312", "gb18030", "x-gbk", "csgb2312", "cp936", "windows-936", "chinese", "iso-ir-58",
        "csiso58gb231280",
    };
    for (long long at = FindText(text, "charset", 1, true); at > 0; at = FindText(text, "charset", at + 1, true)) {
        auto rest = text.substr(static_cast<std::size_t>(at - 1) + 7);
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '=')
            continue;
        rest.remove_prefix(1);
        while (!rest.empty() && (isSpace(rest.front()) || rest.front() == '"' || rest.front() == '\''))
            rest.remove_prefix(1);
        std::size_t length = 0;
        while (length < rest.size() && isNameByte(rest[length]))
            ++length;
        auto const name = AsciiLower(rest.substr(0, length));
        for (auto const known : Names)
            if (name == known)
                return true;
    }
    return false;
}

// The <meta> tags of the page's head (up to its end or the body's start, the
// whole page when neither is found): a page's text may quote such a tag.
bool metaNamesGbFamily(std::string_view page)
{
    auto const headEnd = FindText(page, "</head", 1, true);
    auto const bodyStart = FindText(page, "<body", 1, true);
    auto end = page.size();
    for (auto const at : {headEnd, bodyStart})
        if (at > 0)
            end = std::min(end, static_cast<std::size_t>(at - 1));
    auto const head = page.substr(0, end);
    for (long long at = FindText(head, "<meta", 1, true); at > 0; at = FindText(head, "<meta", at + 1, true)) {
        auto const tag = head.substr(static_cast<std::size_t>(at - 1));
        if (namesGbFamily(tag.substr(0, tag.find('>'))))
            return true;
    }
    return false;
}

// An iconv converter, closed when it goes.
class Converter {
public:
    Converter(char const* to, char const* from)
        : m_handle(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        if (isOpen())
            iconv_close(m_handle);
    }
    Converter(Converter const&) = delete;
    Converter& operator=(Converter const&) = delete;

    [[nodiscard]] bool isOpen() const { return m_handle != reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }
    [[nodiscard]] iconv_t handle() const { return m_handle; }

private:
    iconv_t m_handle;
};

// GB18030 to UTF-8. A byte where no character starts gives U+FFFD and the
// conversion goes on after it, so what follows survives. False when the C
// library has no such converter.
bool fromGb18030(std::string_view bytes, std::string& out)
{
    Converter const converter("UTF-8", "GB18030");
    if (!converter.isOpen())
        return false;
    out.clear();
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[4096];
    // iconv's interface takes a non-const input pointer but never writes
    // through it.
    auto* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        auto const result = iconv(converter.handle(), &in, &inLeft, &to, &toLeft);
        int const error = errno;
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (result != static_cast<std::size_t>(-1))
            break;
        if (error == E2BIG)
            continue;  // the buffer was full: it is emptied, go on
        out.append(Replacement);
        // EILSEQ: no character starts here; EINVAL: the input ends inside
        // one, or is said to (the third byte of "\x90\x30b" is only read
        // when a fourth follows). One byte is passed over either way.
        if (error != EILSEQ && error != EINVAL)
            break;
        ++in;
        --inLeft;
    }
    return true;
}

}  // namespace

std::string PageText(std::string_view bytes, std::string_view contentType)
{
    auto const zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    if (!utf8::is_valid(bytes.begin(), bytes.end()) && (namesGbFamily(contentType) || metaNamesGbFamily(bytes))) {
        std::string text;
        if (fromGb18030(bytes, text))
            return text;
    }
    return Utf8ToText(bytes);
}

std::string ContentTypeOf(std::string_view headerBlock)
{
    std::string type;
    while (!headerBlock.empty()) {
        auto const end = headerBlock.find('\n');
        auto line = headerBlock.substr(0, end);
        headerBlock = end == std::string_view::npos ? std::string_view() : headerBlock.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (AsciiLower(HeaderName(line)) == "content-type")
            type = HeaderValue(line);
    }
    return type;
}

}  // namespace net
