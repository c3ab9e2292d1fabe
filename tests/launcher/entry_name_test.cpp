// SPDX-License-Identifier: ISC
// Unit test of the forming of entry-point names: the result must be the
// prefix, the service name and the suffix, cut to 63 characters,
// terminated, and nothing outside the 64-byte buffer may be touched.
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

TEST(entry_name_test, names_are_bounded_terminated_and_cut_at_63_characters)
{
    const struct {
        entry_pattern pattern;
        const char *prefix, *suffix;
    } patterns[] = {{START_ENTRY, "start_", ""},       {STOP_ENTRY, "stop_", ""},
                    {RESTART_ENTRY, "restart_", ""},   {MAIN_ENTRY, "", "_main"},
                    {STARTADV_ENTRY, "startadv_", ""}, {STOPADV_ENTRY, "stopadv_", ""}};
    for (const auto &p : patterns) {
        for (size_t length = 0; length <= 100; ++length) {
            SCOPED_TRACE(std::string(p.prefix) + "%s" + p.suffix + " with " + std::to_string(length));
            auto service = service_name(length);
            guarded_buffer b;
            memset(&b, GUARD, sizeof b);
            format_entry_name(b.name, p.pattern, service.get());
            expect_guards_intact(b);
            ASSERT_NE(memchr(b.name, '\0', sizeof b.name), nullptr) << "not terminated";
            EXPECT_EQ(b.name, (p.prefix + std::string(service.get()) + p.suffix).substr(0, 63));
        }
    }
}

TEST(entry_name_test, the_required_service_name)
{
    char name[ENTRY_NAME_SIZE];
    format_entry_name(name, START_ENTRY, "wan_redial");
    EXPECT_STREQ(name, "start_wan_redial");
}

} // namespace
