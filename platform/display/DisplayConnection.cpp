#include "platform/display/DisplayConnection.h"

#include "platform/display/DisplayX11.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace zolv::platform::display {
namespace {

std::mutex connectionMutex;
Display *connection = nullptr;
std::atomic<bool> connectionLost{false};
std::atomic<bool> threadsInitialised{false};

// A protocol error (a window destroyed under a request, a bad atom) is
// noted, never fatal: the requests that can fail check their own results.
int onProtocolError(Display *, XErrorEvent *) { return 0; }

// The connection broke: from now on every call fails soft. Xlib ends the
// process after this handler unless an exit handler returns instead.
int onConnectionError(Display *) {
  connectionLost.store(true);
  return 0;
}

void onConnectionExit(Display *, void *) { connectionLost.store(true); }

} // namespace

bool openDisplay(std::string &error) {
  std::lock_guard<std::mutex> lock(connectionMutex);
  if (connectionLost.load()) {
    error = "X11 display connection lost";
    return false;
  }
  if (connection != nullptr) return true;
  if (!loadX11Functions(error)) return false;
  if (!threadsInitialised.exchange(true)) x11().XInitThreads();
  x11().XSetErrorHandler(onProtocolError);
  x11().XSetIOErrorHandler(onConnectionError);
  connection = x11().XOpenDisplay(nullptr);
  if (connection == nullptr) {
    error = "cannot open the X11 display";
    return false;
  }
  x11().XSetIOErrorExitHandler(connection, onConnectionExit, nullptr);
  return true;
}

bool displayIsOpen() {
  std::lock_guard<std::mutex> lock(connectionMutex);
  return connection != nullptr && !connectionLost.load();
}

bool displayConnectionLost() { return connectionLost.load(); }

int displayFileDescriptor() {
  std::lock_guard<std::mutex> lock(connectionMutex);
  return connection != nullptr ? ConnectionNumber(connection) : -1;
}

Display *x11Display() {
  std::lock_guard<std::mutex> lock(connectionMutex);
  return connectionLost.load() ? nullptr : connection;
}

} // namespace zolv::platform::display
