#include "messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Each message is known by a name of its own, by the text itself: a copy
// of its characters, or any other text, is no message.
TEST(Messages, EachIsKnownByItsName) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < kMessageCount; i++) {
        const NamedMessage& m = kMessages[i];
        EXPECT_TRUE(names.insert(m.name).second) << "two messages named " << m.name;
        const char* name = MessageName(m.text);
        EXPECT_STREQ(name ? name : "(none)", m.name);
        std::string copy = m.text;
        EXPECT_EQ(MessageName(copy.c_str()), nullptr) << copy;
    }
    for (Outcome outcome : {Outcome::ReadFailed, Outcome::ReadFailedInBlock, Outcome::WriteFailed,
                            Outcome::WriteFailedInBlock}) {
        EXPECT_NE(MessageName(AbortMessage(outcome)), nullptr);
    }
    EXPECT_EQ(AbortMessage(Outcome::Done), nullptr);
    EXPECT_EQ(MessageName(nullptr), nullptr);
}

} // namespace
