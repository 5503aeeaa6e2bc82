// Shared between the serial port's source files; not part of its interface.
#pragma once

#include <string>

namespace rs232_detail {

// Records the calling thread's last failure for Com_Last_Error_Detail() and
// returns the status, so failures read `return Fail(...)`.
int Fail(int status, int port, const std::string& device, const std::string& what);

}  // namespace rs232_detail
