/* A stand-in for the NVDA controller client: the four functions of the real
 * client, answering as told by environment variables, and a log of the calls.
 *   VH2_NVDA_RUNNING      "1": testIfRunning answers 0 (running); anything else 1
 *   VH2_NVDA_SPEAK_RESULT the number speakText answers (default 0)
 *   VH2_NVDA_LOG          a file that each call is appended to, one a line */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char call_log[8192];

static void log_call(const char* what, const uint16_t* text) {
  size_t n = strlen(call_log);
  size_t start_at = n;
  if (n + 8 >= sizeof call_log) return;
  n += (size_t)snprintf(call_log + n, sizeof call_log - n, "%s", what);
  if (text) {
    call_log[n++] = '(';
    /* UTF-16 to UTF-8, enough for the test texts */
    for (; *text && n + 6 < sizeof call_log; ++text) {
      uint32_t c = *text;
      if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
        ++text;
      }
      if (c < 0x80) call_log[n++] = (char)c;
      else if (c < 0x800) { call_log[n++] = (char)(0xC0 | (c >> 6)); call_log[n++] = (char)(0x80 | (c & 0x3F)); }
      else if (c < 0x10000) {
        call_log[n++] = (char)(0xE0 | (c >> 12)); call_log[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
        call_log[n++] = (char)(0x80 | (c & 0x3F));
      } else {
        call_log[n++] = (char)(0xF0 | (c >> 18)); call_log[n++] = (char)(0x80 | ((c >> 12) & 0x3F));
        call_log[n++] = (char)(0x80 | ((c >> 6) & 0x3F)); call_log[n++] = (char)(0x80 | (c & 0x3F));
      }
    }
    call_log[n++] = ')';
  }
  call_log[n++] = ';';
  call_log[n] = 0;
  /* A process under test can leave its calls in a file, one per line. */
  const char* file = getenv("VH2_NVDA_LOG");
  if (file && *file) {
    FILE* f = fopen(file, "a");
    if (f) {
      const char* start = call_log + start_at;
      fprintf(f, "%.*s\n", (int)(strlen(start) - 1), start);
      fclose(f);
    }
  }
}

uint32_t nvdaController_testIfRunning(void) {
  const char* v = getenv("VH2_NVDA_RUNNING");
  log_call("test", 0);
  return (v && strcmp(v, "1") == 0) ? 0u : 1u;
}

uint32_t nvdaController_speakText(const uint16_t* text) {
  const char* v = getenv("VH2_NVDA_SPEAK_RESULT");
  log_call("speak", text);
  return v ? (uint32_t)strtoul(v, 0, 10) : 0u;
}

uint32_t nvdaController_cancelSpeech(void) {
  log_call("cancel", 0);
  return 0;
}

uint32_t nvdaController_brailleMessage(const uint16_t* text) {
  log_call("braille", text);
  return 0;
}

/* Not part of the client: lets the test read and clear the log. */
const char* nvda_double_log(void) { return call_log; }
void nvda_double_reset(void) { call_log[0] = 0; }
