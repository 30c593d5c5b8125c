/*
 * Checks net::PageText, which turns page bytes into text. A page whose charset names a GB-family
 * encoding (gbk, gb2312 or gb18030, in any case or quoting) is converted, whether the charset
 * comes from a meta tag or from the Content-Type value. Any other page is read the same way
 * Utf8ToText reads it, with invalid bytes becoming U+FFFD. Broken GB bytes must turn into
 * replacement characters without losing what follows them, and ContentTypeOf must pick the
 * Content-Type value out of a raw header block.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "net/page-text.h"

namespace {

using namespace std::string_literals;

// "林间" and "小明的相册" as a GBK page has them.
std::string const Forest = "\xC1\xD6\xBC\xE4";
std::string const Album = "\xD0\xA1\xC3\xF7\xB5\xC4\xCF\xE0\xB2\xE1";

// Puts the title in both <title> and <h1>, so the conversion must cover the whole document and not
// just its head.
std::string page(std::string const& head, std::string const& title)
{
    return "<html><head>" + head + "<title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
}

struct PageCase {
    char const* what;
    std::string bytes;
    std::string contentType;
    std::string expected;
};

TEST(PageText, AGbFamilyPageIsConvertedAndEveryOtherIsReadAsUtf8)
{
    // Valid UTF-8 that names gbk is left as it is. A charset counts only in a real meta tag with
    // charset=, not in escaped body text or in a name/content pair.
    std::vector<PageCase> const cases{
        {"meta charset", page("<meta charset=\"gbk\">", Forest), "", page("<meta charset=\"gbk\">", "林间")},
        {"meta http-equiv, upper case",
         page("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; Charset=GB2312\">", Album), "",
         page("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; Charset=GB2312\">", "小明的相册")},
        {"meta charset without quotes", page("<meta charset=gb18030>", Forest), "",
         page("<meta charset=gb18030>", "林间")},
        {"header names gb2312", page("", Album), "text/html; charset=gb2312", page("", "小明的相册")},
        {"header names GBK in quotes", page("", Forest), "text/html; charset=\"GBK\"", page("", "林间")},
        {"a character beyond GBK", page("<meta charset=\"gb18030\">", "\x90\x30\x81\x30"), "",
         page("<meta charset=\"gb18030\">", "\U00010000")},
        {"valid UTF-8 naming gbk stays as it is", page("<meta charset=\"gbk\">", "林间"), "text/html; charset=gbk",
         page("<meta charset=\"gbk\">", "林间")},
        // Read as before: "\xD6\xBC" happens to be a UTF-8 character.
        {"no charset named", page("", Forest), "text/html", page("", "\uFFFD\u05BC\uFFFD")},
        {"UTF-8 named", page("<meta charset=\"utf-8\">", Forest), "",
         page("<meta charset=\"utf-8\">", "\uFFFD\u05BC\uFFFD")},
        {"a tag quoted in the body names nothing", "<html><body>&lt;<meta charset=gbk>" + Forest, "",
         "<html><body>&lt;<meta charset=gbk>\uFFFD\u05BC\uFFFD"},
        {"a meta tag without charset=", page("<meta name=\"charset\" content=\"gbk\">", Forest), "",
         page("<meta name=\"charset\" content=\"gbk\">", "\uFFFD\u05BC\uFFFD")},
        {"the text ends at a zero byte", "<meta charset=gbk>" + Forest + "\0"s + Forest, "", "<meta charset=gbk>林间"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(net::PageText(c.bytes, c.contentType), c.expected) << c.what;
        // Where the expected text holds U+FFFD the page was not converted, so PageText must match
        // Utf8ToText exactly.
        if (c.expected.find("\uFFFD") != std::string::npos) {
            EXPECT_EQ(c.expected, net::Utf8ToText(c.bytes)) << c.what << ": as Utf8ToText reads it";
        }
    }
}

TEST(PageText, BrokenGbkBecomesReplacementCharactersAndWhatFollowsSurvives)
{
    std::string const meta = "<meta charset=gbk>";
    // In the cut-short four-byte case only the lead byte becomes U+FFFD, and the bytes after it,
    // '0' and 'b', survive as plain ASCII.
    std::vector<PageCase> const cases{
        {"a character cut off at the end", meta + "\xC1\xD6\xBC", "", meta + "林\uFFFD"},
        {"a lead byte before a byte that ends no character", meta + "\xC1<" + Forest, "", meta + "\uFFFD<林间"},
        {"bytes that start no character", meta + "\x80\xFF" + Forest, "", meta + "\uFFFD\uFFFD林间"},
        {"a four-byte sequence cut short", meta + "\x90\x30" "b", "", meta + "\uFFFD0b"},
    };
    for (auto const& c : cases) {
        auto const text = net::PageText(c.bytes, c.contentType);
        EXPECT_EQ(text, c.expected) << c.what;
    }

    // Longer than the converter's buffer, with a broken byte in the middle.
    std::string bytes = meta;
    std::string expected = meta;
    // 3000 repetitions make 12000 bytes, and the invalid byte after repetition 1500 must yield
    // exactly one U+FFFD, with conversion resuming after it.
    for (int i = 0; i < 3000; ++i) {
        bytes += Forest;
        expected += "林间";
        if (i == 1500) {
            bytes += "\xFF";
            expected += "\uFFFD";
        }
    }
    EXPECT_EQ(net::PageText(bytes), expected);
}

TEST(PageText, ContentTypeOfAHeaderBlock)
{
    // The name matches in any case and the value is trimmed of surrounding spaces. A repeated
    // header yields the last value, and a name that merely ends in Content-Type does not match.
    EXPECT_EQ(net::ContentTypeOf("HTTP/1.1 200 OK\r\nServer: x\r\ncontent-type:  text/html; charset=GBK \r\n\r\n"),
              "text/html; charset=GBK");
    EXPECT_EQ(net::ContentTypeOf("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Type: text/html\r\n\r\n"),
              "text/html");
    EXPECT_EQ(net::ContentTypeOf("HTTP/1.1 200 OK\r\nX-Content-Type: text/html\r\n\r\n"), "");
    EXPECT_EQ(net::ContentTypeOf(""), "");
}

}  // namespace
