// Unit test of the forming of entry-point names: the result must be the
// pattern filled with the service name, cut to 63 characters, terminated,
// and nothing outside the 64-byte buffer may be touched.
#include "entry_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <string.h>

namespace {

constexpr char GUARD = 0x5a;

struct guarded_buffer {
    char before[16];
    char name[ENTRY_NAME_SIZE];
    char after[16];
};

// A service name in a heap block of exactly its size, so the sanitizer sees
// any read past its end.
std::unique_ptr<char[]> service_name(size_t length)
{
    std::unique_ptr<char[]> name(new char[length + 1]);
    for (size_t i = 0; i < length; ++i)
        name[i] = static_cast<char>('a' + i % 26);
    name[length] = '\0';
    return name;
}

void expect_guards_intact(const guarded_buffer &b)
{
    for (char c : b.before)
        ASSERT_EQ(c, GUARD) << "written before the buffer";
    for (char c : b.after)
        ASSERT_EQ(c, GUARD) << "written after the buffer";
}

TEST(entry_name_test, formatted_names_are_cut_at_63_characters)
{
    const struct {
        const char *pattern, *prefix, *suffix;
    } patterns[] = {{"start_%s", "start_", ""},
                    {"stop_%s", "stop_", ""},
                    {"restart_%s", "restart_", ""},
                    {"%s_main", "", "_main"}};
    for (const auto &p : patterns) {
        for (size_t length = 0; length <= 100; ++length) {
            SCOPED_TRACE(std::string(p.pattern) + " with " + std::to_string(length));
            auto service = service_name(length);
            guarded_buffer b;
            memset(&b, GUARD, sizeof b);
            format_entry_name(b.name, p.pattern, service.get());
            expect_guards_intact(b);
            EXPECT_EQ(b.name, (p.prefix + std::string(service.get()) + p.suffix).substr(0, 63));
        }
    }
}

TEST(entry_name_test, prefixed_names_are_bounded_terminated_and_cut_at_63)
{
    for (const char *prefix : {"startadv_", "stopadv_"}) {
        for (size_t length = 0; length <= 100; ++length) {
            SCOPED_TRACE(std::string(prefix) + " with " + std::to_string(length));
            auto service = service_name(length);
            guarded_buffer b;
            memset(&b, GUARD, sizeof b);
            prefixed_entry_name(b.name, prefix, service.get());
            expect_guards_intact(b);
            ASSERT_NE(memchr(b.name, '\0', sizeof b.name), nullptr) << "not terminated";
            EXPECT_EQ(b.name, (prefix + std::string(service.get())).substr(0, 63));
        }
    }
}

TEST(entry_name_test, the_required_service_name)
{
    char name[ENTRY_NAME_SIZE];
    format_entry_name(name, "start_%s", "wan_redial");
    EXPECT_STREQ(name, "start_wan_redial");
}

} // namespace
