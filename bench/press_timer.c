/* Times presses of Ctrl+Shift+R from outside Tavro, for bench/hotkey_to_corrected.sh. It stays
 * running so that no program start falls inside the timed span: for every line read on stdin it
 * notes the time, sends the chord through XTest and waits (inotify, so the end is noticed at once)
 * until Tavro's diagnostic log gains "Paste completed" or a "Tray error status" line. It answers
 *   "ok <start µs> <end µs>"  or  "error <start µs> <end µs>"  or  "timeout"
 * with CLOCK_MONOTONIC microseconds.   usage: press_timer LOG_FILE [KEYS_FIFO]
 * With KEYS_FIFO the chord is written there as "ctrl+shift+r" instead, for the resident Wayland test
 * keyboard (tests/e2e/wayland_test_keyboard) that reads it: no X display is used then. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

enum { kTimeoutMs = 30000 };

static long long now_us(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static void send_chord(Display *display) {
  const KeySym keys[] = {XK_Control_L, XK_Shift_L, XK_r};
  for (int i = 0; i < 3; ++i) XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), True, 0);
  for (int i = 2; i >= 0; --i) XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, 0);
  XFlush(display);
}

/* The chord through the Wayland test keyboard's FIFO, which it reads line by line. */
static int send_chord_line(FILE *keys) {
  return fputs("ctrl+shift+r\n", keys) >= 0 && fflush(keys) == 0;
}

static off_t file_size(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 ? info.st_size : 0;
}

/* 1 for "Paste completed", 2 for an error status, 0 while neither has been appended after <from>. */
static int outcome_after(const char *path, off_t from) {
  FILE *log = fopen(path, "r");
  if (log == NULL) return 0;
  fseeko(log, from, SEEK_SET);
  char line[4096];
  int outcome = 0;
  while (outcome == 0 && fgets(line, sizeof line, log) != NULL) {
    if (strstr(line, "| Paste completed\n") != NULL) outcome = 1;
    if (strstr(line, "| Tray error status: ") != NULL) outcome = 2;
  }
  fclose(log);
  return outcome;
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s LOG_FILE [KEYS_FIFO]\n", argv[0]);
    return 2;
  }
  FILE *keys = NULL;
  Display *display = NULL;
  if (argc == 3) {
    keys = fopen(argv[2], "w");
    if (keys == NULL) {
      fprintf(stderr, "press_timer: cannot open %s\n", argv[2]);
      return 1;
    }
  } else if ((display = XOpenDisplay(NULL)) == NULL) {
    fprintf(stderr, "press_timer: cannot open the display\n");
    return 1;
  }
  int notify = inotify_init1(IN_NONBLOCK);
  if (notify < 0 || inotify_add_watch(notify, argv[1], IN_MODIFY) < 0) {
    fprintf(stderr, "press_timer: cannot watch %s (it must exist)\n", argv[1]);
    return 1;
  }
  char request[256];
  char events[4096];
  while (fgets(request, sizeof request, stdin) != NULL) {
    while (read(notify, events, sizeof events) > 0) {
    }
    const off_t from = file_size(argv[1]);
    const long long start = now_us();
    if (keys != NULL) {
      if (!send_chord_line(keys)) {
        fprintf(stderr, "press_timer: cannot write to %s\n", argv[2]);
        return 1;
      }
    } else {
      send_chord(display);
    }
    int outcome = 0;
    while ((outcome = outcome_after(argv[1], from)) == 0 && now_us() - start < kTimeoutMs * 1000LL) {
      struct pollfd wait_for = {.fd = notify, .events = POLLIN};
      if (poll(&wait_for, 1, 100) > 0) {
        while (read(notify, events, sizeof events) > 0) {
        }
      }
    }
    const long long end = now_us();
    if (outcome == 0) {
      printf("timeout\n");
    } else {
      printf("%s %lld %lld\n", outcome == 1 ? "ok" : "error", start, end);
    }
    fflush(stdout);
  }
  if (display != NULL) XCloseDisplay(display);
  if (keys != NULL) fclose(keys);
  return 0;
}
