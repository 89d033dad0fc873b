#include "app/window_platform.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef VOSK_HAVE_XCB
#include <xcb/xcb.h>

#include <algorithm>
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
  window->winId();  // made where it was not yet
  const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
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
  if (std::find(states.begin(), states.end(), skip) == states.end()) {
    states.push_back(skip);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
  }
  // Asked of the manager too: one that handles an unmap after this (hidden and shown at once)
  // drops the property, but takes this message once it manages the window again.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = state;
  message.data.data32[0] = 1;  // add
  message.data.data32[1] = skip;
  message.data.data32[3] = 1;  // from an application
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}
#else
void KeepOutOfTaskBar(QWidget*) {}
#endif

}  // namespace vosk
