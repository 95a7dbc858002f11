// The process's one connection to the X server: opened on first use (after
// XInitThreads), shared by every thread, with error handlers that report
// instead of ending the process.
#pragma once

#include <string>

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

} // namespace zolv::platform::display
