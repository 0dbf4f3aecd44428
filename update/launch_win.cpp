// Starting the hand-off on Windows: no console window, no inherited handles.
#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "update/handoff.h"
#include "update/update_setup.h"

namespace vh2::update {

std::int64_t current_process_id() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

namespace {

// One argument in the quoting CommandLineToArgvW reads back.
std::wstring quote_argument(const std::wstring& arg) {
  // An empty argument still gets its pair of quotes, or it would vanish from the command line and
  // shift those after it.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      // Backslashes are special only before a quote: each is doubled and one more escapes the
      // quote, so one backslash and a quote become three backslashes and a quote.
      out.append(backslashes * 2 + 1, L'\\');
      out += c;
      backslashes = 0;
    } else {
      out.append(backslashes, L'\\');
      out += c;
      backslashes = 0;
    }
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

void start_detached(const std::vector<fs::path>& argv, const fs::path& working_dir) {
  std::wstring command;
  for (const auto& a : argv) {
    if (!command.empty()) command += L' ';
    command += quote_argument(a.wstring());
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring dir = working_dir.wstring();
  // With no application name given, Windows takes the program from the first quoted argument. The
  // command line must be a writable buffer, because CreateProcessW may change it.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
                      nullptr, dir.c_str(), &si, &pi)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "could not start PowerShell");
  }
  // Closing these handles only gives up this process's hold on the child, which runs on.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace vh2::update
