// The process's one connection to the X server: opened on first use (after
// XInitThreads), shared by every thread, with error handlers that report
// instead of ending the process.
#pragma once

#include <string>
#include <vector>

namespace zolv::platform::display {

// Opens the connection named by DISPLAY when none is open yet. False, with
// the reason in `error`, when no display can be opened or the connection
// was lost.
bool openDisplay(std::string &error);

// The connection is open and has not been lost.
bool displayIsOpen();

// The server closed the connection or it broke; nothing of the display
// works any more in this process.
bool displayConnectionLost();

// The file descriptor of the connection, -1 when it is not open.
int displayFileDescriptor();

// Xlib is loaded from libX11.so.6 when the first connection opens. This
// tries the library under the given file names instead (the first that
// loads), without keeping what it finds: empty when one loads with every
// function the display calls, else the reason, as openDisplay would give it.
std::string x11LibraryProblem(const std::vector<std::string> &fileNames);

} // namespace zolv::platform::display
