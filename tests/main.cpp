// The suite's main: GoogleTest's, with a note of why each skipped test was
// skipped, a file a test in TRIMSHIFT_SKIPS (the build's Testing/skips),
// which the test Skips.Reasons reads after the suite: CTest's own summary
// says only that a test was skipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class SkipNotes : public testing::EmptyTestEventListener {
    std::string reason;

    void OnTestStart(const testing::TestInfo& /*test*/) override { reason.clear(); }

    void OnTestPartResult(const testing::TestPartResult& part) override {
        if (part.skipped()) reason = part.message();
    }

    // The test's note goes once it has run without skipping.
    void OnTestEnd(const testing::TestInfo& test) override {
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        std::string path = std::string(TRIMSHIFT_SKIPS) + "/" + name;
        if (!test.result()->Skipped()) {
            std::remove(path.c_str());
            return;
        }
        if (std::FILE* f = std::fopen(path.c_str(), "w")) {
            std::fprintf(f, "%s.%s: %s\n", test.test_suite_name(), test.name(),
                         reason.empty() ? "no reason given" : reason.c_str());
            std::fclose(f);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SkipNotes);
    return RUN_ALL_TESTS();
}
