/*
 * Asks the X server which windows a user would regard as applications. Xcb() loads the library's
 * functions once for the process, while each public query opens its own TDisplay connection and
 * closes it on return. GetAppWindowList reads the window manager's stacking list from the root
 * window, filters it through TDisplay::IsAppWindow and turns it front to back; the top and next
 * queries pick from its result. TDisplay's other methods may be called only after Ok() has
 * returned true.
 */
#include "platform/app_windows.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

#include <QStringList>
#include <memory>
#include <mutex>

namespace {

// The few libxcb entry points we use, looked up once.
struct TXcb {
  // The types come from the xcb header, so calls through these pointers are checked like direct
  // ones, yet the program starts without the library.
  decltype(&xcb_connect) connect = nullptr;
  decltype(&xcb_connection_has_error) has_error = nullptr;
  decltype(&xcb_disconnect) disconnect = nullptr;
  decltype(&xcb_get_setup) get_setup = nullptr;
  decltype(&xcb_setup_roots_iterator) roots = nullptr;
  decltype(&xcb_screen_next) screen_next = nullptr;
  decltype(&xcb_intern_atom) intern_atom = nullptr;
  decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
  decltype(&xcb_get_property) get_property = nullptr;
  decltype(&xcb_get_property_reply) get_property_reply = nullptr;
  decltype(&xcb_get_property_value) property_value = nullptr;
  decltype(&xcb_get_property_value_length) property_value_length = nullptr;
  decltype(&xcb_get_window_attributes) get_attributes = nullptr;
  decltype(&xcb_get_window_attributes_reply) get_attributes_reply = nullptr;
  // True only when every pointer above was found; none may be called otherwise.
  bool ok = false;
};

const TXcb& Xcb() {
  static TXcb x;
  static std::once_flag once;
  // The lambda runs once even with several threads calling, and a failed load is not tried again.
  std::call_once(once, [] {
    void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);  // kept for the life of the program
    if (!lib) return;
    // Casts the symbol to the type of the field it fills and reports whether it was found; the
    // chain below stops at the first one missing.
    auto sym = [&](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name)); return fn != nullptr; };
    x.ok = sym(x.connect, "xcb_connect") && sym(x.has_error, "xcb_connection_has_error") &&
           sym(x.disconnect, "xcb_disconnect") && sym(x.get_setup, "xcb_get_setup") &&
           sym(x.roots, "xcb_setup_roots_iterator") && sym(x.screen_next, "xcb_screen_next") && sym(x.intern_atom, "xcb_intern_atom") &&
           sym(x.intern_atom_reply, "xcb_intern_atom_reply") && sym(x.get_property, "xcb_get_property") &&
           sym(x.get_property_reply, "xcb_get_property_reply") && sym(x.property_value, "xcb_get_property_value") &&
           sym(x.property_value_length, "xcb_get_property_value_length") &&
           sym(x.get_attributes, "xcb_get_window_attributes") &&
           sym(x.get_attributes_reply, "xcb_get_window_attributes_reply");
  });
  return x;
}

// 32-bit property items (atoms, window ids) in host order.
QList<uint32_t> Words(const QByteArray& v) {
  QList<uint32_t> out;
  // An incomplete item at the end is dropped: 10 bytes give two words.
  for (qsizetype i = 0; i + 4 <= v.size(); i += 4) {
    uint32_t w;
    // memcpy because the bytes need not be aligned for a 32-bit read.
    memcpy(&w, v.constData() + i, 4);
    out.append(w);
  }
  return out;
}

// xcb allocates replies with malloc and leaves freeing them to the caller.
struct FreeDeleter {
  void operator()(void* p) const { ::free(p); }
};

// One connection to the display for one query.
class TDisplay {
 public:
  TDisplay() : x_(Xcb()) {
    if (!x_.ok || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    int screen = 0;
    conn_ = x_.connect(nullptr, &screen);
    // xcb_connect returns an object even when it fails, so the error must be asked for, and the
    // destructor still has to disconnect it.
    if (x_.has_error(conn_)) return;
    xcb_screen_iterator_t it = x_.roots(x_.get_setup(conn_));
    // The connection reports the default screen as an index, and the iterator can only step there
    // one by one.
    for (int i = 0; i < screen && it.rem; ++i) x_.screen_next(&it);
    if (it.rem) root_ = it.data->root;
  }
  ~TDisplay() {
    if (conn_) x_.disconnect(conn_);
  }
  bool Ok() const { return root_ != 0; }
  xcb_window_t Root() const { return root_; }

  xcb_atom_t Atom(const char* name) {
    // The 1 means only if it exists: a name no client has registered gives XCB_ATOM_NONE instead
    // of a new atom. Each call waits for the server's answer.
    auto cookie = x_.intern_atom(conn_, 1, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> r(x_.intern_atom_reply(conn_, cookie, nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  // The raw value of a property (any type), or nothing.
  bool Property(xcb_window_t w, xcb_atom_t prop, QByteArray& value, xcb_atom_t* type = nullptr) {
    // The length counts 32-bit units, so at most 4 MiB are fetched; the 0 in front keeps the
    // property from being deleted.
    auto cookie = x_.get_property(conn_, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20);
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> r(x_.get_property_reply(conn_, cookie, nullptr));
    // A missing property still brings a reply, with type none.
    if (!r || r->type == XCB_ATOM_NONE) return false;
    // Copies the bytes, since the value lies inside the reply that is freed on return.
    value = QByteArray(static_cast<const char*>(x_.property_value(r.get())), x_.property_value_length(r.get()));
    if (type) *type = r->type;
    return true;
  }
  QList<xcb_atom_t> Atoms(xcb_window_t w, xcb_atom_t prop) {
    QByteArray v;
    return Property(w, prop, v) ? Words(v) : QList<xcb_atom_t>();
  }
  bool Viewable(xcb_window_t w) {
    auto cookie = x_.get_attributes(conn_, w);
    std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> r(x_.get_attributes_reply(conn_, cookie, nullptr));
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  QString Title(xcb_window_t w) {
    QByteArray v;
    xcb_atom_t type = XCB_ATOM_NONE;
    // The window manager hint is UTF-8 by definition; the older WM_NAME names its encoding in its
    // type.
    if (Property(w, Atom("_NET_WM_NAME"), v) && !v.isEmpty()) return QString::fromUtf8(v);
    if (Property(w, XCB_ATOM_WM_NAME, v, &type))
      return type == Atom("UTF8_STRING") ? QString::fromUtf8(v) : QString::fromLatin1(v);
    return {};
  }

  bool IsAppWindow(xcb_window_t w) {
    QList<xcb_atom_t> state = Atoms(w, Atom("_NET_WM_STATE"));
    // A minimized window is usually unmapped, so this state has to be known before Viewable may
    // reject it.
    bool minimized = state.contains(Atom("_NET_WM_STATE_HIDDEN"));
    if (!minimized && !Viewable(w)) return false;
    if (state.contains(Atom("_NET_WM_STATE_SKIP_TASKBAR"))) return false;
    QList<xcb_atom_t> owner = Atoms(w, XCB_ATOM_WM_TRANSIENT_FOR);
    // An owner of 0 or the root window means no particular owner, so the window still counts.
    if (!owner.isEmpty() && owner.first() != 0 && owner.first() != root_) return false;
    QList<xcb_atom_t> types = Atoms(w, Atom("_NET_WM_WINDOW_TYPE"));
    // The first type is the one the window prefers; a window that states none is taken as normal.
    return types.isEmpty() || types.first() == Atom("_NET_WM_WINDOW_TYPE_NORMAL") ||
           types.first() == Atom("_NET_WM_WINDOW_TYPE_DIALOG");
  }

 private:
  const TXcb& x_;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace

bool IsAppWindow(quintptr window) {
  TDisplay d;
  return d.Ok() && window != 0 && d.IsAppWindow(xcb_window_t(window));
}

bool GetAppWindowList(QList<TAppWindow>& list) {
  list.clear();
  TDisplay d;
  if (!d.Ok()) return false;
  QByteArray raw;
  // Without this property no window manager keeps the list, which differs from a list that turns
  // out empty.
  if (!d.Property(d.Root(), d.Atom("_NET_CLIENT_LIST_STACKING"), raw)) return false;
  QList<xcb_window_t> stacking = Words(raw);  // bottom to top
  for (qsizetype i = stacking.size() - 1; i >= 0; --i) {
    xcb_window_t w = stacking[i];
    if (!d.IsAppWindow(w)) continue;
    QString title = d.Title(w).left(1024);
    // Windows without a title are left out, so positions in the result can differ from the
    // stacking order.
    if (!title.isEmpty()) list.append({title, quintptr(w)});
  }
  return true;
}

quintptr GetTopAppWindow() {
  QList<TAppWindow> list;
  return GetAppWindowList(list) && list.size() >= 2 ? list[0].Handle : 0;
}

quintptr GetNextAppWindow() {
  QList<TAppWindow> list;
  return GetAppWindowList(list) && list.size() >= 2 ? list[1].Handle : 0;
}
