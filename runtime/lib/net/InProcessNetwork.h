// The in-process transport: listeners bound to ports inside this process,
// connections to them from "localhost", and byte streams kept in memory.
// One mutex and one condition variable guard and serve all of it. Handles
// are below -999999: listeners are chosen by the caller, connection ends are
// handed out from -1,000,000 downwards (client c, server side c - 1). An end
// closed by both sides is freed: its handle then answers like an unknown one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zolv::runtime::net {

// The bound port, or -1 after raising BindException.
std::int64_t inProcessBind(std::int64_t listener, int port);
bool inProcessIsListener(std::int64_t listener);
// The client handle; none when no in-process listener holds the port.
std::optional<std::int64_t> inProcessConnect(int port);
// Waits for the next connection; -1 after raising when the listener closes.
std::int64_t inProcessAccept(std::int64_t listener);
// Ends the listener; connections it had not accepted are closed.
void inProcessCloseListener(std::int64_t listener);
void inProcessClose(std::int64_t handle);
std::int64_t inProcessSend(std::int64_t handle, const char *bytes, std::size_t size);
void *inProcessReadLine(std::int64_t handle);
void *inProcessReceive(std::int64_t handle, std::int64_t maxBytes);
std::int64_t inProcessReceiveBytes(std::int64_t handle, void *destination, std::int64_t count);
void *inProcessReceiveAll(std::int64_t handle);

} // namespace zolv::runtime::net
