#include "messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Each message, as printed (its "%s" filled in), is known by its own name,
// and nothing else is taken for one.
TEST(Messages, EachIsKnownByItsName) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < kMessageCount; i++) {
        const NamedMessage& m = kMessages[i];
        EXPECT_TRUE(names.insert(m.name).second) << "two messages named " << m.name;
        for (const char* filler : {"", "in.3do", "%s", "Cannot open file: x"}) {
            char printed[512];
            std::snprintf(printed, sizeof printed, m.text, filler);
            const char* name = MessageNameOf(printed);
            EXPECT_STREQ(name ? name : "(none)", m.name) << printed;
        }
    }
    for (const char* other : {"", "converting...\n", "Cannot open file", "Cannot open file: x",
                              "ERROR reading 3DO file !\n", "Offset out of range: 1\nmore"}) {
        EXPECT_EQ(MessageNameOf(other), nullptr) << other;
    }
}

} // namespace
