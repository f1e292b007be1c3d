/* Exported functions that the kernel tests call as an agent script's native calls:
   LONG, STRING and VOID results, no parameters up to twenty, mixed parameter kinds. */
#include <ctype.h>
#include <stddef.h>
#include <string.h>

static int touches = 0;
static char shouted[256];

int nalo_test_answer(void) { return 42; }

int nalo_test_negative(void) { return -7; }

/* 1*a1 + 2*a2 + ... + 20*a20: every argument must arrive in its own place. */
int nalo_test_weighted_sum(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
                           int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19,
                           int a20) {
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 +
           11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16 + 17 * a17 + 18 * a18 +
           19 * a19 + 20 * a20;
}

const char* nalo_test_greeting(void) { return "hello from native code"; }

const char* nalo_test_nothing(void) { return NULL; }

/* The text in capitals (at most 255 bytes of it). */
const char* nalo_test_shout(const char* text) {
    size_t i = 0;
    for (; text[i] != '\0' && i < sizeof shouted - 1; ++i) shouted[i] = (char)toupper((unsigned char)text[i]);
    shouted[i] = '\0';
    return shouted;
}

void nalo_test_touch(void) { ++touches; }

int nalo_test_touch_count(void) { return touches; }

/* Where `needle` occurs in `text` at or after byte `from`, plus `bias`; -1 when nowhere. */
int nalo_test_find(const char* text, int from, const char* needle, int bias) {
    if (from < 0 || (size_t)from > strlen(text)) return -1;
    const char* found = strstr(text + from, needle);
    return found == NULL ? -1 : (int)(found - text) + bias;
}
