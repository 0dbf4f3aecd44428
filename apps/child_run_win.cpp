#include <process.h>
#include <stdlib.h>

#include <iostream>
#include <string>

#include "apps/child_run.h"

namespace vh2 {

namespace {

std::wstring wide(const std::string& text) {
  // The names and values given here are ASCII or a path; a path is passed as
  // its native wide form by the caller's std::filesystem::path.
  return std::wstring(text.begin(), text.end());
}

// One argument as the C runtime of the child splits it again.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
      out += c;
      slashes = 0;
      continue;
    } else {
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, L'\\');
  return out + L"\"";
}

}  // namespace

int run_child(const std::filesystem::path& program, const std::vector<std::string>& args, const EnvChanges& env) {
  for (const auto& [name, value] : env) {
    // An empty value removes the variable.
    _wputenv_s(wide(name).c_str(), value ? std::filesystem::path(*value).wstring().c_str() : L"");
  }
  std::vector<std::wstring> texts{quoted(program.wstring())};
  for (const auto& a : args) texts.push_back(quoted(wide(a)));
  std::vector<const wchar_t*> argv;
  for (const auto& t : texts) argv.push_back(t.c_str());
  argv.push_back(nullptr);
  const intptr_t code = _wspawnv(_P_WAIT, program.wstring().c_str(), argv.data());
  if (code == -1) {
    std::cerr << "Could not start " << program.string() << std::endl;
    return 1;
  }
  return static_cast<int>(code);
}

}  // namespace vh2
