#include "app/window_platform.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef VOSK_HAVE_XCB
#include <xcb/xcb.h>

#include <vector>
#endif

namespace vosk {

bool PlatformPlacesWindows(const QString& platformName) {
  return !platformName.startsWith(QStringLiteral("wayland"));
}

bool PlatformPlacesWindows() {
  return PlatformPlacesWindows(QGuiApplication::platformName());
}

#ifdef VOSK_HAVE_XCB
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

}  // namespace

void KeepOutOfTaskBar(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window == nullptr || QGuiApplication::platformName() != "xcb") return;
  xcb_connection_t* connection = x11->connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;

  // Qt merges its own states into what the property holds when it maps the window.
  std::vector<xcb_atom_t> states;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      states.assign(held, held + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
  }
  for (xcb_atom_t held : states) {
    if (held == skip) return;
  }
  states.push_back(skip);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(states.size()), states.data());
  xcb_flush(connection);
}
#else
void KeepOutOfTaskBar(QWidget*) {}
#endif

}  // namespace vosk
