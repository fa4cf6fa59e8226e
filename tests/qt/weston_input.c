/* A weston module for the tests on Wayland: a seat of its own, with a keyboard and a pointer,
 * driven by lines written to the FIFO $QUWEI_WESTON_INPUT/in, with its answers appended to
 * $QUWEI_WESTON_INPUT/out. What it sends goes through weston as a device's input does: the
 * shell's click-to-activate, the keyboard focus, then wl_keyboard and wl_pointer to the client.
 *   windows              one line per mapped window: "window <x> <y> <width> <height> <title>"
 *   click <x> <y> <title>  a left click at that place of the window's surface
 *   key <code>           an evdev key code pressed and released (1 Esc, 15 Tab, 57 space)
 *   focus                "focus <title>": the window with the keyboard focus
 *   give-focus <title>   the keyboard focus to that window, as a window manager may give it
 *                        (desktop-shell's click on a window gives it to its child window)
 * Every command ends with the line "done". Written against libweston 10 (Debian 12) and 14
 * (Debian 13): positions became weston_coord_global in 12, and libweston-desktop became a part
 * of libweston in 13. */
#include <fcntl.h>
#include <libweston/libweston.h>
#include <libweston/version.h>
#if WESTON_VERSION_MAJOR >= 13
#include <libweston/desktop.h>
#else
#include <libweston-desktop/libweston-desktop.h>
#endif
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-server.h>

/* What a backend calls for its input devices; libweston exports these, its installed headers
 * leave them out (they are in its backend.h). */
void weston_seat_init(struct weston_seat* seat, struct weston_compositor* ec,
                      const char* seat_name);
int weston_seat_init_pointer(struct weston_seat* seat);
int weston_seat_init_keyboard(struct weston_seat* seat, struct xkb_keymap* keymap);
void notify_key(struct weston_seat* seat, const struct timespec* time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
#if WESTON_VERSION_MAJOR >= 12
void notify_motion_absolute(struct weston_seat* seat, const struct timespec* time,
                            struct weston_coord_global pos);
#else
void notify_motion_absolute(struct weston_seat* seat, const struct timespec* time, double x,
                            double y);
#endif
void notify_button(struct weston_seat* seat, const struct timespec* time, int32_t button,
                   enum wl_pointer_button_state state);
void notify_pointer_frame(struct weston_seat* seat);

struct input {
  struct weston_compositor* compositor;
  struct weston_seat seat;
  int in;
  FILE* out;
  char line[4096];
  size_t used;
};

static const char* TitleOf(struct weston_surface* surface) {
  struct weston_desktop_surface* desktop =
      surface ? weston_surface_get_desktop_surface(surface) : NULL;
  const char* title = desktop ? weston_desktop_surface_get_title(desktop) : NULL;
  return title ? title : "";
}

/* The top left corner of a view on the screen. */
static void PositionOf(struct weston_view* view, double* x, double* y) {
#if WESTON_VERSION_MAJOR >= 12
  const struct weston_coord_global at = weston_view_get_pos_offset_global(view);
  *x = at.c.x;
  *y = at.c.y;
#else
  *x = view->geometry.x;
  *y = view->geometry.y;
#endif
}

static void MovePointerTo(struct weston_seat* seat, const struct timespec* time, double x,
                          double y) {
#if WESTON_VERSION_MAJOR >= 12
  struct weston_coord_global at;
  at.c = weston_coord(x, y);
  notify_motion_absolute(seat, time, at);
#else
  notify_motion_absolute(seat, time, x, y);
#endif
}

static struct weston_view* ViewOf(struct input* input, const char* title) {
  struct weston_view* view;
  wl_list_for_each(view, &input->compositor->view_list, link) {
    if (weston_view_is_mapped(view) && strcmp(TitleOf(view->surface), title) == 0) return view;
  }
  return NULL;
}

static void Run(struct input* input, char* command) {
  struct timespec now;
  weston_compositor_get_time(&now);
  int x, y, n;
  unsigned code;
  if (strcmp(command, "windows") == 0) {
    struct weston_view* view;
    wl_list_for_each(view, &input->compositor->view_list, link) {
      if (!weston_view_is_mapped(view) || !*TitleOf(view->surface)) continue;
      double left, top;
      PositionOf(view, &left, &top);
      fprintf(input->out, "window %d %d %d %d %s\n", (int)left, (int)top, view->surface->width,
              view->surface->height, TitleOf(view->surface));
    }
  } else if (sscanf(command, "click %d %d %n", &x, &y, &n) == 2) {
    struct weston_view* view = ViewOf(input, command + n);
    if (!view) {
      fprintf(input->out, "no window %s\n", command + n);
    } else {
      double left, top;
      PositionOf(view, &left, &top);
      MovePointerTo(&input->seat, &now, left + x, top + y);
      notify_pointer_frame(&input->seat);
      notify_button(&input->seat, &now, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
      notify_pointer_frame(&input->seat);
      notify_button(&input->seat, &now, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
      notify_pointer_frame(&input->seat);
    }
  } else if (sscanf(command, "key %u", &code) == 1) {
    notify_key(&input->seat, &now, code, WL_KEYBOARD_KEY_STATE_PRESSED, STATE_UPDATE_AUTOMATIC);
    notify_key(&input->seat, &now, code, WL_KEYBOARD_KEY_STATE_RELEASED, STATE_UPDATE_AUTOMATIC);
  } else if (strncmp(command, "give-focus ", 11) == 0) {
    struct weston_view* view = ViewOf(input, command + 11);
    if (!view) {
      fprintf(input->out, "no window %s\n", command + 11);
    } else {
      weston_seat_set_keyboard_focus(&input->seat, view->surface);
    }
  } else if (strcmp(command, "focus") == 0) {
    struct weston_keyboard* keyboard = input->seat.keyboard_state;
    fprintf(input->out, "focus %s\n", TitleOf(keyboard ? keyboard->focus : NULL));
  } else {
    fprintf(input->out, "unknown %s\n", command);
  }
  fprintf(input->out, "done\n");
  fflush(input->out);
}

static int OnReadable(int fd, uint32_t mask, void* data) {
  (void)mask;
  struct input* input = data;
  const ssize_t got = read(fd, input->line + input->used, sizeof input->line - 1 - input->used);
  if (got <= 0) return 0;
  input->used += (size_t)got;
  char* end;
  while ((end = memchr(input->line, '\n', input->used)) != NULL) {
    *end = '\0';
    Run(input, input->line);
    const size_t rest = input->used - (size_t)(end + 1 - input->line);
    memmove(input->line, end + 1, rest);
    input->used = rest;
  }
  if (input->used == sizeof input->line - 1) input->used = 0; /* a line too long: dropped */
  return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[]) {
  (void)argc;
  (void)argv;
  const char* dir = getenv("QUWEI_WESTON_INPUT");
  if (!dir) return -1;
  struct input* input = calloc(1, sizeof *input);
  if (!input) return -1;
  input->compositor = compositor;
  char path[4096];
  snprintf(path, sizeof path, "%s/in", dir);
  /* Read and write: the FIFO never reports an end when a writer closes it. */
  input->in = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  snprintf(path, sizeof path, "%s/out", dir);
  input->out = fopen(path, "ae");
  if (input->in < 0 || !input->out) return -1;
  weston_seat_init(&input->seat, compositor, "quwei-test");
  if (weston_seat_init_pointer(&input->seat) < 0 ||
      weston_seat_init_keyboard(&input->seat, NULL) < 0) {
    return -1;
  }
  wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), input->in,
                       WL_EVENT_READABLE, OnReadable, input);
  return 0;
}
