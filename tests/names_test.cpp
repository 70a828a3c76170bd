// File names and offsets in any script, on the real binary: the Windows
// build must open and show every name that the Linux build does, and read
// every offset as it does, bit for bit.

#include "support.h"

#include <algorithm>
#include <bit>
#include <filesystem>

namespace {

class Names : public TempDirTest {};

std::string Repeat(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += text;
    return out;
}

// The names in the folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t Characters(const std::string& utf8) {
    return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST_F(Names, AnyScriptAsInputAndOutput) {
    struct Case {
        const char* what;
        std::string folder; // under the test's folder
        std::string in, out;
    };
    // Three folders of 80 Cyrillic letters: more than 260 characters in all.
    std::string deep = Repeat(Repeat("папка", 16) + "/", 3);
    const Case cases[] = {
        {"Cyrillic", "", "модель Ü.3do", "вывод.3do"},
        {"Chinese", "", "模型.3do", "输出 模型.3do"},
        {"emoji, outside the Basic Multilingual Plane", "", "🚀 ship.3do", "🛸.3do"},
        {"spaces", "", "my ship .3do", " out put.3do"},
        {"folders in Greek and Japanese", "Μοντέλα/モデル", "α.3do", "β.3do"},
        {"a path over 260 characters", deep, "модель.3do", "вывод.3do"},
    };
    Shifted want = Shift(SampleModel());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = dir + "/" + std::to_string(n++);
        if (!c.folder.empty()) folder += "/" + c.folder;
        std::filesystem::create_directories(folder);
        std::string in = folder + "/" + c.in;
        std::string out = folder + "/" + c.out;
        if (c.folder == deep) {
            EXPECT_GT(Characters(out), 260u);
        }
        WriteBytes(in, SampleModel());
        ExpectResult(RunTool(ArgsFor(in, out)), want.report, "", 0);
        // The output is there under exactly its name, and nothing else is.
        std::vector<std::string> both = {c.in, c.out};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(Listing(folder), both);
        EXPECT_TRUE(ReadBytes(out) == want.out);
        EXPECT_TRUE(ReadBytes(in) == SampleModel());
    }
}

// The message shows the name as given, in UTF-8: here its bytes spelt out.
TEST_F(Names, NameThatCannotBeOpenedIsShownAsGiven) {
    const std::string missing = "\xD0\xBD\xD0\xB5\xD1\x82 \xE6\x96\x87\xE4\xBB\xB6 "
                                "\xF0\x9F\x9A\x80.3do"; // "нет 文件 🚀.3do"
    RunResult r = RunTool({Path(missing), Path("вывод.3do"), "0", "0", "0"});
    ExpectResult(r, "", "Cannot open file: " + dir + "/" + missing + "\n", 0);
    EXPECT_FALSE(Exists(Path("вывод.3do")));

    WriteBytes(Path("модель.3do"), SampleModel());
    std::string out = Path("нет папки/вывод.3do");
    r = RunTool({Path("модель.3do"), out, "0", "0", "0"});
    ExpectResult(r, "", "Cannot open file: " + out + "\n", 0);
}

// Windows finds a file by its name in any letter case, so there the name
// in other case is the input itself; Linux keeps such names apart.
TEST_F(Names, NameInOtherLetterCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ship.3do", "SHIP.3DO"},
        {"Модель.3do", "мОДЕЛЬ.3DO"},
    };
    Shifted want = Shift(SampleModel(), 1, 2, 3);
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(out);
        WriteBytes(Path(in), SampleModel());
        RunResult r = RunTool({Path(in), Path(out), "1", "2", "3"});
        if (RunsUnder("wine")) {
            ExpectResult(r, "", "Input and output are the same file: " + Path(out) + "\n", 0);
        } else {
            ExpectResult(r, want.report, "", 0);
            EXPECT_TRUE(ReadBytes(Path(out)) == want.out);
        }
        EXPECT_TRUE(ReadBytes(Path(in)) == SampleModel());
    }
}

// Only the ASCII characters of the offset syntax make a number: a
// lookalike from another script ends it, as any other character does.
TEST_F(Names, OffsetsWithLookalikeCharacters) {
    struct Case {
        const char* text;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"１.５", 0x00000000}, // fullwidth digits
        {"－1", 0x00000000},   // fullwidth minus
        {"−1", 0x00000000},    // minus sign U+2212
        {"-３", 0x80000000},   // a minus, then a fullwidth digit
        {"1.5х", 0x3FC00000},  // Cyrillic ha after the digits
        {"2е3", 0x40000000},   // Cyrillic ie where the exponent would be
        {"2ｅ3", 0x40000000},  // fullwidth e
        {"\u00A0"
         "7",
         0x00000000},      // a no-break space is not white space
        {"٣", 0x00000000}, // Arabic-Indic three
        {"𝟏", 0x00000000}, // mathematical one, outside the BMP
        {"-𝟏", 0x80000000},
    };
    // Negative zero coordinates show the sign of a zero offset.
    Bytes in;
    const std::uint32_t header[3] = {7, 8, 9};
    RecordBits records[32];
    for (int i = 0; i < 32; i++) records[i] = {0x80000000, FloatBits(float(i)), 0x80000000, 0};
    PutBlock(&in, header, records);
    WriteBytes(Path("in.3do"), in);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float d = std::bit_cast<float>(c.bits);
        Shifted want = Shift(in, d, 0.5f, d);
        RunResult r = RunTool({Path("in.3do"), Path("out.3do"), c.text, "0.5", c.text});
        ExpectResult(r, want.report, "", 0);
        EXPECT_TRUE(ReadBytes(Path("out.3do")) == want.out);
    }
    RunResult r = RunTool({Path("in.3do"), Path("out.3do"), "0", "-ＩＮＦ", "+NAN"});
    ExpectResult(r, "", "Offset out of range: +NAN\n", 0);
    r = RunTool({Path("in.3do"), Path("out.3do"), "0", "-ＩＮＦ", "-НАН"});
    ExpectResult(r, Shift(in, 0, -0.0f, -0.0f).report, "", 0);
}

// A name that is not UTF-8, as only Linux allows: the tool opens it as the
// bytes it is, and names it so. Node reads its arguments as UTF-8, each
// byte that is no UTF-8 becoming U+FFFD, so under Node the name reaches
// the tool altered and the tool says it cannot open it.
TEST_F(Names, BytesThatAreNoUtf8) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows names are Unicode";
    const std::string in = Path("model \xFF\xFE.3do"), out = Path("out \xC0.3do");
    // Files named as those names read with U+FFFD for each byte that is
    // not UTF-8, which the tool must never take for them.
    const std::string decoyIn = Path("\xEF\xBF\xBD"), decoyOut = Path("out \xEF\xBF\xBD.3do");
    const Bytes decoy = Words(40, 9);
    WriteBytes(in, SampleModel());
    WriteBytes(decoyIn, decoy);
    WriteBytes(decoyOut, decoy);
    RunResult r = RunTool(ArgsFor(in, out));
    Shifted want = Shift(SampleModel());
    ExpectResult(r, want.report, "", 0);
    EXPECT_TRUE(ReadBytes(out) == want.out);
    r = RunTool(ArgsFor(Path("\xFF"), Path("\xFE")));
    ExpectResult(r, "", "Cannot open file: " + Path("\xFF") + "\n", 0);
    r = RunTool(ArgsFor(in, Path("\xFE")));
    ExpectResult(r, want.report, "", 0);
    EXPECT_TRUE(ReadBytes(Path("\xFE")) == want.out);
    EXPECT_TRUE(ReadBytes(decoyIn) == decoy && ReadBytes(decoyOut) == decoy)
        << "a look-alike name was written";
}

} // namespace
