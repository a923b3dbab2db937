// The maker page's JSON answers: any bytes of a user's words give JSON that reads back as
// them, and a source's lines come to the fields as the page shows them.
#include <gtest/gtest.h>

#include "maker/page/maker_json.h"

namespace {

struct JsonCase {
    const char* name;
    std::string text;
    std::string json;
};

TEST(MakerJson, StringsEscapedWhateverTheBytes) {
    const JsonCase cases[] = {
        {"plain", "page 3, line 7", "\"page 3, line 7\""},
        {"quote and backslash", "a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
        {"control characters", std::string("a\nb\tc\0d\x7f", 8),
         "\"a\\u000ab\\u0009c\\u0000d\\u007f\""},
        {"markup stays text", "</script><b>", "\"</script><b>\""},
        {"well-formed UTF-8 kept", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x89",
         "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x89\""},
        {"a lone continuation byte", "a\x80z", "\"a\\ufffdz\""},
        {"a sequence cut short at the end", "a\xe2\x82", "\"a\\ufffd\\ufffd\""},
        {"an overlong form", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"a surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const JsonCase& c : cases) {
        EXPECT_EQ(JsonString(c.text), c.json) << c.name;
    }
}

TEST(MakerJson, FaultsAndNames) {
    EXPECT_EQ(FaultsJson({}), "[]");
    EXPECT_EQ(FaultsJson({{"page 3 line 7", "too \"long\""}, {"music", "x"}}),
              "[{\"field\":\"page 3 line 7\",\"message\":\"too \\\"long\\\"\"},"
              "{\"field\":\"music\",\"message\":\"x\"}]");
    EXPECT_EQ(NamesJson({"a.png", "b\".mod"}), "[\"a.png\",\"b\\\".mod\"]");
}

TEST(MakerJson, FieldTextOfASourceLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"|GREETINGS ALL!|", "GREETINGS ALL!"},
        {"|  LEADING KEPT    |", "  LEADING KEPT"},
        {"|# NOT A COMMENT|", "# NOT A COMMENT"},
        {"|     |", ""},
        {"||", ""},
        {"  bare line  ", "bare line"},
        {"", ""},
        {"|open bar", "|open bar"},
        {"|", "|"},
    };
    for (const auto& [line, field] : cases) {
        EXPECT_EQ(FieldText(line), field) << line;
    }
}

TEST(MakerJson, SourceForTheFields) {
    invitation::Source source;
    source.title = std::array<std::string, 4>{"A", "B", "C", "D"};
    source.music.name = "tune.mod";
    source.pages[1] = std::vector<invitation::SourceLine>{{10, "|  HI  |"}, {11, "THERE"}};
    const std::string json = SourceJson(source, {{"source", "line 3: unknown key"}});
    EXPECT_EQ(json, "{\"title\":[\"A\",\"B\",\"C\",\"D\"],\"picture\":null,\"reveal\":null,"
                    "\"music\":\"tune.mod\",\"pages\":[null,[\"  HI\",\"THERE\",\"\",\"\",\"\","
                    "\"\",\"\",\"\",\"\",\"\"],null,null,null,null],"
                    "\"faults\":[{\"field\":\"source\",\"message\":\"line 3: unknown key\"}]}");
}

} // namespace
