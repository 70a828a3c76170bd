// The entry point on Windows. Windows hands main its arguments in the ANSI
// code page, which loses the characters it lacks and maps lookalikes to
// ASCII (a fullwidth digit becomes a digit): a name could open another
// file, and an offset mean something else than on Linux. The UTF-16
// arguments of wmain are as typed; the run takes them in UTF-8.

#include "trimshift.h"
#include "utf8.h"

#include <cwchar>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    std::vector<char*> argv;
    for (int i = 0; i < argc; i++) {
        std::u16string units(wargv[i], wargv[i] + wcslen(wargv[i]));
        args.push_back(Utf8FromUtf16(units));
    }
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return Trimshift(argc, argv.data());
}
