// Test helper: replaces the report at argv[1] and, with its temporary file
// written and listed, creates the file argv[2], presses Ctrl-C on its own
// console (as a user at it would) and waits to be ended.
#include <windows.h>

#include <string>

#include "report_file.h"

namespace {
std::wstring ready;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    ready = argv[2];
    std::string report;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
    report.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, report.data(), n, nullptr, nullptr);
    report.resize(report.size() - 1);
    hx::while_temporary_is_live = [] {
        ::CloseHandle(::CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) ::ExitProcess(3);
        ::Sleep(INFINITE);
    };
    hx::Treport_file file;
    file.write("new\r\n");
    // Reached only when Ctrl-C did not end the process.
    return file.commit(report) == 0 ? 10 : 11;
}
