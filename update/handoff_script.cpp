/*
 * Builds the hand-off script as text, in a PowerShell and a POSIX sh form, without touching the
 * disk. Each form starts with the values as quoted assignments and goes on with fixed text that
 * uses those variables. Every path passes through the quoting function of its shell, which keeps a
 * folder name from being read as script. Both forms follow the same course, so a change to the
 * waiting, retrying or restoring in one usually belongs in the other.
 */
#include "update/handoff_script.h"

namespace vh2::update {

// Walks the bytes and doubles each quote it meets, so it's becomes 'it''s'. Comparing bytes is
// enough, because in UTF-8 one character's sequence cannot begin in the middle of another's.
std::string powershell_quote(const std::string& text) {
  static const std::string typographic[] = {"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B"};
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\'') {
      out += "''";
      ++i;
      continue;
    }
    bool matched = false;
    for (const auto& q : typographic) {
      if (text.compare(i, q.size(), q) == 0) {
        out += q + q;
        // Skips the whole three-byte quote; stepping by one would copy its remaining bytes a
        // second time.
        i += q.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += text[i++];
  }
  return out + "'";
}

// The @( ) keeps a single item an array. Without it, $files + $removals with one name in each
// would join the two names into one string.
std::string powershell_array(const std::vector<std::string>& items) {
  std::string out = "@(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += powershell_quote(items[i]);
  }
  return out + ")";
}

std::string powershell_script(const HandoffValues& v) {
  std::string s;
  s += "# Puts a downloaded update of Vesper Hollow II in place once the game has closed.\r\n";
  s += "$ErrorActionPreference = 'Stop'\r\n";
  // Not named $pid, because PowerShell keeps that name for its own process.
  s += "$gamePid = " + std::to_string(v.pid) + "\r\n";
  s += "$install = " + powershell_quote(v.install) + "\r\n";
  s += "$payload = " + powershell_quote(v.payload) + "\r\n";
  s += "$backup = " + powershell_quote(v.backup) + "\r\n";
  s += "$staging = " + powershell_quote(v.staging) + "\r\n";
  s += "$exe = " + powershell_quote(v.executable) + "\r\n";
  s += "$logFile = " + powershell_quote(v.log_file) + "\r\n";
  s += "$files = " + powershell_array(v.files) + "\r\n";
  s += "$removals = " + powershell_array(v.removals) + "\r\n";
  s += "$attempts = " + std::to_string(v.attempts) + "\r\n";
  // Waits at most 900 times 100 ms, about 90 seconds, and then goes on even if the game still
  // runs; a locked file then shows up as a failed attempt. Each attempt starts again from the
  // first file, and removals come after all copies. When all attempts fail, the saved files are
  // copied back, the game is started and the script exits before the cleanup, so the staging
  // folder stays.
  s += R"PS(
function Write-Log([string]$text) {
  try {
    $line = (Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' hand-off: ' + $text + "`r`n"
    [System.IO.File]::AppendAllText($logFile, $line, (New-Object System.Text.UTF8Encoding($false)))
  } catch { }
}

Write-Log 'waiting for the game to close'
for ($i = 0; $i -lt 900; $i++) {
  if ($gamePid -le 0 -or -not (Get-Process -Id $gamePid -ErrorAction SilentlyContinue)) { break }
  Start-Sleep -Milliseconds 100
}
Start-Sleep -Milliseconds 500

$installed = $false
for ($attempt = 1; $attempt -le $attempts; $attempt++) {
  try {
    foreach ($file in $files) {
      $source = Join-Path $payload $file
      $target = Join-Path $install $file
      [System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($target)) | Out-Null
      Copy-Item -LiteralPath $source -Destination $target -Force
      if ((Get-Item -LiteralPath $source).Length -ne (Get-Item -LiteralPath $target).Length) { throw "incomplete: $file" }
    }
    foreach ($file in $removals) {
      $target = Join-Path $install $file
      if (Test-Path -LiteralPath $target) { Remove-Item -LiteralPath $target -Force }
    }
    $installed = $true
    break
  } catch {
    Write-Log ("attempt $attempt failed: " + $_.Exception.Message)
    if ($attempt -lt $attempts) { Start-Sleep -Seconds 1 }
  }
}

if (-not $installed) {
  Write-Log 'could not put the update in; putting the old files back'
  foreach ($file in @($files + $removals)) {
    try {
      $saved = Join-Path $backup $file
      if (Test-Path -LiteralPath $saved) { Copy-Item -LiteralPath $saved -Destination (Join-Path $install $file) -Force }
    } catch { }
  }
  Start-Process -FilePath $exe -WorkingDirectory $install
  exit 1
}

Write-Log 'installed; starting the game'
Start-Process -FilePath $exe -WorkingDirectory $install
Start-Sleep -Milliseconds 500
try { Remove-Item -LiteralPath $staging -Recurse -Force } catch { }
)PS";
  // The lines above end in CR LF but the fixed block has bare LF. A CR is added only where none
  // comes before, so both end up as one CR LF and none is doubled.
  std::string crlf;
  for (char c : s) {
    if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// Nothing but the quote itself is special inside single quotes, so dollar signs, spaces and
// backslashes pass unchanged. A quote closes the string, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// POSIX sh has no arrays, so the file lists are written out as one command per file inside the
// functions attempt and restore_all.
std::string posix_script(const HandoffValues& v) {
  std::string s;
  s += "#!/bin/sh\n";
  s += "# Puts a downloaded update of Vesper Hollow II in place once the game has closed.\n";
  s += "game_pid=" + std::to_string(v.pid) + "\n";
  s += "install=" + shell_quote(v.install) + "\n";
  s += "payload=" + shell_quote(v.payload) + "\n";
  s += "backup=" + shell_quote(v.backup) + "\n";
  s += "staging=" + shell_quote(v.staging) + "\n";
  s += "exe=" + shell_quote(v.executable) + "\n";
  s += "log_file=" + shell_quote(v.log_file) + "\n";
  s += "attempts=" + std::to_string(v.attempts) + "\n";
  // The put and drop functions leave their reason in error, a variable shared with the loop that
  // logs it. A file already gone counts as dropped, so a second attempt can pass over removals the
  // first one made. The lone colon in attempt keeps the function valid when both lists are empty,
  // as sh does not accept an empty body.
  s += R"SH(
log() {
  printf '%s hand-off: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >> "$log_file" 2>/dev/null || true
}

# Copies one listed file in beside its target, then renames it over the target,
# so a running program keeps its old copy and the new one keeps its mode.
put() {
  src="$payload/$1"
  dst="$install/$1"
  mkdir -p "$(dirname "$dst")" 2>/dev/null || { error="could not make the folder of $1"; return 1; }
  if [ -d "$dst" ] && [ ! -L "$dst" ]; then error="a folder is in the way: $1"; return 1; fi
  if ! cp -f "$src" "$dst.vh2-new" 2>/dev/null; then
    rm -f "$dst.vh2-new" 2>/dev/null; error="could not copy $1"; return 1
  fi
  if ! mv -f "$dst.vh2-new" "$dst" 2>/dev/null; then
    rm -f "$dst.vh2-new" 2>/dev/null; error="could not replace $1"; return 1
  fi
  if [ "$(wc -c < "$src")" -ne "$(wc -c < "$dst")" ]; then error="incomplete: $1"; return 1; fi
  return 0
}

drop() {
  if [ -e "$install/$1" ] || [ -L "$install/$1" ]; then
    rm -f "$install/$1" 2>/dev/null || { error="could not remove $1"; return 1; }
  fi
  return 0
}

restore() {
  if [ -f "$backup/$1" ]; then
    mkdir -p "$(dirname "$install/$1")" 2>/dev/null
    cp -pf "$backup/$1" "$install/$1.vh2-new" 2>/dev/null && mv -f "$install/$1.vh2-new" "$install/$1" 2>/dev/null
    rm -f "$install/$1.vh2-new" 2>/dev/null
  fi
  return 0
}

start_game() {
  (cd "$install" && exec "$exe") </dev/null >/dev/null 2>&1 &
}

attempt() {
  :
)SH";
  // The first failure ends the attempt, so removals start only once every file is in place. A line
  // reads: put 'data/a.bin' || return 1.
  for (const auto& f : v.files) s += "  put " + shell_quote(f) + " || return 1\n";
  for (const auto& f : v.removals) s += "  drop " + shell_quote(f) + " || return 1\n";
  s += "}\n\nrestore_all() {\n  :\n";
  // No return on failure here: one file that cannot be restored must not keep the others from
  // being put back.
  for (const auto& f : v.files) s += "  restore " + shell_quote(f) + "\n";
  for (const auto& f : v.removals) s += "  restore " + shell_quote(f) + "\n";
  // kill -0 sends no signal and only tests whether the process is there; 900 rounds of 0.1 s make
  // about 90 seconds. The script lies in the staging folder it deletes, so that deletion is the
  // last thing before the exit. A failed update exits earlier and keeps the folder with its
  // backup.
  s += R"SH(}

log 'waiting for the game to close'
i=0
while [ "$i" -lt 900 ] && [ "$game_pid" -gt 0 ] && kill -0 "$game_pid" 2>/dev/null; do
  sleep 0.1
  i=$((i + 1))
done
sleep 0.5

n=1
installed=0
while [ "$n" -le "$attempts" ]; do
  error=''
  if attempt; then installed=1; break; fi
  log "attempt $n failed: $error"
  if [ "$n" -lt "$attempts" ]; then sleep 1; fi
  n=$((n + 1))
done

if [ "$installed" -ne 1 ]; then
  log 'could not put the update in; putting the old files back'
  restore_all
  start_game
  exit 1
fi

log 'installed; starting the game'
start_game
sleep 0.5
rm -rf "$staging" 2>/dev/null
exit 0
)SH";
  return s;
}

}  // namespace vh2::update
